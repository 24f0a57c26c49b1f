/*
 * Pushed planar frames are interleaved into a scratch block, resampled if the rates differ, and
 * queued in a ring; the output calls take them out and split them into planes again. The producer
 * works on the rate converter and the input and output scratch, the consumer on the read scratch
 * and the output buffer, so the two sides meet only in the ring and a few atomics. A clear is
 * therefore two flags, one picked up by each side on a later call.
 */
#include "platform/audio/PLBufferedAVAudioConverter.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>

std::shared_ptr<PLBufferedAVAudioConverter> PLBufferedAVAudioConverter::create(const PLAudioFormat& fromFormat,
                                                                               const PLAudioFormat& toFormat,
                                                                               uint32_t maxInputFrames,
                                                                               uint32_t maxOutputFrames)
{
    // The channel counts must agree because the one channels_ value sizes the scratch blocks and
    // the ring for both sides.
    if (!PLAudioPCMBuffer::isPlanarFloat(fromFormat) || !PLAudioPCMBuffer::isPlanarFloat(toFormat)
        || fromFormat.streamDescription.channelsPerFrame != toFormat.streamDescription.channelsPerFrame
        || maxInputFrames == 0 || maxOutputFrames == 0)
        return nullptr;
    std::shared_ptr<PLBufferedAVAudioConverter> c(
        new PLBufferedAVAudioConverter(fromFormat, toFormat, maxInputFrames, maxOutputFrames));
    // The constructor cannot return a failure, so an output buffer that could not be made is
    // noticed here.
    if (!c->output_)
        return nullptr;
    return c;
}

// Members are initialised in the order the class declares them: channels_ and rate_ must stay
// declared ahead of the scratch blocks and the ring, whose sizes are computed from them.
PLBufferedAVAudioConverter::PLBufferedAVAudioConverter(const PLAudioFormat& from, const PLAudioFormat& to,
                                                       uint32_t maxInput, uint32_t maxOutput)
    : from_(from), to_(to), channels_(from.streamDescription.channelsPerFrame), maxInput_(maxInput),
      maxOutput_(maxOutput),
      rate_(from.streamDescription.sampleRate, to.streamDescription.sampleRate, int(channels_)),
      inScratch_(size_t(maxInput) * channels_),
      outScratch_(rate_.maxOutputFrames(maxInput) * channels_),
      readScratch_(size_t(maxOutput) * channels_),
      // Room for several consumer blocks and producer buffers, whichever is more.
      fifo_(std::max<size_t>(size_t(maxOutput) * 8, rate_.maxOutputFrames(maxInput) * 8), int(channels_)),
      output_(PLAudioPCMBuffer::create(to, maxOutput))
{
}

void PLBufferedAVAudioConverter::setPrerollAmount(uint32_t frames)
{
    // Capped at half the ring, so that audio still fits behind the silence. A new amount waits for
    // the next restart of the stream, since pushAudioBuffer reads it only then.
    preroll_.store(std::min<uint32_t>(frames, uint32_t(fifo_.capacityFrames() / 2)));
}

bool PLBufferedAVAudioConverter::pushAudioBuffer(const PLAudioPCMBuffer& buffer, const PLAudioTime* withTimeStamp)
{
    (void)withTimeStamp;
    if (deleted_.load() || !PLAudioFormatsMatch(buffer.format(), from_) || buffer.frameLength() > maxInput_)
        return false;
    // The flag starts out true, so the first accepted push takes this path too. A buffer refused
    // above leaves the request standing for the next one.
    if (resetConverter_.exchange(false)) {
        rate_.reset();
        // The preroll goes in before the first frames of a stream.
        const uint32_t preroll = preroll_.load();
        std::fill(outScratch_.begin(), outScratch_.end(), 0.f);
        // outScratch_ serves as the block of silence; a longer preroll goes out in pieces, for
        // example 100 frames through a 40-frame block as 40, 40 and 20.
        for (uint32_t left = preroll; left > 0;) {
            const uint32_t n = std::min<uint32_t>(left, uint32_t(outScratch_.size() / channels_));
            fifo_.write(outScratch_.data(), n);
            left -= n;
        }
    }
    const uint32_t frames = buffer.frameLength();
    const float* const* planes = buffer.floatChannelData();
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels_; ++c)
            inScratch_[size_t(i) * channels_ + c] = planes[c][i];
    if (rate_.passThrough()) {   // the same rate: no converter delay
        fifo_.write(inScratch_.data(), frames);
        return true;
    }
    const size_t made = rate_.convert(inScratch_.data(), frames, outScratch_.data(), outScratch_.size() / channels_);
    fifo_.write(outScratch_.data(), made);
    return true;
}

void PLBufferedAVAudioConverter::applyPendingClear()
{
    // Reading and resetting the flag in one step makes each request empty the ring once.
    if (clearPending_.exchange(false))
        fifo_.drop();
}

uint32_t PLBufferedAVAudioConverter::numberOfAvailableOutputFrames()
{
    applyPendingClear();
    return uint32_t(fifo_.readableFrames());
}

void PLBufferedAVAudioConverter::clearInputBuffer()
{
    // The ring is emptied by its consumer; the producer only asks for it.
    clearPending_.store(true);
    resetConverter_.store(true);
}

uint32_t PLBufferedAVAudioConverter::readInto(float* const* planes, uint32_t frames)
{
    const uint32_t n = std::min<uint32_t>(frames, uint32_t(fifo_.readableFrames()));
    fifo_.read(readScratch_.data(), n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels_; ++c)
            planes[c][i] = readScratch_[size_t(i) * channels_ + c];
    return n;
}

const PLAudioPCMBuffer* PLBufferedAVAudioConverter::getOutputAudioBufferWithFrameCount(uint32_t frameCount)
{
    applyPendingClear();
    // Checked before anything is read, so a ring that is too short keeps its frames until a whole
    // block is there.
    if (deleted_.load() || frameCount == 0 || frameCount > maxOutput_ || fifo_.readableFrames() < frameCount)
        return nullptr;
    output_->setFrameLength(readInto(output_->floatChannelData(), frameCount));
    return output_.get();
}

bool PLBufferedAVAudioConverter::writeOutputToBuffer(PLAudioPCMBuffer& buffer)
{
    applyPendingClear();
    if (deleted_.load() || !PLAudioFormatsMatch(buffer.format(), to_))
        return false;
    // readScratch_ holds maxOutput_ frames, so a larger buffer is filled only up to that in one
    // call.
    const uint32_t want = std::min(buffer.frameCapacity(), maxOutput_);
    const uint32_t n = readInto(buffer.floatChannelData(), want);
    // Also done for 0 frames, so that the buffer does not keep an old length when nothing was
    // read.
    buffer.setFrameLength(n);
    return n > 0;
}
