/*
 * Fills a channel from a host's view of an audio buffer, taking the bytes as 32-bit floats without
 * conversion. The create functions size new storage from the view, run the matching fill and
 * return the object whatever the fill answered; its sample rate stays 0 until a caller sets it. An
 * oversized block is cut to the capacity for a sample buffer but refused for a PCM buffer.
 */
#include "libs/dsp/DSPSignalDataPlatform.h"

#include "libs/dsp/DSPSignalData.h"

#include <cstring>

std::shared_ptr<DSPSignalData> DSPSignalData::createWithCMSampleBufferRef(const DSPSampleBufferView* buffer)
{
    if (!buffer || buffer->sampleCount == 0)
        return nullptr;
    auto result = createWithCapacity(buffer->sampleCount);
    if (result->frameCapacity() == 0)
        return nullptr;
    result->copyDataFromSampleBufferRef(buffer);
    return result;
}

std::shared_ptr<DSPSignalData> DSPSignalData::createWithAVAudioPCMBuffer(const DSPPCMBufferView* buffer)
{
    if (!buffer || buffer->frameCapacity == 0)
        return nullptr;
    auto result = createWithCapacity(buffer->frameCapacity);
    if (result->frameCapacity() == 0)
        return nullptr;
    result->copyDataFromAVAudioPCMBuffer(buffer);
    return result;
}

bool DSPSignalData::copyDataFromSampleBufferRef(const DSPSampleBufferView* buffer)
{
    if (!buffer || !buffer->isSound || !buffer->hasAudioFormat || !data_)
        return false;
    if (buffer->firstBufferData && buffer->firstBufferByteSize > 0) {
        const std::uint64_t room = frameCapacity_ * sizeof(float);
        const std::uint64_t bytes = buffer->firstBufferByteSize < room ? buffer->firstBufferByteSize : room;
        std::memcpy(data_, buffer->firstBufferData, static_cast<size_t>(bytes));
    }
    // Reached also when the view carries no bytes; the samples already in storage then become the
    // valid ones.
    setFrameLength(buffer->sampleCount);
    return true;
}

bool DSPSignalData::copyDataFromAVAudioPCMBuffer(const DSPPCMBufferView* buffer)
{
    if (!buffer || !data_ || !buffer->firstBufferData)
        return false;
    if (buffer->firstBufferByteSize > frameCapacity_ * sizeof(float))
        return false;
    std::memcpy(data_, buffer->firstBufferData, static_cast<size_t>(buffer->firstBufferByteSize));
    setFrameLength(buffer->frameLength);
    return true;
}
