/*
 * Holds the followed folder behind a lock and works out how a grid differs from a folder's
 * listing. The comparison goes by path: listed paths and clip paths are gathered into sets, then
 * the grid yields the clips that leave and the listing the paths that arrive. It reads only its
 * arguments, not the stored folder, and edits nothing, so the caller applies the result. Sorting
 * is separate, through a comparator chosen by mode.
 */
#include "media/library/PLMediaPageFolderSync.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFolder.h"
#include "platform/files/PLVolumeGuard.h"

#include <QDateTime>
#include <QSet>

PLFilePtr PLMediaPageFolderSync::file() const
{
    std::lock_guard guard(lock_);
    return folder_;
}

void PLMediaPageFolderSync::set(const PLFilePtr& folder)
{
    std::lock_guard guard(lock_);
    folder_ = folder;
}

PLFilePtr PLMediaPageFolderSync::take()
{
    std::lock_guard guard(lock_);
    // Moving out leaves the member null, so of several callers only one receives the folder.
    return std::move(folder_);
}

PLMediaPageFolderSync::Changes PLMediaPageFolderSync::changesFor(const PLFilePtr& folder, const PLFileArray& grid,
                                                                 qint64 wantedType, bool autoDelete)
{
    Changes out;
    if (!folder)
        return out;
    // A listing still being filled in is not the whole folder: nothing leaves until it is.
    const auto* listing = dynamic_cast<const PLFolder*>(folder.get());
    const PLFileArray members = folder->contents();
    // Nor is an empty listing of a folder that is gone (an unplugged drive): the clips stay.
    const bool complete = (!listing || !listing->isFilling())
                       && (!members.isEmpty() || PLVolumeGuard::boundedFileExistsAtPath(folder->filePath()));
    QSet<QString> folderPaths;
    for (const PLFilePtr& m : members)
        if (m)
            folderPaths.insert(m->filePath());
    QSet<QString> clipPaths;
    for (const PLFilePtr& c : grid)
        if (c && !c->isEmptyFile())
            clipPaths.insert(c->mediaFilePath());
    for (const PLFilePtr& c : grid) {
        if (!c)
            continue;
        // A hole counts as gone, so with autoDelete and a complete listing the holes leave too.
        const bool gone = c->isEmptyFile() || !folderPaths.contains(c->mediaFilePath());
        // Type 0 accepts every kind. Otherwise a hole counts as 0 and leaves: with wantedType 2, a
        // hole and a clip of type 1 both go, even while the listing is incomplete.
        const bool wrongKind = wantedType != 0 && (c->isEmptyFile() ? 0 : c->mediaFileType()) != wantedType;
        if ((autoDelete && gone && complete) || wrongKind)
            out.leaving.append(c);
    }
    for (const PLFilePtr& m : members) {
        if (!m || m->isDirectory())
            continue;
        const QString path = m->filePath();
        if (path.isEmpty() || clipPaths.contains(path) || path.endsWith(QLatin1String("~.qtz")))
            continue;
        if (wantedType != 0 && m->type() != wantedType)
            continue;
        out.arriving.append(path);
    }
    return out;
}

PLFileLessThan PLMediaPageFolderSync::sortDescriptor(qint64 mode, bool ascending)
{
    auto text = [](const PLFilePtr& f, const QString& key) {
        auto clip = std::dynamic_pointer_cast<PLFileClip>(f);
        if (key == QLatin1String("fileName"))
            return f ? f->fileName() : QString();
        return clip ? clip->valueForKey(key).toString() : QString();
    };
    // Equal items must give false in both directions, as a sort requires; c == 0 does so here,
    // whereas negating the ascending result would not.
    auto ordered = [ascending](int c) { return ascending ? c < 0 : c > 0; };
    switch (mode) {
    case 1:
    case 2: {
        const QString key = mode == 1 ? QStringLiteral("fileName") : QStringLiteral("kMDItemKind");
        // Captured by value, since the comparator outlives this call's locals.
        return [=](const PLFilePtr& a, const PLFilePtr& b) {
            return ordered(QString::localeAwareCompare(text(a, key).toCaseFolded(), text(b, key).toCaseFolded()));
        };
    }
    case 3:
        return [=](const PLFilePtr& a, const PLFilePtr& b) {
            auto date = [](const PLFilePtr& f) {
                auto clip = std::dynamic_pointer_cast<PLFileClip>(f);
                return clip ? clip->valueForKey(QStringLiteral("kMDItemContentModificationDate")).toDateTime() : QDateTime();
            };
            const QDateTime da = date(a), db = date(b);
            return ordered(da < db ? -1 : (db < da ? 1 : 0));
        };
    default:
        // Other modes, 0 included, give an empty comparator, which must be tested for before use.
        return {};
    }
}
