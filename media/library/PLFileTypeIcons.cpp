/*
 * Finds pictures in the desktop's icon theme and decodes icons stored as bytes. forExtension
 * answers from one of two tables under a shared lock and fills them through themeImage, which the
 * warning pictures use directly. decodeStored touches neither theme nor tables.
 */
#include "media/library/PLFileTypeIcons.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>

#include <mutex>

namespace {

// Icons of file types by lower-case extension, one cache for folders and one for files.
std::mutex iconCacheLock;
// The caller must hold iconCacheLock for as long as it uses the returned reference.
QHash<QString, QImage>& folderIconCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
QHash<QString, QImage>& fileIconCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

constexpr int kMaxStoredIconSide = 2048;

} // namespace

namespace PLFileTypeIcons {

QImage themeImage(const QString& name, const QString& fallbackName)
{
    // The icon theme needs a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallbackName.isEmpty())
        icon = QIcon::fromTheme(fallbackName);
    if (icon.isNull())
        return QImage();
    return icon.pixmap(QSize(128, 128)).toImage();
}

QImage forExtension(const QString& extension, bool folder)
{
    std::lock_guard guard(iconCacheLock);
    QHash<QString, QImage>& cache = folder ? folderIconCache() : fileIconCache();
    const auto it = cache.constFind(extension);
    if (it != cache.cend())
        return it.value();
    QImage image;
    if (folder) {
        image = themeImage(QStringLiteral("folder"));
    } else {
        // Matching by extension needs just a name, so "x.mov" stands for any such file and none
        // has to exist.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        image = themeImage(mime.iconName(), mime.genericIconName());
        if (image.isNull())
            image = themeImage(QStringLiteral("application-octet-stream"), QStringLiteral("text-x-generic"));
    }
    // A null image is stored too, so a type without a picture is not searched for again.
    cache.insert(extension, image);
    return image;
}

QImage missingFile()
{
    return themeImage(QStringLiteral("process-stop"), QStringLiteral("dialog-error"));
}

QImage caution()
{
    return themeImage(QStringLiteral("dialog-warning"));
}

QImage decodeStored(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size before any pixels are decoded. A side of 2048 passes, 2049 does
    // not, and an unreadable size is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxStoredIconSide || size.height() > kMaxStoredIconSide)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    // Labels the pixels as sRGB without converting them, replacing a colour space the data may
    // have brought.
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace PLFileTypeIcons
