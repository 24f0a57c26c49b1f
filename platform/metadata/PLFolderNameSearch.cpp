/*
 * Searches folder trees on disk for files by whole name or base name, reading the directories
 * directly. Each root gets its own queue, while the set of walked folders, the folder count, the
 * matches and the clock are shared by the whole call, so the limits cover all roots together.
 * Bounds are tested between folders: one that has been opened is read to its end. When a bound
 * ends the search, the matches so far are returned with nothing to tell a cut-short answer from a
 * complete one.
 */
#include "platform/metadata/PLFolderNameSearch.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <utility>

namespace PLFolderNameSearch {

namespace {

bool containsIgnoringCase(const QStringList& list, const QString& s)
{
    for (const QString& x : list)
        if (x.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString baseOf(const QString& fileName)
{
    // Only a dot after the first character splits the name: "clip.mov.bak" gives "clip.mov", while
    // "clip" and ".rc" stay whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

bool nameMatches(const QString& fileName, const QStringList& names, const QStringList& baseNames)
{
    return containsIgnoringCase(names, fileName) || containsIgnoringCase(baseNames, baseOf(fileName));
}

QStringList find(const QStringList& names, const QStringList& baseNames, const QStringList& folders,
                 const Limits& limits, const std::function<bool()>& cancelled)
{
    QStringList found;
    if (names.isEmpty() && baseNames.isEmpty())
        return found;
    QElapsedTimer clock;
    clock.start();
    QSet<QString> walked;
    int listed = 0;
    auto outOfBounds = [&] {
        // With >=, a limit of zero ends the search before the first folder. An empty `cancelled`
        // is never called.
        return listed >= limits.maxFolders || found.size() >= limits.maxResults
            || double(clock.elapsed()) / 1000.0 >= limits.seconds || (cancelled && cancelled());
    };
    for (const QString& given : folders) {
        if (given.isEmpty() || !QDir::isAbsolutePath(given))
            continue;
        // Cleaned so that "/a/b/" and "/a/b" are one key in `walked`.
        const QString root = QDir::cleanPath(given);
        if (walked.contains(root))
            continue;
        const QString volume = PLVolumeGuard::volumeKeyForPath(root);
        std::deque<std::pair<QString, int>> todo{{root, 0}};
        while (!todo.empty()) {
            if (outOfBounds())
                return found;
            // Copied, not referenced, because pop_front destroys the element. Taking from the
            // front and adding at the back finishes one level before the next.
            const auto [folder, level] = todo.front();
            todo.pop_front();
            // Asked again here because a subfolder may have been walked as an earlier root.
            if (walked.contains(folder) || PLVolumeGuard::isPathOnDegradedVolume(folder))
                continue;
            walked.insert(folder);
            const int dfd = ::open(PLNativeFileName::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd < 0)
                continue;   // gone, or no access
            // On success the stream owns dfd, and closedir closes it; only a failure leaves it to
            // be closed by hand. Until then dfd also serves the fstatat calls.
            DIR* dir = ::fdopendir(dfd);
            if (!dir) {
                ::close(dfd);
                continue;
            }
            // Folders that could not be opened do not count towards maxFolders.
            ++listed;
            const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
            QStringList files, subfolders;
            while (dirent* e = ::readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;   // ".", ".." and hidden entries
                struct stat st {};
                // The link itself is examined, not its target, so a link to a folder cannot pass
                // as a folder below.
                if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                const QString name = PLNativeFileName::decode(e->d_name);
                if (S_ISDIR(st.st_mode)) {
                    subfolders.append(name);
                    continue;
                }
                if (S_ISLNK(st.st_mode)) {
                    struct stat target {};
                    if (::fstatat(dfd, e->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
                        continue;   // a broken link, or one to a folder (never descended into)
                } else if (!S_ISREG(st.st_mode)) {
                    continue;
                }
                if (nameMatches(name, names, baseNames))
                    files.append(name);
            }
            ::closedir(dir);
            // In name order, so the same tree always answers the same.
            files.sort();
            subfolders.sort();
            // The bound is checked again per file: with 62 of 64 results found and five matches
            // here, the first two by name are kept.
            for (const QString& name : std::as_const(files))
                if (found.size() < limits.maxResults)
                    found.append(prefix + name);
            // A folder at level maxDepth is still listed, but its subfolders are not queued.
            if (level < limits.maxDepth)
                for (const QString& name : std::as_const(subfolders))
                    if (PLVolumeGuard::volumeKeyForPath(prefix + name) == volume)
                        todo.emplace_back(prefix + name, level + 1);
        }
    }
    return found;
}

} // namespace PLFolderNameSearch
