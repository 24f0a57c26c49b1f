// The trigger queue: triggers from any thread become one orderly sequence of loads and ejects.
#include "media/players/FilePlayer.h"

#include "media/library/PLFile.h"
#include "media/players/FilePlayerInternal.h"
#include "platform/foundation/PLLog.h"

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- entry points

void FilePlayer::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    _enqueueTrigger(file, retrigger);
}

void FilePlayer::eject()
{
    _enqueueEject();
}

void FilePlayer::ejectButtonUsed()
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(true);
    _dropHeldTexture();
    _enqueueEject();
}

void FilePlayer::applicationWillTerminate()
{
    _ejectInline();
}

void FilePlayer::_enqueueTrigger(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (deleted_.load())
        return;
    ejectButtonUsed_.store(false);
    if (!file) {
        _enqueueEject();
        return;
    }
    auto trigger = std::make_shared<Trigger>(Trigger{file, retrigger});
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak, trigger] {
        if (auto self = weak.lock())
            self->_trigger(trigger);
    });
}

void FilePlayer::_enqueueEject()
{
    if (deleted_.load())
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak] {
        if (auto self = weak.lock())
            self->_ejectNow();
    });
}

void FilePlayer::finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    if (!load)
        return;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->trigger([weak, load, outcome] {
        if (auto self = weak.lock())
            self->_finishedLoad(load, outcome);
    });
}

// ---------------------------------------------------------------- trigger queue

void FilePlayer::_trigger(const std::shared_ptr<Trigger>& trigger)
{
    if (deleted_.load() || !trigger || !trigger->file)
        return;
    Pipeline& p = *pipe_;
    if (!trigger->retrigger) {
        const auto pending = p.nextTrigger ? p.nextTrigger->file : p.loadInProgress ? p.loadInProgress->file() : p.currentFile;
        if (pending == trigger->file)
            return;
    }
    if (p.restoreClaimed || p.loadInProgress || p.nextTrigger) {
        p.nextTrigger = trigger;
        _republish();
        if (p.loadInProgress && p.loadOverBudget && !p.restoreClaimed) {
            const auto over = p.loadInProgress;   // a copy: finishing clears the field
            _finishedLoad(over, LoadOutcome::superseded);
        }
        if (!p.loadInProgress && !p.restoreClaimed && p.nextTrigger)
            _armAdmissionRecheck();
        return;
    }
    _beginLoad(trigger);
}

void FilePlayer::_beginLoad(const std::shared_ptr<Trigger>& trigger)
{
    if (!trigger || deleted_.load())
        return;
    Pipeline& p = *pipe_;
    if (!p.restoreClaimed && gate_.admissionHeld()) {
        if (!p.admissionHoldLogged) {
            p.admissionHoldLogged = true;
            PLLog("*** engine distress: holding trigger admission (current clip keeps playing; newest trigger parked)");
        }
        p.nextTrigger = trigger;
        _republish();
        _armAdmissionRecheck();
        return;
    }
    if (p.admissionHoldLogged) {
        p.admissionHoldLogged = false;
        PLLog("*** engine distress cleared: trigger admission resumed");
    }
    if (!trigger->file)
        return;
    auto load = MediaLoad::createWithFile(trigger->file, mediaOf(trigger->file));
    p.loadInProgress = load;
    p.loadOverBudget = false;
    ejectButtonUsed_.store(false);
    const auto outgoing = _takeCurrentClip();
    _republish();
    _armBudget(load, trigger->file->type());
    _runLoadChain(load, outgoing, false, true);
}

void FilePlayer::_armBudget(const std::shared_ptr<MediaLoad>& load, qint64 fileType)
{
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->triggerAfter(budgetForFileType(fileType), [weak, load] {
        if (auto self = weak.lock())
            self->_budgetExpired(load);
    });
    if (load->mediaFile() && load->mediaFile()->type() == PLFile::typeMovie) {
        rt()->triggerAfter(kMovieDistressSeconds, [weak, load] {
            auto self = weak.lock();
            if (!self || self->deleted() || self->pipe_->loadInProgress != load)
                return;
            PLLog("*** slow AVF load (>%0.1fs in flight)- noting engine distress", kMovieDistressSeconds);
            self->gate_.noteDistress();
        });
    }
}

void FilePlayer::_budgetExpired(const std::shared_ptr<MediaLoad>& load)
{
    Pipeline& p = *pipe_;
    if (deleted_.load() || !load || p.loadInProgress != load)
        return;
    if (!p.nextTrigger || p.restoreClaimed) {
        p.loadOverBudget = true;
        return;
    }
    _finishedLoad(load, LoadOutcome::superseded);
}

void FilePlayer::_finishedLoad(const std::shared_ptr<MediaLoad>& loadRef, qint64 outcome)
{
    const auto load = loadRef;   // callers may pass a field this clears
    if (!load)
        return;
    Pipeline& p = *pipe_;
    if (load == p.loadInProgress) {
        p.loadInProgress.reset();
        p.loadOverBudget = false;
        if (outcome == LoadOutcome::superseded)
            load->markDisposed();   // its file goes when the player's late report arrives
        else if (outcome == LoadOutcome::loaded)
            p.currentFile = load->file();
        else
            _disposeOfLoad(load, outcome);
        if (outcome == LoadOutcome::failed || outcome == LoadOutcome::missing)
            PLLog("\t\terr: %s %s, %s", outcome == LoadOutcome::missing ? "missing" : "failed to load",
                  qPrintable(load->file() ? load->file()->filePath() : QString()), "-[FilePlayer _finishedLoad:withOutcome:]");
        _republish();
        _startNextTrigger();
        return;
    }
    load->markDisposed();
    _disposeOfLoad(load, outcome);
}

void FilePlayer::_disposeOfLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    if (!load || outcome == LoadOutcome::superseded)
        return;
    const Pipeline& p = *pipe_;
    const auto& file = load->file();
    if (!file || file == p.currentFile || (p.loadInProgress && file == p.loadInProgress->file())
        || (p.nextTrigger && file == p.nextTrigger->file))
        return;
    _removeFileDelegate(file);
}

void FilePlayer::_startNextTrigger()
{
    Pipeline& p = *pipe_;
    if (deleted_.load() || p.loadInProgress || p.restoreClaimed)
        return;
    auto next = std::move(p.nextTrigger);
    p.nextTrigger.reset();
    if (next)
        _beginLoad(next);
    else
        _republish();
}

void FilePlayer::_armAdmissionRecheck()
{
    Pipeline& p = *pipe_;
    if (p.admissionRecheckArmed)
        return;
    p.admissionRecheckArmed = true;
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->triggerAfter(kAdmissionRecheckSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->pipe_->admissionRecheckArmed = false;
            self->_startNextTrigger();
        }
    });
}

std::shared_ptr<PLFile> FilePlayer::_takeCurrentClip()
{
    Pipeline& p = *pipe_;
    if (p.currentFile) {
        {
            std::lock_guard g(publishLock_);
            publishedOutgoingClip_ = p.currentFile;
        }
        p.currentFile.reset();
        _republish();
    }
    return outgoingClip();
}

void FilePlayer::_dropLoadInProgress()
{
    Pipeline& p = *pipe_;
    if (p.loadInProgress)
        p.loadInProgress->markDisposed();
    p.loadInProgress.reset();
    p.loadOverBudget = false;
}

std::shared_ptr<PLFile> FilePlayer::_clearForEject()
{
    pipe_->nextTrigger.reset();
    _dropLoadInProgress();
    auto clip = _takeCurrentClip();
    _republish();
    return clip;
}

void FilePlayer::_ejectNow()
{
    if (deleted_.load())
        return;
    if (pipe_->restoreClaimed) {
        pipe_->ejectDeferredBehindRestore = true;
        return;
    }
    const auto clip = _clearForEject();
    const bool user = ejectButtonUsed_.load();
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->main([weak, clip, user] {
        if (auto self = weak.lock())
            self->_tearDownClip(clip, MediaSourceType::none, user, true);
    });
}

bool FilePlayer::_loadMayInstall(const std::shared_ptr<MediaLoad>& load)
{
    if (deleted_.load() || pipe_->loadInProgress != load) {
        load->markDisposed();
        _finishedLoad(load, LoadOutcome::cancelled);
        return false;
    }
    return true;
}

void FilePlayer::_republish()
{
    const Pipeline& p = *pipe_;
    const auto settled = p.nextTrigger ? p.nextTrigger->file : p.loadInProgress ? p.loadInProgress->file() : p.currentFile;
    {
        std::lock_guard g(publishLock_);
        publishedSettledFile_ = settled;
    }
    publishedBusy_.store(p.nextTrigger || p.loadInProgress || p.restoreClaimed);
}
