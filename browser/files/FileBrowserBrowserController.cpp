/*
 * Keeps a column view, the preview and the sidebar in step with one base folder. Loading a file or
 * path makes its folder the base and clears the selection; selection changes in the view then
 * arrive as row paths, from which the chain of shown nodes is rebuilt. Clicks, drags, deletion and
 * the context menu look files up in that chain. The controller registers as a delegate on the
 * nodes it shows and turns their change callbacks into model reloads through runOnMain. fieldLock_
 * guards the plain fields, while the two node lists have locking of their own. Views must be
 * attached before awakeFromNib, which skips absent ones.
 */
#include "browser/files/FileBrowserBrowserController.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "browser/files/FBBrowserCell.h"
#include "browser/files/FBTableMenu.h"
#include "browser/files/FileBrowserColumnModel.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "browser/files/FileBrowserPreviewController.h"
#include "browser/files/FileBrowserSidebarController.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/panels/PLFileManagerMenus.h"
#include "platform/files/PLFileReveal.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"

#include <QColumnView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QStyledItemDelegate>

namespace {

const QString kZoomKey = QStringLiteral("fbZoom");

} // namespace

// The object must be held by a shared_ptr before views are attached: selfDelegate and the signal
// handlers rely on weak_from_this, which is empty until this function has wrapped the new object.
std::shared_ptr<FileBrowserBrowserController> FileBrowserBrowserController::create()
{
    std::shared_ptr<FileBrowserBrowserController> controller(new FileBrowserBrowserController());
    // With no stored zoom, zoom_ keeps the value it was constructed with.
    if (UserDefaults::standardUserDefaults().hasKey(kZoomKey))
        controller->zoom_.store(UserDefaults::standardUserDefaults().integerForKey(kZoomKey));
    return controller;
}

FileBrowserBrowserController::FileBrowserBrowserController() = default;

// weak_from_this has already expired here, so the teardown passes the raw this pointer to
// removeDelegate instead of going through selfDelegate.
FileBrowserBrowserController::~FileBrowserBrowserController()
{
    prepareToBeDeleted();
}

// Gives null when no shared_ptr owns the object, for instance during destruction. Callers test the
// result before handing it to addDelegate.
PLFileDelegatePtr FileBrowserBrowserController::selfDelegate()
{
    auto self = weak_from_this().lock();
    return self ? std::static_pointer_cast<PLFileDelegateProtocol>(self) : nullptr;
}

void FileBrowserBrowserController::prepareToBeDeleted()
{
    // The exchange lets the teardown run once, whether it is first called explicitly or by the
    // destructor. The flag is set before anything is released, so loads, selection updates and
    // fileDidChange calls that start later return early.
    if (deleted_.exchange(true))
        return;
    // Copied before the lists are emptied below, because the nodes are still needed to take this
    // controller off their delegate lists.
    PLFileArray nodes = displayHierarchy_.lockCreateArrayCopy();
    nodes += visibleFilesArray_.lockCreateArrayCopy();
    PLFilePtr base, pages;
    {
        // The fields are moved out under the lock and the nodes are called after it is released.
        // Callbacks such as statusForFile take fieldLock_ themselves, so no node code should run
        // while it is held.
        std::lock_guard g(fieldLock_);
        base = baseFile_;
        pages = pageController_;
        baseFile_.reset();
        currentFile_.reset();
        pageController_.reset();
        pathObservers_.clear();
    }
    displayHierarchy_.lockRemoveAllObjects();
    visibleFilesArray_.lockRemoveAllObjects();
    if (base)
        nodes.append(base);
    if (pages)
        nodes.append(pages);
    for (const PLFilePtr& node : nodes)
        if (node)
            node->removeDelegate(this);
    if (base)
        PLFileManager::defaultManager()->purgeFile(base);
}

// ---- Outlets

void FileBrowserBrowserController::setBrowserView(QColumnView* view)
{
    browserView_ = view;
    if (!view)
        return;
    // The model is made once and reused for later views. It gets a weak pointer because the
    // controller owns it, and a strong one would form a cycle that keeps both alive.
    if (!model_)
        model_ = std::make_unique<FileBrowserColumnModel>(weak_from_this());
    // Has to come before the connection to selectionModel() below: setModel gives the view a new
    // selection model, and a handler attached earlier would listen to the old one.
    view->setModel(model_.get());
    // Rows are drawn as plain cells: no branch arrow.
    view->setItemDelegate(new QStyledItemDelegate(view));
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handlers use the view as context, so they go away with it. The weak pointer covers the
    // other case, a controller that is destroyed while the view lives on.
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [weak, view] {
        auto self = weak.lock();
        if (!self || !view->selectionModel())
            return;
        // The selection of the deepest column that has one; with none, the current item's path.
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        // A path has one row number per column, so its length is its depth. With {2}, {2,5} and
        // {2,7} selected the deepest length is 2, and {2,5} and {2,7} are kept while the ancestor
        // {2} is dropped.
        int deepest = -1;
        for (const QModelIndex& i : selected)
            deepest = std::max(deepest, int(FileBrowserColumnModel::indexPathForIndex(i).size()));
        QList<IndexPath> paths;
        for (const QModelIndex& i : selected) {
            const IndexPath p = FileBrowserColumnModel::indexPathForIndex(i);
            if (int(p.size()) == deepest)
                paths.append(p);
        }
        // Selection order depends on how the user clicked. Sorting makes paths.first(), from which
        // updateToIndexPaths builds the hierarchy, the smallest path regardless of that order.
        std::sort(paths.begin(), paths.end());
        if (paths.isEmpty() && view->currentIndex().isValid())
            paths.append(FileBrowserColumnModel::indexPathForIndex(view->currentIndex()));
        self->updateToIndexPaths(paths);
    });
    QObject::connect(view, &QAbstractItemView::pressed, view, [weak](const QModelIndex& index) {
        if (auto self = weak.lock()) {
            const IndexPath p = FileBrowserColumnModel::indexPathForIndex(index);
            // The last number of a path is the row and its length less one is the column: {2,5}
            // becomes row 5 in column 1. An empty path gives -1 for both. The pressed signal fires
            // for the right button too, so the click is recorded before the context menu is built
            // from it.
            self->setClickedRowAndColumn(p.isEmpty() ? -1 : p.last(), qint64(p.size()) - 1);
        }
    });
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [weak, view](const QPoint& pos) {
        auto self = weak.lock();
        if (!self)
            return;
        if (QMenu* menu = self->createContextMenu()) {
            // popup returns at once, so the menu has to outlive this handler and delete itself
            // when closed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(view->mapToGlobal(pos));
        }
    });
}

void FileBrowserBrowserController::setZoomSlider(QSlider* slider)
{
    zoomSlider_ = slider;
    if (!slider)
        return;
    // Set before the connection, so that a value pulled into the range by this call does not count
    // as a use of the slider.
    slider->setRange(0, 2);
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    QObject::connect(slider, &QSlider::valueChanged, slider, [weak] {
        if (auto self = weak.lock())
            self->zoomSliderUsed();
    });
}

void FileBrowserBrowserController::awakeFromNib()
{
    if (QColumnView* view = browserView_.data()) {
        view->setColumnWidths({150});
        view->reset();
    }
    if (QSlider* slider = zoomSlider_.data(); slider && UserDefaults::standardUserDefaults().hasKey(kZoomKey)) {
        // Without the blocker, setValue would run zoomSliderUsed as though the user had moved the
        // slider. The slider's own range of 0 to 2 narrows the clamped value further: a stored 7
        // becomes 3 here and shows as 2.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::clamp<qint64>(UserDefaults::standardUserDefaults().integerForKey(kZoomKey), -1, 3)));
    }
    updateRowHeight();
    prepareAddToPagesMenu();
}

// ---- Loading

void FileBrowserBrowserController::loadFile(const PLFilePtr& file)
{
    threadedLoadFile(file);
}

// An empty path, or one for which the file manager returns no node, leaves the current folder as
// it is.
void FileBrowserBrowserController::loadFileWithPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (PLFilePtr file = PLFileManager::defaultManager()->fileAtPath(path))
        loadFile(file);
}

// Does its work on the calling thread, apart from the view reset, which goes through runOnMain. A
// directory becomes the base itself and a plain file makes its parent the base. With a null file,
// or one without a parent, the browser is left with no base.
void FileBrowserBrowserController::threadedLoadFile(const PLFilePtr& file)
{
    if (deleted())
        return;
    const PLFileDelegatePtr self = selfDelegate();
    PLFilePtr folder = !file ? nullptr : file->isDirectory() ? file : file->parent();
    const bool isFolder = folder && folder->isDirectory();
    if (isFolder && self)
        folder->addDelegate(self);
    PLFilePtr oldBase;
    QString oldBasePath;
    {
        std::lock_guard g(fieldLock_);
        oldBase = baseFile_;
        oldBasePath = basePath_;
    }
    // Reloading the folder already shown keeps its node registered and unpurged. A different path,
    // no folder at all or a null basePath_ releases the old base first.
    if (oldBase && (oldBasePath.isNull() || !folder || oldBasePath != folder->filePath())) {
        oldBase->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(oldBase);
    }
    // Taken before the lists are replaced, since the loop further down needs the old nodes to
    // remove this delegate from them.
    const PLFileArray oldHierarchy = displayHierarchy_.lockCreateArrayCopy();
    const PLFileArray oldVisible = visibleFilesArray_.lockCreateArrayCopy();
    PLFilePtr base = isFolder ? folder : nullptr;
    {
        std::lock_guard g(fieldLock_);
        baseFile_ = base;
        currentFile_ = folder;
        basePath_ = base ? base->filePath() : QString();
        // Selection and click are stored as row numbers relative to the base, so under a new base
        // they would point at unrelated files.
        selection_.clear();
        clicked_ = {-1, -1};
    }
    // Entry c of the hierarchy is the node whose children fill column c, so the base is entry 0.
    // Column lookups, drags and deletion depend on this numbering.
    displayHierarchy_.lockReplaceWithObjectsFromArray(base ? PLFileArray{base} : PLFileArray{});
    visibleFilesArray_.lockRemoveAllObjects();
    for (const PLFilePtr& node : oldHierarchy + oldVisible)
        if (node && node != base)
            node->removeDelegate(this);

    const auto preview = previewController_.lock();
    const auto sidebar = sidebarController_.lock();
    if (folder) {
        const QString path = folder->filePath();
        setCurrentPathAndNotify(path);
        if (preview)
            preview->loadFile(folder);
        if (sidebar)
            sidebar->updateSelectionToFilePath(path);
    } else {
        setCurrentPathAndNotify(QString());
        if (preview)
            preview->loadFile(nullptr);
        if (sidebar)
            sidebar->updateSelectionToFilePath(QString());
    }
    // Comes after the base has been stored, because the reset reads baseFile() when it runs and
    // makes that the model's root.
    resetViewOnMain();
}

// Opens the parent and selects the file's row in it. A file without a parent, or one its parent
// does not list, is loaded directly instead.
void FileBrowserBrowserController::goToFile(const PLFilePtr& file)
{
    if (!file)
        return;
    const PLFilePtr parent = file->parent();
    const qint64 row = parent ? parent->contents().indexOf(file) : -1;
    if (row < 0) {
        loadFile(file);
        return;
    }
    loadFile(parent);
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    // The row is only meaningful once the model's root is the parent, so this has to follow the
    // reset requested by loadFile. An index that is not valid by then leaves the selection alone.
    runOnMain([weak, row] {
        auto self = weak.lock();
        QColumnView* view = self ? self->browserView_.data() : nullptr;
        if (!view || !self->model_)
            return;
        const QModelIndex index = self->model_->index(int(row), 0);
        if (!index.isValid())
            return;
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(index);
        // Called directly because selectionChanged stays silent when the row was already selected,
        // and the hierarchy and preview must be updated in that case too.
        self->updateToIndexPath({row});
    }, true);
}

PLFilePtr FileBrowserBrowserController::baseFile() const
{
    std::lock_guard g(fieldLock_);
    return baseFile_;
}

PLFilePtr FileBrowserBrowserController::currentFile() const
{
    std::lock_guard g(fieldLock_);
    return currentFile_;
}

QString FileBrowserBrowserController::currentPath() const
{
    std::lock_guard g(fieldLock_);
    return currentPath_;
}

void FileBrowserBrowserController::setCurrentPath(const QString& path)
{
    setCurrentPathAndNotify(path);
}

QString FileBrowserBrowserController::basePath() const
{
    std::lock_guard g(fieldLock_);
    return basePath_;
}

// Changes the stored string and nothing else: no folder is loaded and no observer is called. The
// next load compares this string with the new folder's path to decide whether the old base is
// released.
void FileBrowserBrowserController::setBasePath(const QString& path)
{
    std::lock_guard g(fieldLock_);
    basePath_ = path;
}

// Tokens count upwards and are not reused after a removal, so an old token cannot remove a newer
// observer. Registering does not call the observer with the present path.
int FileBrowserBrowserController::addCurrentPathObserver(PathObserver observer)
{
    std::lock_guard g(fieldLock_);
    const int token = nextObserver_++;
    pathObservers_[token] = std::move(observer);
    return token;
}

void FileBrowserBrowserController::removeCurrentPathObserver(int token)
{
    std::lock_guard g(fieldLock_);
    pathObservers_.erase(token);
}

// Observers are copied under the lock and called after it is released, so they may read
// currentPath() or add and remove observers. One removed during a notification can still get that
// call from the copy. They are called even when the path is unchanged.
void FileBrowserBrowserController::setCurrentPathAndNotify(const QString& path)
{
    QString old;
    QList<PathObserver> observers;
    {
        std::lock_guard g(fieldLock_);
        old = currentPath_;
        currentPath_ = path;
        for (const auto& [token, fn] : pathObservers_)
            observers.append(fn);
    }
    for (const PathObserver& fn : observers)
        if (fn)
            fn(path, old);
}

// Does not look for duplicates; willDisplayCell checks the list before calling. Without a shared
// owner the files are still listed, but no change callbacks are requested.
void FileBrowserBrowserController::addFilesToVisibleFilesArray(const PLFileArray& files)
{
    const PLFileDelegatePtr self = selfDelegate();
    for (const PLFilePtr& file : files) {
        if (!file)
            continue;
        visibleFilesArray_.lockAddObject(file);
        if (self)
            file->addDelegate(self);
    }
}

void FileBrowserBrowserController::removeFilesFromVisibleFilesArray(const PLFileArray& files)
{
    for (const PLFilePtr& file : files) {
        if (!file)
            continue;
        visibleFilesArray_.lockRemoveIdenticalPtr(file);
        file->removeDelegate(this);
    }
}

// ---- Selection

PLFilePtr FileBrowserBrowserController::itemAtIndexPath(const IndexPath& path) const
{
    PLFilePtr node = baseFile();
    if (!node || path.isEmpty())
        return nullptr;
    // For {2,5} this takes child 2 of the base and then child 5 of that node. A row that no longer
    // exists at any level gives null, not the nearest ancestor.
    for (qint64 row : path) {
        node = node ? node->fileAtIndex(row) : nullptr;
        if (!node)
            return nullptr;
    }
    return node;
}

void FileBrowserBrowserController::updateToIndexPath(const IndexPath& path)
{
    updateToIndexPaths({path});
}

// The hierarchy is built from the first path alone; the others count for the stored selection and
// the preview. The hierarchy and selection are stored before observers and preview are called, so
// those see the new state.
void FileBrowserBrowserController::updateToIndexPaths(const QList<IndexPath>& paths)
{
    if (deleted())
        return;
    const PLFileArray oldHierarchy = displayHierarchy_.lockCreateArrayCopy();
    // Files waiting for a thumbnail are released here; willDisplayCell registers them again when
    // their rows are next drawn.
    removeFilesFromVisibleFilesArray(visibleFilesArray_.lockCreateArrayCopy());
    displayHierarchy_.lockRemoveAllObjects();

    const PLFilePtr base = baseFile();
    PLFileArray hierarchy;
    PLFilePtr deepestFolder = base;
    PLFilePtr last;
    if (base && !paths.isEmpty() && !paths.first().isEmpty()) {
        hierarchy.append(base);
        PLFilePtr node = base;
        // If {2,5} leads to folder A and then file b, the hierarchy becomes base, A, b, with A as
        // deepestFolder and b as last. A missing row ends the walk and keeps the nodes found so
        // far.
        for (qint64 row : paths.first()) {
            PLFilePtr child = node->fileAtIndex(row);
            if (!child)
                break;
            hierarchy.append(child);
            node = child;
            last = child;
            if (child->isDirectory())
                deepestFolder = child;
        }
    } else if (base) {
        hierarchy.append(base);
    }
    // Nodes found in both the old and the new hierarchy stay registered throughout; those that
    // dropped out stop reporting to this controller.
    for (const PLFilePtr& old : oldHierarchy)
        if (old && !hierarchy.contains(old))
            old->removeDelegate(this);
    displayHierarchy_.lockReplaceWithObjectsFromArray(hierarchy);
    if (const PLFileDelegatePtr self = selfDelegate())
        for (const PLFilePtr& node : hierarchy)
            node->addDelegate(self);
    {
        std::lock_guard g(fieldLock_);
        selection_ = paths;
    }

    PLFilePtr current = currentFile();
    // Path observers are told when the deepest folder changes. Picking another file in the same
    // folder updates the preview but leaves the current path alone.
    if (base && deepestFolder != current) {
        {
            std::lock_guard g(fieldLock_);
            currentFile_ = deepestFolder;
        }
        setCurrentPathAndNotify(deepestFolder ? deepestFolder->filePath() : QString());
        current = deepestFolder;
    }

    const auto preview = previewController_.lock();
    if (!preview)
        return;
    // The preview gets a group when at least two paths still resolve to files. Otherwise it falls
    // back to the end of the first path, and with nothing selected to the current folder.
    if (paths.size() > 1) {
        PLFileArray selected;
        for (const IndexPath& p : paths)
            if (PLFilePtr f = itemAtIndexPath(p))
                selected.append(f);
        if (selected.size() >= 2) {
            preview->loadFiles(selected);
            return;
        }
    }
    preview->loadFile(last ? last : current);
}

// The selection is stored as rows and resolved anew on each call, so rows that have vanished are
// left out and the result can be shorter than selectedIndexPaths().
PLFileArray FileBrowserBrowserController::selectedFiles() const
{
    PLFileArray out;
    for (const IndexPath& p : selectedIndexPaths())
        if (PLFilePtr f = itemAtIndexPath(p))
            out.append(f);
    return out;
}

QList<FileBrowserBrowserController::IndexPath> FileBrowserBrowserController::selectedIndexPaths() const
{
    std::lock_guard g(fieldLock_);
    return selection_;
}

void FileBrowserBrowserController::setClickedRowAndColumn(qint64 row, qint64 column)
{
    std::lock_guard g(fieldLock_);
    clicked_ = {row, column};
}

PLFilePtr FileBrowserBrowserController::clickedFile() const
{
    IndexPath clicked;
    {
        std::lock_guard g(fieldLock_);
        clicked = clicked_;
    }
    // The {-1, -1} left by a load passes the size check and is turned into null by
    // fileAtRowInColumn.
    return clicked.size() == 2 ? fileAtRowInColumn(clicked.at(0), clicked.at(1)) : nullptr;
}

// ---- Column data

PLFilePtr FileBrowserBrowserController::fileAtRowInColumn(qint64 row, qint64 column) const
{
    if (row < 0 || column < 0)
        return nullptr;
    // Working on a copy keeps the bounds check and the access on the same list, even if another
    // thread replaces the hierarchy in between.
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    if (column >= hierarchy.size() || !hierarchy.at(column))
        return nullptr;
    return hierarchy.at(column)->fileAtIndex(row);
}

void FileBrowserBrowserController::willDisplayCell(const PLFilePtr& file, FBBrowserCell& cell)
{
    if (!file)
        return;
    const int h = rowHeight();
    if (file->showWarning()) {
        cell.setImageWithUnsizedImage(PLFile::cautionImage(), QSizeF(h, h));
        return;
    }
    // The order of the tests matters: the cached thumbnail is tried for directories as well. A
    // plain file without one is then listed once, so that fileIconDidChange can redraw its row
    // when the icon arrives.
    if (!file->loadCachedThumbnailIfAvailable() && !file->isDirectory()
        && !visibleFilesArray_.lockContainsObject(file))
        addFilesToVisibleFilesArray({file});
    cell.setLeaf(true);
    cell.setTitle(file->fileName());
    // One less than the row height, the same size updateRowHeight gives the view's icons.
    cell.setImageWithUnsizedImage(file->image(), QSizeF(h - 1, h - 1));
}

// ---- Drag and drop

QMimeData* FileBrowserBrowserController::writeRowsWithIndexes(const QList<qint64>& rows, qint64 column)
{
    // A null result means there is nothing to drag: no base, an active lock screen, a column
    // outside the hierarchy or rows that match no file.
    if (!baseFile() || TheApplication::isLockScreenActive())
        return nullptr;
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    if (column < 0 || column >= hierarchy.size() || !hierarchy.at(column))
        return nullptr;
    const PLFileArray files = hierarchy.at(column)->filesAtIndexes(rows);
    return files.isEmpty() ? nullptr : FileBrowserPasteboard::mimeDataForFiles(files);
}

bool FileBrowserBrowserController::validateDrop(const PLFilePtr& target) const
{
    if (TheApplication::isLockScreenActive() || !currentFile())
        return false;
    return target && target->isDirectory() && !target->isReadOnly();
}

bool FileBrowserBrowserController::acceptDrop(const QMimeData* data, const PLFilePtr& target, qint64 toIndex,
                                               Qt::DropActions sourceActions)
{
    // Tested again at the drop itself, since the lock screen or the target's read-only state can
    // change after validateDrop has agreed.
    if (TheApplication::isLockScreenActive() || !target || !target->isDirectory() || target->isReadOnly())
        return false;
    return FileBrowserPasteboard::dropPathsOnFile(target, FileBrowserPasteboard::pathsFromMimeData(data), toIndex,
                                                  sourceActions);
}

// ---- Zoom

int FileBrowserBrowserController::rowHeight() const
{
    return FBBrowserCell::zoomHeight(zoom_.load());
}

void FileBrowserBrowserController::zoomSliderUsed()
{
    if (QSlider* slider = zoomSlider_.data())
        zoom_.store(slider->value());
    UserDefaults::standardUserDefaults().setInteger(zoom_.load(), kZoomKey);
    UserDefaults::standardUserDefaults().synchronize();
    updateRowHeight();
}

// Stores the zoom as well as applying it. As awakeFromNib calls this too, the key exists in the
// defaults from then on, even if the slider is never moved.
void FileBrowserBrowserController::updateRowHeight()
{
    UserDefaults::standardUserDefaults().setInteger(zoom_.load(), kZoomKey);
    UserDefaults::standardUserDefaults().synchronize();
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    runOnMain([weak] {
        auto self = weak.lock();
        QColumnView* view = self ? self->browserView_.data() : nullptr;
        if (!view)
            return;
        // Read inside the closure, so a zoom changed again before this runs is the one applied.
        const int h = self->rowHeight();
        view->setIconSize(QSize(h - 1, h - 1));
        if (self->model_)
            self->model_->reloadFile(nullptr);
        view->viewport()->update();
    }, true);
}

// ---- Context menu

bool FileBrowserBrowserController::canChangePages(const char* what) const
{
    // The text in what goes into the log; the callers then return without changing a page.
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted %s when Canvas willFullscreenHideAModal", what);
        return false;
    }
    return true;
}

void FileBrowserBrowserController::revealInFinder()
{
    if (!baseFile())
        return;
    PLFileReveal::revealURLsInFileManager(FileBrowserPasteboard::fileURLsForFiles(selectedFiles()));
}

void FileBrowserBrowserController::revealErrorLogInFinder()
{
    if (!baseFile())
        return;
    PLFileArray files;
    // The clicked row need not be part of the selection, so it is looked at separately and placed
    // first.
    if (PLFilePtr clicked = clickedFile())
        files.append(clicked);
    files += selectedFiles();
    QList<QUrl> urls;
    for (const PLFilePtr& f : files) {
        const PLFilePtr media = FileBrowserPasteboard::mediaNodeForFile(f);
        if (media && media->showWarning() && !media->errorLogURL().isEmpty())
            urls.append(QUrl::fromLocalFile(media->errorLogURL()));
    }
    PLFileReveal::revealURLsInFileManager(urls);
}

void FileBrowserBrowserController::addToFavoritesUsed()
{
    if (baseFile())
        FBTableMenu::addToFavorites(selectedFiles());
}

void FileBrowserBrowserController::deleteSelectedFiles()
{
    if (!baseFile())
        return;
    // Checked before the alert below, which is itself a modal that a full-screen canvas could hide
    // from the user.
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    // Files and folder are both fixed before the alert, so a selection that changes while the
    // question is open does not alter what gets deleted.
    const PLFileArray files = selectedFiles();
    qint64 column = -1;
    {
        std::lock_guard g(fieldLock_);
        column = clicked_.size() == 2 ? clicked_.at(1) : -1;
        // Without a click the column of the selection.
        if (column < 0 && !selection_.isEmpty())
            column = selection_.first().size() - 1;
    }
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    const PLFilePtr folder = (!files.isEmpty() && column >= 0 && column < hierarchy.size()) ? hierarchy.at(column) : nullptr;
    if (!folder)
        return;
    const QString message = files.size() == 1
        ? QStringLiteral("Are you sure you want to remove '%1' from '%2'?").arg(files.first()->fileName(), folder->fileName())
        : QStringLiteral("Are you sure you want to remove %1 files?").arg(files.size());
    // Any answer other than 1000 ends here with nothing deleted.
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    folder->deleteFilesFromArray(files);
    ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
}

void FileBrowserBrowserController::createNewPageUsed()
{
    PLFilePtr pages;
    {
        std::lock_guard g(fieldLock_);
        pages = pageController_;
    }
    if (!pages || !canChangePages("new page"))
        return;
    const auto list = std::dynamic_pointer_cast<PLPageController>(pages);
    if (!list)
        return;
    // Read before the page is added. The selection consists of row numbers, which could shift if
    // the new page appeared in the folder on show. An empty selection still produces an empty
    // page.
    const PLFileArray files = selectedFiles();
    const PLFilePtr page = list->addNewEmptyPage();
    if (page && !files.isEmpty())
        page->moveFiles(files, -1);
}

// The path comes from the data of the chosen action in the "Add to Page" sub-menu. A path that
// resolves to no node does nothing.
void FileBrowserBrowserController::addFilesToPageUsed(const QString& pagePath)
{
    if (!canChangePages("add to page"))
        return;
    const PLFileArray files = selectedFiles();
    if (files.isEmpty() || pagePath.isEmpty())
        return;
    if (PLFilePtr page = PLFileManager::defaultManager()->fileAtPath(pagePath))
        page->moveFiles(files, -1);
}

// Fills pageController_ on the first call and keeps it afterwards. Until this has run,
// createNewPageUsed returns early and the context menu has no "Add to Page" entry.
void FileBrowserBrowserController::prepareAddToPagesMenu()
{
    PLFilePtr pages;
    {
        std::lock_guard g(fieldLock_);
        if (!pageController_)
            pageController_ = PLPageController::defaultController();
        pages = pageController_;
    }
    if (pages)
        if (const PLFileDelegatePtr self = selfDelegate())
            pages->addDelegate(self);
}

// Without a current folder there is no state at all, and createContextMenu falls back to a default
// MenuState.
std::optional<FileBrowserBrowserController::MenuState> FileBrowserBrowserController::menuState() const
{
    if (!currentFile())
        return std::nullopt;
    const PLFileArray selected = selectedFiles();
    const PLFilePtr clicked = clickedFile();
    const bool chosen = !selected.isEmpty() || clicked;
    MenuState s;
    s.reveal = s.newPage = s.addToFavorites = chosen;
    PLFileArray all = selected;
    if (clicked)
        all.prepend(clicked);
    for (const PLFilePtr& f : all) {
        const PLFilePtr media = FileBrowserPasteboard::mediaNodeForFile(f);
        if (media && media->showWarning() && !media->errorLogURL().isEmpty())
            s.revealErrorLog = chosen;
    }
    qint64 column = -1;
    {
        std::lock_guard g(fieldLock_);
        column = clicked_.size() == 2 ? clicked_.at(1) : -1;
    }
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    // Deleting depends on the folder holding the clicked row, not on the row itself: a click in
    // column 1 tests whether hierarchy entry 1 is read-only.
    const PLFilePtr parent = (column >= 0 && column < hierarchy.size()) ? hierarchy.at(column) : nullptr;
    s.deleteFiles = chosen && parent && !parent->isReadOnly();
    return s;
}

// The caller owns the returned menu. The actions hold the controller weakly, so a menu still open
// after the controller is gone does nothing when used.
QMenu* FileBrowserBrowserController::createContextMenu()
{
    auto* menu = new QMenu;
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    auto add = [&](const QString& title, void (FileBrowserBrowserController::*fn)(), bool enabled) {
        QAction* a = menu->addAction(title);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, [weak, fn] {
            if (auto self = weak.lock())
                ((*self).*fn)();
        });
    };
    const MenuState s = menuState().value_or(MenuState{});
    add(QStringLiteral("Show in File Manager"), &FileBrowserBrowserController::revealInFinder, s.reveal);
    add(QStringLiteral("Show Error Log"), &FileBrowserBrowserController::revealErrorLogInFinder, s.revealErrorLog);
    add(QStringLiteral("Add to Favorites"), &FileBrowserBrowserController::addToFavoritesUsed, s.addToFavorites);
    add(QStringLiteral("Delete"), &FileBrowserBrowserController::deleteSelectedFiles, s.deleteFiles);
    menu->addSeparator();
    add(QStringLiteral("New Page with Selection"), &FileBrowserBrowserController::createNewPageUsed, s.newPage);
    PLFilePtr pages;
    {
        std::lock_guard g(fieldLock_);
        pages = pageController_;
    }
    if (pages) {
        if (QMenu* sub = PLFileManagerMenus::menuForFiles(pages->contents(), 1)) {
            sub->setTitle(QStringLiteral("Add to Page"));
            // Makes the sub-menu go away with its parent. The window flags are passed along
            // because setParent without them would clear the popup type and embed it as an
            // ordinary child widget.
            sub->setParent(menu, sub->windowFlags());
            for (QAction* a : sub->actions())
                QObject::connect(a, &QAction::triggered, menu, [weak, a] {
                    if (auto self = weak.lock())
                        self->addFilesToPageUsed(a->data().toString());
                });
            menu->addMenu(sub);
        }
    }
    return menu;
}

// ---- Node delegate

qint64 FileBrowserBrowserController::statusForFile(PLFile* file)
{
    // Compares by identity. A node counts as loaded while it is the base, part of the hierarchy or
    // in the visible list; anything else, or having no base, is idle.
    const PLFilePtr base = baseFile();
    if (!base || !file)
        return PLFile::statusIdle;
    if (file == base.get())
        return PLFile::statusLoaded;
    for (const PLFilePtr& f : displayHierarchy_.lockCreateArrayCopy())
        if (f.get() == file)
            return PLFile::statusLoaded;
    for (const PLFilePtr& f : visibleFilesArray_.lockCreateArrayCopy())
        if (f.get() == file)
            return PLFile::statusLoaded;
    return PLFile::statusIdle;
}

void FileBrowserBrowserController::fileDidChange(PLFile* file)
{
    if (!file || !baseFile() || deleted())
        return;
    // The callback brings a raw pointer. A shared one is needed to search the lists and to keep
    // the node alive during the search.
    const PLFilePtr node = file->sharedFile();
    if (!node)
        return;
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    const qint64 i = hierarchy.indexOf(node);
    // A folder in the hierarchy reloads the column it fills, as its children may have changed. A
    // file there, or one in the visible list, reloads just itself.
    if (i >= 0) {
        if (node->isDirectory())
            reloadColumnOnMain(i);
        else
            reloadFileOnMain(node);
        return;
    }
    if (visibleFilesArray_.lockContainsObject(node))
        reloadFileOnMain(node);
}

// The hierarchy is not searched here: willDisplayCell puts the files that lack a cached thumbnail
// in the visible list, and those are the rows waiting for an icon.
void FileBrowserBrowserController::fileIconDidChange(PLFile* file)
{
    if (!file || !baseFile())
        return;
    const PLFilePtr node = file->sharedFile();
    if (node && visibleFilesArray_.lockContainsObject(node))
        reloadFileOnMain(node);
}

void FileBrowserBrowserController::reloadColumnOnMain(qint64 column)
{
    const PLFileArray hierarchy = displayHierarchy_.lockCreateArrayCopy();
    if (column < 0 || column >= hierarchy.size())
        return;
    // The closure carries the folder, not the column number, because the hierarchy may have
    // changed by the time it runs. Held weakly, a folder released meanwhile is simply skipped.
    std::weak_ptr<PLFile> folder = hierarchy.at(column);
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    runOnMain([weak, folder] {
        auto self = weak.lock();
        if (self && self->model_ && self->browserView_)
            if (PLFilePtr f = folder.lock())
                self->model_->reloadFolder(f);
    }, true);
}

void FileBrowserBrowserController::reloadFileOnMain(const PLFilePtr& file)
{
    std::weak_ptr<PLFile> node = file;
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    runOnMain([weak, node] {
        auto self = weak.lock();
        if (self && self->model_ && self->browserView_)
            if (PLFilePtr f = node.lock())
                self->model_->reloadFile(f);
    }, true);
}

void FileBrowserBrowserController::resetViewOnMain()
{
    std::weak_ptr<FileBrowserBrowserController> weak = weak_from_this();
    runOnMain([weak] {
        auto self = weak.lock();
        if (!self || !self->model_)
            return;
        // The base is read when the closure runs, so a reset that was overtaken by another load
        // applies the newer base and not an outdated one.
        self->model_->setRootFile(self->baseFile());
        if (QColumnView* view = self->browserView_.data())
            view->viewport()->update();
    }, true);
}
