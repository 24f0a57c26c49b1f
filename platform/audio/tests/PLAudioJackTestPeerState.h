#pragma once
// What the audio tests' JACK peer program (tests/peers/JackAudioPeer.cpp) shows the test that
// started it, in a file both map: zeros until the peer's client is open.
#include <atomic>
#include <cstddef>

struct PLAudioJackTestPeerState {
    static constexpr int kPorts = 2;
    static constexpr std::size_t kNameSize = 256;
    enum Phase : int { Starting = 0, Open = 1, Failed = 2 };

    std::atomic<int> phase;   // the name is written before Open is
    std::atomic<float> peak[kPorts];   // of each input port's last cycle, read by the test
    char name[kNameSize];              // the client's name on the server
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
              "shared between processes");
