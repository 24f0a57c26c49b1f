/*
 * Keeps the source pop-up in step with the built-in source folders and with what the player has
 * loaded. A change in a watched folder queues a rebuild on the main thread, which swaps in a new
 * menu and shows the selection again. A pick is first held as pending, then the load is started;
 * applyPendingSelection later turns it into the selection. The menu and selection fields share one
 * lock, while the queued flag is atomic.
 */
#include "media/players/FilePlayerSourceMenu.h"

#include "media/library/PLFileManager.h"
#include "media/players/FilePlayer.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

void FilePlayerSourceMenu::watchSourceFolders()
{
    sourceFolders_ = PLFileManager::defaultManager()->limitedBuiltInSourceFiles();
    for (const auto& folder : sourceFolders_)
        if (folder)
            folder->addDelegate(fp_._asFileDelegate(), true);
}

void FilePlayerSourceMenu::releaseSourceFolders()
{
    // The delegate is taken off each folder before the folders are handed to purgeFiles.
    for (const auto& folder : sourceFolders_)
        if (folder)
            folder->removeDelegate(&fp_);
    if (!sourceFolders_.isEmpty())
        PLFileManager::defaultManager()->purgeFiles(sourceFolders_);
}

void FilePlayerSourceMenu::fileDidChange(PLFile* file)
{
    for (const auto& folder : sourceFolders_) {
        if (!folder)
            continue;
        // Matches the folder itself or a direct child: for a folder /src, a change to /src/a.mov
        // counts, but one to /src/sub/a.mov does not.
        if (folder.get() == file || folder->filePath() == QFileInfo(file->filePath()).path()) {
            scheduleRebuild();
            break;
        }
    }
}

void FilePlayerSourceMenu::scheduleRebuild()
{
    // The first caller sets the flag and queues; others return until rebuild clears it, so a burst
    // of changes costs one rebuild.
    if (rebuildQueued_.exchange(true))
        return;
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    fp_.rt()->main([weak] {
        if (auto self = weak.lock())
            self->updateMediaPlayerMenu();
    });
}

void FilePlayerSourceMenu::rebuild()
{
    // Cleared before the folders are read, so a change arriving during the build queues another
    // rebuild instead of being lost.
    rebuildQueued_.store(false);
    auto menu = PLFileManager::menuRepForFiles(sourceFolders_, 3);
    if (!menu)
        menu = PLMenuRep::create();
    // Both inserts go to index 0, so the later one ends up first: search item at 0, separator at
    // 1, then the folders' entries.
    menu->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
    auto search = PLMenuItemRep::createSearchItem();
    // The menu is held by the player, so a strong pointer in the handler would form a cycle and
    // keep the player alive.
    std::weak_ptr<FilePlayer> weak = fp_.weak_from_this();
    search->setSearchHandler([weak](PLMenuItemSearch* searchItem, const QString& text) {
        auto self = weak.lock();
        if (self && searchItem)
            self->sourceMenu_->showSearchResults(searchItem, text);
    });
    menu->insertItem(search, 0);
    {
        std::lock_guard g(lock_);
        menu_ = menu;
    }
    fp_.sourcesPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The pop-up's contents have just been replaced, so the selected entry has to be found anew in
    // the new menu.
    showSelection(selectedPath());
}

void FilePlayerSourceMenu::showSearchResults(PLMenuItemSearch* searchItem, const QString& text)
{
    if (auto v = fp_.viewDelegate())
        v->filePlayerShowSearchResults(&fp_, searchItem, text);
}

std::shared_ptr<PLMenuRep> FilePlayerSourceMenu::menu() const
{
    std::lock_guard g(lock_);
    return menu_;
}

QList<std::shared_ptr<PLMenuItemRep>> FilePlayerSourceMenu::search(const QString& text) const
{
    QList<std::shared_ptr<PLMenuItemRep>> result;
    // Works on its own reference, so a rebuild that swaps the menu meanwhile doesn't pull it away.
    const auto m = menu();
    if (!m)
        return result;
    const auto items = m->allItemsRecursively();
    // Empty text lists the plain entries in menu order and skips items that open a submenu; with a
    // pattern, such items can match by title.
    if (text.isEmpty()) {
        for (const auto& item : items)
            if (item && !item->isSeparatorItem() && !item->isSearchItem() && !item->submenu())
                result << item;
        return result;
    }
    struct Match {
        std::shared_ptr<PLMenuItemRep> item;
        int score;
    };
    QList<Match> matches;
    QSet<PLMenuItemRep*> seen;
    for (const auto& item : items) {
        if (!item || item->isSeparatorItem() || item->isSearchItem() || seen.contains(item.get()))
            continue;
        if (auto score = fuzzyMatchScore(item->title(), text)) {
            seen.insert(item.get());
            matches << Match{item, *score};
        }
    }
    // Higher scores first, ties by title; the stable sort keeps menu order for items equal in
    // both. Searching "ba" puts "Bars" ahead of "Color Bars".
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return PLFuzzyMatch::compareStrings(a.item->title(), b.item->title()) < 0;
    });
    for (const auto& m : matches)
        result << m.item;
    return result;
}

std::optional<int> FilePlayerSourceMenu::fuzzyMatchScore(const QString& title, const QString& pattern)
{
    return PLFuzzyMatch::score(title, pattern);
}

void FilePlayerSourceMenu::used(const QVariant& representedObject)
{
    const QString path = representedObject.toString();
    {
        // Stored before the load starts, so it is in place when the load applies it. An empty
        // choice just clears it and loads nothing.
        std::lock_guard g(lock_);
        pendingSelection_ = path;
    }
    if (path.isEmpty())
        return;
    fp_.loadFile(PLFileManager::defaultManager()->fileAtPath(path), true);
}

void FilePlayerSourceMenu::applyPendingSelection()
{
    QString path;
    {
        std::lock_guard g(lock_);
        // Taken and cleared in one locked step, so each pick is applied once; a call with nothing
        // pending deselects the entry.
        path = pendingSelection_;
        pendingSelection_.clear();
    }
    select(path);
    showSelection(path);
}

void FilePlayerSourceMenu::restoreSelection(const QString& path)
{
    select(path);
    showSelection(path);
}

void FilePlayerSourceMenu::clearSelection()
{
    {
        std::lock_guard g(lock_);
        // The pending pick goes too, or a later applyPendingSelection would bring it back.
        pendingSelection_.clear();
    }
    select(QString());
    showSelection(QString());
}

void FilePlayerSourceMenu::showSelection(const QString& path)
{
    const auto& popUp = fp_.sourcesPopUp_;
    const auto m = popUp->buttonMenuRep();
    const auto item = path.isEmpty() || !m ? nullptr : m->hierItemWithRepresentedObject(path);
    if (item)
        popUp->selectItem(item, false);
    else
        popUp->selectItemAtIndex(-1, false);
}

QString FilePlayerSourceMenu::selectedPath() const
{
    std::shared_ptr<PLFile> file;
    QString path;
    {
        std::lock_guard g(lock_);
        file = selectedFile_.lock();
        path = selectedPath_;
    }
    // The file's present path wins, so after a rename from /live/a to /live/b this gives /live/b;
    // the stored path serves once the file is gone or deleted.
    const QString now = file && !file->deleted() ? file->filePath() : QString();
    return now.isEmpty() ? path : now;
}

void FilePlayerSourceMenu::select(const QString& path)
{
    const auto manager = path.isEmpty() ? nullptr : PLFileManager::defaultManager();
    // Existence is checked first because fileAtPath may make a node even for a path with no file.
    // The lookups also run before the lock is taken, which then covers just the two assignments.
    const auto file = manager && manager->fileExistsAtPath(path) ? manager->fileAtPath(path) : nullptr;
    std::lock_guard g(lock_);
    selectedPath_ = path;
    selectedFile_ = file;
}
