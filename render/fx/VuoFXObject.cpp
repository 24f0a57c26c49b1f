/*
 * Makes effects from a file path, either saved in a chain snapshot or given by a library asset.
 * Both routes registered here end in createWithFile, which checks path and size before anything is
 * built; the rest of the behaviour comes from HostedFileFXObject.
 */
#include "render/fx/VuoFXObject.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "render/fx/VidFXChainManager.h"

std::shared_ptr<VuoFXObject> VuoFXObject::createWithFile(const QString& path, const QSizeF& size)
{
    if (!_acceptable(path, size, "-[VuoFXObject initWithFile:sized:]"))
        return nullptr;
    return createEffect<VuoFXObject>(path, size);
}

VuoFXObject::VuoFXObject(const QString& path, const QSizeF& size) : HostedFileFXObject(path, size, false, true) {}

void VuoFXObject::registerClass()
{
    VidFXChainManager::registerEffectClass(QStringLiteral("VuoFXObject"), [](const QVariantMap& item, const QSizeF& size) {
        const auto path = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
        // A snapshot without a usable path string gives no effect.
        return path ? VidFXObject::Ptr(createWithFile(*path, size)) : nullptr;
    });
    VidFXChainManager::registerAssetType(13, [](const QString& resource, const QSizeF& size) {
        return VidFXObject::Ptr(createWithFile(resource, size));
    });
}
