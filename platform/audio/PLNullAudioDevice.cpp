/*
 * Stands in for audio hardware: each open stream runs a thread that calls its render or capture
 * callback once per buffer period, paced by the steady clock. Rendered samples are dropped and
 * captured ones are zeros. A request is first turned into a usable format, and the stream runs
 * from construction until it is destroyed.
 */
#include "platform/audio/PLNullAudioDevice.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

class NullStream : public PLAudioStream {
public:
    NullStream(const PLAudioStreamFormat& format, PLAudioRenderCallback render, PLAudioCaptureCallback capture)
        : format_(format), render_(std::move(render)), capture_(std::move(capture)),
          buffer_(std::size_t(format.maxFrames) * std::size_t(format.channels))
    {
        // Started in the body, once the format, callbacks and buffer that run() uses are all
        // built.
        thread_ = std::thread([this] { run(); });
    }
    ~NullStream() override
    {
        {
            // Set under the lock, so the thread can't test the flag, miss the notify and then
            // sleep out its period.
            std::lock_guard g(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Waits for a callback in progress to return. The stream must therefore not be destroyed
        // from its own callback, where the thread would join itself.
        thread_.join();
    }

    PLAudioStreamFormat format() const override { return format_; }
    QString currentDeviceUID() const override { return PLNullAudioDevice::uid(); }
    bool isRunning() const override { return true; }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "PLNullAudio");
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(format_.maxFrames) / format_.sampleRate));
        auto due = Clock::now();
        std::uint64_t sampleTime = 0;
        std::unique_lock g(lock_);
        while (!stopping_) {
            // The callback runs unlocked, so the destructor can set the flag meanwhile.
            g.unlock();
            // Cleared each time, since the last callback may have written to it.
            std::fill(buffer_.begin(), buffer_.end(), 0.0f);
            if (render_)
                render_(buffer_.data(), format_.maxFrames, sampleTime);
            else if (capture_)
                capture_(buffer_.data(), format_.maxFrames, sampleTime);
            sampleTime += format_.maxFrames;
            due += period;
            const auto now = Clock::now();
            // With a 10 ms period and due now at 110, a time of 115 leaves due alone and the next
            // call catches up; at 125 due becomes 125. Sample times still go on without a gap.
            if (due + period < now)
                due = now;   // fell behind by more than a buffer: skip ahead, no burst
            g.lock();
            wake_.wait_until(g, due, [this] { return stopping_; });
        }
    }

    const PLAudioStreamFormat format_;
    PLAudioRenderCallback render_;
    PLAudioCaptureCallback capture_;
    std::vector<float> buffer_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

std::optional<PLAudioStreamFormat> formatFor(const PLAudioStreamRequest& r)
{
    if (!r.deviceUID.isEmpty() && r.deviceUID != PLNullAudioDevice::uid())
        PLLog("PLAudio: Null: no device \"%s\"; the null device is used", PLLogBounded(r.deviceUID).constData());
    if (r.channels < 1 || r.channels > PLNullAudioDevice::kMaxChannels) {
        PLLog("PLAudio: Null: %d channels cannot be opened", r.channels);
        return std::nullopt;
    }
    PLAudioStreamFormat f;
    f.channels = r.channels;
    // NaN, infinity, zero and negative rates fall back to the default, which keeps the period's
    // division valid.
    f.sampleRate = std::isfinite(r.sampleRate) && r.sampleRate > 0 ? r.sampleRate : PLNullAudioDevice::kDefaultRate;
    // Zero frames asks for the default; larger requests are cut to the maximum. Callers must read
    // format() for what they got.
    f.maxFrames = r.framesPerBuffer ? std::min(r.framesPerBuffer, PLNullAudioDevice::kMaxFrames) : PLNullAudioDevice::kDefaultFrames;
    return f;
}

} // namespace

QList<PLAudioDeviceInfo> PLNullAudioDevice::devices()
{
    PLAudioDeviceInfo d;
    d.uid = uid();
    d.name = QStringLiteral("Null Audio Device");
    d.inputChannels = 2;
    d.outputChannels = 2;
    d.sampleRates = {kDefaultRate, 44100, 96000};
    d.virtualDevice = true;
    return {d};
}

std::unique_ptr<PLAudioStream> PLNullAudioDevice::openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render)
{
    const auto f = formatFor(request);
    // The null capture callback is what makes run() take the render branch.
    return f && render ? std::make_unique<NullStream>(*f, std::move(render), nullptr) : nullptr;
}

std::unique_ptr<PLAudioStream> PLNullAudioDevice::openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture)
{
    const auto f = formatFor(request);
    return f && capture ? std::make_unique<NullStream>(*f, nullptr, std::move(capture)) : nullptr;
}
