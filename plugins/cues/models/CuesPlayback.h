#pragma once
// The playback of one cue list: from the time of a tick or a jump, per target, which cue is
// current and which is next, the value each data source publishes between them, the media each
// layer loads or ejects, the current cues' jump receivers turned on and off, the list's label,
// and the notices the outline follows. The engine owns one (CuesEngine::playback_) and asks it to
// publish; it reads the engine's settings and dictionaries through the engine's public calls.
//
// Threads: publish on the control tick ("DSProc") and on the thread of a jump (main for buttons,
// the dispatching thread for receivers), one at a time under publishLock_. Within it the data
// sources dispatch on their nodes, jump receivers echo and the host's layer questions are asked;
// loads, ejects and notifications follow once it is released. Lock order: publishLock_ before a
// container's lock and before the leaf locks of the engine's host, settings and span. A publish that reaches this list again
// from inside its own (a list following its own or another list's nodes), or that finds the lock
// held by a jump, leaves the time to the publish under way: a jump never waits.
//
// Teardown: reset() on main, from the engine's prepareToBeDeleted.
#include "plugins/cues/models/CueValue.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/PLPublished.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CuesEngine;
struct CuesPlayTable;

class CuesPlayback {
public:
    // `engine` owns this playback and outlives it (non-owning).
    explicit CuesPlayback(CuesEngine& engine);
    ~CuesPlayback();
    CuesPlayback(const CuesPlayback&) = delete;
    CuesPlayback& operator=(const CuesPlayback&) = delete;

    // Publishes every target for time t. With wait, waits for a publish under way; without, a
    // publish under way takes t before it lets go.
    void publish(double t, bool wait);
    // Forgets what was played and drops the table (teardown).
    void reset();

    // The per-target lists, swapped whole by a resort.
    std::shared_ptr<const CuesPlayTable> table() const { return playTable_.load(); }
    void setTable(std::shared_ptr<const CuesPlayTable> table) { playTable_.publish(std::move(table)); }

    // The next publish recomputes its current and next cues (and, with retrigger, loads the media
    // of the current cues again).
    void setNeedsUpdate() { needsUpdate_.store(true); }
    void setNeedsRetrigger() { needsRetrigger_.store(true); }

    double currentCueStartTime() const { return currentCueStartTime_.load(); }
    void clearCurrentCueStartTime() { currentCueStartTime_.store(0); }
    double nextCueStartTime() const { return nextCueStartTime_.load(); }
    std::uint64_t currentUniqueTimeIndex() const { return currentUniqueTimeIndex_.load(); }
    std::uint64_t recomputeCount() const { return recomputeCount_.load(); }
    QHash<QString, QString> recentTriggers() const { return recentTriggersDict_.lockCreateDictCopy(); }

private:
    struct PlayState;
    void publishLocked(double t, int depth);
    void recompute(const CuesPlayTable& table, double t, double eMax);
    void publishMedia(const CuesPlayTable& table, double t, bool out, bool retrigger);
    void updateLabel();
    void post(const QString& name, const QVariantMap& info = {}) const;

    CuesEngine& engine_;   // non-owning: the owner
    PLPublished<const CuesPlayTable> playTable_;
    std::mutex publishLock_;
    std::atomic<bool> pendingPublish_{false};
    std::atomic<double> pendingTime_{0};
    std::unique_ptr<PlayState> play_;   // under publishLock_
    MutLockDict<QString> recentTriggersDict_;   // layer name → file path last triggered

    std::atomic<bool> needsUpdate_{true};
    std::atomic<bool> needsRetrigger_{false};
    std::atomic<double> currentCueStartTime_{0};
    std::atomic<double> nextCueStartTime_{0};
    std::atomic<std::uint64_t> currentUniqueTimeIndex_{0};
    std::atomic<std::uint64_t> loopCount_{0};
    std::atomic<std::uint64_t> recomputeCount_{0};
};
