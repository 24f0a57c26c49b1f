#include "media/players/MediaPlayerAudioController.h"

#include "audio/PLAudioDevice.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>

namespace {

float cleanLevel(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

} // namespace

std::shared_ptr<MediaPlayerAudioController> MediaPlayerAudioController::create()
{
    return std::make_shared<MediaPlayerAudioController>();
}

MediaPlayerAudioController::MediaPlayerAudioController() = default;
MediaPlayerAudioController::~MediaPlayerAudioController()
{
    if (deleted_.load())
        return;
    PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "<MediaPlayerAudioController>");
    deleted_.store(true);
    std::lock_guard g(deviceLock_);
    if (postFaderDevice_)
        postFaderDevice_->prepareToBeDeleted();
    if (preFaderDevice_)
        preFaderDevice_->prepareToBeDeleted();
}

void MediaPlayerAudioController::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    volume_.store(std::clamp(volume, 0.0, 1.0));
}

void MediaPlayerAudioController::readAudioLevelsPostFader(float* postFader, float* preFader) const
{
    std::lock_guard g(levelsLock_);
    if (postFader)
        std::copy(postFaderLevels_, postFaderLevels_ + 3, postFader);
    if (preFader)
        std::copy(preFaderLevels_, preFaderLevels_ + 3, preFader);
}

void MediaPlayerAudioController::storeAudioLevels(const float* postFader, const float* preFader, quint64 channelCount)
{
    std::lock_guard g(levelsLock_);
    for (int i = 0; i < 3; ++i) {
        postFaderLevels_[i] = postFader && channelCount ? cleanLevel(postFader[i]) : 0.0f;
        preFaderLevels_[i] = preFader && channelCount ? cleanLevel(preFader[i]) : 0.0f;
    }
    meteredChannelCount_.store(channelCount);
}

void MediaPlayerAudioController::setPublishedLayerName(const QString& name)
{
    if (name.isEmpty() || deleted_.load())
        return;
    if (!isMainThread()) {
        std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
        runOnMain([weak, name] {
            if (auto self = weak.lock())
                self->setPublishedLayerName(name);
        });
        return;
    }
    std::shared_ptr<PLAudioDevice> post, pre;
    {
        std::lock_guard g(deviceLock_);
        publishedLayerName_ = name;
        post = postFaderDevice_;
        pre = preFaderDevice_;
    }
    // Devices exist only for a source with sound; they follow the layer's name.
    if (post)
        post->setMirxName(name);
    if (pre)
        pre->setMirxName(name + QStringLiteral(" (Pre-Fader)"));
}

QString MediaPlayerAudioController::publishedLayerName() const
{
    std::lock_guard g(deviceLock_);
    return publishedLayerName_;
}

void MediaPlayerAudioController::retirePublishedSourceDevices()
{
    if (!isMainThread()) {
        std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->retirePublishedSourceDevices();
        });
        return;
    }
    std::shared_ptr<PLAudioDevice> post, pre;
    {
        std::lock_guard g(deviceLock_);
        post = std::move(postFaderDevice_);
        pre = std::move(preFaderDevice_);
        postFaderDevice_.reset();
        preFaderDevice_.reset();
    }
    if (post)
        post->prepareToBeDeleted();
    if (pre)
        pre->prepareToBeDeleted();
}

std::shared_ptr<PLAudioDevice> MediaPlayerAudioController::postFaderSourceDevice() const
{
    std::lock_guard g(deviceLock_);
    return postFaderDevice_;
}

std::shared_ptr<PLAudioDevice> MediaPlayerAudioController::preFaderSourceDevice() const
{
    std::lock_guard g(deviceLock_);
    return preFaderDevice_;
}

void MediaPlayerAudioController::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    retirePublishedSourceDevices();
}
