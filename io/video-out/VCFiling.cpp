/*
 * Turns the options and the tap into file paths, a written still and a media-bin clip, reading the
 * shared options afresh on each call. A still passes through in order: the tap's frame, the
 * resized image, a unique path, the folder check, the write. A movie gets only its path and folder
 * check here, and its clip once the file exists. An empty path is how failure is told.
 */
#include "io/video-out/VCFiling.h"

#include "io/video-out/models/VideoCaptureFiles.h"
#include "io/video-out/models/VideoCaptureOptions.h"

#include "control/routing/PLTapReceive.h"
#include "media/library/PLMediaPage.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "plugins/timing/ClockPlugin.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

QString VCFiling::createUniqueMoviePath(const PLTapReceive* tap) const
{
    if (!tap)
        return QString();
    // The lambda answers whether a candidate path is taken. No file is made here, so the name is
    // known to be free only at the moment of asking.
    return VideoCaptureFiles::uniquePath(opts_->destinationFolder(), tap->name(), QDateTime::currentDateTime(),
                                         QStringLiteral("mov"), [](const QString& p) { return QFileInfo::exists(p); });
}

QString VCFiling::createUniqueImagePath(const PLTapReceive* tap) const
{
    const qint64 type = opts_->imgCapFileType();
    // writeStill matches the same three type numbers to its formats, so a new type has to be added
    // in both places.
    const char* ext = type == 1 ? "jpg" : type == 2 ? "png" : type == 3 ? "tiff" : nullptr;
    if (!ext) {
        if (type == 0)
            PLLog("\t\tERR: image capture filetype unknown in %s", "createUniqueImagePath");
        return QString();
    }
    if (!tap)
        return QString();
    return VideoCaptureFiles::uniquePath(opts_->destinationFolder(), tap->name(), QDateTime::currentDateTime(),
                                         QLatin1String(ext), [](const QString& p) { return QFileInfo::exists(p); });
}

bool VCFiling::destinationUsable(bool alert) const
{
    const bool custom = opts_->doCustomExport();
    // Only the default folder is made. A missing custom folder stays missing and fails the check
    // below.
    if (!custom) {
        // The default folder (the videos folder's "Recordings") is made when missing.
        const QString dir = VideoCaptureFiles::normalisedFolder(VideoCaptureOptions::defaultExportDir());
        if (!dir.isEmpty() && !QFileInfo::exists(dir))
            QDir().mkpath(dir);
    }
    if (custom ? opts_->customExportDirIsUsable() : opts_->exportDirIsUsable())
        return true;
    if (alert)
        PLRunAlertPanel(QStringLiteral("Recording could not be started"),
                        custom ? QStringLiteral("The custom export dir either doesn't exist or isn't writable- please use the Movie Recorder Inspector to update your custom export directory!")
                               : QStringLiteral("The custom export dir either doesn't exist or isn't writable- please use the Preferences to update your recording destination folder!"),
                        QStringLiteral("OK"));
    return false;
}

QString VCFiling::writeStill(PLTapReceive* tap) const
{
    // The log lines name the recorder's action, where a still is asked for.
    const auto frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    if (!frame) {
        PLLog("\t\tERR: no frame of the tap for a still in %s", "recButtonUsed");
        return QString();
    }
    // toSize rounds to whole pixels: 1919.6 wide becomes 1920.
    const QSizeF size = opts_->nativeRes() ? tap->safelyGetSize() : opts_->res();
    const QImage img = CreateCGImageRefFromResizedPLMTLTextureImage(frame, size.toSize());
    const qint64 type = opts_->imgCapFileType();
    const char* format = type == 3 ? "TIFF" : type == 2 ? "PNG" : type == 1 ? "JPEG" : nullptr;
    if (img.isNull() || !format) {
        PLLog("\t\tERR: img data nil in %s", "recButtonUsed");
        return QString();
    }
    const QString path = createUniqueImagePath(tap);
    if (path.isEmpty() || !destinationUsable(true))
        return QString();
    // QSaveFile writes to a temporary file that takes the final name on commit, so a failure at
    // any of the three steps leaves no partial still at the path. JPEG is saved at quality 75; -1
    // leaves the quality to the format's default.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, format, type == 1 ? 75 : -1) || !file.commit()) {
        PLLog("ERR: %s, the still %s could not be written", "recButtonUsed", qPrintable(path));
        return QString();
    }
    return path;
}

void VCFiling::addToPage(const std::shared_ptr<PLMediaPage>& page, const QString& path, bool movie, double seconds) const
{
    if (!page)
        return;
    const auto clips = page->doThreadedCreateClipsForPaths({path}, page->contentsCount(), false);
    if (!clips || clips->isEmpty())
        return;
    const auto clip = clips->first();
    if (opts_->addEmptyFXChain())
        clip->setAttribute(QVariantMap(), QStringLiteral("FXChain"));
    // The bar count needs a clock whose measure is longer than zero, which also guards the
    // division. A movie of 8 s over measures of 2 s passes 4 to quantizedMeasureCount. Without
    // such a clock the clip still gets "qp".
    if (movie && opts_->addQuantized()) {
        clip->setAttribute(1, QStringLiteral("qp"));
        if (const auto clock = ClockPlugin::firstClockPluginInstance()) {
            const double measure = clock->clockDS() ? clock->clockDS()->measureDuration() : 0;
            if (measure > 0)
                clip->setAttribute(VideoCaptureFiles::quantizedMeasureCount(seconds / measure), QStringLiteral("durInBars"));
        }
    }
    // Comes after the attributes, so whoever reads the clip on this notice finds them set.
    page->notifyDelegatesFileDidChange();
}
