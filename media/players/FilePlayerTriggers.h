#pragma once
// A FilePlayer's trigger queue: load and eject triggers from any thread become one orderly
// sequence. Holds the pipeline's bookkeeping (current file, the load in flight, the parked
// trigger, the restore claim) and decides when a load starts, is superseded or is disposed of.
// Threads: every member but the enqueue calls runs on the player's trigger queue; the main thread
// reaches it only through the runtime's triggerSync. Owned by its FilePlayer (which it reaches
// through a non-owning reference bounded by that ownership); never touches widgets.
#include "media/players/FilePlayer.h"

#include <memory>

class FilePlayerTriggers {
public:
    struct Trigger {
        std::shared_ptr<PLFile> file;
        bool retrigger = true;
    };

    FilePlayerTriggers(FilePlayer& owner, FilePlayerEngineGate gate);

    // Any thread: queued on the trigger queue.
    void enqueueTrigger(const std::shared_ptr<PLFile>& file, bool retrigger);
    void enqueueEject();
    void enqueueFinishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome);
    // The media library's thread: a file the pipeline may hold is going away.
    void enqueueFileWillBeDeleted(const void* file);
    // Any thread: a file that is not the settled one changed and is not missing.
    void enqueueFileFoundAgain(const void* file);

    // ---- Trigger queue
    void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome);
    void ejectNow();
    // Empties the pipeline for an eject; returns the clip to tear down.
    std::shared_ptr<PLFile> clearForEject();
    std::shared_ptr<PLFile> takeCurrentClip();
    // False (and the load finished as cancelled) when the load may no longer install.
    bool loadMayInstall(const std::shared_ptr<MediaLoad>& load);
    // Makes `load` the load in flight, arms its budget and returns the outgoing clip.
    std::shared_ptr<PLFile> startLoad(const std::shared_ptr<MediaLoad>& load, qint64 fileType);
    bool claimForRestore();
    void releaseRestoreClaim();
    // Deletion: empties the pipeline and returns every file it held.
    PLFileArray clearForDeletion();

private:
    void trigger(const std::shared_ptr<Trigger>& trigger);
    void beginLoad(const std::shared_ptr<Trigger>& trigger);
    void armBudget(const std::shared_ptr<MediaLoad>& load, qint64 fileType);
    void budgetExpired(const std::shared_ptr<MediaLoad>& load);
    void startNextTrigger();
    void armAdmissionRecheck();
    void disposeOfLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome);
    void dropLoadInProgress();
    void fileWillBeDeleted(const void* file);
    void fileFoundAgain(const void* file);
    void forgetAwaitedFile();
    void republish();
    // Queues `fn` on the trigger queue with the owner held for the call.
    void queue(std::function<void(FilePlayerTriggers&)> fn);
    void queueAfter(double seconds, std::function<void(FilePlayerTriggers&)> fn);

    FilePlayer& fp_;   // non-owning: the owner
    FilePlayerEngineGate gate_;

    // Trigger queue only.
    std::shared_ptr<PLFile> currentFile_;
    std::shared_ptr<MediaLoad> loadInProgress_;
    std::shared_ptr<Trigger> nextTrigger_;
    // The file of the last load, when that load found its media missing and nothing was asked of
    // the player since: it plays once its media is back (relinked), as it would have then.
    std::shared_ptr<PLFile> awaitedFile_;
    bool loadOverBudget_ = false;
    bool restoreClaimed_ = false;
    bool ejectDeferredBehindRestore_ = false;
    bool admissionRecheckArmed_ = false;
    bool admissionHoldLogged_ = false;
};
