#pragma once
// A FilePlayer's load chain and clip teardown: registers a load's file, brings it online, tears
// the outgoing clip down, switches the player kind and hands the load to its player; also the
// main thread's inline ejects, restore claims and loads.
// Threads: run() and its steps go from the trigger queue to the shared work queue and the main
// thread (all inline on the main thread for an inline run); teardowns and the *Inline calls on the
// main thread, which waits on the trigger queue. Owned by its FilePlayer (reached through a
// non-owning reference bounded by that ownership); never touches widgets.
#include "media/players/FilePlayer.h"

#include <memory>

class FilePlayerLoadChain {
public:
    explicit FilePlayerLoadChain(FilePlayer& owner) : fp_(owner) {}

    // From the trigger queue (or the main thread when inline).
    void run(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip, bool inlineRun,
             bool updatesMenuSelection);

    // ---- Main thread
    void ejectInline();
    void ejectToBlackInline();
    void runInline(const std::shared_ptr<PLFile>& file, bool updatesMenuSelection);
    bool claimForRestore();
    void releaseRestoreClaim();
    void tearDownClip(const std::shared_ptr<PLFile>& clip, qint64 toType, bool userEjected, bool ejectingToNothing);

private:
    void tearDownClipForLoad(std::shared_ptr<PLFile> clip, const std::shared_ptr<MediaLoad>& load);
    bool teardownIsStale(const std::shared_ptr<PLFile>& clip) const;
    void announceWillEject(const std::shared_ptr<PLFile>& clip, bool ejectingToNothing);
    void swapToSourceType(qint64 type, const std::shared_ptr<PLFile>& clip, bool userEjected, bool ejectingToNothing);

    qint64 stepRegister(const std::shared_ptr<MediaLoad>& load);
    qint64 stepResolve(const std::shared_ptr<MediaLoad>& load, bool inlineRun);
    qint64 bringFileOnline(const std::shared_ptr<PLFile>& file, const std::shared_ptr<MediaLoad>& load, bool inlineRun);
    bool inlineLoadDefersResolve(const std::shared_ptr<MediaLoad>& load) const;
    void stepInstall(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip, bool inlineRun,
                     bool deferringResolve, bool updatesMenuSelection);
    void stepHandOff(const std::shared_ptr<MediaLoad>& load, bool inlineRun, bool updatesMenuSelection);
    void stepDeferredResolve(const std::shared_ptr<MediaLoad>& load, bool updatesMenuSelection);
    void stepResolveFailed(const std::shared_ptr<MediaLoad>& load, const std::shared_ptr<PLFile>& outgoingClip, bool inlineRun,
                           qint64 outcome);
    // The trigger queue's report that `load` ended with `outcome`.
    void finishOnTrigger(bool inlineRun, const std::shared_ptr<MediaLoad>& load, qint64 outcome);

    FilePlayer& fp_;   // non-owning: the owner
};
