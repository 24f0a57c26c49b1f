#include "audio/PLAudioPassThru.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kRingFrames = 16384;
// An engine device's blocks go through in pieces of at most this many frames, and fewer when the
// rate converter would make more than kConvertedFrames of them.
constexpr std::size_t kPieceFrames = 1024;
constexpr std::size_t kConvertedFrames = 4096;

// The engine's listed input device with exactly that UID, or null.
std::shared_ptr<PLAudioDevice> engineInputWithUID(const QString& uid)
{
    auto& manager = PLAudioManager::defaultManager();
    auto device = manager.deviceWithUID(uid);
    if (!device || device->deleted() || device->deviceUID() != uid || !manager.inputs().lockContainsObject(device))
        return nullptr;
    return device;
}

} // namespace

class PLAudioPassThru::DeviceFeed : public PLAudioInputDeviceDelegate {
public:
    DeviceFeed(std::shared_ptr<Feed> feed, double outputRate)
        : feed_(std::move(feed)), outputRate_(outputRate), converter_(outputRate, outputRate, kChannels),
          piece_(kPieceFrames * kChannels), converted_(kConvertedFrames * kChannels)
    {
    }

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        const uint32_t channels = buffer.channelCount();
        const double rate = buffer.format().streamDescription.sampleRate;
        if (channels == 0 || !(rate > 0))
            return;
        const float* left = buffer.floatChannelData()[0];
        const float* right = buffer.floatChannelData()[channels > 1 ? 1 : 0];
        const bool convert = outputRate_ > 0 && rate != outputRate_;
        std::size_t most = kPieceFrames;
        if (convert) {
            if (rate != converter_.inputRate())
                converter_.setInputRate(rate);
            most = std::clamp<std::size_t>(std::size_t(double(kConvertedFrames - 2) * rate / outputRate_), 1, kPieceFrames);
        }
        for (std::size_t from = 0, frames = buffer.frameLength(); from < frames;) {
            const std::size_t n = std::min(frames - from, most);
            for (std::size_t f = 0; f < n; ++f) {
                piece_[2 * f] = left[from + f];
                piece_[2 * f + 1] = right[from + f];
            }
            if (convert)
                feed_->ring.write(converted_.data(), converter_.convert(piece_.data(), n, converted_.data(), kConvertedFrames));
            else
                feed_->ring.write(piece_.data(), n);
            from += n;
        }
    }
    // The output plays silence from then on.
    void audioDeviceWasRemoved(PLAudioDevice*) override {}

private:
    const std::shared_ptr<Feed> feed_;
    const double outputRate_;   // 0: not known, the blocks go in as they come
    // The device's thread's own.
    PLAudioRateConverter converter_;
    std::vector<float> piece_;
    std::vector<float> converted_;
};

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
    return inputStream_ || deviceFeed_;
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
    if (deleted() || outputStream_ || inputStream_ || deviceFeed_) {
        if (const auto device = engineInput_.lock(); device && deviceFeed_)
            device->removeInputDelegate(deviceFeed_);
        engineInput_.reset();
        deviceFeed_.reset();
        outputStream_.reset();
        inputStream_.reset();
        feed_.reset();
        streamsBackend_.reset();
    }
    // Taken at each build: a pass-through made before the audio devices were set up (a camera
    // listed at start-up) plays once they are.
    std::shared_ptr<PLAudioBackend> backend = backend_;
    if (!backend)
        if (auto* builtIn = PLBuiltInAudioDevicesController::defaultController())
            backend = builtIn->backend();
    if (deleted() || !active() || inputUID.isEmpty() || outputUID.isEmpty() || !backend)
        return;
    streamsBackend_ = backend;

    auto feed = std::make_shared<Feed>(kRingFrames);
    // Only a device the system lists as an input is opened: the backend would fall back to the
    // default input for one it does not know.
    bool inputListed = false;
    for (const PLAudioDeviceInfo& info : backend->devices())
        if (info.uid == inputUID && info.inputChannels > 0)
            inputListed = true;
    PLAudioStreamRequest inputRequest;
    inputRequest.deviceUID = inputUID;
    inputRequest.channels = kChannels;
    double inputRate = 0;
    // Else the engine's own device of that UID, whose rate the output is asked for when known.
    const auto engineInput = inputListed ? nullptr : engineInputWithUID(inputUID);
    if (engineInput)
        if (const auto f = engineInput->inputFormat())
            inputRate = f->streamDescription.sampleRate;
    if (inputListed) {
        inputStream_ = backend->openInput(inputRequest, capture(feed));
        if (inputStream_ && inputStream_->format().channels != kChannels)
            inputStream_.reset();   // the ring's frames would not line up
        if (inputStream_)
            inputRate = inputStream_->format().sampleRate;
        else
            PLLog("err:Audio Input Device failed to open: %s", PLLogBounded(inputUID).constData());
    }
    PLAudioStreamRequest request;
    request.deviceUID = outputUID;
    request.channels = kChannels;
    request.sampleRate = inputRate;
    std::atomic<float>* volume = &appliedVolume_;
    outputStream_ = backend->openOutput(request, [feed, volume](float* samples, std::uint32_t frames, std::uint64_t) {
        feed->ring.read(samples, frames);
        const float v = volume->load(std::memory_order_relaxed);
        if (v != 1.0f)
            for (std::uint32_t i = 0; i < frames * kChannels; ++i)
                samples[i] *= v;
    });
    if (outputStream_ && outputStream_->format().channels != kChannels)
        outputStream_.reset();
    if (!outputStream_) {
        inputStream_.reset();
        return;
    }
    // An output at another rate than the input's: the input is opened again converting into the
    // output's rate, so that it plays at its own pitch and the ring does not run over.
    const double outputRate = outputStream_->format().sampleRate;
    if (inputStream_ && outputRate > 0 && inputRate > 0 && outputRate != inputRate) {
        const std::uint32_t maxFrames = inputStream_->format().maxFrames;
        inputStream_.reset();
        auto converting = std::make_shared<Feed>(kRingFrames);
        converting->converter = std::make_unique<PLAudioRateConverter>(inputRate, outputRate, kChannels);
        converting->scratch.resize(converting->converter->maxOutputFrames(std::max<std::uint32_t>(maxFrames, 1)) * kChannels);
        // The output reads from the first feed's ring: hand it the converted frames.
        converting->target = feed;
        inputStream_ = backend->openInput(inputRequest, capture(converting));
        if (inputStream_ && (inputStream_->format().channels != kChannels || inputStream_->format().sampleRate != inputRate))
            inputStream_.reset();
        if (!inputStream_)
            PLLog("err:Audio Input Device failed to open: %s", PLLogBounded(inputUID).constData());
    }
    if (engineInput) {
        deviceFeed_ = std::make_shared<DeviceFeed>(feed, outputRate);
        engineInput_ = engineInput;
        engineInput->addInputDelegate(deviceFeed_);
    }
    feed_ = feed;
}

PLAudioCaptureCallback PLAudioPassThru::capture(const std::shared_ptr<Feed>& feed)
{
    return [feed](const float* samples, std::uint32_t frames, std::uint64_t) {
        PLAudioRingBuffer& ring = feed->target ? feed->target->ring : feed->ring;
        if (!feed->converter) {
            ring.write(samples, frames);
            return;
        }
        const std::size_t n = feed->converter->convert(samples, frames, feed->scratch.data(), feed->scratch.size() / kChannels);
        ring.write(feed->scratch.data(), n);
    };
}
