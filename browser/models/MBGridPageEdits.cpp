/*
 * Applies an edit to the current directory when that is a media page, and otherwise to the pages
 * that selectedPages_ gives. In the second case a grid index runs on across the pages, so the
 * model's line breaks are used to turn it into a page and an index within that page. Edits of the
 * combined view also tell the plugin through pagesSelectionDidChange. Without a current directory
 * the edits do nothing.
 */
#include "browser/models/MBGridPageEdits.h"

#include "browser/models/MBGridGeometry.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/PLLog.h"

#include <QFileInfo>

MBGridPageEdits::MBGridPageEdits(MediaBrowserTriggerViewModel& model, std::function<PLFileArray()> selectedPages)
    : model_(model), selectedPages_(std::move(selectedPages))
{
}

void MBGridPageEdits::reloadAndUpdateStatus()
{
    // Reloading first means that the statuses refreshed below are those of the clips listed after
    // the edit.
    model_.reloadData();
    for (const PLFilePtr& f : model_.sortedFilterArrayCopy())
        f->updateStatus();
}

void MBGridPageEdits::pagesSelectionDidChange()
{
    if (const auto plugin = model_.plugin())
        plugin->pagesSelectionDidChange();
}

void MBGridPageEdits::sort(const PLFileLessThan& lessThan)
{
    const PLFilePtr dir = model_.currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimAllEmptyFiles();
        dir->sortContentsWithDescriptors(lessThan);
    } else {
        // Each page is trimmed and sorted on its own, so no clip moves from one page to another.
        for (const PLFilePtr& p : selectedPages_()) {
            p->trimAllEmptyFiles();
            p->sortContentsWithDescriptors(lessThan);
        }
        pagesSelectionDidChange();
    }
    reloadAndUpdateStatus();
}

void MBGridPageEdits::sortByName()
{
    sort([](const PLFilePtr& a, const PLFilePtr& b) {
        // Names that differ only in case, such as "Kick" and "kick", compare as equal here.
        return QString::compare(a->fileName(), b->fileName(), Qt::CaseInsensitive) < 0;
    });
}

void MBGridPageEdits::sortByPath()
{
    sort([](const PLFilePtr& a, const PLFilePtr& b) { return a->mediaFilePath() < b->mediaFilePath(); });
}

void MBGridPageEdits::sortByDate()
{
    sort([](const PLFilePtr& a, const PLFilePtr& b) {
        return a->modificationDate().toDateTime() < b->modificationDate().toDateTime();
    });
}

void MBGridPageEdits::trimAllEmptyFiles()
{
    const PLFilePtr dir = model_.currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimAllEmptyFiles();
    } else {
        for (const PLFilePtr& p : selectedPages_())
            p->trimAllEmptyFiles();
    }
    reloadAndUpdateStatus();
    pagesSelectionDidChange();
}

void MBGridPageEdits::trimEmptyFilesAt(qint64 gridIndex)
{
    const PLFilePtr dir = model_.currentDirectoryFile();
    if (!dir || gridIndex < 0)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimExcessEmptyFilesAtIndex(gridIndex);
    } else {
        const PLFileArray shown = selectedPages_();
        const QList<qint64> breaks = model_.lineBreaksArray();
        int page = 0;
        qint64 start = 0;
        // Finds the last break at or before the index; a break is the grid index where the next
        // page starts. With breaks 8 and 12, index 9 gives page 1 and start 8, so index 1 of the
        // second page. Index 8 itself already belongs to that page.
        for (qint64 b : breaks)
            if (b <= gridIndex) {
                ++page;
                start = b;
            }
        // An index at or past the last break can count one page too many: with two pages and
        // breaks 8 and 12, index 12 gives page 2, and nothing is trimmed.
        if (page < shown.size())
            shown[page]->trimExcessEmptyFilesAtIndex(gridIndex - start);
        pagesSelectionDidChange();
    }
    reloadAndUpdateStatus();
}

void MBGridPageEdits::addFileAtPath(const QString& path, qint64 gridIndex)
{
    if (path.isEmpty())
        return;
    const qint64 i = gridIndex == -1 ? 0 : gridIndex;
    const PLFilePtr dir = model_.currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->moveFilesAtPaths({path}, i);
        return;
    }
    const PLFileArray shown = selectedPages_();
    // The computed page number is used as an index into the list, so an empty list must be kept
    // out.
    if (!shown.isEmpty()) {
        const auto pi = MBGridGeometry::pageIndexForGridIndex(model_.lineBreaksArray(), int(shown.size()), i);
        shown[pi.page]->moveFilesAtPaths({path}, pi.index);
    }
    reloadAndUpdateStatus();
    pagesSelectionDidChange();
}

MBGridPageEdits::Placement MBGridPageEdits::dropPlacement(qint64 gridIndex) const
{
    Placement out;
    const PLFilePtr dir = model_.currentDirectoryFile();
    if (!dir)
        return out;
    // With 10 entries in the directory, -1 becomes 10, just behind the last one. Other negative
    // values are raised to 0 by the next step.
    qint64 index = gridIndex == -1 ? dir->contentsCount() : gridIndex;
    index = std::max<qint64>(0, index);
    if (dir->type() == PLFile::typeMediaPage) {
        out.page = dir;
        out.index = index;
        return out;
    }
    const PLFileArray shown = selectedPages_();
    if (shown.isEmpty())
        return out;
    const auto pi = MBGridGeometry::pageIndexForGridIndex(model_.lineBreaksArray(), int(shown.size()), index);
    out.page = shown[pi.page];
    out.index = pi.index;
    return out;
}

bool MBGridPageEdits::writeCollection(const PLFileArray& files, const QString& path, QString* finalPath)
{
    QString p = path;
    // The test is case-sensitive and looks at the last suffix only: "Set" becomes "Set.fcol",
    // "Set.mov" becomes "Set.mov.fcol", and "Set.FCOL" gets the suffix added too.
    if (QFileInfo(p).suffix() != QLatin1String("fcol"))
        p = QStringLiteral("%1.fcol").arg(p);
    // Filled in before anything can fail, so the caller has the path even when the result is
    // false.
    if (finalPath)
        *finalPath = p;
    const auto fm = PLFileManager::defaultManager();
    const PLFilePtr file = fm ? fm->fileAtPath(p, PLFile::typeCollection) : nullptr;
    // The cast gives null both for a missing node and for one of another class. A collection that
    // passes also proves that fm is not null, which the purge below relies on.
    const auto collection = std::dynamic_pointer_cast<PLFileCollection>(file);
    if (!collection) {
        PLLog("err: could not make a collection at %s", qPrintable(p));
        return false;
    }
    collection->moveFiles(files, -1);
    const bool ok = collection->writeToDisk();
    // The node is purged whether or not the write succeeded, so the result is taken beforehand.
    fm->purgeFile(collection);
    return ok;
}
