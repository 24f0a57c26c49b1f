#pragma once
// Sends what a clock step noted (ClockDSEffects), in order, once the engine's state lock is
// released: node values, the delegate's calls (the delegate asked for once, at the first call),
// the MIDI clock output and the Link pushes, which go back to the engine.
//
// Threads: the step's thread; no lock is held while sending.
#include "plugins/timing/models/ClockDSEffects.h"

#include <functional>
#include <memory>

class ClockDelegateProtocol;
class ClockDSMIDIOutput;

class ClockDSEffectSender {
public:
    using Delegate = std::function<std::shared_ptr<ClockDelegateProtocol>()>;
    using LinkPush = std::function<void(bool force)>;

    // Empties `fx`.
    static void send(ClockDSEffects& fx, ClockDSMIDIOutput& midi, const Delegate& delegate, const LinkPush& pushLink);
};
