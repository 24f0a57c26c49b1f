// The source menu: the built-in source folders as a menu model, its search and its selection.
#include "media/players/FilePlayer.h"

#include "media/library/PLFileManager.h"
#include "media/players/FilePlayerInternal.h"
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QSet>

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- source menu

void FilePlayer::_scheduleMenuRebuild()
{
    // Requests made while one rebuild is queued collapse into it: the first finds the flag false
    // and posts, later ones find it true and return. Nothing but updateMediaPlayerMenu() lowers
    // the flag here.
    if (menuIsUpdating_.exchange(true))
        return;
    // A weak reference, so a queued rebuild doesn't keep a released player alive; the task then
    // does nothing.
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    rt()->main([weak] {
        if (auto self = weak.lock())
            self->updateMediaPlayerMenu();
    });
}

void FilePlayer::updateMediaPlayerMenu()
{
    if (deleted_.load())
        return;
    // Lowered before the folders are read: a change arriving during the rebuild queues another one
    // instead of being swallowed.
    menuIsUpdating_.store(false);
    PLFileArray folders;
    {
        // The list is copied so that the menu can be built without holding stateLock_.
        std::lock_guard g(stateLock_);
        folders = defaultSourceFiles_;
    }
    auto menu = PLFileManager::menuRepForFiles(folders, 3);
    if (!menu)
        menu = PLMenuRep::create();
    // Both inserts go to index 0, so the order is reversed: the separator goes in first and ends
    // up at 1, below the search item.
    menu->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
    auto search = PLMenuItemRep::createSearchItem();
    // The player keeps this menu in menu_, so a strong capture in its search handler would form a
    // cycle and neither would be freed.
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    search->setSearchHandler([weak](PLMenuItemSearch* searchItem, const QString& text) {
        auto self = weak.lock();
        if (self && searchItem)
            self->_showSearchResults(searchItem, text);
    });
    menu->insertItem(search, 0);
    {
        std::lock_guard g(stateLock_);
        menu_ = menu;
    }
    sourcesPopUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The popup has just received new items, so the selection is looked up again by path.
    _showMenuSelection(selectedMenuPath());
}

void FilePlayer::_showSearchResults(PLMenuItemSearch* searchItem, const QString& text)
{
    if (auto v = viewDelegate())
        v->filePlayerShowSearchResults(this, searchItem, text);
}

std::shared_ptr<PLMenuRep> FilePlayer::mediaPlayerMenu() const
{
    std::lock_guard g(stateLock_);
    return menu_;
}

QList<std::shared_ptr<PLMenuItemRep>> FilePlayer::searchMediaPlayerMenu(const QString& text) const
{
    QList<std::shared_ptr<PLMenuItemRep>> result;
    const auto menu = mediaPlayerMenu();
    if (!menu)
        return result;
    const auto items = menu->allItemsRecursively();
    // With no text, the leaves come back in menu order; items with a submenu are left out here,
    // though a text search can match them.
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
        // The score is an optional: a score of 0 is still a match, and an empty one drops the
        // item.
        if (auto score = fuzzyMatchScore(item->title(), text)) {
            seen.insert(item.get());
            matches << Match{item, *score};
        }
    }
    // Scores 5, 9, 5 come out as 9, 5, 5; the two fives are ordered by title, and equal titles
    // keep their menu order.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return PLFuzzyMatch::compareStrings(a.item->title(), b.item->title()) < 0;
    });
    for (const auto& m : matches)
        result << m.item;
    return result;
}

std::optional<int> FilePlayer::fuzzyMatchScore(const QString& title, const QString& pattern)
{
    return PLFuzzyMatch::score(title, pattern);
}

void FilePlayer::mediaPlayerMenuUsed(const QVariant& representedObject)
{
    if (deleted_.load())
        return;
    const QString path = representedObject.toString();
    {
        // Stored before the load starts, so that _applyPendingMenuSelection() can find it. An
        // empty path is stored too, which wipes an earlier choice without loading anything.
        std::lock_guard g(stateLock_);
        pendingMenuSelection_ = path;
    }
    if (path.isEmpty())
        return;
    loadFile(PLFileManager::defaultManager()->fileAtPath(path), true);
}

void FilePlayer::_applyPendingMenuSelection()
{
    QString path;
    {
        std::lock_guard g(stateLock_);
        // Taken and cleared under one lock, so a choice is applied once; a further call without a
        // new menu choice gets an empty path and deselects.
        path = pendingMenuSelection_;
        pendingMenuSelection_.clear();
        selectedMenuPath_ = path;
    }
    _showMenuSelection(path);
}

void FilePlayer::_showMenuSelection(const QString& path)
{
    const auto menu = sourcesPopUp_->buttonMenuRep();
    // An empty path, an absent menu and a path the menu doesn't contain all end at index -1 below.
    const auto item = path.isEmpty() || !menu ? nullptr : menu->hierItemWithRepresentedObject(path);
    if (item)
        sourcesPopUp_->selectItem(item, false);
    else
        sourcesPopUp_->selectItemAtIndex(-1, false);
}

QString FilePlayer::selectedMenuPath() const
{
    std::lock_guard g(stateLock_);
    return selectedMenuPath_;
}
