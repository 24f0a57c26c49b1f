/*
 * Carries device audio to the mix format through a ring buffer. On the input side pushAudioBuffer
 * folds the channels, converts the rate and queues interleaved frames; on the output side
 * writeOutputToScratch takes them out into planar scratch. The sides share the ring and a few
 * atomics. A clear is only announced by the input side and carried out by the output side at its
 * next call, so the ring keeps one reader.
 */
#include "audio/LIAPipeline.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>

std::shared_ptr<LIAPipeline> LIAPipeline::create(const PLAudioFormat& inputFormat,
                                                 const std::shared_ptr<const PLAudioChannelFold>& fold,
                                                 const PLAudioFormat& mixFormat, uint32_t maxInputFrames,
                                                 uint32_t maxOutputFrames)
{
    if (!fold || maxInputFrames == 0 || maxOutputFrames == 0 || !PLAudioPCMBuffer::isPlanarFloat(mixFormat))
        return nullptr;
    const uint32_t mix = mixFormat.streamDescription.channelsPerFrame;
    const double inRate = inputFormat.streamDescription.sampleRate;
    const double outRate = mixFormat.streamDescription.sampleRate;
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates; the ratio
    // below divides by inRate.
    if (uint32_t(fold->mixChannelCount()) != mix || uint32_t(fold->sourceChannelCount()) != inputFormat.streamDescription.channelsPerFrame
        || !(inRate > 0) || !(outRate > 0))
        return nullptr;

    std::shared_ptr<LIAPipeline> p(new LIAPipeline());
    p->maxInputFrames_ = maxInputFrames;
    p->maxOutputFrames_ = maxOutputFrames;
    p->mixChannelCount_ = mix;
    p->sourceFormat_ = inputFormat;
    p->mixFormat_ = mixFormat;
    p->fold_ = fold;
    const double ratio = outRate / inRate;
    // After every clear the output side waits for a cushion of one device buffer or one full render
    // request, whichever is more, so that device and output cycles that interleave unevenly (or
    // differ in size) don't underrun. Counted in device frames, as the gate's.
    const double prerollInput = std::max(double(maxInputFrames), double(maxOutputFrames) / ratio);
    // Multiplying by the ratio turns device frames into output frames. From 48000 to 96000 Hz with
    // both maxima 512, prerollInput is 512, the preroll 1024 and the gate (1024 + 512) * 2 = 3072.
    p->preroll_ = prerollInput * ratio;
    p->overrunGate_ = (2.0 * maxInputFrames + prerollInput) * ratio;
    p->rate_ = std::make_unique<PLAudioRateConverter>(inRate, outRate, int(mix));
    p->folded_.assign(std::size_t(mix) * maxInputFrames, 0.f);
    // The planes point into folded_, which must not be resized after this.
    for (uint32_t c = 0; c < mix; ++c)
        p->foldedPlanes_.push_back(p->folded_.data() + std::size_t(c) * maxInputFrames);
    p->interleaved_.assign(std::size_t(mix) * maxInputFrames, 0.f);
    p->convertedCapacity_ = p->rate_->maxOutputFrames(maxInputFrames);
    p->converted_.assign(std::size_t(mix) * p->convertedCapacity_, 0.f);
    const std::size_t ringFrames = std::size_t(p->overrunGate_) + p->convertedCapacity_ + 2 * std::size_t(maxOutputFrames);
    p->ring_ = std::make_unique<PLAudioRingBuffer>(ringFrames, int(mix));
    p->readBack_.assign(std::size_t(mix) * maxOutputFrames, 0.f);
    p->scratch_ = PLAudioPCMBuffer::create(mixFormat, maxOutputFrames);
    p->assembly_ = PLAudioPCMBuffer::create(mixFormat, maxOutputFrames);
    if (!p->scratch_ || !p->assembly_)
        return nullptr;
    return p;
}

LIAPipeline::~LIAPipeline() = default;

// Returns false, with nothing changed, for an empty, overlong or differently formatted buffer. The
// length check also keeps the work arrays, sized for maxInputFrames_, from being overrun.
bool LIAPipeline::pushAudioBuffer(const PLAudioPCMBuffer& buffer)
{
    const uint32_t frames = buffer.frameLength();
    if (frames == 0 || frames > maxInputFrames_ || !PLAudioFormatsMatch(buffer.format(), sourceFormat_))
        return false;
    fold_->foldChannels(buffer.floatChannelData(), int(frames), foldedPlanes_.data());
    const uint32_t mix = mixChannelCount_;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < mix; ++c)
            interleaved_[std::size_t(f) * mix + c] = foldedPlanes_[c][f];
    const std::size_t out = rate_->convert(interleaved_.data(), frames, converted_.data(), convertedCapacity_);
    // The converter may yield nothing for a buffer, which still counts as accepted. written_ is
    // the running total that clears take their mark from.
    if (out)
        written_.store(written_.load(std::memory_order_relaxed) + ring_->write(converted_.data(), out), std::memory_order_release);
    return true;
}

// Belongs to the input side, like pushAudioBuffer: both use the converter and written_. The mark
// is stored before the release increment, so an output side that sees the new count also sees its
// mark.
void LIAPipeline::clearInputBuffer()
{
    rate_->reset();
    clearMark_.store(written_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    clears_.fetch_add(1, std::memory_order_release);
}

// Still includes frames from before a clear until writeOutputToScratch has dropped them.
double LIAPipeline::numberOfAvailableOutputFrames() const { return double(ring_->readableFrames()); }

// Returns the frames placed in scratch_, which can exceed needed, or 0 when too few are queued.
// With 700 queued, a capacity of 512 and 256 needed, it takes 512 and leaves 188.
uint32_t LIAPipeline::writeOutputToScratch(uint32_t needed)
{
    const uint64_t clears = clears_.load(std::memory_order_acquire);
    if (clears != seenClears_) {
        seenClears_ = clears;
        // Only what was queued before the clear goes; what came after it is fresh.
        const uint64_t mark = clearMark_.load(std::memory_order_relaxed);
        // Goes in chunks because readBack_ holds maxOutputFrames_ frames: 1500 stale frames with a
        // maximum of 512 go as 512, 512 and 476. A short read ends the loop, which could otherwise
        // spin.
        while (read_ < mark) {
            const std::size_t chunk = std::min<uint64_t>(mark - read_, maxOutputFrames_);
            const std::size_t got = ring_->read(readBack_.data(), chunk);
            read_ += got;
            if (got < chunk)
                break;
        }
        primed_ = false;
    }
    const std::size_t capacity = scratch_->frameCapacity();
    if (needed == 0 || needed > capacity)
        return 0;
    const std::size_t available = ring_->readableFrames();
    // The cushion is awaited once after each clear. A later shortage returns 0 but leaves primed_
    // set, so output resumes as soon as needed frames are there.
    const std::size_t want = primed_ ? needed : std::max<std::size_t>(needed, std::size_t(preroll_));
    if (available < want)
        return 0;
    primed_ = true;
    const std::size_t take = std::min(available, capacity);
    read_ += ring_->read(readBack_.data(), take);
    const uint32_t mix = mixChannelCount_;
    float* const* planes = scratch_->floatChannelData();
    for (std::size_t f = 0; f < take; ++f)
        for (uint32_t c = 0; c < mix; ++c)
            planes[c][f] = readBack_[f * mix + c];
    scratch_->setFrameLength(uint32_t(take));
    return uint32_t(take);
}
