/*
 * Holds a resource path and the last loaded snapshot, and gives that snapshot back untouched when
 * saving or copying. Until one is loaded, the base class builds the snapshot from the current
 * state.
 */
#include "render/fx/HostedFileFXObject.h"

#include "platform/foundation/PLLog.h"

#include <QFileInfo>

#include <cmath>

HostedFileFXObject::HostedFileFXObject(const QString& path, const QSizeF& size, bool nameKeepsExtension,
                                       bool missingSettingsLogged)
    : missingSettingsLogged_(missingSettingsLogged)
{
    setResourcePath(path);
    const QFileInfo info(path);
    // For "a.b.vuo" this gives "a.b.vuo" with the flag set and "a.b" without it.
    setName(nameKeepsExtension ? info.fileName() : info.completeBaseName());
    VidFXObject::setSize(size);
}

bool HostedFileFXObject::_acceptable(const QString& path, const QSizeF& size, const char* where)
{
    // NaN is not below 1.0, so only the isfinite tests catch it.
    if (path.isEmpty() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 1.0
        || size.height() < 1.0) {
        PLLog("\t\terr: %s - BAIL", where);
        return false;
    }
    return true;
}

QString HostedFileFXObject::description() const
{
    return QStringLiteral("<%1 %2>").arg(className(), resourcePath());
}

QVariantMap HostedFileFXObject::createSnapshot() const
{
    {
        // The lock covers just the read of keptSnap_ and is released before the base class is
        // called.
        std::lock_guard g(snapLock_);
        if (keptSnap_)
            return *keptSnap_;
    }
    return VidFXObject::createSnapshot();
}

void HostedFileFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Only a log entry: the snapshot is still kept below.
    if (missingSettingsLogged_ && !snapshot.contains(QStringLiteral("uiBuilder")))
        PLLog("\t\terr, uiBuilderSnap nil %s", qUtf8Printable(QStringLiteral("-[%1 loadSnapshot:]").arg(className())));
    std::lock_guard g(snapLock_);
    keptSnap_ = snapshot;
}

VidFXObject::Ptr HostedFileFXObject::copy() const
{
    if (deleted() || resourcePath().isEmpty())
        return nullptr;
    auto c = _makeSibling();
    if (!c)
        return nullptr;
    // The copy now has a kept snapshot even if this effect had none, so its later saves return
    // these values.
    c->loadSnapshot(createSnapshot());
    c->setName(name());
    return c;
}
