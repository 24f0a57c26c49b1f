#include "media/library/PLPathProbe.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace {

struct Answer {
    bool existsKnown = false;
    bool exists = false;
    bool isDirectory = false;
    bool specialKnown = false;
    bool special = false;   // a FIFO, device or socket (or a link to one)
    QString resolved;   // null until asked
};

struct Memory {
    int depth = 0;
    QHash<QString, Answer> answers;
};

Memory& memory()
{
    thread_local Memory m;
    return m;
}

Answer look(const QString& path)
{
    Answer a;
    a.existsKnown = true;
    a.specialKnown = true;
    const QByteArray encoded = PLNativeFileName::encode(path);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0) {
        a.resolved = path;
        return a;
    }
    if (S_ISLNK(st.st_mode)) {
        const QString target = PLNativeFileName::canonicalPath(path);   // null for a dangling link or a loop
        a.resolved = target.isNull() ? path : target;
        if (::stat(encoded.constData(), &st) != 0)
            return a;   // dangling: no file there
    } else {
        a.resolved = path;
    }
    // Opening a FIFO to read it waits for a writer for good, a device may never end and a socket
    // cannot be read: none of them is media, and none is ever opened to find out.
    a.special = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode);
    a.exists = !a.special;
    a.isDirectory = S_ISDIR(st.st_mode);
    return a;
}

constexpr double kLookBound = 3.0;

// A look as it comes back from the bounded call, and back again; none for no answer.
QVariant packed(const Answer& a)
{
    return QVariantList{a.exists, a.isDirectory, a.resolved, a.special};
}

std::optional<Answer> unpacked(const QVariant& v)
{
    const QVariantList a = v.toList();
    if (a.size() != 4)
        return std::nullopt;
    return Answer{true, a.at(0).toBool(), a.at(1).toBool(), true, a.at(3).toBool(), a.at(2).toString()};
}

} // namespace

namespace PLPathProbe {

Scope::Scope()
{
    ++memory().depth;
}

Scope::~Scope()
{
    Memory& m = memory();
    if (--m.depth == 0)
        m.answers.clear();
}

void probeAll(const QStringList& paths)
{
    Memory& m = memory();
    if (m.depth == 0 || paths.isEmpty() || PLVolumeGuard::isPathOnDegradedVolume(paths.first()))
        return;
    // A bound that grows with the listing: a healthy disk answers tens of thousands of looks in
    // well under that; a hung one is left after it.
    const double bound = std::min(30.0, 3.0 + double(paths.size()) * 1e-4);
    const QVariant answer = PLVolumeGuard::runBoundedBlock(
        [paths]() -> QVariant {
            QVariantList out;
            out.reserve(paths.size());
            for (const QString& p : paths)
                out.append(packed(look(p)));
            return out;
        },
        bound);
    const QVariantList looks = answer.toList();
    for (qsizetype i = 0; i < looks.size() && i < paths.size(); ++i)
        if (const auto a = unpacked(looks.at(i)))
            m.answers.insert(paths.at(i), *a);
}

bool fileExists(const QString& path, bool* isDirectory)
{
    Memory& m = memory();
    if (m.depth > 0) {
        const auto it = m.answers.constFind(path);
        if (it != m.answers.cend() && it->existsKnown) {
            if (isDirectory)
                *isDirectory = it->isDirectory;
            return it->exists;
        }
    }
    bool dir = false;
    bool exists = PLVolumeGuard::boundedFileExistsAtPath(path, &dir);
    if (exists && !dir && isSpecialFile(path))
        exists = false;
    if (isDirectory)
        *isDirectory = dir;
    if (m.depth > 0) {
        Answer& a = m.answers[path];
        a.existsKnown = true;
        a.exists = exists;
        a.isDirectory = dir;
    }
    return exists;
}

bool isSpecialFile(const QString& path)
{
    Memory& m = memory();
    if (m.depth > 0) {
        const auto it = m.answers.constFind(path);
        if (it != m.answers.cend() && it->specialKnown)
            return it->special;
    }
    if (path.isEmpty() || PLVolumeGuard::isPathOnDegradedVolume(path))
        return false;
    const auto a = unpacked(PLVolumeGuard::runBoundedBlock([path] { return packed(look(path)); }, kLookBound));
    if (!a)
        return false;   // no answer in time
    // The whole look is kept: typing goes on to ask whether the path exists and where it points.
    if (m.depth > 0)
        m.answers.insert(path, *a);
    return a->special;
}

QString resolveAlias(const QString& path)
{
    Memory& m = memory();
    if (m.depth > 0) {
        const auto it = m.answers.constFind(path);
        if (it != m.answers.cend() && !it->resolved.isNull())
            return it->resolved;
    }
    const QString resolved = PLVolumeGuard::boundedResolveAliasAtPath(path);
    if (m.depth > 0)
        m.answers[path].resolved = resolved;
    return resolved;
}

} // namespace PLPathProbe
