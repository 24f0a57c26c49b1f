/*
 * Makes placeholder effects for composition files and keeps a layer file path with a flag saying
 * it still has to be handed over. registerClass must run before the chain manager can make these
 * effects by class name or asset type.
 */
#include "render/fx/QCFXObject.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "render/fx/VidFXChainManager.h"

std::shared_ptr<QCFXObject> QCFXObject::createWithFile(const QString& path, const QSizeF& size)
{
    if (!_acceptable(path, size, "-[QCFXObject initWithFile:sized:]"))
        return nullptr;
    return createEffect<QCFXObject>(path, size);
}

QCFXObject::QCFXObject(const QString& path, const QSizeF& size) : HostedFileFXObject(path, size, true, false) {}

void QCFXObject::registerClass()
{
    VidFXChainManager::registerEffectClass(QStringLiteral("QCFXObject"), [](const QVariantMap& item, const QSizeF& size) {
        const auto path = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
        // An item without a readable path yields null, just as a path refused by createWithFile
        // does.
        return path ? VidFXObject::Ptr(createWithFile(*path, size)) : nullptr;
    });
    VidFXChainManager::registerAssetType(2, [](const QString& resource, const QSizeF& size) {
        return VidFXObject::Ptr(createWithFile(resource, size));
    });
}

void QCFXObject::setLayerFilePath(const QString& path)
{
    // An empty path is ignored, so a path once set can be replaced but not cleared.
    if (path.isEmpty())
        return;
    // One lock covers both writes, so no reader sees the flag raised with the old path.
    std::lock_guard g(filePathLock_);
    layerFilePath_ = path;
    filePathNeedsUpdate_ = true;
}

QString QCFXObject::layerFilePath() const
{
    std::lock_guard g(filePathLock_);
    return layerFilePath_;
}

bool QCFXObject::filePathNeedsUpdate() const
{
    std::lock_guard g(filePathLock_);
    return filePathNeedsUpdate_;
}

void QCFXObject::setFilePathNeedsUpdate(bool flag)
{
    std::lock_guard g(filePathLock_);
    filePathNeedsUpdate_ = flag;
}

VidFXObject::Ptr QCFXObject::_makeSibling() const
{
    auto c = createWithFile(resourcePath(), size());
    if (c) {
        const QString path = layerFilePath();
        // Going through the setter marks the path as pending in the sibling, even if this effect's
        // was already handed over.
        if (!path.isEmpty())
            c->setLayerFilePath(path);
    }
    return c;
}
