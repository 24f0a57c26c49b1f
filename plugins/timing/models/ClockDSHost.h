#pragma once
// The clock engine as the parts that follow an outside clock see it (ClockDSAudioTempo,
// ClockDSLink, ClockDSMIDIFollow): its state under its lock, the sending of what a step noted,
// and the few engine steps and look-ups they call. ClockDS is the one host.
//
// Threads: withState may be called on any thread but never from inside another withState, and
// what it runs calls out to nothing (no node, delegate, device or other lock). The other calls
// take the state lock themselves, so they are made with it released.
#include "plugins/timing/models/ClockDSState.h"

#include <memory>
#include <type_traits>

class ClockDelegateProtocol;
class ClockDSOwner;
class PLMIDIManager;
class UserDefaults;

class ClockDSHost {
public:
    virtual ~ClockDSHost() = default;

    // Runs f(ClockDSState&) under the state lock. A part's own fields that change together with
    // the clock's are guarded by the same lock: touched only inside withState.
    template <class F>
    void withState(F&& f)
    {
        using Step = std::remove_reference_t<F>;
        underStateLock([](void* step, ClockDSState& s) { (*static_cast<Step*>(step))(s); },
                       const_cast<void*>(static_cast<const void*>(&f)));
    }
    // Sends what steps noted, in order, and empties fx.
    virtual void flush(ClockDSEffects& fx) = 0;

    virtual bool deleted() const = 0;
    virtual bool restoringPreset() const = 0;
    virtual std::int64_t mode() const = 0;
    virtual double timeSinceStart() const = 0;   // the engine's time base, seconds
    virtual std::shared_ptr<ClockDSOwner> clockPlugin() const = 0;
    virtual std::shared_ptr<ClockDelegateProtocol> delegate() const = 0;
    virtual UserDefaults& defaults() const = 0;
    virtual std::shared_ptr<PLMIDIManager> midiManager() const = 0;
    // For work done later (a timer, a call on main): it locks only while the engine lives.
    virtual std::weak_ptr<ClockDSHost> weakHost() = 0;

    virtual void restart() = 0;
    virtual void updateTime() = 0;
    virtual void updateTimeNode() = 0;
    virtual void updateClockRunningNode() = 0;
    virtual void setClockRunning(bool running) = 0;
    // A new measure duration, refused when not finite or not above 0; position -1 keeps the
    // phase. A tempo taken from the Link session is not pushed back to it.
    virtual void applyMeasureDuration(double seconds, double position, bool pushToLink) = 0;
    virtual bool abletonLinkEnabled() const = 0;
    virtual bool startStopSyncEnabled() const = 0;

protected:
    virtual void underStateLock(void (*step)(void*, ClockDSState&), void* context) = 0;
};
