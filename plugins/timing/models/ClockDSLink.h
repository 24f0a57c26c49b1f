#pragma once
// A clock's side of its Link session: in the internal mode it leads and follows (pushes the
// clock's changes, takes over the session's tempo and phase, checks for drift every 5 s); in the
// audio mode it only pushes; while the clock follows MIDI clock Link stays off. Owns the session.
//
// Threads: session callbacks on Link's threads, the drift check and pushes on the step that made
// them (the tick, MIDI, main), settings on main. Holds no state of its own under the clock's lock.
#include "plugins/timing/models/ClockDSWatch.h"

#include <memory>

class ALinkShim;
class ALinkShimDelegate;
class ClockDSHost;

class ClockDSLink {
public:
    // `host` outlives this (it owns it).
    ClockDSLink(ClockDSHost& host, PLSecondsClock clock, const std::weak_ptr<ALinkShimDelegate>& sessionDelegate);
    ClockDSLink(const ClockDSLink&) = delete;
    ClockDSLink& operator=(const ClockDSLink&) = delete;

    const std::shared_ptr<ALinkShim>& session() const { return session_; }

    // Session callbacks.
    void propertiesUpdated(ALinkShim* session);
    void numPeersUpdated(ALinkShim* session);

    bool enabled() const;
    // Off while following MIDI or OSC clock whatever is asked.
    void setEnabled(bool enabled);
    // The clock's tempo, beat and running state to the session (the audio mode pushes only what
    // differs).
    void pushFromClock(bool force);
    int numPeers() const;
    bool startStopSyncEnabled() const;
    void setStartStopSyncEnabled(bool enabled);
    void setBeatsPerMeasure(int beats);
    // Every 5 s of the internal mode with Link on: true with the session's beat, which the
    // clock's own is compared with.
    bool dueDriftCheck(double* sessionBeat);
    void applicationWillTerminate();
    void tearDown();

private:
    ClockDSHost& host_;
    ClockDSWatch driftWatch_;
    std::shared_ptr<ALinkShim> session_;
};
