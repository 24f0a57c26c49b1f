/*
 * Feeds captured sound to the input delegates and starts the capture input when someone listens.
 * Blocks enter at receivedCapturedAudio(), which adopts their format, unpacks them into buffer_
 * and pushes that on; streamOpenedWithFormat() may set the input format ahead of them and leaves
 * told_ for the next block. startInput() hands the start to the main thread, and the stops_ count
 * under runningLock_ ties that start to the listening that asked for it.
 */
#include "audio/PLAVFAudioDevice.h"

#include "audio/PLAudioManager.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PLAVFAudioDevice> PLAVFAudioDevice::createWithName(const QString& name, const QString& uniqueID,
                                                                   std::weak_ptr<PLAVFAudioCaptureSource> captureDevice)
{
    // Only a null name is refused; an empty QString that isn't null passes.
    if (name.isNull()) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return nullptr;
    }
    return std::make_shared<PLAVFAudioDevice>(name, uniqueID, std::move(captureDevice));
}

PLAVFAudioDevice::PLAVFAudioDevice(const QString& name, const QString& uniqueID,
                                   std::weak_ptr<PLAVFAudioCaptureSource> captureDevice)
    : PLAudioDevice(name, uniqueID), captureDevice_(std::move(captureDevice))
{
    setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(name));
    setDeviceThumbnail(ImageForSymbolOrImageName(QStringLiteral("network.audio")));
    setExpectedMaxInputFrameCount(kInitialMaxInputFrames);
}

QString PLAVFAudioDevice::deviceTypeName() const
{
    return QStringLiteral("Network");
}

QString PLAVFAudioDevice::deviceToolTip() const
{
    return toolTipWithLead(QStringLiteral("The audio that arrives with a capture device's video."));
}

void PLAVFAudioDevice::startInput()
{
    if (deleted() || inputRunning())
        return;
    const auto capture = captureDevice_.lock();
    if (!capture || capture->isRunning())
        return;
    // Taken before the start is queued: with stops_ at 3 here, a stopInput() before the start runs
    // makes it 4, and the start gives up.
    uint64_t stops;
    {
        std::lock_guard g(runningLock_);
        stops = stops_;
    }
    // A capture input starts on the main thread.
    const std::weak_ptr<PLAudioDevice> weakSelf = weak_from_this();
    // Both captures are weak, so a queued start keeps neither the device nor its source alive.
    runOnMain(
        [weakSelf, weak = captureDevice_, stops] {
            const auto self = std::static_pointer_cast<PLAVFAudioDevice>(weakSelf.lock());
            const auto c = weak.lock();
            if (!self || !c || self->deleted())
                return;
            {
                std::lock_guard g(self->runningLock_);
                if (self->stops_ != stops)
                    return;   // nobody listens any more
            }
            // Started outside the lock: the start may make delegates come and go.
            if (!c->isRunning())
                c->start();
            // start() returns nothing, so only asking again tells whether it worked.
            const bool running = c->isRunning();
            std::lock_guard g(self->runningLock_);
            // Compared a second time because stopInput() may have come while start() ran without
            // the lock.
            if (self->stops_ == stops && !self->deleted())
                self->setInputRunning(running);
        },
        true);
}

void PLAVFAudioDevice::stopInput()
{
    std::lock_guard g(runningLock_);
    ++stops_;
    setInputRunning(false);
}

namespace {
// Rules out zero and negative channel counts, so the later casts to uint32_t keep their value. An
// infinite rate passes rate > 0 and is caught by isfinite.
bool takesFormat(PLCapturedAudio::SampleFormat sampleFormat, double rate, int channels)
{
    return (sampleFormat == PLCapturedAudio::SampleFormat::Float32 || sampleFormat == PLCapturedAudio::SampleFormat::Int16) &&
        rate > 0 && std::isfinite(rate) && channels >= 1 && channels <= int(PLAudioPCMBuffer::kMaxChannels);
}
} // namespace

void PLAVFAudioDevice::streamOpenedWithFormat(const PLCapturedAudioFormat& format)
{
    if (deleted() || !takesFormat(format.sampleFormat, format.sampleRate, format.channels))
        return;
    setInputFormat(PLAudioPCMBuffer::standardFormat(format.sampleRate, uint32_t(format.channels)));
    // Marked once the format is set: the next block to see the mark sets its own after it.
    told_.store(true, std::memory_order_release);
}

// The mark is read with a plain load first, so the exchange runs only after an opening. If buffer_
// already has the block's format, the mark is what brings the input format back to it; otherwise
// the new buffer's format is set further down.
void PLAVFAudioDevice::receivedCapturedAudio(const PLCapturedAudio& audio)
{
    if (deleted() || !audio.samples || audio.frames == 0)
        return;
    if (!takesFormat(audio.sampleFormat, audio.sampleRate, audio.channels))
        return;
    const bool isFloat = audio.sampleFormat == PLCapturedAudio::SampleFormat::Float32;
    // The blocks' own format wins over what the opening told.
    if (told_.load(std::memory_order_relaxed) && told_.exchange(false, std::memory_order_acquire) && buffer_ &&
        buffer_->format().streamDescription.sampleRate == audio.sampleRate &&
        buffer_->channelCount() == uint32_t(audio.channels))
        setInputFormat(buffer_->format());
    if (!buffer_ || buffer_->format().streamDescription.sampleRate != audio.sampleRate ||
        buffer_->channelCount() != uint32_t(audio.channels)) {
        // A new format: taken from this block, with room for blocks of its length.
        const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(audio.sampleRate, uint32_t(audio.channels));
        // A first block of 300 frames gives room for 512, one of 700 gives 700. Longer blocks in
        // the same format don't enlarge it.
        const uint32_t capacity = std::max(audio.frames, kInitialMaxInputFrames);
        buffer_ = PLAudioPCMBuffer::create(format, capacity);
        if (!buffer_) {
            // buffer_ is null now, so the next block tries again.
            setInputFormat(std::nullopt);
            return;
        }
        setInputFormat(format);
        setExpectedMaxInputFrameCount(capacity);
    }
    PLAudioPCMBuffer& b = *buffer_;
    float* const* planes = b.floatChannelData();
    const auto channels = uint32_t(audio.channels);
    for (uint32_t from = 0; from < audio.frames;) {
        const uint32_t n = std::min(audio.frames - from, b.frameCapacity());
        if (isFloat) {
            const float* in = static_cast<const float*>(audio.samples) + size_t(from) * channels;
            for (uint32_t f = 0; f < n; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    planes[c][f] = in[size_t(f) * channels + c];
        } else {
            const int16_t* in = static_cast<const int16_t*>(audio.samples) + size_t(from) * channels;
            // 32768 is a power of two, so the scaling is exact: -32768 becomes -1.0 and 16384
            // becomes 0.5.
            for (uint32_t f = 0; f < n; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    planes[c][f] = float(in[size_t(f) * channels + c]) * (1.0f / 32768.0f);
        }
        b.setFrameLength(n);
        // Each piece's time moves on by the frames before it: from = 1200 at 48000 Hz adds 0.025
        // s.
        const PLAudioTime time = PLAudioTime::timeWithHostTime(audio.hostTime + double(from) / audio.sampleRate);
        const PLAudioTime* at = time.isValid() ? &time : nullptr;
        // The buffer is refilled by the next piece or block, so its samples stand only until then.
        pushAudioBufferToInputDelegates(&b, at);
        convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(&b, at);
        from += n;
    }
}
