/*
 * Runs a browser window's back and forward history and the pop-up that lists the shown folder with
 * its enclosing folders. When the browser's path changes, an observer rebuilds the pop-up and
 * userChangedState() appends the folder to the history. goBack() and goForward() move an index
 * through that history and load the entry; they record its path first, so the resulting
 * notification is not taken for a new visit. The history lock covers changes made by these steps,
 * and menu work is moved to the main thread.
 */
#include "browser/files/FileBrowserMenuController.h"

#include "browser/files/FileBrowserBrowserController.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>

std::shared_ptr<FileBrowserMenuController> FileBrowserMenuController::create()
{
    return std::shared_ptr<FileBrowserMenuController>(new FileBrowserMenuController());
}

FileBrowserMenuController::~FileBrowserMenuController()
{
    prepareToBeDeleted();
}

// Null once no shared owner is left, for example during destruction; callers must check.
PLFileDelegatePtr FileBrowserMenuController::selfDelegate()
{
    auto self = weak_from_this().lock();
    return self ? std::static_pointer_cast<PLFileDelegateProtocol>(self) : nullptr;
}

void FileBrowserMenuController::prepareToBeDeleted()
{
    // The exchange lets the body run once, though both an explicit call and the destructor arrive
    // here.
    if (deleted_.exchange(true))
        return;
    if (auto browser = browserController_.lock())
        browser->removeCurrentPathObserver(observerToken_);
    // The list is copied and emptied first, then this object leaves each node, so no node keeps a
    // delegate that is about to go away.
    const PLFileArray history = historyArray_.lockCreateArrayCopy();
    historyArray_.lockRemoveAllObjects();
    for (const PLFilePtr& f : history)
        if (f)
            f->removeDelegate(this);
}

void FileBrowserMenuController::setBrowserController(const std::shared_ptr<FileBrowserBrowserController>& browser)
{
    browserController_ = browser;
}

void FileBrowserMenuController::setPopUpButton(QComboBox* popUp)
{
    popUpButton_ = popUp;
    if (!popUp)
        return;
    std::weak_ptr<FileBrowserMenuController> weak = weak_from_this();
    // QComboBox emits activated only for a choice by the user, so filling the menu from code does
    // not navigate. With the pop-up as context, the connection ends with it.
    QObject::connect(popUp, &QComboBox::activated, popUp, [weak](int index) {
        if (auto self = weak.lock())
            self->menuUsed(index);
    });
}

// The browser must be set before this call, otherwise no observer is added and the history stays
// empty. The observer holds a weak reference, so the browser does not keep this object alive.
void FileBrowserMenuController::awakeFromNib()
{
    if (auto browser = browserController_.lock()) {
        std::weak_ptr<FileBrowserMenuController> weak = weak_from_this();
        observerToken_ = browser->addCurrentPathObserver([weak](const QString&, const QString&) {
            if (auto self = weak.lock()) {
                self->_updateMenu();
                self->userChangedState();
            }
        });
    }
    historyIndex_.store(0);
    historyArray_.lockRemoveAllObjects();
    _updateMenu();
}

QString FileBrowserMenuController::currentPath() const
{
    std::lock_guard g(pathLock_);
    return currentPath_;
}

void FileBrowserMenuController::setCurrentPath(const QString& path)
{
    std::lock_guard g(pathLock_);
    currentPath_ = path;
}

void FileBrowserMenuController::menuUsed(int index)
{
    QComboBox* popUp = popUpButton_.data();
    // The item data is the path stored by _updateMenu(). A separator has none and loads nothing,
    // but the sidebar selection is cleared in either case.
    const QString path = popUp ? popUp->itemData(index).toString() : QString();
    if (!path.isEmpty())
        if (PLFilePtr file = PLFileManager::defaultManager()->fileAtPath(path))
            if (auto browser = browserController_.lock())
                browser->loadFile(file);
    clearSidebarSelection();
}

bool FileBrowserMenuController::canBrowseBack() const
{
    return historyIndex_.load() != 0;
}

// With 3 entries, index 1 can go forward and index 2 cannot.
bool FileBrowserMenuController::canBrowseForward() const
{
    return historyIndex_.load() < historyArray_.lockCount() - 1;
}

// Appends the browser's current folder to the history as a new visit. It runs on whichever thread
// changed the path.
void FileBrowserMenuController::userChangedState()
{
    if (deleted_.load())
        return;
    const auto browser = browserController_.lock();
    const PLFilePtr current = browser ? browser->currentFile() : nullptr;
    const QString path = current ? current->filePath() : QString();
    if (!current || path.isNull())
        return;
    // Comparing the path and appending form one step under this lock, so two notifications for the
    // same folder add it once. The path lock is taken inside it, never the other way round.
    std::lock_guard step(historyLock_);
    if (path == currentPath())
        return;
    const PLFileArray history = historyArray_.lockCreateArrayCopy();
    const int index = historyIndex_.load();
    // A new visit after going back discards the entries ahead. With A, B, C, D at index 1,
    // visiting E drops C and D and leaves A, B, E at index 2.
    if (!history.isEmpty() && index < history.size() - 1) {
        const PLFileArray dropped = history.mid(index + 1);
        for (const PLFilePtr& f : dropped)
            f->removeDelegate(this);
        historyArray_.lockReplaceWithObjectsFromArray(history.mid(0, index + 1));
        PLFileManager::defaultManager()->purgeFiles(dropped);
    }
    if (const PLFileDelegatePtr self = selfDelegate())
        current->addDelegate(self);
    historyArray_.lockAddObject(current);
    // One entry is added per call, so removing the single oldest one is enough to return to the
    // limit.
    if (historyArray_.lockCount() > kMaxHistory) {
        const PLFilePtr oldest = historyArray_.lockObjectAtIndex(0);
        historyArray_.lockRemoveObjectAtIndex(0);
        if (oldest) {
            oldest->removeDelegate(this);
            PLFileManager::defaultManager()->purgeFiles({oldest});
        }
    }
    historyIndex_.store(int(historyArray_.lockCount() - 1));
    setCurrentPath(path);
}

// Shared end of goBack() and goForward(), called after they release the history lock, since
// loading can change the browser's path and so run userChangedState(), which takes that lock
// itself.
void FileBrowserMenuController::showHistoryEntry(const PLFilePtr& entry)
{
    const auto browser = browserController_.lock();
    if (entry && browser && entry != browser->currentFile() && entry->isDirectory()) {
        // Must precede loadFile(): userChangedState() then finds the path already recorded and
        // returns, leaving the entries ahead in place for goForward().
        setCurrentPath(entry->filePath());
        browser->loadFile(entry);
    }
    clearSidebarSelection();
}

void FileBrowserMenuController::goBack()
{
    PLFilePtr entry;
    {
        std::lock_guard step(historyLock_);
        const qsizetype count = historyArray_.lockCount();
        if (count == 0)
            return;
        // Clamped at both ends: at index 0 it stays there, and if the list has shrunk to 2 entries
        // while the index is 4, the result is 1.
        const int index = int(std::clamp<qsizetype>(historyIndex_.load() - 1, 0, count - 1));
        historyIndex_.store(index);
        entry = historyArray_.lockObjectAtIndex(index);
    }
    showHistoryEntry(entry);
}

void FileBrowserMenuController::goForward()
{
    PLFilePtr entry;
    {
        std::lock_guard step(historyLock_);
        const qsizetype count = historyArray_.lockCount();
        const int next = historyIndex_.load() + 1;
        if (next >= count) {
            // Already at the end: the index is set to the last entry, or to 0 for an empty
            // history, and nothing is loaded.
            historyIndex_.store(int(std::max<qsizetype>(count - 1, 0)));
            return;
        }
        historyIndex_.store(next);
        entry = historyArray_.lockObjectAtIndex(next);
    }
    showHistoryEntry(entry);
}

PLFileArray FileBrowserMenuController::menuFiles() const
{
    const auto browser = browserController_.lock();
    const PLFilePtr current = browser ? browser->currentFile() : nullptr;
    if (!current)
        return {};
    // The folder, then each enclosing node outwards, without the outermost one.
    PLFileArray files = current->pathComponents();
    // A path of one component is kept, so the shown folder itself is always listed.
    if (files.size() > 1)
        files.removeLast();
    auto manager = PLFileManager::defaultManager();
    if (manager->fileExistsAtPath(QStringLiteral("/Root")))
        if (PLFilePtr root = manager->fileAtPath(QStringLiteral("/Root"))) {
            // The null entry marks where _updateMenu() draws a separator, between the enclosing
            // folders and the contents of /Root.
            files.append(nullptr);
            files += root->contents();
        }
    return files;
}

void FileBrowserMenuController::_updateMenu()
{
    if (!isMainThread()) {
        std::weak_ptr<FileBrowserMenuController> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->_updateMenu();
        });
        return;
    }
    QComboBox* popUp = popUpButton_.data();
    if (!popUp)
        return;
    // Clearing and refilling changes the current index; the blocker keeps those signals from
    // listeners until the menu is complete.
    const QSignalBlocker block(popUp);
    popUp->clear();
    for (const PLFilePtr& f : menuFiles()) {
        if (!f || f->isEmptyFile()) {
            popUp->insertSeparator(popUp->count());
            continue;
        }
        const QImage icon = f->showWarning() ? PLFile::cautionImage() : f->image();
        popUp->addItem(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)), f->fileName(), f->filePath());
    }
    if (popUp->count() > 0)
        popUp->setCurrentIndex(0);
}

void FileBrowserMenuController::clearSidebarSelection()
{
    // The table may be gone by the time the main thread runs this, hence the guarded pointer and
    // the second test there.
    QPointer<QAbstractItemView> table = sideBarTableView_;
    runOnMain([table] {
        if (table && table->selectionModel()) {
            table->selectionModel()->clearSelection();
            table->viewport()->update();
        }
    }, true);
}

qint64 FileBrowserMenuController::statusForFile(PLFile* file)
{
    if (file && (file->type() == PLFile::typeSearch || file->isDirectory()))
        return PLFile::statusLoaded;
    return PLFile::statusIdle;
}

// Only the shown folder's changes rebuild the menu; _updateMenu() itself moves to the main thread
// when needed.
void FileBrowserMenuController::fileDidChange(PLFile* file)
{
    if (file && file->filePath() == currentPath())
        _updateMenu();
}

void FileBrowserMenuController::fileWillBeDeleted(PLFile* file)
{
    if (!file)
        return;
    PLFileArray history = historyArray_.lockCreateArrayCopy();
    // A folder visited repeatedly can stand in the history several times, so every occurrence is
    // removed; the list is written back only if something was.
    if (history.removeIf([file](const PLFilePtr& f) { return f.get() == file; }) > 0)
        historyArray_.lockReplaceWithObjectsFromArray(history);
    if (file->filePath() == currentPath())
        _updateMenu();
}
