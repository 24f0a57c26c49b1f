/*
 * Carries blocks of sound from the audio thread to a delegate through a ring guarded by two
 * counters. ioWriteFromBuffer fills a slot and its header, advances writeCount_ and raises a flag;
 * the delivery thread sees the flag, and _drain turns the slot into a published buffer, advances
 * readCount_ and calls the delegate. setEnabled has to succeed once before sound can flow, since
 * it makes the ring and the thread. Breaks in the stream travel in the block headers, so the
 * delivery thread can restart its rate converter at the right block. Deletion cancels the thread
 * first, and the destructor then joins it and frees the ring.
 */
#include "audio/LayerAudioTap.h"

#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include <semaphore.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {
constexpr double kPublishedRate = 48000.0;
// Upper bound on a block's length in time; kBlockFrames caps it as well. At 16 kHz a block is
// floor(1365.3) = 1365 frames, while at 48 kHz the 4096 frames are cut to 2048.
constexpr double kBlockSeconds = 4096.0 / 48000.0;
} // namespace

// The delivery thread and its wake-up: the audio thread only raises a flag (no lock, no
// allocation, no call into the kernel) and the thread looks at it every few milliseconds; several
// writes coalesce into one drain. A block is 85 ms of sound, so the look adds little to its delay.
struct LayerAudioTap::Delivery {
    static constexpr long kLookNanoseconds = 5'000'000;
    sem_t sem;   // posted only to stop the thread
    std::atomic<bool> pending{false};
    std::atomic<bool> cancelled{false};
    std::thread thread;

    Delivery() { sem_init(&sem, 0, 0); }
    ~Delivery() { sem_destroy(&sem); }
    void signal() { pending.store(true, std::memory_order_release); }
    void cancel()
    {
        cancelled.store(true);
        sem_post(&sem);
    }
    // Waits until a write is pending or the thread is stopped; false once stopped.
    bool waitForWrite()
    {
        while (!cancelled.load()) {
            // The flag is cleared before the drain, not after it, so a write that lands while the
            // ring is being drained raises it again and gets another pass.
            if (pending.exchange(false, std::memory_order_acq_rel))
                return true;
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += kLookNanoseconds;
            // sem_clockwait takes an absolute deadline and rejects nanoseconds of a full second or
            // more, so the excess is carried: 998,000,000 + 5,000,000 becomes one more second and
            // 3,000,000.
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_nsec -= 1'000'000'000;
                ++until.tv_sec;
            }
            // The result is ignored on purpose: after a timeout, a signal or the stop post, the
            // loop looks at both flags again.
            sem_clockwait(&sem, CLOCK_MONOTONIC, &until);
        }
        return false;
    }
};

struct LayerAudioTap::Converter {
    PLAudioRateConverter rate;
    std::vector<float> input;    // interleaved stereo, one block
    std::vector<float> output;   // interleaved stereo, one published buffer
    double sampleRate;
    // Frames taken in and given out since the last reset; their difference, scaled by the rates,
    // dates the next output.
    uint64_t in = 0, out = 0;
    Converter(double sampleRate)
        : rate(sampleRate, kPublishedRate, 2), input(size_t(kBlockFrames) * 2),
          output(size_t(LayerAudioTap::maxDeliveredFrames()) * 2), sampleRate(sampleRate)
    {
    }
};

const PLAudioFormat& LayerAudioTap::publishedFormat()
{
    static const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(kPublishedRate, 2);
    return format;
}

double LayerAudioTap::hostTimeOfIOTime(const PLAudioTime* time) { return PLAudioTime::hostTimeOfIOTime(time); }

double LayerAudioTap::hostTimeNow() { return PLAudioTime::hostTimeNow(); }

std::shared_ptr<const PLAudioChannelFold> LayerAudioTap::stereoFoldForMixChannelCount(uint32_t count, uint32_t layoutTag)
{
    std::optional<PLAudioChannelLayout> source;
    // Tag 0 means no layout. A tag whose layout has another number of channels than `count` is
    // ignored too, and the fold is then chosen from the count alone.
    if (layoutTag != 0) {
        const PLAudioChannelLayout layout = PLAudioChannelLayout::withTag(layoutTag);
        if (PLAudioChannelLayoutNumberOfChannels(layout) == int(count))
            source = layout;
    }
    return PLAudioChannelFold::foldFromChannelLayout(source, int(count),
                                                     PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo), 0);
}

LayerAudioTap::LayerAudioTap() : foldPlanes_(new float[size_t(kBlockFrames) * 2]())
{
}

LayerAudioTap::~LayerAudioTap()
{
    // May already have run; a second call just sets the same flags and posts the semaphore again.
    prepareToBeDeleted();
    std::shared_ptr<Delivery> delivery;
    {
        std::lock_guard guard(setupLock_);
        delivery = std::move(delivery_);
    }
    if (delivery && delivery->thread.joinable()) {
        // The thread holds a strong reference during a drain, so that reference can be the last
        // one and this destructor can run on the thread itself, where a join would wait for
        // itself. After the detach, the thread's own shared_ptr keeps the Delivery alive until it
        // has left its loop.
        if (delivery->thread.get_id() == std::this_thread::get_id())
            delivery->thread.detach();   // the last owner let go on the delivery thread
        else
            delivery->thread.join();
    }
    // Freed after the delivery thread is done with it. Nothing here waits for the audio thread, so
    // calls to ioWriteFromBuffer must have ended before the tap is destroyed.
    delete[] storage_.exchange(nullptr);
}

void LayerAudioTap::setEnabled(bool enabled)
{
    if (!enabled) {
        // Ring and thread stay in place for the next enable; blocks already written are still
        // delivered.
        enabled_.store(false);
        return;
    }
    if (deleted())
        return;
    {
        std::lock_guard guard(setupLock_);
        if (!delivery_) {
            float* memory = new (std::nothrow) float[size_t(kRingBlocks) * kMaxPlanes * kBlockFrames]();
            if (!memory)
                return;
            auto delivery = std::make_shared<Delivery>();
            std::weak_ptr<LayerAudioTap> weak = weak_from_this();
            LayerAudioTap* raw = this;
            // Holds the tap weakly; a tap made outside a shared_ptr (tests) is held by address and
            // joins the thread before it goes.
            const bool shared = !weak.expired();
            delivery->thread = std::thread([delivery, weak, raw, shared] {
                pthread_setname_np(pthread_self(), "LayerAudioTap");
                while (true) {
                    if (!delivery->waitForWrite())
                        return;
                    if (shared) {
                        if (auto tap = weak.lock())
                            tap->_drain();
                        else
                            return;
                    } else {
                        raw->_drain();
                    }
                }
            });
            delivery_ = delivery;
            // Stored before storage_, which the audio thread loads first: whoever sees the ring
            // also sees the Delivery to signal.
            source_.store(delivery.get(), std::memory_order_release);
            storage_.store(memory, std::memory_order_release);
        }
    }
    // Set before enabled_, so the first block of the new stream cannot be written and drained
    // ahead of the mark.
    restartPending_.store(true);
    enabled_.store(true);
}

void LayerAudioTap::setHoldsOutput(bool holdsOutput)
{
    if (holdsOutput && deleted())
        return;
    holdsOutput_.store(holdsOutput);
}

std::shared_ptr<LayerAudioTapDelegate> LayerAudioTap::delegate() const
{
    // The strong reference is returned and the lock released before _drain calls the delegate, so
    // the delegate may call setDelegate from its callback.
    std::lock_guard guard(delegateLock_);
    return delegate_.lock();
}

void LayerAudioTap::setDelegate(const std::shared_ptr<LayerAudioTapDelegate>& delegate)
{
    std::lock_guard guard(delegateLock_);
    delegate_ = delegate;
    delegateRaw_ = delegate.get();
}

bool LayerAudioTap::delegateIs(const LayerAudioTapDelegate* delegate) const
{
    std::lock_guard guard(delegateLock_);
    // The expiry test matters because a new object can reuse the address of a dead delegate. It
    // also makes a null argument compare false when no delegate is set.
    return delegateRaw_ == delegate && !delegate_.expired();
}

void LayerAudioTap::prepareToBeDeleted()
{
    deleted_.store(true);
    enabled_.store(false);
    holdsOutput_.store(false);
    Delivery* source = nullptr;
    {
        std::lock_guard guard(setupLock_);
        source = delivery_.get();
    }
    // Asks the thread to stop but does not wait, so a callback in progress may still finish after
    // this returns. The raw pointer holds outside the lock because delivery_ is let go only in the
    // destructor.
    if (source)
        source->cancel();
}

void LayerAudioTap::ioWriteFromBuffer(const PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap,
                                      uint32_t layoutTag, double hostTime)
{
    if (!buffer || !enabled_.load(std::memory_order_relaxed))
        return;
    const auto& sd = buffer->format().streamDescription;
    LayerAudioDeviceBuffer view = LayerAudioDeviceBuffer::planar(buffer->floatChannelData(), buffer->frameLength(),
                                                                 buffer->channelCount(), sd.sampleRate);
    // Other sample formats are marked here and turned away by the overload below.
    view.isFloat32 = (sd.formatFlags & PLAudioStreamBasicDescription::kFlagIsFloat) && sd.bitsPerChannel == 32;
    ioWriteFromBuffer(view, routingMap, layoutTag, hostTime);
}

void LayerAudioTap::ioWriteFromBuffer(const LayerAudioDeviceBuffer& buffer, const PLAudioRoutingMap* routingMap,
                                      uint32_t layoutTag, double hostTime)
{
    if (!enabled_.load() || !routingMap)
        return;
    float* storage = storage_.load(std::memory_order_acquire);
    Delivery* source = source_.load(std::memory_order_acquire);
    if (!storage || !source)
        return;
    const uint32_t frames = buffer.frames;
    const double rate = buffer.sampleRate;
    if (frames == 0 || !buffer.isFloat32 || !(rate > 0) || buffer.channels == 0)
        return;
    // A count of 0 is treated as 1, and planes past the eighth are left out.
    const uint32_t planes = std::clamp<uint32_t>(routingMap->mixChannelCount, 1, kMaxPlanes);
    if (!buffer.planes) {
        if (!buffer.interleaved || buffer.interleavedBytes < uint64_t(frames) * buffer.channels * sizeof(float))
            return;
    }

    const double t0 = hostTime > 0 ? hostTime : hostTimeNow();
    const double duration = double(frames) / rate;
    // The tolerance is 5 ms plus one buffer, early or late: with 512 frames at 48 kHz, a start
    // more than 15.7 ms from the expected time counts as a break. The flag waits for the next
    // block that is stored.
    if (ioExpectedTime_ > 0 && std::fabs(t0 - ioExpectedTime_) > 0.005 + duration)
        ioPendingDiscontinuity_ = true;
    ioExpectedTime_ = t0 + duration;

    const uint32_t blockSize = uint32_t(std::clamp(std::floor(kBlockSeconds * rate), 1.0, double(kBlockFrames)));
    bool wrote = false;
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t chunk = std::min(blockSize, frames - offset);
        const uint32_t w = writeCount_.load(std::memory_order_relaxed);
        const uint32_t r = readCount_.load(std::memory_order_acquire);
        // Unsigned subtraction stays right when the counters wrap, and 16 divides 2^32, so the
        // slot order does too. When the ring is full the rest of the buffer is dropped, since
        // overwriting would change a block being read; dropped_ grows by one however many blocks
        // that was.
        if (w - r >= kRingBlocks) {
            dropped_.fetch_add(1);
            ioPendingDiscontinuity_ = true;
            break;
        }
        const uint32_t block = w % kRingBlocks;
        for (uint32_t p = 0; p < planes; ++p) {
            // Slots have a fixed size whatever the channel count: block 1, plane 2 starts at float
            // (8 + 2) * 2048 = 20480.
            float* dst = storage + (size_t(block) * kMaxPlanes + p) * kBlockFrames;
            const int32_t d = routingMap->destChannels[p];
            // An unrouted mix channel, or one routed past the device's channels, becomes silence;
            // otherwise the slot's old samples would be heard.
            if (d < 0 || uint32_t(d) >= buffer.channels) {
                std::memset(dst, 0, sizeof(float) * chunk);
                continue;
            }
            uint32_t stride = 1;
            const float* src = buffer.channelStart(uint32_t(d), stride) + size_t(offset) * stride;
            if (stride == 1) {
                std::memcpy(dst, src, sizeof(float) * chunk);
            } else {
                for (uint32_t i = 0; i < chunk; ++i)
                    dst[i] = src[size_t(i) * stride];
            }
        }
        BlockHeader& h = headers_[block];
        h.frames = chunk;
        h.channels = planes;
        h.layoutTag = layoutTag;
        h.discontinuity = ioPendingDiscontinuity_ ? 1 : 0;
        h.sampleRate = rate;
        h.time = t0 + double(offset) / rate;
        ioPendingDiscontinuity_ = false;
        // Must follow the samples and the header: the release store is what lets the delivery
        // thread read them.
        writeCount_.store(w + 1, std::memory_order_release);
        wrote = true;
        offset += chunk;
    }
    if (wrote)
        source->signal();
}

void LayerAudioTap::_drain()
{
    if (!storage_.load(std::memory_order_acquire) || deleted())
        return;
    while (true) {
        const uint32_t r = readCount_.load(std::memory_order_relaxed);
        if (r == writeCount_.load(std::memory_order_acquire))
            break;
        const uint32_t block = r % kRingBlocks;
        BlockHeader header = headers_[block];
        // Marks the first block drained after an enable, in the local copy of the header.
        if (restartPending_.exchange(false))
            header.discontinuity = 1;
        const float* planes[kMaxPlanes];
        for (uint32_t p = 0; p < kMaxPlanes; ++p)
            planes[p] = plane(block, p);
        double time = 0;
        PLAudioPCMBuffer* out = _publishedBufferFromHeader(header, planes, time);
        // The slot is given back after the conversion, which reads from it, but before the
        // delegate runs, so a slow delegate does not hold it. `out` has its own memory.
        readCount_.store(r + 1, std::memory_order_release);
        // The rate converter may yield no frames for a block; the delegate is then not called.
        if (out && out->frameLength() > 0) {
            if (auto d = delegate())
                d->layerAudioTap(this, *out, time);
        }
        if (deleted())
            break;
    }
}

PLAudioPCMBuffer* LayerAudioTap::_publishedBufferFromHeader(const BlockHeader& header, const float* const* planes,
                                                            double& time)
{
    time = header.time;
    const uint32_t frames = header.frames;
    const double rate = header.sampleRate;
    if (header.channels < 1 || header.channels > kMaxPlanes || frames < 1 || frames > kBlockFrames || !(rate > 0)
        || !foldPlanes_)
        return nullptr;
    const bool native = rate == kPublishedRate;
    // The 64 extra frames leave room for output the converter held back: 2048 frames at 44.1 kHz
    // give 2230 + 64 = 2294.
    const uint32_t capacity = native
        ? frames
        : uint32_t(std::min<double>(maxDeliveredFrames(), std::ceil(double(frames) * kPublishedRate / rate) + 64));
    if (!outBuffer_ || outBuffer_->frameCapacity() != capacity) {
        outBuffer_ = PLAudioPCMBuffer::create(publishedFormat(), capacity);
        if (!outBuffer_)
            return nullptr;
    }
    float* const* out = outBuffer_->floatChannelData();
    const float* left = planes[0];
    // Mono goes to both sides.
    const float* right = header.channels == 1 ? planes[0] : planes[1];
    bool foldedIntoOut = false;
    if (header.channels >= 3) {
        // foldMade_ records that a fold was asked for, so a null result is kept as well and not
        // sought again for each block. Without a usable fold, the first two planes are published
        // as they are.
        if (!foldMade_ || foldChannels_ != header.channels || foldTag_ != header.layoutTag) {
            fold_ = stereoFoldForMixChannelCount(header.channels, header.layoutTag);
            foldChannels_ = header.channels;
            foldTag_ = header.layoutTag;
            foldMade_ = true;
        }
        if (fold_ && fold_->mixChannelCount() == 2 && uint32_t(fold_->sourceChannelCount()) == header.channels) {
            float* into[2];
            if (native) {
                into[0] = out[0], into[1] = out[1];
                foldedIntoOut = true;
            } else {
                into[0] = foldPlanes_.get(), into[1] = foldPlanes_.get() + kBlockFrames;
            }
            fold_->foldChannels(planes, int(frames), into);
            left = into[0], right = into[1];
        }
    }
    if (native) {
        // Drops the converter's history, so a later return to another rate starts afresh.
        converter_.reset();
        if (!foldedIntoOut) {
            std::memcpy(out[0], left, sizeof(float) * frames);
            std::memcpy(out[1], right, sizeof(float) * frames);
        }
        outBuffer_->setFrameLength(frames);
        return outBuffer_.get();
    }

    if (!converter_ || converter_->sampleRate != rate) {
        converter_ = std::make_unique<Converter>(rate);
    } else if (header.discontinuity) {
        // Samples from before a break must not be blended into the new stream, and the frame
        // counts have to restart along with the filter.
        converter_->rate.reset();
        converter_->in = converter_->out = 0;
    }
    Converter& c = *converter_;
    for (uint32_t i = 0; i < frames; ++i) {
        c.input[size_t(i) * 2] = left[i];
        c.input[size_t(i) * 2 + 1] = right[i];
    }
    const size_t made = c.rate.convert(c.input.data(), frames, c.output.data(), capacity);
    for (size_t i = 0; i < made; ++i) {
        out[0][i] = c.output[i * 2];
        out[1][i] = c.output[i * 2 + 1];
    }
    outBuffer_->setFrameLength(uint32_t(made));
    // Uses the counts from before this block. With 2048 frames in and 2200 out at 44.1 kHz, the
    // output has reached input frame 2021.25, so this buffer starts 26.75 frames, about 0.6 ms,
    // before the block's own time.
    time = header.time + (double(c.out) * rate / kPublishedRate - double(c.in)) / rate;
    c.in += frames;
    c.out += made;
    return outBuffer_.get();
}
