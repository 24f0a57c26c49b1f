#include "audio/PLAudioDevice.h"

PLAudioDevice::PLAudioDevice(const QString& name, const QString& uid, bool isInput)
    : uid_(uid), isInput_(isInput), name_(name)
{
}

PLAudioDevice::~PLAudioDevice() = default;

QString PLAudioDevice::name() const
{
    std::lock_guard g(nameLock_);
    return name_;
}

void PLAudioDevice::setName(const QString& name)
{
    std::lock_guard g(nameLock_);
    name_ = name;
}

QString PLAudioDevice::description() const
{
    return QStringLiteral("<PLAudioDevice %1>").arg(name());
}
