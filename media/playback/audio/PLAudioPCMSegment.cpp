/*
 * Builds segments either around a shared PCM buffer or as silence that has a length but no buffer,
 * and reports what each costs in memory.
 */
#include "media/playback/audio/PLAudioPCMSegment.h"

#include <utility>

PLAudioPCMSegment::PLAudioPCMSegment(bool isSilence, uint32_t frameCount, int64_t startFrame,
                                     std::shared_ptr<PLAudioPCMBuffer> pcm)
    : isSilence_(isSilence), frameCount_(frameCount), startFrame_(startFrame), pcm_(std::move(pcm))
{
}

std::shared_ptr<PLAudioPCMSegment> PLAudioPCMSegment::createWithStartFrame(int64_t startFrame,
                                                                           std::shared_ptr<PLAudioPCMBuffer> pcm)
{
    if (!pcm)
        return nullptr;
    // Read before the call below, which moves pcm away.
    const uint32_t frames = pcm->frameLength();
    return std::make_shared<PLAudioPCMSegment>(false, frames, startFrame, std::move(pcm));
}

std::shared_ptr<PLAudioPCMSegment> PLAudioPCMSegment::createSilenceWithStartFrame(int64_t startFrame,
                                                                                  uint32_t frameCount)
{
    return std::make_shared<PLAudioPCMSegment>(true, frameCount, startFrame, nullptr);
}

int64_t PLAudioPCMSegment::byteSize() const
{
    if (isSilence_ || !pcm_)
        return 0;
    // A buffer with room for 1000 stereo frames counts 1000 * 2 * 4 = 8000 bytes even if 10 are
    // valid; widening first keeps the product out of 32 bits.
    return int64_t(pcm_->frameCapacity()) * int64_t(pcm_->channelCount()) * int64_t(sizeof(float));
}
