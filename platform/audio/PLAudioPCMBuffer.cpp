/*
 * Creates planar float buffers, lets their channel pointers be redirected to borrowed memory and
 * back, and compares formats. Creation checks the format first, since the channel count sizes both
 * the sample block and the fixed pointer array. Readers and writers go through the plane pointers,
 * so lending swaps pointers and capacity without copying samples; the buffer's own block stays
 * allocated throughout.
 */
#include "platform/audio/PLAudioPCMBuffer.h"

#include <cmath>
#include <new>

PLAudioFormat PLAudioPCMBuffer::standardFormat(double sampleRate, uint32_t channels)
{
    PLAudioStreamBasicDescription d;
    d.sampleRate = sampleRate;
    d.formatID = PLAudioStreamBasicDescription::kFormatLinearPCM;
    d.formatFlags = PLAudioStreamBasicDescription::kFlagIsFloat | PLAudioStreamBasicDescription::kFlagIsNonInterleaved;
    // Non-interleaved data counts bytes per channel: one 4-byte float per frame, whatever the
    // channel count.
    d.bytesPerPacket = 4;
    d.framesPerPacket = 1;
    d.bytesPerFrame = 4;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 32;
    return PLAudioFormat{d, std::nullopt};
}

bool PLAudioPCMBuffer::isPlanarFloat(const PLAudioFormat& format)
{
    const auto& d = format.streamDescription;
    return d.formatID == PLAudioStreamBasicDescription::kFormatLinearPCM
        && (d.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat)
        && (d.formatFlags & PLAudioStreamBasicDescription::kFlagIsNonInterleaved) && d.bitsPerChannel == 32
        && std::isfinite(d.sampleRate) && d.sampleRate > 0 && d.channelsPerFrame >= 1
        && d.channelsPerFrame <= kMaxChannels;
}

std::shared_ptr<PLAudioPCMBuffer> PLAudioPCMBuffer::create(const PLAudioFormat& format, uint32_t frameCapacity)
{
    if (!isPlanarFloat(format) || frameCapacity == 0)
        return nullptr;
    // Both allocations report failure as null instead of throwing, so the object and its sample
    // block are checked separately.
    std::shared_ptr<PLAudioPCMBuffer> buffer(new (std::nothrow) PLAudioPCMBuffer(format, frameCapacity));
    if (!buffer || !buffer->storage_)
        return nullptr;
    return buffer;
}

PLAudioPCMBuffer::PLAudioPCMBuffer(const PLAudioFormat& format, uint32_t frameCapacity)
    : format_(format), ownCapacity_(frameCapacity), capacity_(frameCapacity)
{
    const uint32_t channels = channelCount();
    storage_.reset(new (std::nothrow) float[size_t(channels) * frameCapacity]());
    if (!storage_)
        return;
    // One block holds the planes back to back: with 2 channels of 512 frames, the second plane
    // starts at sample 512.
    for (uint32_t c = 0; c < channels; ++c)
        planes_[c] = storage_.get() + size_t(c) * frameCapacity;
}

void PLAudioPCMBuffer::lendPlanes(float* const* planes, uint32_t frames)
{
    // Bad arguments leave the present planes and capacity untouched.
    if (!planes || frames == 0 || frames > ownCapacity_)
        return;
    for (uint32_t c = 0; c < channelCount(); ++c)
        planes_[c] = planes[c];
    capacity_ = frames;
    // Setting the length again clamps it to the lent capacity, so the new capacity must be stored
    // first: a length of 512 becomes 256 when 256 frames are lent.
    setFrameLength(length_);
}

void PLAudioPCMBuffer::restoreOwnPlanes()
{
    // The frame length is kept, and still fits because a lent capacity never exceeds the buffer's
    // own. Samples written to the lent planes are not copied back.
    for (uint32_t c = 0; c < channelCount(); ++c)
        planes_[c] = storage_.get() + size_t(c) * ownCapacity_;
    capacity_ = ownCapacity_;
}

bool PLAudioFormatsMatch(const PLAudioFormat& a, const PLAudioFormat& b)
{
    const auto& x = a.streamDescription;
    const auto& y = b.streamDescription;
    // Byte counts per packet and frame and the channel layout are left out; PLAudioFormatIsEqual
    // takes the layout in.
    return x.sampleRate == y.sampleRate && x.formatID == y.formatID && x.formatFlags == y.formatFlags
        && x.bitsPerChannel == y.bitsPerChannel && x.channelsPerFrame == y.channelsPerFrame;
}

bool PLAudioFormatIsEqual(const PLAudioFormat& a, const PLAudioFormat& b)
{
    return a.streamDescription == b.streamDescription && a.channelLayout == b.channelLayout;
}
