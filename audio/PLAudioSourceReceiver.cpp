#include "audio/PLAudioSourceReceiver.h"

#include "audio/PLAudioDevice.h"

std::shared_ptr<PLAudioSourceReceiver> PLAudioSourceReceiver::create()
{
    return std::shared_ptr<PLAudioSourceReceiver>(new PLAudioSourceReceiver());
}

PLAudioSourceReceiver::PLAudioSourceReceiver() = default;
PLAudioSourceReceiver::~PLAudioSourceReceiver() { prepareToBeDeleted(); }
void PLAudioSourceReceiver::prepareToBeDeleted() { deleted_.store(true); }
QVariantMap PLAudioSourceReceiver::createSnapshot() const { return {}; }
void PLAudioSourceReceiver::loadSnapshot(const QVariant&) {}
void PLAudioSourceReceiver::switchToDeviceMode(qint64) {}
void PLAudioSourceReceiver::switchToDeviceNamed(const QString&) {}
void PLAudioSourceReceiver::switchToDeviceWithUID(const QString&) {}
void PLAudioSourceReceiver::switchToDeviceWithUID(const QString&, const QString&) {}
void PLAudioSourceReceiver::useAudioDevice(const std::shared_ptr<PLAudioDevice>&) {}
void PLAudioSourceReceiver::setSourceAudioDevice(const std::shared_ptr<PLAudioDevice>&) {}
std::shared_ptr<PLAudioDevice> PLAudioSourceReceiver::sourceAudioDevice() const { return nullptr; }
void PLAudioSourceReceiver::notifyDelegateDeviceDidChange() {}
void PLAudioSourceReceiver::notifyControllerDeviceDidChange() {}
qint64 PLAudioSourceReceiver::deviceMode() const { return NoDevice; }
std::shared_ptr<PLAudioDevice> PLAudioSourceReceiver::audioDevice() const { return nullptr; }
QString PLAudioSourceReceiver::deviceName() const { return {}; }
void PLAudioSourceReceiver::setDeviceName(const QString&) {}
QString PLAudioSourceReceiver::deviceUID() const { return {}; }
void PLAudioSourceReceiver::setDeviceUID(const QString&) {}
bool PLAudioSourceReceiver::deviceIsMissing() const { return false; }
void PLAudioSourceReceiver::setDeviceIsMissing(bool) {}
void PLAudioSourceReceiver::audioDevice(const std::shared_ptr<PLAudioDevice>&, const PLAudioPCMBuffer&, const PLAudioTime*) {}
void PLAudioSourceReceiver::audioDeviceStartOfStream(const std::shared_ptr<PLAudioDevice>&, const PLAudioTime*) {}
void PLAudioSourceReceiver::audioDeviceDescriptionDidChange(const std::shared_ptr<PLAudioDevice>&) {}
void PLAudioSourceReceiver::audioDeviceWasRemoved(const std::shared_ptr<PLAudioDevice>&) {}
QString PLAudioSourceReceiver::description() const { return QStringLiteral("<PLAudioSourceReceiver>"); }
void PLAudioSourceReceiver::startObserving() {}
void PLAudioSourceReceiver::devicesChanged() {}
void PLAudioSourceReceiver::defaultInputChanged() {}
void PLAudioSourceReceiver::deviceRenamed(const PLNotification&) {}
