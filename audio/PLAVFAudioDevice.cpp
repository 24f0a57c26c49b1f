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
    // A capture input starts on the main thread.
    runOnMain(
        [weak = captureDevice_] {
            if (const auto c = weak.lock(); c && !c->isRunning())
                c->start();
        },
        true);
    setInputRunning(true);
}

void PLAVFAudioDevice::stopInput()
{
    setInputRunning(false);
}

void PLAVFAudioDevice::updateAudioInputFormat(const PLAudioFormat& format, uint32_t frames)
{
    if (deleted() || settingsLoaded_.load())
        return;
    setInputFormat(format);
    setExpectedMaxInputFrameCount(frames);
    settingsLoaded_ = true;
}

void PLAVFAudioDevice::receivedCapturedAudio(const PLCapturedAudio& audio)
{
    if (deleted() || !audio.samples || audio.frames == 0)
        return;
    const bool isFloat = audio.sampleFormat == PLCapturedAudio::SampleFormat::Float32;
    if (!isFloat && audio.sampleFormat != PLCapturedAudio::SampleFormat::Int16)
        return;
    if (!(audio.sampleRate > 0 && std::isfinite(audio.sampleRate)) || audio.channels < 1 ||
        audio.channels > int(PLAudioPCMBuffer::kMaxChannels))
        return;
    if (!buffer_ || audio.sampleRate != rate_ || audio.channels != channels_) {
        // A new format: taken from this block, with room for blocks of its length.
        settingsLoaded_ = false;
        const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(audio.sampleRate, uint32_t(audio.channels));
        const uint32_t capacity = std::max(audio.frames, kInitialMaxInputFrames);
        buffer_ = PLAudioPCMBuffer::create(format, capacity);
        if (!buffer_)
            return;
        rate_ = audio.sampleRate;
        channels_ = audio.channels;
        updateAudioInputFormat(format, capacity);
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
            for (uint32_t f = 0; f < n; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    planes[c][f] = float(in[size_t(f) * channels + c]) * (1.0f / 32768.0f);
        }
        b.setFrameLength(n);
        const PLAudioTime time = PLAudioTime::timeWithHostTime(audio.hostTime + double(from) / audio.sampleRate);
        const PLAudioTime* at = time.isValid() ? &time : nullptr;
        pushAudioBufferToInputDelegates(&b, at);
        convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(&b, at);
        from += n;
    }
}
