#pragma once
// File names as the disk has them, bytes, carried in QStrings that round-trip. A name that is
// valid UTF-8 reads as its text. Each byte of a name that is not (and each byte of a character
// in U+F780..U+F7FF, so that those stay apart) reads as U+F700 + the byte: a private-use
// character that survives UTF-8 storage (the index, snapshots, property lists) and turns back
// into the very byte when the path is handed to the system. QFile::decodeName/encodeName
// would replace such bytes for good, naming a file that does not exist.
// Any thread; pure functions.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QFile;
class QUrl;

namespace PLNativeFileName {

QString decode(QByteArrayView bytes);
QByteArray encode(const QString& path);
// Whether the path holds escaped bytes (then only calls given encode(path) reach the file).
bool hasEscapedBytes(const QString& path);
// Whether something is there (links followed), asked with the real name.
bool exists(const QString& path);
// Whether a regular file is there (links followed).
bool isFile(const QString& path);
// Opens the file for reading through its real name; false when it cannot be opened.
bool openForReading(QFile& file, const QString& path);
// When what is there (links followed) was last changed, in local time as QFileInfo gives it;
// invalid when nothing is there.
QDateTime lastModified(const QString& path);
// The path with links and relative parts resolved, in the same form; null when it does not resolve.
QString canonicalPath(const QString& path);
// Whether a folder is there (links followed).
bool isDirectory(const QString& path);
// Whether this process may read what is there.
bool isReadable(const QString& path);
// Whether the path itself is a symbolic link (not followed).
bool isSymLink(const QString& path);
// The size in bytes of what is there (links followed); -1 when nothing is.
qint64 fileSize(const QString& path);
// The names in a folder, without "." and ".."; empty when it cannot be read.
QStringList entryNames(const QString& folder);
// A file URL naming the real bytes (what other programs take), and the path a local file URL names.
// Null for a URL that is no local file.
QUrl fileURL(const QString& path);
QString pathFromURL(const QUrl& url);
// A path that came through Qt's own decoding (a file dialog), whose undecodable bytes became
// U+FFFD: each such part is matched against the folder's real names. The path unchanged when
// nothing needs it or no one name matches.
QString pathFromQtName(const QString& path);

} // namespace PLNativeFileName
