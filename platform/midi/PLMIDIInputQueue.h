#pragma once
// Carries the packets of every open MIDI port from the backends' threads (RtMidi's ALSA threads,
// the JACK backend's drain thread, a test's thread) to one thread of the manager, "PLMIDIInput",
// where they are parsed and dispatched: a backend's thread then never waits on receivers, and one
// thread keeps the packets of a port in order. Bounded: at most kMaxPackets wait, and a packet
// above kMaxPacketBytes is refused (drops are counted, the input thread logs them).
// push from any thread; start, stop and the destructor from any thread but the input thread's
// own handler (stop from there only stops: the thread ends after that packet).
#include "platform/midi/PLMIDIParser.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class PLMIDINode;

// One open input connection's stream: the node it belongs to and the parser of its bytes, which
// only the input thread touches.
struct PLMIDIInputStream {
    std::weak_ptr<PLMIDINode> node;
    PLMIDIParser parser;
};

class PLMIDIInputQueue {
public:
    static constexpr int kMaxPackets = 4096;
    static constexpr std::size_t kMaxPacketBytes = 65536;

    using Handler = std::function<void(PLMIDIInputStream& stream, const unsigned char* bytes, std::size_t count)>;

    explicit PLMIDIInputQueue(Handler handler);
    ~PLMIDIInputQueue();
    PLMIDIInputQueue(const PLMIDIInputQueue&) = delete;
    PLMIDIInputQueue& operator=(const PLMIDIInputQueue&) = delete;

    void start();
    // Waits for the packet in hand; packets still waiting are dropped. For good.
    void stop();
    // false when the packet was dropped (full, too large, empty, stopped).
    bool push(const std::shared_ptr<PLMIDIInputStream>& stream, const unsigned char* bytes, std::size_t count);
    // Packets dropped by push since the last call.
    std::uint64_t takeDroppedCount();
    bool isInputThread() const;

    // When the bytes being handled arrived, on the delivering system's own steady clock in ns (JACK:
    // the cycle's frame count, so a server running slow or fast keeps the sender's spacing); 0 when
    // the system tells none. A backend sets it on its thread around the sink call; push takes it
    // along, and the input thread shows it while the packet's messages are dispatched.
    static std::uint64_t arrivalTime();
    static void setArrivalTime(std::uint64_t nanoseconds);

    struct State;

private:
    std::shared_ptr<State> s_;
};
