/*
 * Keeps the two recents collections short, with the latest paths in front. The collection is found
 * by its path on each call, gets the new paths at its head and loses whatever then lies past the
 * limit.
 */
#include "media/library/PLMediaPageRecents.h"

#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"

const QString& PLMediaPageRecents::placesPath()
{
    static const QString path = QStringLiteral("/Recent Places");
    return path;
}

const QString& PLMediaPageRecents::filesPath()
{
    static const QString path = QStringLiteral("/Recent Files");
    return path;
}

// `file` must not be null.
bool PLMediaPageRecents::recentable(const PLFilePtr& file)
{
    const QString p = file->filePath();
    return file->isDiskBased() && p != placesPath() && p != filesPath();
}

void PLMediaPageRecents::add(const QString& collectionPath, const QStringList& paths, const PLFilePtr& followed)
{
    if (paths.isEmpty())
        return;
    auto recents = std::dynamic_pointer_cast<PLFileCollection>(PLFileManager::defaultManager()->fileAtPath(collectionPath));
    if (!recents || followed == recents)
        return;
    const bool readOnly = recents->isReadOnly();
    recents->setIsReadOnly(false);
    // Of 25 paths the first 10 go in. If the collection is then 13 long, indexes 10, 11 and 12 are
    // removed.
    recents->moveFilesAtPaths(paths.mid(0, kMaxRecents), 0);
    const qint64 count = recents->contentsCount();
    if (count > kMaxRecents) {
        QList<qint64> extra;
        for (qint64 i = kMaxRecents; i < count; ++i)
            extra.append(i);
        recents->removeFilesAtIndexes(extra);
    }
    recents->setIsReadOnly(readOnly);
}
