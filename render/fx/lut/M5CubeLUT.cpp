/*
 * Turns a cube file or a ready table into a library entry with its 3D texture. Both factories
 * refuse a missing table, construct the entry, then run makeTexture, which uploads and waits. An
 * entry whose texture could not be made is still returned, and its texture() gives null. The
 * texture pointer is the one member guarded by textureLock_.
 */
#include "render/fx/lut/M5CubeLUT.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "platform/gpu/RenderProperties.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/fx/lut/PLMTLPoolLUT.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

M5CubeLUT::M5CubeLUT(QUrl url, QString title, std::shared_ptr<PLLUT> lut)
    : PLCubeLUT(std::move(url), std::move(title), std::move(lut))
{
}

std::shared_ptr<M5CubeLUT> M5CubeLUT::createWithURL(const QUrl& url)
{
    QString error;
    const QString path = url.toLocalFile();
    auto lut = url.isLocalFile() ? readCubeFile(path, &error) : nullptr;
    if (!lut) {
        PLLog("ERR: cube LUT refused, %s", qPrintable(url.isLocalFile() ? error : url.toString() + QStringLiteral(": not a file")));
        return nullptr;
    }
    // completeBaseName drops just the last suffix, so "Warm.v2.cube" is titled "Warm.v2".
    std::shared_ptr<M5CubeLUT> entry(new M5CubeLUT(url, QFileInfo(path).completeBaseName(), std::move(lut)));
    entry->makeTexture();
    return entry;
}

std::shared_ptr<M5CubeLUT> M5CubeLUT::createWithLUT(std::shared_ptr<PLLUT> lut, const QString& title)
{
    if (!lut)
        return nullptr;
    std::shared_ptr<M5CubeLUT> entry(new M5CubeLUT(QUrl(), title, std::move(lut)));
    entry->makeTexture();
    return entry;
}

void M5CubeLUT::makeTexture()
{
    auto pool = PLMTLPool::global();
    auto queue = RenderProperties::global().bgCmdQueue();
    // Without a configured device this leaves the texture null and logs nothing.
    if (!pool || !queue || !RenderProperties::global().isConfigured())
        return;
    // One context for upload and commit, so the commit's fence covers the upload.
    PLGLContextGuard context;
    if (!context)
        return;
    auto cb = queue->commandBuffer();
    if (!cb)
        return;
    auto texture = PLMTLPoolLUT::textureForLUT(pool.get(), lut().get(), cb.get());
    // Committed even when textureForLUT gave nothing. The wait blocks the calling thread, so the
    // texture is not published through setTexture before the command buffer has completed.
    cb->commit();
    cb->waitUntilCompleted();
    if (!texture)
        PLLog("ERR: no texture for the cube LUT %s", qPrintable(title()));
    setTexture(std::move(texture));
}

std::shared_ptr<PLMTLTextureLUT> M5CubeLUT::texture() const
{
    std::lock_guard g(textureLock_);
    return texture_;
}

void M5CubeLUT::setTexture(std::shared_ptr<PLMTLTextureLUT> texture)
{
    std::lock_guard g(textureLock_);
    texture_ = std::move(texture);
}

QList<std::shared_ptr<M5CubeLUT>> M5CubeLUT::luts()
{
    return M5CubeLUTLibrary::shared()->luts();
}

std::shared_ptr<M5CubeLUT> M5CubeLUT::identity()
{
    // Built in the first call, texture included, so the render device has to be configured by then
    // for the entry to get one here. Other threads calling meanwhile wait until the static is set
    // up.
    static const std::shared_ptr<M5CubeLUT> entry =
        createWithLUT(PLLUT::createIdentityWithOrder(3, {3, 3, 3}), QStringLiteral("Identity"));
    return entry;
}

QStringList M5CubeLUT::lutFolders()
{
    const QString lut = QStringLiteral("LUTs");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The order of the folders does not decide the order of the list, because M5CubeLUTLibrary
    // sorts by full path. Cleaned paths let it drop a file reached twice through the same folder.
    return {
        QDir::cleanPath(TheApplication::expandTilde(QStringLiteral("%1/%2").arg(TheApplication::customUserPath(), lut))),
        QDir::cleanPath(PLSupportFolder(lut)),
        QDir::cleanPath(PLInstalledSupportFolder(lut)),
        QDir::cleanPath(data + QStringLiteral("/Mirx/") + lut),
    };
}
