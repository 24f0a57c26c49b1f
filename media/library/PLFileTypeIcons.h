#pragma once
// The desktop's pictures for library nodes: the icon theme's image of a file type (by extension,
// cached) or of a folder, the warning and missing-file pictures, and a stored icon decoded from a
// snapshot (outside data: its size is checked before it is decoded). Without a GUI application
// the theme gives nothing and every picture is null.
//
// Threads: any; the type caches have one leaf lock.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace PLFileTypeIcons {
// The theme's image of `name`, else of `fallbackName`, at 128 x 128; null when neither exists.
QImage themeImage(const QString& name, const QString& fallbackName = QString());
// The icon of a file with `extension` (lower case), or of a folder.
QImage forExtension(const QString& extension, bool folder);
QImage missingFile();
QImage caution();
// Null for data that is no image or whose side exceeds 2048.
QImage decodeStored(const QByteArray& data);
} // namespace PLFileTypeIcons
