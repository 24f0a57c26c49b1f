#pragma once
// What a clock step decided under the engine's state lock, sent in order once the lock is
// released (the engine's flush): node values, delegate calls, MIDI clock output and Link pushes.
//
// Threads: one step's, on the thread the step runs on; never shared.
#include <cstdint>
#include <memory>
#include <vector>

class OSCNode;

class ClockDSEffects {
public:
    enum Kind : std::uint8_t {
        Send,            // value to node
        ZeroIfSet,       // 0 to node when its last value is not 0
        Tell,            // a delegate call (tell)
        MIDIPrepare,     // measure duration a (ns), downbeat b (host ns)
        MIDISongPos,     // song position a
        MIDIStart,       // at host ns a
        MIDIStop,
        MIDIContinue,
        LinkPush,        // force = a
    };
    enum Call : std::uint8_t { BeatElapsed, TimeUpdated, MeasureDurationChanged, ModeChanged, RunningChanged };
    struct Effect {
        Kind kind;
        std::shared_ptr<OSCNode> node;
        double value = 0.0;
        std::uint64_t a = 0;
        std::uint64_t b = 0;
    };
    std::vector<Effect> list;

    ClockDSEffects() { list.reserve(24); }
    void send(std::shared_ptr<OSCNode> node, double v)
    {
        if (node)
            list.push_back({Send, std::move(node), v});
    }
    void zeroIfSet(std::shared_ptr<OSCNode> node)
    {
        if (node)
            list.push_back({ZeroIfSet, std::move(node)});
    }
    void tell(Call c) { list.push_back({Tell, nullptr, 0.0, c}); }
    void midi(Kind k, std::uint64_t a = 0, std::uint64_t b = 0) { list.push_back({k, nullptr, 0.0, a, b}); }
    void linkPush(bool force) { list.push_back({LinkPush, nullptr, 0.0, force ? 1u : 0u}); }
};

