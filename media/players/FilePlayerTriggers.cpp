/*
 * Serialises one player's loads with two slots: the load in flight and a single parked trigger
 * that newer ones overwrite. The enqueue calls post closures to the runtime's trigger queue, so
 * the fields need no lock. A trigger either parks or goes through beginLoad and startLoad to the
 * load chain. The chain's outcome comes back to finishedLoad, which empties the slot and starts
 * the parked trigger. A restore claim keeps parked triggers and ejects waiting until it is
 * released. Changes to the slots are followed by republish, which gives the player its settled
 * file and busy state.
 */
#include "media/players/FilePlayerTriggers.h"

#include "media/library/PLFile.h"
#include "media/players/FilePlayerInternal.h"
#include "media/players/FilePlayerLoadChain.h"
#include "media/players/FilePlayerSourceMenu.h"
#include "platform/foundation/PLLog.h"

using namespace FilePlayerDetail;

FilePlayerTriggers::FilePlayerTriggers(FilePlayer& owner, FilePlayerEngineGate gate) : fp_(owner), gate_(std::move(gate)) {}

void FilePlayerTriggers::queue(std::function<void(FilePlayerTriggers&)> fn)
{
    // The closure holds the player weakly, so queued work never prolongs its life and does nothing
    // once it has gone. This needs a FilePlayer already owned by a shared_ptr; before that the
    // weak pointer is empty and the work is dropped.
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_.rt()->trigger([weak, fn = std::move(fn)] {
        if (auto self = weak.lock())
            fn(*self->triggers_);
    });
}

void FilePlayerTriggers::queueAfter(double seconds, std::function<void(FilePlayerTriggers&)> fn)
{
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_.rt()->triggerAfter(seconds, [weak, fn = std::move(fn)] {
        if (auto self = weak.lock())
            fn(*self->triggers_);
    });
}

// ---------------------------------------------------------------- entry points

void FilePlayerTriggers::enqueueTrigger(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (fp_.deleted_.load())
        return;
    // Cleared before the null test, so a trigger without a file ejects as a plain eject, not as
    // the user's.
    fp_.ejectButtonUsed_.store(false);
    if (!file) {
        enqueueEject();
        return;
    }
    auto t = std::make_shared<Trigger>(Trigger{file, retrigger});
    queue([t](FilePlayerTriggers& q) { q.trigger(t); });
}

void FilePlayerTriggers::enqueueEject()
{
    if (fp_.deleted_.load())
        return;
    queue([](FilePlayerTriggers& q) { q.ejectNow(); });
}

void FilePlayerTriggers::enqueueFinishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    if (!load)
        return;
    // Passes even when deleted_ is set, so that a late report still marks its load disposed and
    // releases the file's delegate.
    queue([load, outcome](FilePlayerTriggers& q) { q.finishedLoad(load, outcome); });
}

void FilePlayerTriggers::enqueueFileWillBeDeleted(const void* file)
{
    // The pointer serves only as an identity to compare with the held files; it is never
    // dereferenced.
    queue([file](FilePlayerTriggers& q) { q.fileWillBeDeleted(file); });
}

void FilePlayerTriggers::enqueueFileFoundAgain(const void* file)
{
    if (fp_.deleted_.load())
        return;
    queue([file](FilePlayerTriggers& q) { q.fileFoundAgain(file); });
}

// ---------------------------------------------------------------- trigger queue

void FilePlayerTriggers::trigger(const std::shared_ptr<Trigger>& t)
{
    if (fp_.deleted_.load() || !t || !t->file)
        return;
    if (!t->retrigger) {
        // Compares with the newest request, not with what is playing. With B loading and C parked,
        // another C is dropped, but B is accepted and replaces C. A retrigger skips this test.
        const auto pending = nextTrigger_ ? nextTrigger_->file : loadInProgress_ ? loadInProgress_->file() : currentFile_;
        if (pending == t->file)
            return;
    }
    if (restoreClaimed_ || loadInProgress_ || nextTrigger_) {
        nextTrigger_ = t;
        republish();
        // The budget ran out earlier with nothing waiting, so the load was left running. Now that
        // a trigger waits, the load gives way at once, and finishedLoad starts the parked trigger.
        if (loadInProgress_ && loadOverBudget_ && !restoreClaimed_) {
            const auto over = loadInProgress_;   // a copy: finishing clears the field
            finishedLoad(over, LoadOutcome::superseded);
        }
        if (!loadInProgress_ && !restoreClaimed_ && nextTrigger_)
            armAdmissionRecheck();
        return;
    }
    beginLoad(t);
}

void FilePlayerTriggers::beginLoad(const std::shared_ptr<Trigger>& t)
{
    if (!t || fp_.deleted_.load())
        return;
    if (!restoreClaimed_ && gate_.admissionHeld()) {
        if (!admissionHoldLogged_) {
            admissionHoldLogged_ = true;
            PLLog("*** engine distress: holding trigger admission (current clip keeps playing; newest trigger parked)");
        }
        // startLoad has not run yet, so the current clip is untouched. The trigger waits in the
        // slot until the recheck tries it again.
        nextTrigger_ = t;
        republish();
        armAdmissionRecheck();
        return;
    }
    if (admissionHoldLogged_) {
        admissionHoldLogged_ = false;
        PLLog("*** engine distress cleared: trigger admission resumed");
    }
    if (!t->file)
        return;
    auto load = MediaLoad::createWithFile(t->file, mediaOf(t->file));
    // Must precede run: loadMayInstall accepts only the load that is in the in-flight slot.
    const auto outgoing = startLoad(load, t->file->type());
    fp_.loadChain_->run(load, outgoing, false, true);
}

std::shared_ptr<PLFile> FilePlayerTriggers::startLoad(const std::shared_ptr<MediaLoad>& load, qint64 fileType)
{
    // Set before takeCurrentClip, because forgetAwaitedFile looks here. When an awaited file is
    // loaded again, this is what keeps the player as its delegate.
    loadInProgress_ = load;
    loadOverBudget_ = false;
    fp_.ejectButtonUsed_.store(false);
    const auto outgoing = takeCurrentClip();
    republish();
    // After the load's file is published: a report that saw the file before missing is answered
    // by this load.
    fp_._forgetMissingWhileSettled();
    armBudget(load, fileType);
    return outgoing;
}

void FilePlayerTriggers::armBudget(const std::shared_ptr<MediaLoad>& load, qint64 fileType)
{
    // Timers are not cancelled. Each captures its own load and compares it with the one in flight,
    // so a timer outliving its load does nothing.
    queueAfter(budgetForFileType(fileType), [load](FilePlayerTriggers& q) { q.budgetExpired(load); });
    if (load->mediaFile() && load->mediaFile()->type() == PLFile::typeMovie) {
        queueAfter(kMovieDistressSeconds, [load](FilePlayerTriggers& q) {
            if (q.fp_.deleted() || q.loadInProgress_ != load)
                return;
            PLLog("*** slow AVF load (>%0.1fs in flight)- noting engine distress", kMovieDistressSeconds);
            q.gate_.noteDistress();
        });
    }
}

void FilePlayerTriggers::budgetExpired(const std::shared_ptr<MediaLoad>& load)
{
    if (fp_.deleted_.load() || !load || loadInProgress_ != load)
        return;
    // Running over budget alone does not end a load. With nothing to take its place, or while a
    // restore holds the claim, it is only flagged and may still finish normally.
    if (!nextTrigger_ || restoreClaimed_) {
        loadOverBudget_ = true;
        return;
    }
    finishedLoad(load, LoadOutcome::superseded);
}

void FilePlayerTriggers::finishedLoad(const std::shared_ptr<MediaLoad>& loadRef, qint64 outcome)
{
    const auto load = loadRef;   // callers may pass a field this clears
    if (!load)
        return;
    if (load == loadInProgress_) {
        // Emptied before the outcome is handled: disposeOfLoad would otherwise take the file for
        // one still loading and keep its delegate, and startNextTrigger would refuse to start.
        loadInProgress_.reset();
        loadOverBudget_ = false;
        if (outcome == LoadOutcome::superseded)
            load->markDisposed();   // its file goes when the player's late report arrives
        else if (outcome == LoadOutcome::loaded)
            currentFile_ = load->file();
        else if (outcome == LoadOutcome::missing && !nextTrigger_ && load->file())
            awaitedFile_ = load->file();   // stays the file's delegate, to hear when it is found
        else
            disposeOfLoad(load, outcome);
        if (outcome == LoadOutcome::failed || outcome == LoadOutcome::missing)
            PLLog("\t\terr: %s %s, %s", outcome == LoadOutcome::missing ? "missing" : "failed to load",
                  qPrintable(load->file() ? load->file()->filePath() : QString()), "-[FilePlayer _finishedLoad:withOutcome:]");
        republish();
        startNextTrigger();
        return;
    }
    // A report from a load no longer in flight. Say B was superseded by C and B then reports
    // loaded: B does not become current, and its delegate is removed unless its file is in use
    // again.
    load->markDisposed();
    disposeOfLoad(load, outcome);
}

void FilePlayerTriggers::disposeOfLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome)
{
    // A superseded load has yet to report; the delegate is dealt with when it does.
    if (!load || outcome == LoadOutcome::superseded)
        return;
    const auto& file = load->file();
    // The same file may have been triggered again meanwhile; removing the delegate would then cut
    // off a file still in use.
    if (!file || file == currentFile_ || (loadInProgress_ && file == loadInProgress_->file())
        || (nextTrigger_ && file == nextTrigger_->file))
        return;
    fp_._removeFileDelegate(file);
}

void FilePlayerTriggers::startNextTrigger()
{
    if (fp_.deleted_.load() || loadInProgress_ || restoreClaimed_)
        return;
    // Taken out of the slot first: beginLoad may park it again, and republish would otherwise go
    // on reporting it as waiting.
    auto next = std::move(nextTrigger_);
    nextTrigger_.reset();
    if (next)
        beginLoad(next);
    else
        republish();
}

void FilePlayerTriggers::armAdmissionRecheck()
{
    if (admissionRecheckArmed_)
        return;
    admissionRecheckArmed_ = true;
    queueAfter(kAdmissionRecheckSeconds, [](FilePlayerTriggers& q) {
        // Cleared before the retry, so that beginLoad can arm another round if admission is still
        // held. Otherwise the polling would stop after one try.
        q.admissionRecheckArmed_ = false;
        q.startNextTrigger();
    });
}

std::shared_ptr<PLFile> FilePlayerTriggers::takeCurrentClip()
{
    // Whatever comes next (a load, an eject) replaces the wait for a missing file.
    forgetAwaitedFile();
    // With no current file, the player's earlier outgoing clip is left as it is and returned. If A
    // was playing when B's load began and C then supersedes B, C still gets A, provided the player
    // holds it.
    if (currentFile_) {
        fp_._setOutgoingClip(currentFile_);
        currentFile_.reset();
        republish();
    }
    return fp_.outgoingClip();
}

void FilePlayerTriggers::dropLoadInProgress()
{
    if (loadInProgress_)
        loadInProgress_->markDisposed();
    loadInProgress_.reset();
    loadOverBudget_ = false;
}

std::shared_ptr<PLFile> FilePlayerTriggers::clearForEject()
{
    // Both slots are emptied before takeCurrentClip, so an awaited file that was also parked or
    // loading loses its delegate there.
    nextTrigger_.reset();
    dropLoadInProgress();
    auto clip = takeCurrentClip();
    republish();
    return clip;
}

void FilePlayerTriggers::ejectNow()
{
    if (fp_.deleted_.load())
        return;
    if (restoreClaimed_) {
        ejectDeferredBehindRestore_ = true;
        return;
    }
    const auto clip = clearForEject();
    // Read here rather than in the main-thread closure, so a trigger that clears the flag later
    // does not change this eject's kind.
    const bool user = fp_.ejectButtonUsed_.load();
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_.rt()->main([weak, clip, user] {
        if (auto self = weak.lock())
            self->loadChain_->tearDownClip(clip, MediaSourceType::none, user, true);
    });
}

bool FilePlayerTriggers::loadMayInstall(const std::shared_ptr<MediaLoad>& load)
{
    if (fp_.deleted_.load() || loadInProgress_ != load) {
        load->markDisposed();
        // Covers both cases: a load already replaced takes the late-report path, and one still in
        // flight on a deleted player is cleared without starting another.
        finishedLoad(load, LoadOutcome::cancelled);
        return false;
    }
    return true;
}

bool FilePlayerTriggers::claimForRestore()
{
    if (restoreClaimed_) {
        PLLog("\t\terr: restore claim was already held, %s", "-[FilePlayer _claimForRestore]");
        return false;
    }
    restoreClaimed_ = true;
    // Drops pending work but leaves the current file alone. Triggers arriving during the claim
    // park afresh.
    nextTrigger_.reset();
    dropLoadInProgress();
    republish();
    return true;
}

void FilePlayerTriggers::releaseRestoreClaim()
{
    // Must come first, or ejectNow would defer itself again and startNextTrigger would return
    // without starting anything.
    restoreClaimed_ = false;
    republish();
    if (ejectDeferredBehindRestore_) {
        ejectDeferredBehindRestore_ = false;
        ejectNow();
    } else {
        startNextTrigger();
    }
}

PLFileArray FilePlayerTriggers::clearForDeletion()
{
    PLFileArray held;
    // Collected before the resets below empty these fields.
    held << currentFile_ << (nextTrigger_ ? nextTrigger_->file : nullptr) << fp_.outgoingClip() << awaitedFile_;
    fp_._setOutgoingClip(nullptr);
    currentFile_.reset();
    awaitedFile_.reset();
    if (loadInProgress_)
        loadInProgress_->markDisposed();
    loadInProgress_.reset();
    nextTrigger_.reset();
    restoreClaimed_ = false;
    ejectDeferredBehindRestore_ = false;
    republish();
    return held;
}

void FilePlayerTriggers::fileWillBeDeleted(const void* file)
{
    if (awaitedFile_.get() == file)
        forgetAwaitedFile();
    if (currentFile_.get() == file) {
        ejectNow();
    } else if (nextTrigger_ && nextTrigger_->file.get() == file) {
        nextTrigger_.reset();
        republish();
    } else {
        fp_.sourceMenu_->scheduleRebuild();
    }
}

void FilePlayerTriggers::fileFoundAgain(const void* file)
{
    // Plays the file only if the player is otherwise idle. The status is read again because the
    // file may have gone missing once more while this call was queued.
    if (fp_.deleted_.load() || !awaitedFile_ || awaitedFile_.get() != file || loadInProgress_ || nextTrigger_
        || restoreClaimed_ || currentFile_ || awaitedFile_->status() == PLFile::statusMissing)
        return;
    beginLoad(std::make_shared<Trigger>(Trigger{awaitedFile_, true}));
}

void FilePlayerTriggers::forgetAwaitedFile()
{
    if (!awaitedFile_)
        return;
    const auto file = std::move(awaitedFile_);
    awaitedFile_.reset();
    // A file the pipeline holds again keeps the player as its delegate.
    if (file == currentFile_ || (loadInProgress_ && file == loadInProgress_->file()) || (nextTrigger_ && file == nextTrigger_->file))
        return;
    fp_._removeFileDelegate(file);
}

void FilePlayerTriggers::republish()
{
    // Same precedence as the duplicate test in trigger. With B loading and C parked it publishes C
    // as busy; with only B loading, B as busy; once B has loaded, B as not busy. A restore claim
    // alone also counts as busy.
    const auto settled = nextTrigger_ ? nextTrigger_->file : loadInProgress_ ? loadInProgress_->file() : currentFile_;
    fp_._publishSettled(settled, nextTrigger_ || loadInProgress_ || restoreClaimed_);
}
