/*
 * Multiplies the used frames of every channel in place, by a gain that moves in equal steps and
 * lands on the target at the last frame.
 */
#include "platform/audio/PLAudioVolumeRamp.h"

#include "platform/audio/PLAudioPCMBuffer.h"

void PLAudioAdjustVolume(PLAudioPCMBuffer& buffer, float fromLevel, float toLevel)
{
    const uint32_t frames = buffer.frameLength();
    if (frames == 0)
        return;
    const float step = (toLevel - fromLevel) / float(frames);
    for (uint32_t c = 0; c < buffer.channelCount(); ++c) {
        float* p = buffer.floatChannelData()[c];
        if (step == 0) {
            for (uint32_t i = 0; i < frames; ++i)
                p[i] *= toLevel;
            continue;
        }
        // From 1 to 0.5 over 4 frames, step is -0.125 and the gains are 0.875, 0.75, 0.625 and
        // 0.5.
        for (uint32_t i = 0; i < frames; ++i)
            p[i] *= fromLevel + step * float(i + 1);
    }
}
