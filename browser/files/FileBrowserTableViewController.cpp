/*
 * Shows the contents of one library folder in a table and answers the model's questions from that
 * folder. threadedLoadFile is where the shown node is replaced: it settles open edits, registers
 * as the new folder's delegate, lets go of the old one and reloads. Node callbacks then bring
 * changes back as reloads or repaints, and work that touches the table is sent to the main thread
 * through onMain. A selection or double-click goes to the target, the delegate, the table itself
 * or the inspectors, depending on which are set. The shown node, the paths and the column list are
 * shared under fieldLock_, which is not held while nodes are called about delegates or purging.
 */
#include "browser/files/FileBrowserTableViewController.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "browser/files/FileBrowserTableModel.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

namespace {

// References to the model's own strings, so that the comparisons here and in the model cannot
// drift apart.
const QString& kFileName = FileBrowserTableModel::kFileName;
const QString& kIcon = FileBrowserTableModel::kIcon;
const QString& kReveal = FileBrowserTableModel::kReveal;

QString tableDate(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString tooltipDate(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::LongFormat);
}

} // namespace

std::shared_ptr<FileBrowserTableViewController> FileBrowserTableViewController::create()
{
    std::shared_ptr<FileBrowserTableViewController> c(new FileBrowserTableViewController());
    // Runs after construction. Until generalInit has set the columns the table would have none.
    c->generalInit();
    return c;
}

FileBrowserTableViewController::FileBrowserTableViewController() = default;

FileBrowserTableViewController::~FileBrowserTableViewController()
{
    prepareToBeDeleted();
}

void FileBrowserTableViewController::generalInit()
{
    selfNavigation_.store(true);
    showItemCount_.store(false);
    std::lock_guard g(fieldLock_);
    columns_ = {kIcon, kFileName};
}

PLFileDelegatePtr FileBrowserTableViewController::selfDelegate()
{
    // The result is null when no shared_ptr owns the object any more, which includes the whole
    // destructor. Callers have to allow for that.
    auto self = weak_from_this().lock();
    return self ? std::static_pointer_cast<PLFileDelegateProtocol>(self) : nullptr;
}

void FileBrowserTableViewController::prepareToBeDeleted()
{
    // Only the first call does the work. An explicit call before destruction is therefore fine,
    // and the destructor's call then returns here; the flag also makes queued onMain work and
    // later loads do nothing.
    if (deleted_.exchange(true))
        return;
    const PLFileArray nodes = menu_.takeSourceNodes();
    PLFilePtr shown;
    {
        std::lock_guard g(fieldLock_);
        // The node is moved out under the lock and used after it. Delegate callbacks in this class
        // take fieldLock_ themselves, so the nodes are not called while it is held.
        shown = std::exchange(currentFile_, nullptr);
        currentPath_ = QString();
    }
    // Delegates are removed by raw pointer because this can run from the destructor, where
    // selfDelegate() has nothing left to return.
    for (const PLFilePtr& n : nodes)
        n->removeDelegate(this);
    if (shown) {
        shown->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(shown);
    }
}

void FileBrowserTableViewController::onMain(std::function<void(FileBrowserTableViewController&)> fn, bool inlineIfMain)
{
    std::weak_ptr<FileBrowserTableViewController> weak = weak_from_this();
    // The work holds the controller weakly and checks the deleted flag when it runs, not when it
    // is queued. A controller closed in between is not touched.
    runOnMain([weak, fn = std::move(fn)] {
        if (auto self = weak.lock(); self && !self->deleted())
            fn(*self);
    }, inlineIfMain);
}

// ---- Set-up

void FileBrowserTableViewController::setTableView(QTableView* table)
{
    tableView_ = table;
    if (!table)
        return;
    // The model is a child of the table. It has to be set before selectionModel() is used below,
    // since setModel installs a new selection model and connections to the old one would be lost.
    model_ = new FileBrowserTableModel(weak_from_this(), table);
    table->setModel(model_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    std::weak_ptr<FileBrowserTableViewController> weak = weak_from_this();
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [weak] {
        if (auto self = weak.lock())
            self->tableViewSelectionDidChange();
    });
    QObject::connect(table, &QAbstractItemView::pressed, table, [weak](const QModelIndex& index) {
        if (auto self = weak.lock())
            self->setClickedRow(index.row());
    });
    QObject::connect(table, &QAbstractItemView::clicked, table, [weak](const QModelIndex& index) {
        auto self = weak.lock();
        // Uses the same test as the model's drawing of the button, so a click acts only on rows
        // where the button is visible.
        if (self && self->columnIdentifiers().value(index.column()) == kReveal && self->rowIsRevealable(index.row())) {
            self->setClickedRow(index.row());
            self->contextMenu().revealClickedRowInFileManager(true);
        }
    });
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [weak, table](const QPoint& pos) {
        auto self = weak.lock();
        if (!self)
            return;
        const QModelIndex at = table->indexAt(pos);
        // A right-click on the empty area sets the clicked row to -1, so the menu does not act on
        // a row that was pressed earlier.
        self->setClickedRow(at.isValid() ? at.row() : -1);
        if (QMenu* menu = self->createContextMenu()) {
            // popup() returns at once, so the menu cannot be deleted here; it deletes itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(table->viewport()->mapToGlobal(pos));
        }
    });
    // Applies the stored setting to the new table. Without this call a table attached after
    // setSelfNavigation would have no double-click connection.
    setSelfNavigation(selfNavigation());
}

void FileBrowserTableViewController::setColumnIdentifiers(const QStringList& identifiers)
{
    {
        // The lock ends before the reload, because the model's reset makes the view ask for the
        // column identifiers, and that getter locks the same field.
        std::lock_guard g(fieldLock_);
        columns_ = identifiers;
    }
    reloadTable();
}

QStringList FileBrowserTableViewController::columnIdentifiers() const
{
    std::lock_guard g(fieldLock_);
    return columns_;
}

void FileBrowserTableViewController::awakeFromNib()
{
    if (QTableView* table = tableView_.data()) {
        table->setDragEnabled(true);
        table->setAcceptDrops(true);
        table->setDropIndicatorShown(true);
        table->setDragDropMode(QAbstractItemView::DragDrop);
        // A move is the default, and the model widens it to move or link before acceptDrop sees
        // it.
        table->setDefaultDropAction(Qt::MoveAction);
    }
    prepareFavoritesMenu();
    prepareSourcesMenu();
    prepareRecentFilesMenu();
    prepareRecentPlacesMenu();
    prepareAddToPagesMenu();
}

// ---- Showing nodes

PLFilePtr FileBrowserTableViewController::currentFile() const
{
    std::lock_guard g(fieldLock_);
    return currentFile_;
}

QString FileBrowserTableViewController::currentPath() const
{
    std::lock_guard g(fieldLock_);
    return currentPath_;
}

void FileBrowserTableViewController::setCurrentPath(const QString& path)
{
    std::lock_guard g(fieldLock_);
    currentPath_ = path;
}

QString FileBrowserTableViewController::tableViewPath() const
{
    std::lock_guard g(fieldLock_);
    return tableViewPath_;
}

void FileBrowserTableViewController::setTableViewPath(const QString& path)
{
    std::lock_guard g(fieldLock_);
    tableViewPath_ = path;
}

void FileBrowserTableViewController::setSelfNavigation(bool on)
{
    selfNavigation_.store(on);
    QTableView* table = tableView_.data();
    if (!table)
        return;
    // The old connection is removed even when turning the setting on. Two calls with true would
    // otherwise leave two connections, and one double-click would load the node twice.
    QObject::disconnect(table, &QAbstractItemView::doubleClicked, table, nullptr);
    if (on) {
        std::weak_ptr<FileBrowserTableViewController> weak = weak_from_this();
        QObject::connect(table, &QAbstractItemView::doubleClicked, table, [weak] {
            if (auto self = weak.lock())
                self->tableViewDoubleClicked();
        });
    }
}

void FileBrowserTableViewController::loadFile(const PLFilePtr& file)
{
    threadedLoadFile(file);
}

void FileBrowserTableViewController::loadFiles(const PLFileArray& files)
{
    const QString path = tableViewPath();
    if (path.isEmpty())
        return;
    // The files are shown through a collection node kept at tableViewPath, since the table can
    // only show the contents of a node. With no path set, or none that gives a collection, nothing
    // happens.
    const auto collection = std::dynamic_pointer_cast<PLFileCollection>(
        PLFileManager::defaultManager()->fileAtPath(path, PLFile::typeCollection));
    if (!collection)
        return;
    // Writing to disk is switched off before the contents change, and the read-only flag is lifted
    // only for the exchange. Setting it again at the end makes the table refuse renames and drops
    // on this list.
    collection->setShouldWriteToDisk(false);
    collection->setIsReadOnly(false);
    // The old contents go first, so the list is replaced and not extended; the new files are then
    // put in from position 0.
    collection->removeFilesFromArray(collection->contents());
    collection->moveFiles(files, 0);
    collection->setIsReadOnly(true);
    threadedLoadFile(collection);
}

void FileBrowserTableViewController::threadedLoadFile(const PLFilePtr& file)
{
    if (deleted())
        return;
    if (!isMainThread()) {
        onMain([file](FileBrowserTableViewController& self) { self.threadedLoadFile(file); }, false);
        return;
    }
    // A file that is no folder shows the folder it lies in: loading "/clips/a.mov" shows "/clips".
    // A null file, or one without a parent, leaves the table empty.
    const PLFilePtr folder = !file ? nullptr : file->isDirectory() ? file : file->parent();
    if (QTableView* table = tableView_.data()) {
        // An open edit of the one selected row is kept; any other is dropped.
        QWidget* focus = QApplication::focusWidget();
        // This has to happen while currentFile_ is still the old folder. The edited row number and
        // the committed text belong to it, and after the exchange the same row could be a
        // different file.
        if (focus && focus != table && table->isAncestorOf(focus)) {
            const QModelIndex edited = table->currentIndex();
            if (edited.isValid() && fileAtRow(edited.row()) == singleSelectedFile())
                table->setFocus();   // the editor loses focus: its text is committed
            else
                table->reset();      // closes the editor without keeping it
        }
        // Also done before the exchange, so that the selection handler still reads the old folder
        // and forgets its single selected file.
        table->clearSelection();
    }
    const bool isFolder = folder && folder->isDirectory();
    // Registered before the old node is released. When the same folder is loaded again its
    // registration must survive, which the path test below takes care of.
    if (isFolder)
        if (const PLFileDelegatePtr self = selfDelegate())
            folder->addDelegate(self);
    PLFilePtr old;
    QString oldPath;
    {
        std::lock_guard g(fieldLock_);
        old = currentFile_;
        oldPath = currentPath_;
    }
    // The old node is kept if the new folder has the same path. Reloading "/clips" leaves it
    // alone, while going from "/clips" to "/stills" removes the delegate from "/clips" and purges
    // it.
    if (old && (oldPath.isNull() || !folder || oldPath != folder->filePath())) {
        old->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(old);
    }
    {
        std::lock_guard g(fieldLock_);
        currentFile_ = isFolder ? folder : nullptr;
        currentPath_ = isFolder ? folder->filePath() : QString();
    }
    // Cleared before the reload so that nothing can treat a file of the previous folder as the
    // selected one.
    singleSelectedFile_.reset();
    reloadTable();
}

void FileBrowserTableViewController::reloadTable()
{
    // Node callbacks may arrive on other threads, but a model reset has to run on the table's own.
    // The call is queued and the rows are read when it runs.
    if (!isMainThread()) {
        onMain([](FileBrowserTableViewController& self) { self.reloadTable(); }, false);
        return;
    }
    if (model_)
        model_->reload();
}

void FileBrowserTableViewController::refresh()
{
    reloadTable();
}

void FileBrowserTableViewController::selectFirstRow()
{
    const PLFilePtr shown = currentFile();
    QTableView* table = tableView_.data();
    if (shown && table && shown->contentsCount() > 0)
        table->selectRow(0);
}

void FileBrowserTableViewController::selectFiles(const PLFileArray& files)
{
    const PLFilePtr shown = currentFile();
    QTableView* table = tableView_.data();
    if (!shown || !table || !model_)
        return;
    // Files are found by node identity in one copy of the contents, and those not in the shown
    // folder are skipped. If none is found the present selection stays.
    const PLFileArray contents = shown->contents();
    QItemSelection selection;
    for (const PLFilePtr& f : files) {
        const qsizetype row = contents.indexOf(f);
        // Covers the whole row: with 2 columns, row 4 runs from (4, 0) to (4, 1). The lower bound
        // of 0 keeps the column valid should the count be 0.
        if (row >= 0)
            selection.select(model_->index(int(row), 0), model_->index(int(row), std::max(0, model_->columnCount() - 1)));
    }
    // All ranges go in with one call, so the selection handler runs once and sees the complete
    // set.
    if (!selection.isEmpty())
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// ---- Table answers

PLFilePtr FileBrowserTableViewController::fileAtRow(qint64 row) const
{
    const PLFilePtr shown = currentFile();
    return shown ? shown->fileAtIndex(row) : nullptr;
}

qint64 FileBrowserTableViewController::numberOfRows() const
{
    const PLFilePtr shown = currentFile();
    return shown ? shown->contentsCount() : 0;
}

QVariant FileBrowserTableViewController::objectValue(const QString& column, qint64 row) const
{
    if (column == kReveal)
        return QVariant();
    const PLFilePtr shown = currentFile();
    if (!shown)
        return column == kFileName ? QVariant(QStringLiteral("No File")) : QVariant();
    const PLFilePtr node = shown->fileAtIndex(row);
    if (!node)
        return QVariant();
    QVariant value;
    if (column == kFileName) {
        const QString name = node->fileName();
        // A node without a name is a placeholder. Its text depends on the shown folder and not on
        // the node: loaded or cached means there is nothing to list, and any other status means
        // that loading is still under way.
        if (name.isEmpty()) {
            const qint64 status = shown->status();
            value = (status == PLFile::statusLoaded || status == PLFile::statusCached) ? QStringLiteral("No Results")
                                                                                       : QStringLiteral("Loading...");
        } else if (showItemCount() && node->isDirectory() && node->status() == PLFile::statusLoaded) {
            value = QStringLiteral("%1 (%2 items)").arg(name).arg(node->contentsCount());
        } else {
            value = name;
        }
    } else if (column == kIcon) {
        value = node->showWarning() ? PLFile::cautionImage() : node->copyLockRetainedIcon();
    } else if (column == QLatin1String("kind")) {
        value = node->kind();
    } else {
        value = node->valueForUndefinedKey(column);
    }
    // Dates leave here as short text in the user's locale. toolTip fetches the raw value again,
    // because the long form cannot be made from this text.
    if (value.typeId() == QMetaType::QDateTime)
        return tableDate(value.toDateTime());
    return value;
}

bool FileBrowserTableViewController::setObjectValue(const QVariant& value, const QString& column, qint64 row)
{
    const PLFilePtr shown = currentFile();
    const PLFilePtr node = shown ? shown->fileAtIndex(row) : nullptr;
    // Both the folder and the node must be writable. The model's flags look at the folder only, so
    // an editor can open on a read-only node and is turned down here.
    if (!node || column == kReveal || shown->isReadOnly() || node->isReadOnly())
        return false;
    if (column == kFileName) {
        const QString name = value.toString();
        if (name.isEmpty())
            return false;
        node->setFileName(name);
    } else {
        node->setAttribute(value, column);
    }
    // Sent after the change, so that delegates reading the node back get the new value. This is
    // also how other tables that listen to the node hear of the edit.
    node->notifyDelegatesFileDidChange();
    return true;
}

bool FileBrowserTableViewController::rowIsRevealable(qint64 row) const
{
    if (row < 0 || !currentFile())
        return false;
    const PLFilePtr node = FileBrowserPasteboard::mediaNodeForFile(fileAtRow(row));
    return node && node->isDiskBased();
}

QString FileBrowserTableViewController::toolTip(const QString& column, qint64 row) const
{
    const PLFilePtr shown = currentFile();
    if (!shown)
        return QString("");
    const PLFilePtr at = shown->fileAtIndex(row);
    if (!at)
        return QString();
    // The column decides the kind of tip, in this order: the reveal button's label, the long form
    // of a date, and then the path or name for all the rest.
    if (column == kReveal)
        return rowIsRevealable(row) ? QStringLiteral("Show in File Manager") : QString();
    if (!column.isEmpty() && column != kFileName && column != kIcon) {
        const QVariant v = at->valueForUndefinedKey(column);
        if (v.typeId() == QMetaType::QDateTime)
            return tooltipDate(v.toDateTime());
    }
    const PLFilePtr node = FileBrowserPasteboard::mediaNodeForFile(at);
    if (!node)
        return QString();
    // A file on disk shows its full path; folders and nodes that are not on disk show their name.
    // An error text follows on a second line.
    QString tip = (node->isDiskBased() && !node->isDirectory()) ? node->filePath() : node->fileName();
    const QString error = node->errorDescription();
    if (!error.isEmpty())
        tip += QStringLiteral("\n%1").arg(error);
    return tip;
}

bool FileBrowserTableViewController::shouldTypeSelectForKey(int key)
{
    // The key press itself deletes the selected files, and false keeps the key out of type
    // selection. Other keys only return true.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        deleteSelectedFiles();
        return false;
    }
    return true;
}

QList<qint64> FileBrowserTableViewController::selectedRows() const
{
    QList<qint64> rows;
    QTableView* table = tableView_.data();
    if (!table || !table->selectionModel())
        return rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model lists rows in no promised order. Sorting makes rows.first() the topmost
    // one: picking row 7 and then row 3 gives 3, 7, and row 3 is the one that gets loaded.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileBrowserTableViewController::tableViewSelectionDidChange()
{
    const PLFilePtr shown = currentFile();
    QTableView* table = tableView_.data();
    if (!shown || !table || !table->window())
        return;
    const QList<qint64> rows = selectedRows();
    const PLFilePtr node = rows.isEmpty() ? nullptr : shown->fileAtIndex(rows.first());
    // Holds a node only while exactly one row is selected. threadedLoadFile compares it with the
    // edited row to decide whether an open edit is kept.
    singleSelectedFile_ = rows.size() == 1 ? node : nullptr;
    // With a target and self navigation a selection only marks rows, and the node is opened by the
    // double-click. Past this point a delegate has precedence over the inspectors.
    if (target_.lock() && selfNavigation())
        return;
    if (const auto delegate = delegate_.lock()) {
        if (node)
            delegate->loadFile(node);
        return;
    }
    // The other kinds of inspected items are released first, so that the selected files are not
    // inspected next to them.
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    TheApplication::uninspectLayers();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    TheApplication::uninspectPresets();
    PLFileArray files;
    for (qint64 r : rows)
        if (PLFilePtr f = shown->fileAtIndex(r))
            files.append(f);
    // With nothing selected, or only a placeholder as the first node, the inspected files are
    // released too instead of leaving the previous ones on display.
    if (!node || node->isEmptyFile()) {
        ApplicationSeams::uninspectAll.runEach({QStringLiteral("PLFile")});
        return;
    }
    FBTableMenu::inspectFiles(files);
}

void FileBrowserTableViewController::tableViewDoubleClicked()
{
    const QList<qint64> rows = selectedRows();
    const PLFilePtr node = rows.isEmpty() ? nullptr : fileAtRow(rows.first());
    if (!currentFile() || !node)
        return;
    // The target comes first and the table stays where it is. Only without a target does the table
    // enter the node itself, or the parent folder if the node is a plain file.
    if (const auto target = target_.lock()) {
        target->loadFile(node);
        return;
    }
    if (selfNavigation())
        loadFile(node);
}

// ---- Drag and drop

QMimeData* FileBrowserTableViewController::writeRowsWithIndexes(const QList<qint64>& rows) const
{
    const PLFilePtr shown = currentFile();
    // A null result stops the drag before it starts, here while the lock screen is up or no folder
    // is shown.
    if (!shown || TheApplication::isLockScreenActive())
        return nullptr;
    return FileBrowserPasteboard::mimeDataForFiles(shown->filesAtIndexes(rows));
}

bool FileBrowserTableViewController::validateDrop(qint64 row, bool onRow) const
{
    const PLFilePtr shown = currentFile();
    if (TheApplication::isLockScreenActive() || !shown)
        return false;
    // A drop between rows goes into the shown folder, a drop on a row into that row's node. Either
    // must be a writable folder, so dropping on a plain file is refused.
    PLFilePtr target = shown;
    if (onRow) {
        if (shown->contentsCount() == 0)
            return false;
        target = shown->fileAtIndex(row);
    }
    return target && target->isDirectory() && !target->isReadOnly();
}

bool FileBrowserTableViewController::acceptDrop(const QMimeData* data, qint64 row, bool onRow, Qt::DropActions sourceActions)
{
    const PLFilePtr shown = currentFile();
    if (TheApplication::isLockScreenActive() || !shown)
        return false;
    const PLFilePtr target = onRow ? shown->fileAtIndex(row) : shown;
    // Tested again at the drop itself, as the folder or the lock screen may have changed since the
    // drag was last validated.
    if (!target || !target->isDirectory() || target->isReadOnly())
        return false;
    // A drop on a row passes -1, for no position inside that folder. A drop between rows 2 and 3
    // passes 3, the index at which the files are to go in.
    return FileBrowserPasteboard::dropPathsOnFile(target, FileBrowserPasteboard::pathsFromMimeData(data),
                                                  onRow ? -1 : row, sourceActions);
}

// ---- Context menu

void FileBrowserTableViewController::prepareFavoritesMenu()
{
    // This and the four methods below may be called from any thread and repeat themselves on the
    // main one. Each hands over the controller as delegate for the nodes fetched, and
    // prepareToBeDeleted removes it from them again.
    if (!isMainThread())
        return onMain([](FileBrowserTableViewController& self) { self.prepareFavoritesMenu(); }, false);
    menu_.fetchFavorites(selfDelegate());
}

void FileBrowserTableViewController::prepareSourcesMenu()
{
    if (!isMainThread())
        return onMain([](FileBrowserTableViewController& self) { self.prepareSourcesMenu(); }, false);
    menu_.fetchSources(selfDelegate());
}

void FileBrowserTableViewController::prepareRecentFilesMenu()
{
    if (!isMainThread())
        return onMain([](FileBrowserTableViewController& self) { self.prepareRecentFilesMenu(); }, false);
    menu_.fetchRecentFiles(selfDelegate());
}

void FileBrowserTableViewController::prepareRecentPlacesMenu()
{
    if (!isMainThread())
        return onMain([](FileBrowserTableViewController& self) { self.prepareRecentPlacesMenu(); }, false);
    menu_.fetchRecentPlaces(selfDelegate());
}

void FileBrowserTableViewController::prepareAddToPagesMenu()
{
    if (!isMainThread())
        return onMain([](FileBrowserTableViewController& self) { self.prepareAddToPagesMenu(); }, false);
    menu_.fetchPages(selfDelegate());
}

QMenu* FileBrowserTableViewController::createContextMenu()
{
    // The menu gets its host weakly, so a menu still open on the screen does not keep the
    // controller alive.
    return menu_.create(std::weak_ptr<FBTableMenuHost>(weak_from_this()));
}

// ---- Node delegate

void FileBrowserTableViewController::fileDidChange(PLFile* file)
{
    const PLFilePtr shown = currentFile();
    if (!file || !shown || deleted())
        return;
    // The shown folder itself is the cheap case and needs no search. For other nodes the parent is
    // compared first, which spares the look through the contents for changes elsewhere in the
    // library.
    if (file == shown.get()) {
        reloadTable();
        return;
    }
    const PLFilePtr node = file->sharedFile();
    if (node && node->parent() == shown && shown->contents().contains(node))
        reloadTable();
}

void FileBrowserTableViewController::fileIconDidChange(PLFile* file)
{
    const PLFilePtr shown = currentFile();
    const PLFilePtr node = file ? file->sharedFile() : nullptr;
    if (shown && node && shown->contents().contains(node))
        onMain([](FileBrowserTableViewController& self) {
            // A repaint is enough for a new icon. A model reset would cost the user the selection
            // and any open editor.
            if (QTableView* t = self.tableView())
                t->viewport()->update();
        }, false);
}

void FileBrowserTableViewController::fileWillBeDeleted(PLFile* file)
{
    if (!file)
        return;
    // Kept for comparison only and never dereferenced, since the node may already be gone when the
    // work runs on the main thread.
    const PLFile* raw = file;
    onMain([raw](FileBrowserTableViewController& self) {
        // Declared outside the locked block so that the reference is dropped after fieldLock_ is
        // released. If it is the last one, the node's destruction does not run under the lock.
        PLFilePtr leaving;
        {
            std::lock_guard g(self.fieldLock_);
            if (self.currentFile_.get() != raw)
                return;
            leaving = std::exchange(self.currentFile_, nullptr);
            self.currentPath_ = QString();
        }
        // By now currentFile_ is null, so the selection handler this sets off returns at once and
        // neither loads nor inspects anything from the leaving folder.
        if (QTableView* t = self.tableView())
            t->clearSelection();
        self.reloadTable();
    }, true);
}
