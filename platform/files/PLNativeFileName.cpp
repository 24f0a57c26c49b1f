/*
 * Converts between file names as bytes and QStrings, and asks the system about files by their real
 * bytes. decode and encode are inverses, and the queries pass encode(path) to the system call, so
 * a name Qt cannot express still reaches its file. Names read back from the system, as in
 * canonicalPath and entryNames, go through decode again. Where a path holds no escaped bytes,
 * opening and URL building are left to Qt. No state is kept between calls.
 */
#include "platform/files/PLNativeFileName.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PLNativeFileName {

namespace {

// Byte 0x80 becomes U+F780 and 0xFF becomes U+F7FF. Bytes below 0x80 are valid UTF-8 by themselves
// and are not escaped, hence the range starts at 0xF780.
constexpr char16_t kEscapeBase = 0xF700;
constexpr char32_t kEscapedFirst = 0xF780, kEscapedLast = 0xF7FF;

// The length of the valid UTF-8 sequence at s[i] and its code point; 0 when it is not one
// (overlong, a surrogate, past U+10FFFF, cut short).
int sequenceAt(const unsigned char* s, qsizetype n, qsizetype i, char32_t* cp)
{
    const unsigned char c = s[i];
    int len = 0;
    char32_t v = 0, min = 0;
    // min is the smallest code point that needs this length. C3 A9 gives v = 3, then (3 << 6) |
    // 0x29 = 0xE9, which is accepted; C0 AF gives 0x2F, below 0x80, and is refused as overlong.
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a name cut short.
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (s[i + k] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (std::all_of(s, s + n, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = sequenceAt(s, n, i, &cp);
        // A real character of the escape range must be escaped too: EF 9F BF is U+F7FF, and left
        // as it is, encode would turn it into the single byte FF. It becomes U+F7EF U+F79F U+F7BF
        // instead.
        if (len == 0 || (cp >= kEscapedFirst && cp <= kEscapedLast)) {
            // Escape every byte of it; a following byte may start a valid sequence again.
            const int take = len == 0 ? 1 : len;
            for (int k = 0; k < take; ++k)
                out.append(QChar(char16_t(kEscapeBase + s[i + k])));
            i += take;
            continue;
        }
        // QString holds UTF-16, so this needs a surrogate pair: U+1F3AC gives u = 0xF3AC, then
        // D83C and DFAC.
        if (cp >= 0x10000) {
            const char32_t u = cp - 0x10000;
            out.append(QChar(char16_t(0xD800 + (u >> 10))));
            out.append(QChar(char16_t(0xDC00 + (u & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

bool hasEscapedBytes(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() >= kEscapedFirst && c.unicode() <= kEscapedLast)
            return true;
    return false;
}

QByteArray encode(const QString& path)
{
    if (!hasEscapedBytes(path))
        return path.toUtf8();
    QByteArray out;
    // Three bytes per UTF-16 unit is the upper bound; a surrogate pair takes four bytes for its
    // two units.
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    // Runs one step past the end to flush the last run. For "caf", U+F7E9, ".fs" it writes "caf",
    // then the byte E9, then ".fs". Whole runs are converted, so surrogate pairs stay together.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        const char16_t u = end ? 0 : path.at(i).unicode();
        if (!end && !(u >= kEscapedFirst && u <= kEscapedLast))
            continue;
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        if (!end)
            out.append(char(u - kEscapeBase));
        runStart = i + 1;
    }
    return out;
}

bool exists(const QString& path)
{
    // access follows links, so a link whose target is gone counts as absent.
    return !path.isEmpty() && ::access(encode(path).constData(), F_OK) == 0;
}

bool isFile(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool openForReading(QFile& file, const QString& path)
{
    if (!hasEscapedBytes(path)) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }
    // QFile would encode the name its own way, so the file is opened here and handed over as a
    // descriptor. setFileName is not called in this branch, so callers should not rely on
    // file.fileName().
    const int fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // With AutoCloseHandle the QFile closes the descriptor later; if it refuses it, closing
    // remains our task.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QDateTime lastModified(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(encode(path).constData(), &st) != 0)
        return QDateTime();
    // Nanoseconds are cut to milliseconds: 12 s and 345678901 ns give 12345.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

QString canonicalPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    char resolved[PATH_MAX];
    if (!::realpath(encode(path).constData(), resolved))
        return QString();
    return decode(QByteArrayView(resolved, qsizetype(std::strlen(resolved))));
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadable(const QString& path)
{
    return !path.isEmpty() && ::access(encode(path).constData(), R_OK) == 0;
}

bool isSymLink(const QString& path)
{
    // lstat looks at the link itself; stat would report the target and S_ISLNK would not hold.
    struct stat st {};
    return !path.isEmpty() && ::lstat(encode(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

qint64 fileSize(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(encode(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

QStringList entryNames(const QString& folder)
{
    QStringList names;
    DIR* dir = folder.isEmpty() ? nullptr : ::opendir(encode(folder).constData());
    if (!dir)
        return names;
    // The entry is decoded at once because the next readdir may overwrite it. The order is that of
    // the file system, unsorted.
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.append(decode(QByteArrayView(e->d_name, qsizetype(std::strlen(e->d_name)))));
    ::closedir(dir);
    return names;
}

QUrl fileURL(const QString& path)
{
    if (!hasEscapedBytes(path))
        return QUrl::fromLocalFile(path);
    // Percent-encode the bytes themselves: QUrl would encode the escape characters as UTF-8.
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString pathFromURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // The fully encoded path is ASCII, so toLatin1 loses nothing, and %E9 comes back as the byte
    // E9 for decode to escape.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return bytes.isEmpty() ? url.toLocalFile() : decode(bytes);
}

QString pathFromQtName(const QString& path)
{
    constexpr QChar kReplacement(0xFFFD);
    // A file may really have U+FFFD in its name; if the path exists as given, it is kept.
    if (!path.contains(kReplacement) || !path.startsWith(QLatin1Char('/')) || exists(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString out;
    // The path starts with a slash, so part 0 is empty. out holds the real names found so far,
    // which lets a damaged folder name be recovered before its contents are listed.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        QString chosen = part;
        if (part.contains(kReplacement)) {
            // Qt names each entry as QFile::decodeName does; the one entry named so is the file.
            qsizetype matches = 0;
            for (const QString& name : entryNames(out.isEmpty() ? QStringLiteral("/") : out))
                if (QFile::decodeName(encode(name)) == part && ++matches == 1)
                    chosen = name;
            // Names ending in the bytes E8 and E9 look the same after Qt's decoding. With two
            // candidates, or none, the path is returned as it came rather than guessed.
            if (matches != 1)
                return path;
        }
        out += QLatin1Char('/') + chosen;
    }
    return out;
}

} // namespace PLNativeFileName
