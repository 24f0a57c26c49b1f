#include "media/players/AUHALOutput.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The core whose render runs on this thread: a stop from inside its own render (the last
// reference to a stage dropped on the IO thread) must not wait for itself.
thread_local const void* tlsRenderingCore = nullptr;

PLAudioFormat planarFormatOf(const std::shared_ptr<PLAudioDevice>& device)
{
    double rate = 48000;
    uint32_t channels = 2;
    if (device)
        if (const auto format = device->outputFormat()) {
            if (format->streamDescription.sampleRate > 0)
                rate = format->streamDescription.sampleRate;
            if (format->streamDescription.channelsPerFrame > 0)
                channels = std::min(format->streamDescription.channelsPerFrame, PLAudioPCMBuffer::kMaxChannels);
        }
    return PLAudioPCMBuffer::standardFormat(rate, channels);
}

} // namespace

// The mix buffer of the outputs on one device at one format. Their renders run one after another
// on the device's IO thread, so one buffer serves them all and stays in cache from one to the
// next, where a buffer of each would come in cold for each. A render that finds it taken (on
// another thread, or nested in a render) uses its output's own.
struct AUHALOutput::SharedMix {
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    // The core rendering into it, null when free. Taking it also marks that core busy, so the
    // usual render costs one locked instruction.
    std::atomic<const void*> owner{nullptr};

    // Not on the IO thread: the one for that device, format and length, made when there is none.
    static std::shared_ptr<SharedMix> forDevice(const std::shared_ptr<PLAudioDevice>& device, const PLAudioFormat& format,
                                                uint32_t frames)
    {
        struct Entry {
            std::weak_ptr<PLAudioDevice> device;
            double rate;
            uint32_t channels, frames;
            std::weak_ptr<SharedMix> mix;
        };
        static std::mutex lock;
        static std::vector<Entry> entries;
        const double rate = format.streamDescription.sampleRate;
        const uint32_t channels = format.streamDescription.channelsPerFrame;
        std::lock_guard g(lock);
        std::erase_if(entries, [](const Entry& e) { return e.device.expired() || e.mix.expired(); });
        for (const Entry& e : entries)
            if (e.device.lock() == device && e.rate == rate && e.channels == channels && e.frames == frames)
                if (auto found = e.mix.lock())
                    return found;
        auto buffer = PLAudioPCMBuffer::create(format, frames);
        if (!buffer)
            return nullptr;
        auto made = std::make_shared<SharedMix>();
        made->buffer = std::move(buffer);
        entries.push_back({device, rate, channels, frames, made});
        return made;
    }
};

// The delegate the device holds: has the block render into the shared mix buffer (or its own)
// and add that into the device's.
class AUHALOutput::Core : public PLAudioOutputDeviceDelegate {
public:
    Core(MixBlock block, std::shared_ptr<PLAudioPCMBuffer> mix, std::shared_ptr<SharedMix> shared, const HotMemory* hot, size_t hotCount)
        : shared_(std::move(shared)), hotCount_(hotCount), block_(std::move(block)), mix_(std::move(mix))
    {
        std::copy(hot, hot + hotCount, hot_);
    }

    // Hot: laid out with the rest of the output callback's code.
    [[gnu::hot]] void audioDeviceWillOutputSoon(PLAudioDevice* device) override
    {
        (void)device;
        __builtin_prefetch(shared_ ? shared_->buffer.get() : mix_.get());
        for (size_t r = 0; r < hotCount_; ++r) {
            const char* const at = static_cast<const char*>(hot_[r].at);
            // From the line the region starts in, so its first bytes are not left out.
            const char* const line = at - (reinterpret_cast<uintptr_t>(at) & 63);
            for (const char* p = line; p < at + hot_[r].bytes; p += 64)
                __builtin_prefetch(p);
        }
    }

    [[gnu::hot]] void audioDeviceWillOutputAudioBuffer(PLAudioDevice* device, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        (void)device;
        const void* outer = tlsRenderingCore;
        tlsRenderingCore = this;
        // Taken (sequentially consistent) before active_ is read: deactivate() either sees this
        // core as the owner and waits, or this render sees it inactive.
        SharedMix* const shared = shared_.get();
        const void* expected = nullptr;
        if (shared && shared->owner.compare_exchange_strong(expected, this)) {
            if (active_.load())
                render(*shared->buffer, buffer, atTime);
            shared->owner.store(nullptr, std::memory_order_release);
        } else {
            busy_.fetch_add(1);
            if (active_.load())
                render(*mix_, buffer, atTime);
            busy_.fetch_sub(1);
        }
        tlsRenderingCore = outer;
    }

    void audioDeviceWasRemoved(PLAudioDevice* device) override
    {
        (void)device;
        active_.store(false);
    }

    bool active() const { return active_.load(); }
    // After this no render runs or starts.
    void deactivate()
    {
        active_.store(false);
        if (tlsRenderingCore == this)
            return;
        while (busy_.load() > 0 || (shared_ && shared_->owner.load() == this))
            std::this_thread::yield();
    }

private:
    [[gnu::hot]] void render(PLAudioPCMBuffer& mix, PLAudioPCMBuffer& out, const PLAudioTime* atTime)
    {
        const uint32_t frames = out.frameLength();
        const uint32_t outChannels = out.channelCount();
        const uint32_t mixChannels = std::min(mix.channelCount(), outChannels);
        const double rate = mix.format().streamDescription.sampleRate;
        for (uint32_t done = 0; done < frames;) {
            // A stage released inside a piece (on this thread) stopped this core: the rest is silence.
            if (!active_.load(std::memory_order_relaxed))
                return;
            const uint32_t n = std::min(frames - done, mix.frameCapacity());
            mix.setFrameLength(n);
            for (uint32_t c = 0; c < mix.channelCount(); ++c)
                std::memset(mix.floatChannelData()[c], 0, sizeof(float) * n);
            // Later pieces of an oversized device buffer are heard that much later.
            PLAudioTime piece;
            const PLAudioTime* time = atTime;
            if (done > 0 && atTime && atTime->isValid()) {
                piece = PLAudioTime::timeWithHostTime(atTime->hostTime() + done / rate, atTime->sampleTime() + done, rate);
                time = &piece;
            }
            float* into[PLAudioPCMBuffer::kMaxChannels];
            for (uint32_t c = 0; c < mixChannels; ++c)
                into[c] = out.floatChannelData()[c] + done;
            block_(mix, into, mixChannels, time);
            done += n;
        }
    }

    // In the order a buffer reads them, within the three lines the device asks for ahead.
    const std::shared_ptr<SharedMix> shared_;   // null: the own one only
    std::atomic<bool> active_{true};
    std::atomic<int> busy_{0};
    const size_t hotCount_;
    const MixBlock block_;
    HotMemory hot_[kMaxHotMemory];
    const std::shared_ptr<PLAudioPCMBuffer> mix_;
};

AUHALOutput::AUHALOutput() = default;

AUHALOutput::~AUHALOutput()
{
    stop();
}

void AUHALOutput::setDevice(const std::shared_ptr<PLAudioDevice>& device)
{
    std::lock_guard g(lock_);
    device_ = device;
}

std::shared_ptr<PLAudioDevice> AUHALOutput::device() const
{
    std::lock_guard g(lock_);
    return device_.lock();
}

PLAudioFormat AUHALOutput::outputFormat() const
{
    return planarFormatOf(device());
}

bool AUHALOutput::running() const
{
    std::lock_guard g(lock_);
    if (!core_ || !core_->active())
        return false;
    const auto device = playingOn_.lock();
    return device && !device->deleted();
}

void AUHALOutput::startOutputWithBlock(Block block)
{
    if (!block) {
        startOutputWithMixBlock(nullptr);
        return;
    }
    startOutputWithMixBlock([block = std::move(block)](PLAudioPCMBuffer& mix, float* const* into, uint32_t intoCount,
                                                       const PLAudioTime* time) {
        const uint32_t n = mix.frameLength();
        block(mix, time);
        mix.addInto(into, intoCount, n);
    });
}

void AUHALOutput::startOutputWithMixBlock(MixBlock block)
{
    stop();
    const auto device = this->device();
    if (!block || !device || device->deleted())
        return;
    const PLAudioFormat format = planarFormatOf(device);
    const uint32_t maxFrames = device->expectedMaxOutputFrameCount() ? device->expectedMaxOutputFrameCount() : kDefaultMaxFrames;
    auto mix = PLAudioPCMBuffer::create(format, maxFrames);
    if (!mix)
        return;
    auto shared = SharedMix::forDevice(device, format, maxFrames);
    std::shared_ptr<Core> core;
    {
        std::lock_guard g(lock_);
        core = std::make_shared<Core>(std::move(block), std::move(mix), std::move(shared), hot_, hotCount_);
        core_ = core;
        playingOn_ = device;
    }
    device->addOutputDelegate(core);
}

void AUHALOutput::setHotMemory(std::initializer_list<HotMemory> regions)
{
    std::lock_guard g(lock_);
    hotCount_ = 0;
    for (const HotMemory& r : regions)
        if (r.at && r.bytes > 0 && hotCount_ < kMaxHotMemory)
            hot_[hotCount_++] = r;
}

void AUHALOutput::stop()
{
    std::shared_ptr<Core> core;
    std::shared_ptr<PLAudioDevice> device;
    {
        std::lock_guard g(lock_);
        core = std::move(core_);
        device = playingOn_.lock();
        playingOn_.reset();
    }
    if (!core)
        return;
    // The device may hand a removed delegate one more buffer: the core refuses it first.
    core->deactivate();
    if (device)
        device->removeOutputDelegate(core);
}
