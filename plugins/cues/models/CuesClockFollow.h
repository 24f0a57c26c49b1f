#pragma once
// A cue list following an outside time: the timecode or clock its TimeCodeClockReceiver picks.
// Keeps the source's last time and the list's own time along it (the sync time: the source's time
// plus the offset when slaved, else advanced by the source's steps while playing), takes a clock's
// tempo and a timecode's frame rate into the list's settings, and has the list recompute and
// retrigger when the source goes back. The engine owns one and forwards its receiver's calls; it
// reaches the engine through its public calls.
//
// Threads: the receiver's calls on the thread they come on (main, or a clock's); the times are
// atomics read by the tick.
#include <QString>

#include <atomic>

class CuesEngine;
class TimeCodeClockReceiver;

class CuesClockFollow {
public:
    // `engine` owns this follower (non-owning).
    explicit CuesClockFollow(CuesEngine& engine) : engine_(engine) {}

    double syncTime() const { return syncTime_.load(); }
    void setSyncTime(double t) { syncTime_.store(t); }
    double sourceSyncTime() const { return sourceSyncTime_.load(); }

    // The receiver picked another source or mode.
    void sourceChanged(TimeCodeClockReceiver& receiver);
    void tempoUpdated(TimeCodeClockReceiver& receiver);
    void frameRateUpdated(double fps);
    void timeUpdated(TimeCodeClockReceiver& receiver, double time);

private:
    void applyClockTempo(const QString& clockName);

    CuesEngine& engine_;   // non-owning: the owner
    std::atomic<double> syncTime_{0};
    std::atomic<double> sourceSyncTime_{0};
};
