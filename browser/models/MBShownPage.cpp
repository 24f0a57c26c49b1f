/*
 * Keeps track of the directory the grid shows and of the clips visible in it. The directory is
 * held weakly in container_, with its bare address in identity_ so that it can still be recognised
 * after the weak pointer has expired; both are changed together under lock_.
 * setCurrentDirectoryFile moves the host's delegate registration from the old directory to the new
 * one, and loadFiles goes through it after gathering clips into a collection. rebuildVisibleClips
 * then derives the visible list from the directory and the filter.
 */
#include "browser/models/MBShownPage.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLLog.h"

PLFilePtr MBShownPage::currentDirectoryFile() const
{
    if (host_.isDeleted())
        return nullptr;
    std::lock_guard g(lock_);
    return container_.lock();
}

void MBShownPage::setCurrentDirectoryFile(const PLFilePtr& file)
{
    // A deleted host takes no new page, but null still passes, so that teardown can let go of the
    // old one.
    if (file && host_.isDeleted())
        return;
    PLFilePtr left;
    PLFilePtr shown;
    bool changed = false;
    {
        std::lock_guard g(lock_);
        const PLFilePtr old = container_.lock();
        // The second test catches a page that died by itself: container_ then locks to null and
        // equals a null file, yet identity_ still holds the old address and has to be cleared.
        if (file != old || (!file && identity_.load())) {
            changed = true;
            host_.shownPageWillChange();
            // Registered without a status poll, which comes after the lock.
            PLFilePtr cur = file;
            if (cur && !cur->addDelegate(host_.sharedFileDelegate(), false))
                cur = nullptr;
            // With no file given, or one that refused the delegate, the first page of the page
            // list is shown instead, provided it accepts the registration.
            if (!cur && !host_.isDeleted())
                if (const auto pageList = std::dynamic_pointer_cast<PLPageController>(host_.pageListForUpdate()))
                    if (PLFilePtr first = pageList->firstPage(); first && first->addDelegate(host_.sharedFileDelegate(), false))
                        cur = first;
            // Only a directory can be shown. The registration made above is undone, and nothing is
            // shown.
            if (cur && !cur->isDirectory()) {
                cur->removeDelegate(host_.fileDelegateIdentity(), false);
                cur = nullptr;
            }
            left = old;
            shown = cur;
            container_ = cur;
            identity_.store(cur.get());
        }
        host_.resetTranspose();
    }
    if (changed) {
        // The old and the new page can be the same, for instance when null is passed while the
        // first page is shown. Removing the delegate then would undo the registration just made.
        if (left && left != shown) {
            left->removeDelegate(host_.fileDelegateIdentity(), true);
            PLFileManager::defaultManager()->purgeFile(left);
        }
        if (shown)
            shown->updateStatus();
    }
    if (!host_.isDeleted())
        host_.reloadDataOnMain();
    host_.rowStatesNeedRefresh();
    host_.requestRedraw();
}

bool MBShownPage::forgetIfShown(const PLFile* file)
{
    std::lock_guard g(lock_);
    // Compares addresses, which works even for a file that is being destroyed and can no longer be
    // locked. A null file matches when nothing is shown.
    if (file != identity_.load())
        return false;
    container_.reset();
    identity_.store(nullptr);
    return true;
}

void MBShownPage::loadFiles(const QList<PLFilePtr>& files)
{
    // At least 1, because the padding below divides by it.
    const qsizetype cols = std::max<qint32>(host_.columns(), 1);
    const PLFilePredicate filter = filterPredicate();
    const PLFilePredicate all = [](const PLFilePtr&) { return true; };
    PLFileArray clips;
    QList<qint64> breaks;
    for (const PLFilePtr& f : files) {
        if (!f)
            continue;
        const PLFileArray some = f->recursiveFilteredContentsUsingPredicate(filter ? filter : all, true);
        clips += some;
        // Pads each file's clips to full rows so that the next file starts on a new row, and gives
        // a file without clips one blank row. With 4 columns, 6 clips get 2 blanks and a break at
        // 8; an empty file then adds 4 blanks and a break at 12; 4 more clips need none and end at
        // 16.
        const qsizetype r = clips.size() % cols;
        const qsizetype pad = r != 0 ? cols - r : (some.isEmpty() ? cols : 0);
        for (qsizetype i = 0; i < pad; ++i)
            clips.append(PLFileClip::createEmptyClip());
        breaks.append(clips.size());
    }
    lineBreaks_.lockReplaceWithObjectsFromArray(breaks);
    const PLFilePtr node = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("%1-Bin").arg(host_.pluginName()),
                                                                       PLFile::typeCollection);
    const auto collection = std::dynamic_pointer_cast<PLFileCollection>(node);
    if (!collection) {
        PLLog("err: %s - no collection for the loaded files", "MediaBrowserTriggerViewModel::loadFiles");
        return;
    }
    collection->setShouldWriteToDisk(false);
    // Read-only is lifted just for the exchange of contents and set again before the collection is
    // shown.
    collection->setIsReadOnly(false);
    collection->removeFilesFromArray(collection->contents());
    collection->moveFiles(clips, 0);
    collection->setIsReadOnly(true);
    setCurrentDirectoryFile(collection);
}

void MBShownPage::rebuildVisibleClips()
{
    std::lock_guard g(lock_);
    host_.clearCellsAndSelection();
    PLFileArray visible;
    if (const PLFilePtr cur = container_.lock()) {
        // Only a media page is filtered here. The collection from loadFiles was filtered while it
        // was gathered, and its blanks must stay for the line breaks to hold.
        const PLFilePredicate filter = cur->type() == PLFile::typeMediaPage ? filterPredicate() : PLFilePredicate();
        visible = cur->filteredContentsUsingPredicate(filter);
    }
    visible_.lockReplaceWithObjectsFromArray(visible);
}

bool MBShownPage::isVisibleClip(const PLFile* file) const
{
    if (!file)
        return false;
    // The guard has to last for the whole loop, since the array can be replaced by
    // rebuildVisibleClips.
    auto g = visible_.readGuard();
    for (const PLFilePtr& f : visible_.array())
        if (f.get() == file)
            return true;
    return false;
}

PLFilePredicate MBShownPage::filterPredicate() const
{
    std::lock_guard g(filterLock_);
    // Returns a copy, so the predicate can run without filterLock_ and a later change does not
    // affect a pass already under way. It may be empty.
    return filter_;
}

void MBShownPage::setFilterPredicate(PLFilePredicate predicate)
{
    std::lock_guard g(filterLock_);
    filter_ = std::move(predicate);
}
