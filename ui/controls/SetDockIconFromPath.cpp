/*
 * Loads an image file and makes it the application's window icon; each check that fails logs its
 * reason, returns false and leaves the current icon as it was.
 */
#include "ui/controls/SetDockIconFromPath.h"

#include "platform/foundation/PLLog.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringDecoder>

#include <cstring>

bool SetDockIconFromPath(const char* path)
{
    if (!path || !*path) {
        PLLog("SetDockIconFromPath: path is NULL or empty");
        return false;
    }
    // A decoder object is used because it reports invalid bytes through hasError, where
    // QString::fromUtf8 would silently replace them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString file = decoder.decode(QByteArrayView(path, qsizetype(std::strlen(path))));
    if (decoder.hasError()) {
        PLLog("SetDockIconFromPath: failed to convert path to NSString (invalid UTF-8)");
        return false;
    }
    if (!QFileInfo::exists(file)) {
        PLLog("SetDockIconFromPath: file does not exist at path: %s", qUtf8Printable(file));
        return false;
    }
    // The existence check also passes for a directory; loading it gives a null image, caught
    // below.
    QImage image(file);
    if (image.isNull()) {
        PLLog("SetDockIconFromPath: failed to load image from path: %s", qUtf8Printable(file));
        return false;
    }
    if (image.width() < 1 || image.height() < 1) {
        PLLog("SetDockIconFromPath: image is not valid: %s", qUtf8Printable(file));
        return false;
    }
    // QPixmap needs a running QGuiApplication, so call this after it is created, on the main
    // thread.
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    return true;
}
