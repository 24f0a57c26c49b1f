// The load chain: ejects and restore claims on the main thread, then register, resolve, bring
// online, install and hand the load to its player.
#include "media/players/FilePlayer.h"

#include "app/pacing/PLFPSAdapt.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayerInternal.h"
#include "media/players/MediaPlayerIMG.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- main thread: ejects and claims

void FilePlayer::_ejectInline()
{
    if (deleted_.load())
        return;
    std::shared_ptr<PLFile> clip;
    rt()->triggerSync([&] { clip = _clearForEject(); });
    _tearDownClip(clip, MediaSourceType::none, ejectButtonUsed_.load(), true);
}

void FilePlayer::_ejectToBlackInline()
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(true);
    _dropHeldTexture();
    std::shared_ptr<PLFile> clip;
    rt()->triggerSync([&] { clip = _takeCurrentClip(); });
    _tearDownClip(clip, MediaSourceType::none, true, true);
}

bool FilePlayer::_claimForRestore()
{
    bool granted = false;
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        if (p.restoreClaimed) {
            PLLog("\t\terr: restore claim was already held, %s", "-[FilePlayer _claimForRestore]");
            return;
        }
        p.restoreClaimed = true;
        p.nextTrigger.reset();
        _dropLoadInProgress();
        _republish();
        granted = true;
    });
    return granted;
}

void FilePlayer::_releaseRestoreClaim()
{
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        p.restoreClaimed = false;
        _republish();
        if (p.ejectDeferredBehindRestore) {
            p.ejectDeferredBehindRestore = false;
            _ejectNow();
        } else {
            _startNextTrigger();
        }
    });
}

void FilePlayer::_runLoadChainInline(const std::shared_ptr<PLFile>& file, bool updatesMenuSelection)
{
    if (!file || deleted_.load())
        return;
    auto load = MediaLoad::createWithFile(file, mediaOf(file));
    std::shared_ptr<PLFile> outgoing;
    rt()->triggerSync([&] {
        Pipeline& p = *pipe_;
        p.loadInProgress = load;
        p.loadOverBudget = false;
        ejectButtonUsed_.store(false);
        outgoing = _takeCurrentClip();
        _republish();
        _armBudget(load, file->type());
    });
    _runLoadChain(load, outgoing, true, updatesMenuSelection);
}

bool FilePlayer::_teardownIsStale(const std::shared_ptr<PLFile>& clip) const
{
    return clip && clip != outgoingClip();
}

void FilePlayer::_tearDownClip(const std::shared_ptr<PLFile>& clip, qint64 toType, bool userEjected, bool ejectingToNothing)
{
    if (deleted_.load())
        return;
    auto c = clip;
    if (_teardownIsStale(c)) {
        if (!ejectingToNothing || settledFile() || busy()) {
            PLLog("*** stale teardown of %s dropped- a newer taker has the layer", qPrintable(c->filePath()));
            return;
        }
        PLLog("*** stale eject of %s: clip already torn down, emptying the layer", qPrintable(c->filePath()));
        c.reset();
    }
    _announceWillEject(c, ejectingToNothing);
    _swapToSourceType(toType, c, userEjected, ejectingToNothing);
}

void FilePlayer::_tearDownClipForLoad(std::shared_ptr<PLFile> clip, const std::shared_ptr<MediaLoad>& load)
{
    if (deleted_.load() || !load)
        return;
    const auto outgoing = clip;
    if (_teardownIsStale(clip)) {
        PLLog("*** stale clip %s already torn down- load installs with no outgoing clip", qPrintable(clip->filePath()));
        clip.reset();
    }
    _announceWillEject(clip, false);
    const bool sameFile = outgoing && outgoing == load->file();
    if (sameFile)
        outgoing->addDelegate(_asFileDelegate(), false);
    load->captureAttributes(load->file() ? std::optional<QVariantMap>(load->file()->attributesCopy()) : std::nullopt);
    const qint64 type = sourceTypeForFile(load->mediaFile(), load->attributes());
    if (!(sameFile && type == MediaSourceType::movie && currentMediaSourceType() == MediaSourceType::movie))
        _swapToSourceType(type, clip, false, false);
}

void FilePlayer::_announceWillEject(const std::shared_ptr<PLFile>& clip, bool ejectingToNothing)
{
    if (clip || ejectingToNothing)
        if (auto d = delegate())
            d->filePlayerWillEjectFile(this, clip);
    if (!clip)
        return;
    clip->removeDelegate(this);
    std::lock_guard g(publishLock_);
    if (publishedOutgoingClip_ == clip)
        publishedOutgoingClip_.reset();
}

void FilePlayer::_swapToSourceType(qint64 type, const std::shared_ptr<PLFile>& clip, bool userEjected, bool ejectingToNothing)
{
    if (clip || ejectingToNothing) {
        if (auto d = delegate()) {
            const auto current = currentSource();
            if (current)
                current->setClipBeingTornDown(true);
            if (userEjected)
                d->filePlayerUserEjectedFile(this, clip);
            else
                d->filePlayerDidEjectFile(this, clip);
            if (current)
                current->setClipBeingTornDown(false);
        }
    }
    _useSourceType(type);
    if (ejectingToNothing) {
        {
            std::lock_guard g(stateLock_);
            pendingMenuSelection_.clear();
            selectedMenuPath_.clear();
        }
        _showMenuSelection(QString());
        NotificationCenter::defaultCenter().post(QStringLiteral("PLFileEjectedNotification"), clip.get());
    }
}

// ---------------------------------------------------------------- the load chain

void FilePlayer::_runLoadChain(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                               bool inlineRun, bool updatesMenuSelection)
{
    if (!load)
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnWork(inlineRun, [weak, load, outgoingClip, inlineRun, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        qint64 result = self->_loadStepRegister(load);
        bool defer = false;
        if (result == LoadOutcome::loaded) {
            if (inlineRun && self->_inlineLoadDefersResolve(load))
                defer = true;
            else
                result = self->_loadStepResolve(load, inlineRun);
        }
        if (result != LoadOutcome::loaded) {
            self->_loadStepResolveFailed(load, outgoingClip, inlineRun, result);
            return;
        }
        if (inlineRun) {
            bool may = false;
            self->rt()->triggerSync([&] { may = self->_loadMayInstall(load); });
            if (may)
                self->_loadStepInstall(load, outgoingClip, true, defer, updatesMenuSelection);
            return;
        }
        self->rt()->trigger([weak, load, outgoingClip, updatesMenuSelection] {
            if (auto s = weak.lock())
                if (s->_loadMayInstall(load))
                    s->_loadStepInstall(load, outgoingClip, false, false, updatesMenuSelection);
        });
    });
}

qint64 FilePlayer::_loadStepRegister(const std::shared_ptr<MediaLoad>& load)
{
    if (!load->file() || deleted_.load())
        return LoadOutcome::cancelled;
    return load->file()->addDelegate(_asFileDelegate(), true) ? LoadOutcome::loaded : LoadOutcome::cancelled;
}

qint64 FilePlayer::_loadStepResolve(const std::shared_ptr<MediaLoad>& load, bool inlineRun)
{
    qint64 result = _bringFileOnline(load->file(), load, inlineRun);
    if (result == LoadOutcome::loaded && load->mediaFile() != load->file())
        result = _bringFileOnline(load->mediaFile(), load, inlineRun);
    return result;
}

qint64 FilePlayer::_bringFileOnline(const std::shared_ptr<PLFile>& file, const std::shared_ptr<MediaLoad>& load, bool inlineRun)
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
    const double deadline = rt()->now() + kInlineOnlineDeadline;
    for (;;) {
        if (inlineRun && rt()->now() > deadline) {
            PLLog("\t\terr: gave up waiting for %s to come online, %s", qPrintable(file->filePath()),
                  "-[FilePlayer _bringFileOnline:forLoad:runningInline:]");
            return LoadOutcome::cancelled;
        }
        if (deleted_.load() || file->deleted() || (!inlineRun && load->disposed()))
            return LoadOutcome::cancelled;
        const qint64 s = file->status();
        if (isOnlineStatus(s))
            return LoadOutcome::loaded;
        if (s == PLFile::statusMissing)
            return fallback;
        if (inlineRun || s == PLFile::statusLoading || s == PLFile::statusCaching) {
            rt()->sleep(kOnlinePollPause);
            continue;
        }
        if (file->loadIfNeeded())
            return LoadOutcome::loaded;
        rt()->sleep(kOnlinePollPause);
    }
}

bool FilePlayer::_inlineLoadDefersResolve(const std::shared_ptr<MediaLoad>& load) const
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

void FilePlayer::_loadStepInstall(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                  bool inlineRun, bool deferringResolve, bool updatesMenuSelection)
{
    sourceLoadingCount_.fetch_add(1);
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnMain(inlineRun, [weak, load, outgoingClip, inlineRun, deferringResolve, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self)
            return;
        if (load->disposed()) {
            self->sourceLoadingCount_.fetch_sub(1);
            self->_runOnTrigger(inlineRun, [weak, load] {
                if (auto s = weak.lock())
                    s->_finishedLoad(load, LoadOutcome::cancelled);
            });
            return;
        }
        self->_tearDownClipForLoad(outgoingClip, load);
        self->throttler_->resetBaseTime();
        if (auto d = self->delegate())
            d->filePlayerWillLoadFile(self.get(), load->file());
        if (deferringResolve) {
            self->sourceLoadingCount_.fetch_sub(1);
            self->rt()->work([weak, load, updatesMenuSelection] {
                if (auto s = weak.lock())
                    s->_loadStepDeferredResolve(load, updatesMenuSelection);
            });
            return;
        }
        self->_runOnWork(inlineRun, [weak, load, inlineRun, updatesMenuSelection] {
            if (auto s = weak.lock())
                s->_loadStepHandOff(load, inlineRun, updatesMenuSelection);
        });
    });
}

void FilePlayer::_loadStepHandOff(const std::shared_ptr<MediaLoad>& load, bool inlineRun, bool updatesMenuSelection)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    const auto current = currentSource();
    if (!current || load->disposed()) {
        sourceLoadingCount_.fetch_sub(1);
        _runOnTrigger(inlineRun, [weak, load] {
            if (auto s = weak.lock())
                s->_finishedLoad(load, LoadOutcome::cancelled);
        });
        return;
    }
    // An image styled by a composition: the still player still makes the picture it draws.
    if (current->sourceType() == MediaSourceType::quartzComposer && load->mediaFile()
        && load->mediaFile()->type() == PLFile::typeImage)
        if (auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(srcIMG()))
            img->prepareBufferForFile(load->mediaFile());
    current->performLoad(load);
    // The owner's call is queued before the count drops, so whoever sees the count at 0 finds it
    // queued already.
    _runOnMain(inlineRun, [weak, load, updatesMenuSelection] {
        auto self = weak.lock();
        if (!self || load->disposed())
            return;
        if (auto d = self->delegate())
            d->filePlayerLoadedNewFile(self.get(), load->file());
        if (updatesMenuSelection)
            self->_applyPendingMenuSelection();
    });
    sourceLoadingCount_.fetch_sub(1);
}

void FilePlayer::_loadStepDeferredResolve(const std::shared_ptr<MediaLoad>& load, bool updatesMenuSelection)
{
    const qint64 result = _loadStepResolve(load, false);
    if (result != LoadOutcome::loaded) {
        _loadStepResolveFailed(load, nullptr, false, result);
        return;
    }
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    if (load->disposed()) {
        rt()->trigger([weak, load] {
            if (auto s = weak.lock())
                s->_finishedLoad(load, LoadOutcome::cancelled);
        });
        return;
    }
    if (load->file()) {
        const QVariant chapters = load->file()->attributesCopy().value(QStringLiteral("chapters"));
        if (chapters.isValid())
            load->addLateAttribute(chapters, QStringLiteral("chapters"));
    }
    sourceLoadingCount_.fetch_add(1);
    _loadStepHandOff(load, false, updatesMenuSelection);
}

void FilePlayer::_loadStepResolveFailed(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip,
                                        bool inlineRun, qint64 outcome)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    _runOnMain(inlineRun, [weak, load, outgoingClip] {
        auto self = weak.lock();
        if (!self || load->disposed())
            return;
        self->sourceLoadingCount_.fetch_add(1);
        self->_tearDownClip(outgoingClip, MediaSourceType::none, false, false);
        self->sourceLoadingCount_.fetch_sub(1);
    });
    _runOnTrigger(inlineRun, [weak, load, outcome] {
        if (auto s = weak.lock())
            s->_finishedLoad(load, outcome);
    });
}
