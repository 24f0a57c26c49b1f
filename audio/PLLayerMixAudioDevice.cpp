#include "audio/PLLayerMixAudioDevice.h"

#include "app/canvas/LayerTreeItem.h"
#include "audio/PLAudioManager.h"

#include <QUuid>

std::shared_ptr<PLLayerMixAudioDevice> PLLayerMixAudioDevice::createWithCanvas(const std::shared_ptr<LayerTreeItem>& canvas)
{
    if (!canvas)
        return nullptr;
    return std::make_shared<PLLayerMixAudioDevice>(canvas, QStringLiteral("Main Output"));
}

std::shared_ptr<PLLayerMixAudioDevice> PLLayerMixAudioDevice::createWithGroup(const std::shared_ptr<LayerTreeItem>& group,
                                                                             const QString& named)
{
    if (!group || named.isEmpty())
        return nullptr;
    return std::make_shared<PLLayerMixAudioDevice>(group, named);
}

PLLayerMixAudioDevice::PLLayerMixAudioDevice(const std::shared_ptr<LayerTreeItem>& source, const QString& name)
    : PLAudioDevice(name, QStringLiteral("PLLayerMix-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      source_(source)
{
    setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(name));
}

void PLLayerMixAudioDevice::setGroupName(const QString& name)
{
    if (name.isEmpty() || deleted())
        return;
    auto self = std::static_pointer_cast<PLAudioDevice>(shared_from_this());
    PLAudioManager::defaultManager().renameDevice(self, name, deviceUID());
}

void PLLayerMixAudioDevice::prepareToBeDeleted()
{
    if (deleted())
        return;
    source_.reset();
    PLAudioDevice::prepareToBeDeleted();
}
