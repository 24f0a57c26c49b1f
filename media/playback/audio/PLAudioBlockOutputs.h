#pragma once
// Where a track source writes one piece of a device block: routed, the piece of every device
// channel is cleared and each mix channel goes to its device channel through the routing map
// (none where the map points past the buffer); unrouted, mix channel i is device channel i.
// Render thread: locks, allocates and logs nothing.
#include "platform/audio/PLAudioOutputRouting.h"

#include <cstdint>

class PLAudioPCMBuffer;

class PLAudioBlockOutputs {
public:
    // False when the buffer has no channel data to write to.
    bool bind(PLAudioPCMBuffer& buffer, uint32_t frameOffset, uint32_t frames, const PLAudioRoutingMap* routedBy);
    float* const* channels() const { return out_; }
    uint32_t count() const { return count_; }
    void silence(uint32_t frames) const;
    // A linear gain ramp over each device channel once, however many mix channels share it.
    void applyGainRamp(uint32_t frames, float from, float to) const;

private:
    float* out_[PLAudioRoutingMap::kMaxChannels] = {};
    uint32_t count_ = 0;
};
