/*
 * Makes placeholder effects for files, and registers two ways to create them with the chain
 * manager: from a snapshot item by class name, and from a library resource by type.
 */
#include "render/fx/TDFXObject.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "render/fx/VidFXChainManager.h"

std::shared_ptr<TDFXObject> TDFXObject::createWithFile(const QString& path, const QSizeF& size)
{
    // Refused input gives null before any object is made, so both factories below can return null.
    if (!_acceptable(path, size, "-[TDFXObject initWithFile:sized:]"))
        return nullptr;
    return createEffect<TDFXObject>(path, size);
}

TDFXObject::TDFXObject(const QString& path, const QSizeF& size) : HostedFileFXObject(path, size, false, true) {}

void TDFXObject::registerClass()
{
    VidFXChainManager::registerEffectClass(QStringLiteral("TDFXObject"), [](const QVariantMap& item, const QSizeF& size) {
        const auto path = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
        return path ? VidFXObject::Ptr(createWithFile(*path, size)) : nullptr;
    });
    VidFXChainManager::registerAssetType(14, [](const QString& resource, const QSizeF& size) {
        return VidFXObject::Ptr(createWithFile(resource, size));
    });
}
