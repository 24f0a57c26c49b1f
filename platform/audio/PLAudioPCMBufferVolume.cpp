/*
 * Applies a linear gain ramp in place over the frames in use, restarting it for each channel so
 * they stay level with one another.
 */
#include "platform/audio/PLAudioPCMBufferVolume.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <cmath>

void PLAudioPCMBufferAdjustVolume(PLAudioPCMBuffer& buffer, float fromLevel, float toLevel)
{
    if (!std::isfinite(fromLevel) || !std::isfinite(toLevel))
        return;
    const uint32_t frames = buffer.frameLength();
    if (frames == 0 || (fromLevel == 1.f && toLevel == 1.f))
        return;
    // Four frames from 0 to 1 get 0, 0.25, 0.5 and 0.75; the next buffer starts at 1.
    const float step = (toLevel - fromLevel) / float(frames);
    for (uint32_t c = 0; c < buffer.channelCount(); ++c) {
        float* p = buffer.floatChannelData()[c];
        for (uint32_t i = 0; i < frames; ++i)
            p[i] *= fromLevel + step * float(i);
    }
}
