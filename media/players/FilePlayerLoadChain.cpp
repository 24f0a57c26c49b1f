/*
 * Takes a file from request to playing source, and empties the player again, in steps that hop
 * between threads. A load registers with its file and brings it online on work, asks the triggers
 * whether it may still install, swaps the source on main, then hands itself to that source on
 * work. Inline runs pass inlineRun to these hops and may put the slow resolve off until after the
 * install. sourceLoadingCount_ is raised around install and hand-off, which makes rendering repeat
 * the held picture. A load that fails or is cancelled in these steps reports its outcome through
 * finishOnTrigger.
 */
#include "media/players/FilePlayerLoadChain.h"

#include "app/pacing/PLFPSAdapt.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayerFrameHold.h"
#include "media/players/FilePlayerInternal.h"
#include "media/players/FilePlayerSourceMenu.h"
#include "media/players/FilePlayerTriggers.h"
#include "media/players/MediaPlayerIMG.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- main thread: ejects and claims

void FilePlayerLoadChain::ejectInline()
{
    if (fp_.deleted_.load())
        return;
    std::shared_ptr<PLFile> clip;
    // The clip is taken on trigger, where the triggers' state lives. The call waits for the
    // result, which is why clip can be captured by reference.
    fp_.rt()->triggerSync([&] { clip = fp_.triggers_->clearForEject(); });
    tearDownClip(clip, MediaSourceType::none, fp_.ejectButtonUsed_.load(), true);
}

void FilePlayerLoadChain::ejectToBlackInline()
{
    if (fp_.deleted_.load())
        return;
    // The flag stops frame() falling back to the held texture. Dropping the texture as well covers
    // passes during a load, which repeat it without looking at the flag.
    fp_.ejectButtonUsed_.store(true);
    fp_.frames_->dropHeldTexture();
    std::shared_ptr<PLFile> clip;
    fp_.rt()->triggerSync([&] { clip = fp_.triggers_->takeCurrentClip(); });
    tearDownClip(clip, MediaSourceType::none, true, true);
}

bool FilePlayerLoadChain::claimForRestore()
{
    bool granted = false;
    fp_.rt()->triggerSync([&] { granted = fp_.triggers_->claimForRestore(); });
    return granted;
}

void FilePlayerLoadChain::releaseRestoreClaim()
{
    fp_.rt()->triggerSync([&] { fp_.triggers_->releaseRestoreClaim(); });
}

void FilePlayerLoadChain::runInline(const std::shared_ptr<PLFile>& file, bool updatesMenuSelection)
{
    if (!file || fp_.deleted_.load())
        return;
    // For a plain file both arguments are the same object; for a clip the second is the media it
    // plays. stepResolve compares the two to decide whether a second file must come online.
    auto load = MediaLoad::createWithFile(file, mediaOf(file));
    std::shared_ptr<PLFile> outgoing;
    fp_.rt()->triggerSync([&] { outgoing = fp_.triggers_->startLoad(load, file->type()); });
    run(load, outgoing, true, updatesMenuSelection);
}

// A clip is stale once it is no longer the player's outgoing clip, as after another teardown has
// cleared it in announceWillEject. A null clip is never stale.
bool FilePlayerLoadChain::teardownIsStale(const std::shared_ptr<PLFile>& clip) const
{
    return clip && clip != fp_.outgoingClip();
}

void FilePlayerLoadChain::tearDownClip(const std::shared_ptr<PLFile>& clip, qint64 toType, bool userEjected, bool ejectingToNothing)
{
    if (fp_.deleted_.load())
        return;
    auto c = clip;
    if (teardownIsStale(c)) {
        // A stale teardown is dropped, since going on would remove what a newer load installed.
        // The exception is an eject to nothing while the player is idle with no settled file: it
        // goes on without a clip, so the source and menu are still cleared.
        if (!ejectingToNothing || fp_.settledFile() || fp_.busy()) {
            PLLog("*** stale teardown of %s dropped- a newer taker has the layer", qPrintable(c->filePath()));
            return;
        }
        PLLog("*** stale eject of %s: clip already torn down, emptying the layer", qPrintable(c->filePath()));
        c.reset();
    }
    announceWillEject(c, ejectingToNothing);
    swapToSourceType(toType, c, userEjected, ejectingToNothing);
}

// Unlike tearDownClip, this goes on when the clip is stale: the load still has to install, only
// without eject calls for a clip that is already gone.
void FilePlayerLoadChain::tearDownClipForLoad(std::shared_ptr<PLFile> clip, const std::shared_ptr<MediaLoad>& load)
{
    if (fp_.deleted_.load() || !load)
        return;
    const auto outgoing = clip;
    if (teardownIsStale(clip)) {
        PLLog("*** stale clip %s already torn down- load installs with no outgoing clip", qPrintable(clip->filePath()));
        clip.reset();
    }
    announceWillEject(clip, false);
    const bool sameFile = outgoing && outgoing == load->file();
    // When a file is loaded over itself, announceWillEject has just removed the delegate that
    // stepRegister added, so it is put back here.
    if (sameFile)
        outgoing->addDelegate(fp_._asFileDelegate(), false);
    // The attributes must be captured before the next line, because the choice of source type
    // reads them from the load.
    load->captureAttributes(load->file() ? std::optional<QVariantMap>(load->file()->attributesCopy()) : std::nullopt);
    const qint64 type = FilePlayer::sourceTypeForFile(load->mediaFile(), load->attributes());
    // Reloading the same movie into the movie source keeps that source: the owner hears will-eject
    // but no did-eject, and the source is not swapped.
    if (!(sameFile && type == MediaSourceType::movie && fp_.currentMediaSourceType() == MediaSourceType::movie))
        swapToSourceType(type, clip, false, false);
}

void FilePlayerLoadChain::announceWillEject(const std::shared_ptr<PLFile>& clip, bool ejectingToNothing)
{
    if (clip || ejectingToNothing)
        if (auto d = fp_.delegate())
            d->filePlayerWillEjectFile(&fp_, clip);
    if (!clip)
        return;
    clip->removeDelegate(&fp_);
    // Clearing the outgoing clip is what makes a second teardown of the same clip stale.
    fp_._clearOutgoingClipIf(clip);
}

void FilePlayerLoadChain::swapToSourceType(qint64 type, const std::shared_ptr<PLFile>& clip, bool userEjected, bool ejectingToNothing)
{
    if (clip || ejectingToNothing) {
        if (auto d = fp_.delegate()) {
            const auto current = fp_.currentSource();
            // The mark covers just the owner's call and goes on the outgoing source, so this must
            // come before _useSourceType puts another in its place.
            if (current)
                current->setClipBeingTornDown(true);
            if (userEjected)
                d->filePlayerUserEjectedFile(&fp_, clip);
            else
                d->filePlayerDidEjectFile(&fp_, clip);
            if (current)
                current->setClipBeingTornDown(false);
        }
    }
    fp_._useSourceType(type);
    if (ejectingToNothing) {
        fp_.sourceMenu_->clearSelection();
        // The notification's object is null when a stale eject went on without its clip.
        NotificationCenter::defaultCenter().post(QStringLiteral("PLFileEjectedNotification"), clip.get());
    }
}

// ---------------------------------------------------------------- the load chain

void FilePlayerLoadChain::run(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                              bool inlineRun, bool updatesMenuSelection)
{
    if (!load)
        return;
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    // Queued steps hold the player weakly, so a waiting load does not keep it alive; each step
    // ends quietly if the player has gone.
    fp_._runOnWork(inlineRun, [weak, load, outgoingClip, inlineRun, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        FilePlayerLoadChain& c = *self->loadChain_;
        qint64 result = c.stepRegister(load);
        bool defer = false;
        if (result == LoadOutcome::loaded) {
            // Deferring leaves result at loaded, so the install goes ahead and the file is brought
            // online afterwards.
            if (inlineRun && c.inlineLoadDefersResolve(load))
                defer = true;
            else
                result = c.stepResolve(load, inlineRun);
        }
        if (result != LoadOutcome::loaded) {
            c.stepResolveFailed(load, outgoingClip, inlineRun, result);
            return;
        }
        if (inlineRun) {
            bool may = false;
            // Only the question is asked inside the sync call. The install starts after it
            // returns, so the hops it makes do not run nested in the trigger call.
            self->rt()->triggerSync([&] { may = self->triggers_->loadMayInstall(load); });
            if (may)
                c.stepInstall(load, outgoingClip, true, defer, updatesMenuSelection);
            return;
        }
        self->rt()->trigger([weak, load, outgoingClip, updatesMenuSelection] {
            if (auto s = weak.lock())
                if (s->triggers_->loadMayInstall(load))
                    s->loadChain_->stepInstall(load, outgoingClip, false, false, updatesMenuSelection);
        });
    });
}

void FilePlayerLoadChain::finishOnTrigger(bool inlineRun, const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_._runOnTrigger(inlineRun, [weak, load, outcome] {
        if (auto s = weak.lock())
            s->triggers_->finishedLoad(load, outcome);
    });
}

qint64 FilePlayerLoadChain::stepRegister(const std::shared_ptr<MediaLoad>& load)
{
    if (!load->file() || fp_.deleted_.load())
        return LoadOutcome::cancelled;
    return load->file()->addDelegate(fp_._asFileDelegate(), true) ? LoadOutcome::loaded : LoadOutcome::cancelled;
}

qint64 FilePlayerLoadChain::stepResolve(const std::shared_ptr<MediaLoad>& load, bool inlineRun)
{
    // A clip must be online before its media. If the clip loads but its media is missing, the
    // whole load counts as missing.
    qint64 result = bringFileOnline(load->file(), load, inlineRun);
    if (result == LoadOutcome::loaded && load->mediaFile() != load->file())
        result = bringFileOnline(load->mediaFile(), load, inlineRun);
    return result;
}

qint64 FilePlayerLoadChain::bringFileOnline(const std::shared_ptr<PLFile>& file, const std::shared_ptr<MediaLoad>& load, bool inlineRun)
{
    if (!file)
        return LoadOutcome::cancelled;
    if (isOnlineStatus(file->status()))
        return LoadOutcome::loaded;
    const qint64 fallback = isLiveType(file->mediaFileType()) ? LoadOutcome::loaded : LoadOutcome::missing;
    if (file->status() == PLFile::statusMissing)
        return fallback;
    if (file->loadIfNeeded())
        return LoadOutcome::loaded;
    const auto rt = fp_.rt();
    const double deadline = rt->now() + kInlineOnlineDeadline;
    for (;;) {
        // Only an inline run has a deadline, because its caller is waiting. A queued run polls
        // until the file is online or missing, or until the player, file or load is given up.
        if (inlineRun && rt->now() > deadline) {
            PLLog("\t\terr: gave up waiting for %s to come online, %s", qPrintable(file->filePath()),
                  "-[FilePlayer _bringFileOnline:forLoad:runningInline:]");
            return LoadOutcome::cancelled;
        }
        if (fp_.deleted_.load() || file->deleted() || (!inlineRun && load->disposed()))
            return LoadOutcome::cancelled;
        const qint64 s = file->status();
        if (isOnlineStatus(s))
            return LoadOutcome::loaded;
        if (s == PLFile::statusMissing)
            return fallback;
        // An inline run only polls after its one loadIfNeeded above. A queued run asks again
        // whenever the file is neither loading nor caching.
        if (inlineRun || s == PLFile::statusLoading || s == PLFile::statusCaching) {
            rt->sleep(kOnlinePollPause);
            continue;
        }
        if (file->loadIfNeeded())
            return LoadOutcome::loaded;
        rt->sleep(kOnlinePollPause);
    }
}

// The test is on the media, so a clip of a movie defers like the movie itself. Missing media does
// not defer, so that stepResolve settles its outcome before the install.
bool FilePlayerLoadChain::inlineLoadDefersResolve(const std::shared_ptr<MediaLoad>& load) const
{
    const auto& media = load->mediaFile();
    if (!media)
        return false;
    const qint64 t = media->type();
    if (t != PLFile::typeMovie && t != PLFile::typeGIF && t != PLFile::typePDF)
        return false;
    const qint64 s = media->status();
    return s != PLFile::statusMissing && !isOnlineStatus(s);
}

void FilePlayerLoadChain::stepInstall(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                      bool inlineRun, bool deferringResolve, bool updatesMenuSelection)
{
    // Raised before the hop to main, so rendering already repeats the held texture while the
    // install waits its turn. Each way on from here must lower it once, here or in stepHandOff.
    fp_.sourceLoadingCount_.fetch_add(1);
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_._runOnMain(inlineRun, [weak, load, outgoingClip, inlineRun, deferringResolve, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        FilePlayerLoadChain& c = *self->loadChain_;
        // The load may have been disposed between the triggers' consent and this step; it then
        // leaves the settled file alone.
        if (load->disposed()) {
            self->sourceLoadingCount_.fetch_sub(1);
            c.finishOnTrigger(inlineRun, load, LoadOutcome::cancelled);
            return;
        }
        c.tearDownClipForLoad(outgoingClip, load);
        self->throttler_->resetBaseTime();
        if (auto d = self->delegate())
            d->filePlayerWillLoadFile(self.get(), load->file());
        if (deferringResolve) {
            // The count drops while the file comes online, and stepDeferredResolve raises it again
            // for the hand-off: 1, 0, 1, 0 over a deferred load.
            self->sourceLoadingCount_.fetch_sub(1);
            self->rt()->work([weak, load, updatesMenuSelection] {
                if (auto s = weak.lock())
                    s->loadChain_->stepDeferredResolve(load, updatesMenuSelection);
            });
            return;
        }
        self->_runOnWork(inlineRun, [weak, load, inlineRun, updatesMenuSelection] {
            if (auto s = weak.lock())
                s->loadChain_->stepHandOff(load, inlineRun, updatesMenuSelection);
        });
    });
}

void FilePlayerLoadChain::stepHandOff(const std::shared_ptr<MediaLoad>& load, bool inlineRun, bool updatesMenuSelection)
{
    const auto current = fp_.currentSource();
    // With no source to take the load, it ends as cancelled, just as when it was disposed on the
    // way.
    if (!current || load->disposed()) {
        fp_.sourceLoadingCount_.fetch_sub(1);
        finishOnTrigger(inlineRun, load, LoadOutcome::cancelled);
        return;
    }
    // An image styled by a composition: the still player still makes the picture it draws.
    if (current->sourceType() == MediaSourceType::quartzComposer && load->mediaFile()
        && load->mediaFile()->type() == PLFile::typeImage)
        if (auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(fp_.srcIMG()))
            img->prepareBufferForFile(load->mediaFile());
    current->performLoad(load);
    // The owner's call is queued before the count drops, so whoever sees the count at 0 finds it
    // queued already.
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_._runOnMain(inlineRun, [weak, load, updatesMenuSelection] {
        auto self = weak.lock();
        // A load disposed since the hand-off is not announced, and it does not touch the menu's
        // pending selection.
        if (!self || load->disposed())
            return;
        if (auto d = self->delegate())
            d->filePlayerLoadedNewFile(self.get(), load->file());
        if (updatesMenuSelection)
            self->sourceMenu_->applyPendingSelection();
    });
    fp_.sourceLoadingCount_.fetch_sub(1);
}

void FilePlayerLoadChain::stepDeferredResolve(const std::shared_ptr<MediaLoad>& load, bool updatesMenuSelection)
{
    const qint64 result = stepResolve(load, false);
    if (result != LoadOutcome::loaded) {
        // The install has already torn down the old clip, so null is passed and only the source
        // type is reset.
        stepResolveFailed(load, nullptr, false, result);
        return;
    }
    if (load->disposed()) {
        finishOnTrigger(false, load, LoadOutcome::cancelled);
        return;
    }
    if (load->file()) {
        // The load's attributes were captured at install, before the file was online, so chapters
        // found since then are added here.
        const QVariant chapters = load->file()->attributesCopy().value(QStringLiteral("chapters"));
        if (chapters.isValid())
            load->addLateAttribute(chapters, QStringLiteral("chapters"));
    }
    fp_.sourceLoadingCount_.fetch_add(1);
    stepHandOff(load, false, updatesMenuSelection);
}

void FilePlayerLoadChain::stepResolveFailed(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                            bool inlineRun, qint64 outcome)
{
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_._runOnMain(inlineRun, [weak, load, outgoingClip] {
        auto self = weak.lock();
        // A failed load that was disposed meanwhile must not empty the player under its successor.
        // Its outcome is still reported below.
        if (!self || load->disposed())
            return;
        self->sourceLoadingCount_.fetch_add(1);
        // This does not count as an eject to nothing, so the menu keeps its selection and no eject
        // notification is posted.
        self->loadChain_->tearDownClip(outgoingClip, MediaSourceType::none, false, false);
        self->sourceLoadingCount_.fetch_sub(1);
    });
    finishOnTrigger(inlineRun, load, outcome);
}
