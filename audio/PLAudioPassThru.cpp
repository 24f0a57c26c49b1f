#include "audio/PLAudioPassThru.h"

#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kRingFrames = 16384;

} // namespace

PLAudioPassThru::PLAudioPassThru(std::shared_ptr<PLAudioBackend> backend) : backend_(std::move(backend)) {}

PLAudioPassThru::~PLAudioPassThru() = default;   // destroying the streams stops their callbacks

void PLAudioPassThru::setActive(bool active)
{
    if (active_.exchange(active) == active)
        return;
    _updateStatus();
}

void PLAudioPassThru::setAudioInputDeviceUID(const QString& uid)
{
    if (deleted())
        return;
    {
        std::lock_guard g(paramLock_);
        audioInputDeviceUID_ = uid;
    }
    _updateStatus();
}

void PLAudioPassThru::setAudioOutputDeviceUID(const QString& uid)
{
    if (deleted())
        return;
    {
        std::lock_guard g(paramLock_);
        audioOutputDeviceUID_ = uid;
    }
    _updateStatus();
}

QString PLAudioPassThru::audioInputDeviceUID() const
{
    if (deleted())
        return QString();
    std::lock_guard g(paramLock_);
    return audioInputDeviceUID_;
}

QString PLAudioPassThru::audioOutputDeviceUID() const
{
    if (deleted())
        return QString();
    std::lock_guard g(paramLock_);
    return audioOutputDeviceUID_;
}

void PLAudioPassThru::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    std::lock_guard g(paramLock_);
    volume_ = std::clamp(volume, 0.0, 1.0);
    appliedVolume_.store(float(volume_));
}

double PLAudioPassThru::volume() const
{
    std::lock_guard g(paramLock_);
    return volume_;
}

bool PLAudioPassThru::isRunning() const
{
    return outputStream_ && outputStream_->isRunning();
}

bool PLAudioPassThru::hasInput() const
{
    return bool(inputStream_);
}

void PLAudioPassThru::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    _updateStatus();
}

void PLAudioPassThru::_updateStatus()
{
    QString inputUID, outputUID;
    {
        std::lock_guard g(paramLock_);
        inputUID = audioInputDeviceUID_;
        outputUID = audioOutputDeviceUID_;
    }
    // Any update of a running pass-through rebuilds it; destroying a stream waits for its callback.
    if (deleted() || outputStream_ || inputStream_) {
        outputStream_.reset();
        inputStream_.reset();
        ring_.reset();
    }
    if (deleted() || !active() || inputUID.isEmpty() || outputUID.isEmpty() || !backend_)
        return;

    auto ring = std::make_shared<PLAudioRingBuffer>(kRingFrames, kChannels);
    // Only a device the system lists as an input is opened: the backend would fall back to the
    // default input for one it does not know.
    bool inputListed = false;
    for (const PLAudioDeviceInfo& info : backend_->devices())
        if (info.uid == inputUID && info.inputChannels > 0)
            inputListed = true;
    double rate = 0;
    if (inputListed) {
        PLAudioStreamRequest request;
        request.deviceUID = inputUID;
        request.channels = kChannels;
        inputStream_ = backend_->openInput(request, [ring](const float* samples, std::uint32_t frames, std::uint64_t) {
            ring->write(samples, frames);
        });
        if (inputStream_)
            rate = inputStream_->format().sampleRate;
        else
            PLLog("err:Audio Input Device failed to open: %s", PLLogBounded(inputUID).constData());
    }
    PLAudioStreamRequest request;
    request.deviceUID = outputUID;
    request.channels = kChannels;
    request.sampleRate = rate;
    std::atomic<float>* volume = &appliedVolume_;
    outputStream_ = backend_->openOutput(request, [ring, volume](float* samples, std::uint32_t frames, std::uint64_t) {
        ring->read(samples, frames);
        const float v = volume->load(std::memory_order_relaxed);
        if (v != 1.0f)
            for (std::uint32_t i = 0; i < frames * kChannels; ++i)
                samples[i] *= v;
    });
    ring_ = ring;
}
