#include "plugins/audioanalysis/models/AAPlayThruRoute.h"

#include "plugins/audioanalysis/models/AAPlayThruOutput.h"

#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"

namespace {

bool sameText(const QString& a, const QString& b)
{
    return (a.isNull() && b.isNull()) || (!a.isNull() && !b.isNull() && a == b);
}

} // namespace

void AAPlayThruRoute::setOutput(const QString& uid, const QString& name)
{
    QString newUID, newName;
    if (!uid.isEmpty() || !name.isEmpty()) {
        if (name == kDefaultOutputName && uid.isEmpty()) {
            newName = kDefaultOutputName;
        } else if (const auto found = PLAudioManager::defaultManager().deviceWithUID(uid, name)) {
            newUID = found->deviceUID();
            newName = found->MirxName();
        } else {
            // Waited for: played once the device appears.
            newUID = uid;
            newName = name;
        }
    }
    bool changed = false;
    {
        std::lock_guard g(lock_);
        changed = !sameText(newUID, outputDeviceUID_) || !sameText(newName, outputDeviceName_);
        outputDeviceUID_ = newUID;
        outputDeviceName_ = newName;
    }
    if (changed || (!newName.isEmpty() && host_.playThruWanted() && !output_.running()))
        resolve();
}

QString AAPlayThruRoute::outputDeviceUID() const
{
    std::lock_guard g(lock_);
    return outputDeviceUID_;
}

QString AAPlayThruRoute::outputDeviceName() const
{
    std::lock_guard g(lock_);
    return outputDeviceName_;
}

QString AAPlayThruRoute::kind() const
{
    std::lock_guard g(lock_);
    if (outputDeviceName_ == kDefaultOutputName)
        return QStringLiteral("default");
    if (!outputDeviceUID_.isEmpty())
        return QStringLiteral("device");
    return QStringLiteral("off");
}

void AAPlayThruRoute::setSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    {
        std::lock_guard g(lock_);
        selection_ = selection && !selection->isAutomatic() ? selection : nullptr;
    }
    if (output_.running())
        resolve();
}

std::shared_ptr<const PLAudioChannelSelection> AAPlayThruRoute::selection() const
{
    std::lock_guard g(lock_);
    return selection_;
}

void AAPlayThruRoute::resolve()
{
    QString uid, name;
    std::shared_ptr<const PLAudioChannelSelection> selection;
    bool hasInput = false;
    {
        std::lock_guard g(lock_);
        uid = outputDeviceUID_;
        name = outputDeviceName_;
        selection = selection_;
        hasInput = host_.playThruHasInput();
    }
    std::shared_ptr<PLAudioDevice> device;
    if (hasInput && !host_.playThruClosed()) {
        if (name == kDefaultOutputName)
            device = PLAudioManager::defaultManager().defaultOutputDevice();
        else if (!uid.isEmpty() || !name.isEmpty())
            device = PLAudioManager::defaultManager().outputDeviceWithUID(uid, name);
    }
    if (!device) {
        output_.stop();
        host_.playThruRerouted();
        return;
    }
    std::shared_ptr<const PLAudioOutputRouting> routing;
    const auto format = device->outputFormat();
    const std::uint32_t n = format ? format->streamDescription.channelsPerFrame : 0;
    if (selection && selection->kind() == PLAudioChannelSelection::kindChannels && n > 0 && selection->isSatisfiedByChannelCount(n)) {
        if (selection->channelCount() == 1)
            routing = PLAudioOutputRouting::monoRoutingToChannel(selection->channels().at(0));
        else if (selection->channelCount() == 2)
            routing = PLAudioOutputRouting::stereoRoutingToLeftChannel(selection->channels().at(0), selection->channels().at(1));
    }
    output_.start(device, routing);
    output_.setVolume(float(host_.playThruVolume()));
    host_.playThruRerouted();
}
