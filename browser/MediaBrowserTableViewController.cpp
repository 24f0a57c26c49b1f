/*
 * Lists the contents of one library node as table rows and carries selection, edits, drags, drops
 * and collection saves between the view and the library. setCurrentDirectoryFile chooses the node,
 * updateFilteredSortedArray runs the predicate over its contents into filteredArray_, and
 * reloadData resets the Qt model, which asks the controller back for counts, values and flags. The
 * node, its path, the predicate, the columns and the row array are shared state behind lock_. File
 * callbacks and reloads pass through onMain, which holds the controller weakly. The model does the
 * same, so a view may outlive its controller.
 */
#include "browser/MediaBrowserTableViewController.h"

#include "browser/MediaBrowserTriggerView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QScrollArea>

#include "app/services/TheApplication.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/windows/ModularWindowContentView.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

namespace {

// One panel for the whole program, kept in a function-local static. While it is empty,
// writeSelectedFilesToDisk opens the real dialog.
std::function<QString(const QString&)>& savePanelForTests()
{
    static std::function<QString(const QString&)> panel;
    return panel;
}

// Serves both the table cells and the filter predicate, so a filter on a key tests the same value
// that objectValue returns for that column. Keys not named here are left to the file's
// valueForUndefinedKey.
QVariant filePropertyForKey(PLFile& file, const QString& key)
{
    if (key == QLatin1String("fileName") || key == QLatin1String("name"))
        return file.fileName();
    if (key == QLatin1String("filePath"))
        return file.filePath();
    if (key == QLatin1String("kind"))
        return file.kind();
    if (key == QLatin1String("fileDescription"))
        return file.fileDescription();
    if (key == QLatin1String("fileInfo"))
        return file.fileInfo();
    return file.valueForUndefinedKey(key);
}

// An invalid colour stands for "none"; callers test isValid or pass it on.
QColor colorIn(const QVariant& v) { return v.canConvert<QColor>() ? v.value<QColor>() : QColor(); }

} // namespace

// ---------------------------------------------------------------- the item model

class MediaBrowserTableViewController::Model : public QAbstractTableModel {
public:
    // The owner is locked anew in each call that needs it. Once it is gone the model reports no
    // rows and no columns and returns empty data, so a view that is still alive has nothing to ask
    // about.
    explicit Model(const std::weak_ptr<MediaBrowserTableViewController>& owner) : owner_(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        const auto o = owner_.lock();
        // The table is flat: a valid parent is a cell, and cells have no children.
        return parent.isValid() || !o ? 0 : o->numberOfRows();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        const auto o = owner_.lock();
        return parent.isValid() || !o ? 0 : int(o->columnIdentifiers().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto o = owner_.lock();
        if (!o || !index.isValid())
            return {};
        const QString column = o->columnIdentifiers().value(index.column());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return o->objectValue(column, index.row());
        case Qt::ToolTipRole: return o->toolTip(column, index.row());
        case Qt::ForegroundRole: {
            // An invalid colour becomes an empty variant, which leaves the text colour to the
            // view's palette.
            const QColor c = o->textColorForRow(index.row());
            return c.isValid() ? QVariant(c) : QVariant();
        }
        default: return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const auto o = owner_.lock();
        if (!o || role != Qt::EditRole || !index.isValid())
            return false;
        o->setObjectValue(value, o->columnIdentifiers().value(index.column()), index.row());
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The drop flag is set for the invalid index too, which is how Qt asks about the space
        // between and below the rows. Dragging and editing need real files: with an empty array
        // the single row is a message and gets neither flag.
        Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
        const auto o = owner_.lock();
        if (o && index.isValid() && !o->filteredArray().isEmpty()) {
            f |= Qt::ItemIsDragEnabled;
            if (o->isCellEditable(index.row()))
                f |= Qt::ItemIsEditable;
        }
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const auto o = owner_.lock();
        if (!o || orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const QString column = o->columnIdentifiers().value(section);
        return column == QLatin1String("fileName") ? QStringLiteral("Name") : QString();
    }
    QStringList mimeTypes() const override
    {
        return {QString::fromLatin1(kFileDragType), QStringLiteral("text/uri-list")};
    }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        const auto o = owner_.lock();
        if (!o)
            return nullptr;
        // Qt passes one index per selected cell, so a row turns up once for each of its columns.
        // With two columns and rows 3 and 1 selected, four indexes come in and the list becomes 1,
        // 3.
        QList<int> rows;
        for (const QModelIndex& i : indexes)
            if (!rows.contains(i.row()))
                rows.append(i.row());
        std::sort(rows.begin(), rows.end());
        return o->writeRows(rows);
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override
    {
        const auto o = owner_.lock();
        if (!o || !data)
            return false;
        // A valid parent means the pointer is on a row, whose number is then the parent's;
        // otherwise row is the gap between rows, or -1 outside them.
        return parent.isValid() ? o->validateDrop(parent.row(), true) : o->validateDrop(row, false);
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override
    {
        const auto o = owner_.lock();
        if (!o || !data)
            return false;
        // A drag from inside the program carries the file drag type; its mask is what the view offers.
        const bool inApp = data->hasFormat(QString::fromLatin1(kFileDragType));
        const int mask = action == Qt::MoveAction ? kDragOperationMove : kDragOperationCopy | kDragOperationMove;
        // Qt gives row -1 for a drop on the empty space of the view; the row count takes its
        // place.
        return parent.isValid() ? o->acceptDrop(data, parent.row(), true, inApp, mask)
                                : o->acceptDrop(data, row < 0 ? o->numberOfRows() : row, false, inApp, mask);
    }

    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::weak_ptr<MediaBrowserTableViewController> owner_;
};

// ---------------------------------------------------------------- life

std::shared_ptr<MediaBrowserTableViewController> MediaBrowserTableViewController::create()
{
    return std::make_shared<MediaBrowserTableViewController>();
}

MediaBrowserTableViewController::MediaBrowserTableViewController() { filterPredicate_ = PLPredicate::truePredicate(); }

MediaBrowserTableViewController::~MediaBrowserTableViewController()
{
    if (!deleted_.load())
        prepareToBeDeleted();
    // A model that has a table as its parent is deleted by that table. Deleting it here as well
    // would free it twice, so this is for a model without a parent.
    if (model_ && !model_->parent())
        delete model_.data();
}

PLNSTableView* MediaBrowserTableViewController::tableView() const { return tableView_.data(); }
QAbstractTableModel* MediaBrowserTableViewController::model() const { return model_.data(); }

void MediaBrowserTableViewController::setTableView(PLNSTableView* table)
{
    tableView_ = table;
    if (!table)
        return;
    // Made here and not in the constructor: weak_from_this is empty until a shared pointer owns
    // the controller, and a model with an empty owner would stay without rows.
    if (!model_)
        model_ = new Model(weak_from_this());
    model_->setParent(table);
    // setModel gives the view a new selection model, so it has to come before the selectionChanged
    // connection below; a connection made earlier would listen to the replaced one.
    table->setModel(model_);
    table->setTableDelegate(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::MoveAction);
    const std::weak_ptr<MediaBrowserTableViewController> weak = weak_from_this();
    // Selection changes made while reloadData restores the rows are ignored through reloading_, so
    // a reload does not make the target load its files again. The connection ends with the table,
    // and the weak pointer covers a controller that dies first.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [weak] {
        if (const auto self = weak.lock(); self && !self->deleted() && !self->reloading_)
            self->tableViewSelectionDidChange();
    });
    QObject::connect(table, &QAbstractItemView::pressed, table, [weak](const QModelIndex& index) {
        // Remembered for filesForSaving, which falls back on the pressed row when nothing is
        // selected; -1 means none.
        if (const auto self = weak.lock())
            self->setClickedRow(index.isValid() ? index.row() : -1);
    });
}

void MediaBrowserTableViewController::setColumnIdentifiers(const QStringList& identifiers)
{
    {
        std::lock_guard g(lock_);
        columns_ = identifiers;
    }
    // Called after the lock is released, because the model reads the columns back through
    // columnIdentifiers, which takes the same lock.
    reloadData();
}

QStringList MediaBrowserTableViewController::columnIdentifiers() const
{
    std::lock_guard g(lock_);
    return columns_;
}

void MediaBrowserTableViewController::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    // Must come before deleted_ is set: setCurrentDirectoryFile returns at once on a deleted
    // controller, and the node would then keep this delegate and not be purged. The early return
    // above makes a second call harmless.
    setCurrentDirectoryFile(nullptr);
    deleted_.store(true);
    if (tableView_)
        tableView_->setTableDelegate(nullptr);
}

void MediaBrowserTableViewController::onMain(std::function<void(MediaBrowserTableViewController&)> fn)
{
    // If the controller dies before the main thread gets to the call, fn is simply not run. While
    // fn runs, self keeps the controller alive.
    const std::weak_ptr<MediaBrowserTableViewController> weak = weak_from_this();
    runOnMain([weak, fn = std::move(fn)] {
        if (const auto self = weak.lock())
            fn(*self);
    }, true);
}

void MediaBrowserTableViewController::redraw()
{
    if (deleted_.load())
        return;
    // The closure needs the view alone, so it holds a guarded pointer to the table and not the
    // controller.
    const QPointer<PLNSTableView> table = tableView_;
    runOnMain([table] {
        if (table)
            table->viewport()->update();
    }, true);
}

void MediaBrowserTableViewController::reloadData()
{
    onMain([](MediaBrowserTableViewController& self) {
        if (!self.model_)
            return;
        // The rows' selection survives the reload, as far as the rows still exist.
        const QList<int> selected = self.selectedRows();
        // The selected rows are read before the reset, which empties the selection. They are kept
        // as row numbers, and selectRows skips those past the end: with rows 1 and 4 selected and
        // three rows left, row 1 is selected again. The flag spans both steps so that neither
        // reaches tableViewSelectionDidChange.
        self.reloading_ = true;
        self.model_->reset();
        if (self.tableView_)
            self.tableView_->reloadData();
        self.selectRows(selected);
        self.reloading_ = false;
    });
}

// ---------------------------------------------------------------- the listed node

void MediaBrowserTableViewController::setCurrentDirectoryFile(const PLFilePtr& file)
{
    if (deleted_.load())
        return;
    // The selection goes first, while the old rows are still in place, so row numbers of the old
    // node are not applied to the new one.
    deselectAll();
    const auto self = shared_from_this();
    if (file && file->isDirectory())
        file->addDelegate(self);
    PLFilePtr old;
    QString oldPath;
    {
        std::lock_guard g(lock_);
        old = currentDirectoryFile_;
        oldPath = currentPath_;
    }
    if (old) {
        // Asking for the path already listed stops here: the selection has been cleared, but the
        // node and its rows stay.
        if (file && !oldPath.isNull() && file->filePath() == oldPath)
            return;
        old->removeDelegate(this);
        if (const auto manager = PLFileManager::defaultManager())
            manager->purgeFile(old);
    }
    bool listed = false;
    {
        std::lock_guard g(lock_);
        currentDirectoryFile_ = file;
        // A file that is not a directory ends like null: the old node has been let go, nothing is
        // listed and the path is null. The block below logs it and takes the delegate off again.
        if (file && !file->isDirectory())
            currentDirectoryFile_.reset();
        listed = bool(currentDirectoryFile_);
        currentPath_ = listed ? file->filePath() : QString();
    }
    if (file && !file->isDirectory()) {
        PLLog("err: MB TableView set to non-directory file");
        file->removeDelegate(this);
    }
    updateFilteredSortedArray();
    // Without a node updateFilteredSortedArray empties the rows but does not reload, so the reload
    // that brings up the message row is done here. With a node it reloads by itself when the rows
    // differ.
    if (!listed)
        reloadData();
}

PLFilePtr MediaBrowserTableViewController::currentDirectoryFile() const
{
    if (deleted_.load())
        return nullptr;
    std::lock_guard g(lock_);
    return currentDirectoryFile_;
}

QString MediaBrowserTableViewController::currentPath() const
{
    std::lock_guard g(lock_);
    return currentPath_;
}

PLPredicatePtr MediaBrowserTableViewController::filterPredicate() const
{
    std::lock_guard g(lock_);
    return filterPredicate_;
}

void MediaBrowserTableViewController::setFilterPredicate(const PLPredicatePtr& predicate)
{
    // Stores the predicate and no more; the rows follow at the next updateFilteredSortedArray.
    std::lock_guard g(lock_);
    filterPredicate_ = predicate;
}

PLFileArray MediaBrowserTableViewController::filteredArray() const
{
    std::lock_guard g(lock_);
    return filteredArray_;
}

void MediaBrowserTableViewController::updateFilteredSortedArray()
{
    // Node and predicate are copied under the lock and the filtering runs outside it, since it
    // calls into the library for each child. A null predicate lets all children through.
    PLFilePtr node;
    PLPredicatePtr predicate;
    {
        std::lock_guard g(lock_);
        node = currentDirectoryFile_;
        predicate = filterPredicate_ ? filterPredicate_ : PLPredicate::truePredicate();
    }
    if (!node) {
        std::lock_guard g(lock_);
        filteredArray_.clear();
        return;
    }
    // Null children are dropped whatever the predicate says. The rows keep the order in which
    // filteredContentsUsingPredicate returns them; no sorting is done here.
    const PLFileArray rows = node->filteredContentsUsingPredicate([&predicate](const PLFilePtr& f) {
        return f && predicate->evaluateWithValues([&f](const QString& key) { return filePropertyForKey(*f, key); });
    });
    {
        std::lock_guard g(lock_);
        // An equal list ends without a reload. A change inside a file, such as a new description,
        // can leave the list equal, which is why handleFileDidChange reloads on its own account.
        if (rows == filteredArray_)
            return;
        filteredArray_ = rows;
    }
    reloadData();
}

// ---------------------------------------------------------------- file delegate

qint64 MediaBrowserTableViewController::statusForFile(PLFile* file)
{
    (void)file;
    return PLFile::statusIdle;
}

// A finished load is treated as a change: the rows are filtered again and the "Loading..." message
// gives way.
void MediaBrowserTableViewController::fileDidLoad(PLFile* file) { fileDidChange(file); }

void MediaBrowserTableViewController::fileDidChange(PLFile* file)
{
    // The raw pointer is good for the length of the callback at most, so a shared one is taken to
    // keep the file alive until the main thread handles it. A file without a shared owner is
    // ignored.
    PLFilePtr held = file ? file->sharedFile() : nullptr;
    if (!held)
        return;
    onMain([held](MediaBrowserTableViewController& self) {
        if (!self.deleted())
            self.handleFileDidChange(held);
    });
}

void MediaBrowserTableViewController::fileWillBeDeleted(PLFile* file)
{
    // Held as in fileDidChange: the object stays valid for handleFileWillBeDeleted even when that
    // runs after this callback has returned.
    PLFilePtr held = file ? file->sharedFile() : nullptr;
    if (!held)
        return;
    onMain([held](MediaBrowserTableViewController& self) {
        if (!self.deleted())
            self.handleFileWillBeDeleted(held);
    });
}

QString MediaBrowserTableViewController::fileDelegateDisplayName(PLFile* file)
{
    (void)file;
    return QString();
}

void MediaBrowserTableViewController::handleFileDidChange(const PLFilePtr& file)
{
    updateFilteredSortedArray();
    // A change of the listed node itself clears the selection; a change of one of its children
    // keeps it, and the reload below restores it.
    if (file && file == currentDirectoryFile())
        deselectAll();
    reloadData();
}

void MediaBrowserTableViewController::handleFileWillBeDeleted(const PLFilePtr& file)
{
    bool dropped = false;
    {
        // The node, its path and the rows go together under one lock, so no reader sees rows
        // without their node. Deselecting and reloading wait until the lock is released, because
        // they lead back to methods that take it. Deletion of a file other than the listed node
        // changes nothing here.
        std::lock_guard g(lock_);
        if (file && file == currentDirectoryFile_) {
            currentDirectoryFile_.reset();
            currentPath_ = QString();
            filteredArray_.clear();
            dropped = true;
        }
    }
    if (dropped) {
        deselectAll();
        reloadData();
    }
}

// ---------------------------------------------------------------- data source and delegate

int MediaBrowserTableViewController::numberOfRows() const
{
    if (deleted_.load())
        return 0;
    std::lock_guard g(lock_);
    // At least one row, so there is a place for the message of objectValue: no files give 1 row,
    // five files give 5.
    return std::max<int>(1, int(filteredArray_.size()));
}

QVariant MediaBrowserTableViewController::objectValue(const QString& column, int row) const
{
    const PLFileArray rows = filteredArray();
    if (!rows.isEmpty()) {
        // value() yields null for a row past the end, which can happen when the array shrinks
        // before the view has reloaded; the cell is then empty.
        const PLFilePtr f = rows.value(row);
        return f ? filePropertyForKey(*f, column) : QVariant();
    }
    if (column != QLatin1String("fileName"))
        return QVariant();
    // No files to show, so the name column of the single row says why: no node, a node still
    // loading, or a node whose contents are empty or all filtered out.
    const PLFilePtr node = currentDirectoryFile();
    if (!node)
        return QStringLiteral("Not viewing a directory");
    if (node->status() == PLFile::statusLoading)
        return QStringLiteral("Loading...");
    return QStringLiteral("No results.");
}

void MediaBrowserTableViewController::setObjectValue(const QVariant& value, const QString& column, int row)
{
    if (deleted_.load())
        return;
    // The message row has no file behind it and is refused here, as are read-only files. Columns
    // other than the name and the description ignore the edit.
    const PLFilePtr f = filteredArray().value(row);
    if (!f || f->isReadOnly())
        return;
    if (column == QLatin1String("fileName"))
        f->setFileName(value.toString());
    else if (column == QLatin1String("fileDescription"))
        f->setFileDescription(value.toString());
}

bool MediaBrowserTableViewController::isCellEditable(int row) const
{
    const PLFilePtr f = filteredArray().value(row);
    return f && !f->isReadOnly();
}

QColor MediaBrowserTableViewController::textColorForRow(int row) const
{
    const PLFilePtr f = filteredArray().value(row);
    if (!f)
        return QColor();
    // A file in use takes the trigger view's selected-text colour. If that entry is missing or no
    // colour, the code falls through to the ordinary table colour.
    if (f->inUse()) {
        const QColor c = colorIn(MediaBrowserTriggerView::_mediaBrowserColorDict().value(QStringLiteral("layerSelText")));
        if (c.isValid())
            return c;
    }
    const QVariantMap& window = ModularWindowContentView::_windowColorDict();
    // A missing level gives an empty map, so an incomplete dictionary ends in an invalid colour
    // and not in an error.
    return colorIn(window.value(QStringLiteral("unlocked")).toMap().value(QStringLiteral("tableAttribs")).toMap()
                       .value(QStringLiteral("textAttribs")).toMap().value(QStringLiteral("NSColor")));
}

QString MediaBrowserTableViewController::toolTip(const QString& column, int row) const
{
    (void)column;
    const PLFilePtr node = currentDirectoryFile();
    const PLFilePtr child = node ? node->fileAtIndex(row) : nullptr;
    return child ? child->filePath() : QString();
}

QList<int> MediaBrowserTableViewController::selectedRows() const
{
    QList<int> rows;
    if (!tableView_ || !tableView_->selectionModel())
        return rows;
    for (const QModelIndex& i : tableView_->selectionModel()->selectedRows())
        rows.append(i.row());
    // Qt does not promise the rows in order. Callers rely on the order:
    // tableViewSelectionDidChange takes the first as the topmost, and files are saved from top to
    // bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MediaBrowserTableViewController::deselectAll()
{
    if (tableView_ && tableView_->selectionModel())
        tableView_->selectionModel()->clearSelection();
}

void MediaBrowserTableViewController::selectRows(const QList<int>& rows)
{
    if (!tableView_ || !tableView_->selectionModel() || !model_)
        return;
    // Gathered into one selection and applied in one call, so listeners hear of one change and not
    // one per row. Numbers outside the model are skipped, and an empty list clears the selection.
    QItemSelection selection;
    const int count = model_->rowCount();
    for (int r : rows)
        if (r >= 0 && r < count)
            selection.select(model_->index(r, 0), model_->index(r, std::max(0, model_->columnCount() - 1)));
    tableView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MediaBrowserTableViewController::tableViewSelectionDidChange()
{
    if (deleted_.load())
        return;
    const PLFileArray rows = filteredArray();
    const auto t = target();
    const QList<int> selected = selectedRows();
    // Clearing the selection, or selecting the message row, leaves the target showing what it had.
    if (rows.isEmpty() || !t || selected.isEmpty())
        return;
    const PLFilePtr first = rows.value(selected.first());
    if (!first)
        return;
    // A single directory is shown itself, and a single file through its parent, since the target
    // lists directories. Two or more rows are handed over together as files, without regard to
    // their kind.
    if (selected.size() < 2) {
        t->setCurrentDirectoryFile(first->isDirectory() ? first : first->parent());
        return;
    }
    PLFileArray files;
    for (int r : selected)
        if (const PLFilePtr f = rows.value(r))
            files.append(f);
    t->loadFiles(files);
}

// ---------------------------------------------------------------- drag and drop

QMimeData* MediaBrowserTableViewController::writeRows(const QList<int>& rows) const
{
    if (deleted_.load() || TheApplication::isLockScreenActive())
        return nullptr;
    // Qt starts no drag when it gets null, which is the result on the lock screen, for the message
    // row and when none of the rows has a file.
    const PLFileArray files = filteredArray();
    if (files.isEmpty())
        return nullptr;
    QStringList paths;
    for (int r : rows)
        if (const PLFilePtr f = files.value(r))
            paths.append(f->filePath());
    if (paths.isEmpty())
        return nullptr;
    return MediaBrowserTriggerView::mimeDataForPaths(paths);
}

bool MediaBrowserTableViewController::validateDrop(int row, bool onRow) const
{
    if (TheApplication::isLockScreenActive())
        return false;
    const PLFilePtr node = currentDirectoryFile();
    if (!node)
        return false;
    // Between rows the listed node takes the drop and row plays no part; on a row the file of that
    // row must be a writable directory. The message row takes no drop on itself.
    PLFilePtr aim = node;
    if (onRow) {
        const PLFileArray rows = filteredArray();
        if (rows.isEmpty())
            return false;
        aim = rows.value(row);
    }
    return aim && aim->isDirectory() && !aim->isReadOnly();
}

bool MediaBrowserTableViewController::acceptDrop(const QMimeData* data, int row, bool onRow, bool sourceInApp, int sourceOperationMask)
{
    if (deleted_.load() || TheApplication::isLockScreenActive())
        return false;
    const PLFilePtr node = currentDirectoryFile();
    PLFilePtr destination;
    qint64 index = -1;
    bool copy = false;
    // Between rows the listed node receives the files and row goes along as the index. On a row a
    // child directory receives them, and the index stays -1.
    if (!onRow) {
        if (node && node->isDirectory() && !node->isReadOnly()) {
            destination = node;
            index = row;
            copy = !sourceInApp || sourceOperationMask == kDragOperationCopy || sourceOperationMask == kDragOperationMove;
        }
    } else if (node) {
        const PLFilePtr child = filteredArray().isEmpty() ? nullptr : node->fileAtIndex(row);
        if (child && child->isDirectory() && !child->isReadOnly()) {
            destination = child;
            copy = sourceOperationMask == kDragOperationCopy;
        }
    }
    if (!destination)
        return false;
    bool ok = true;
    // Data that cannot be read, or that holds no paths, refuses the drop before anything has been
    // copied or moved.
    const QStringList paths = MediaBrowserTriggerView::pathsFromMimeData(data, &ok);
    if (!ok || paths.isEmpty())
        return false;
    if (copy)
        destination->copyFilesAtPaths(paths, index);
    else
        destination->moveFilesAtPaths(paths, index);
    return true;
}

// ---------------------------------------------------------------- save as collection

void MediaBrowserTableViewController::setSavePanelForTests(std::function<QString(const QString&)> panel)
{
    // An empty function brings the real dialog back.
    savePanelForTests() = std::move(panel);
}

PLFileArray MediaBrowserTableViewController::filesForSaving() const
{
    PLFileArray out;
    if (!currentDirectoryFile())
        return out;
    const PLFileArray rows = filteredArray();
    QList<int> selected = selectedRows();
    // With nothing selected the last pressed row stands in, so a menu opened on a row still has
    // something to save. Rows without a file, the message row among them, are skipped below.
    if (selected.isEmpty() && clickedRow_ >= 0)
        selected.append(clickedRow_);
    for (int r : selected)
        if (const PLFilePtr f = rows.value(r))
            out.append(f);
    return out;
}

void MediaBrowserTableViewController::writeSelectedFilesToDisk()
{
    if (deleted_.load() || filesForSaving().isEmpty())
        return;
    // Where project files were last browsed for, else the home folder.
    const QString last = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("lastBrowsedProjectFolder"));
    const QString start = !last.isEmpty() && PLNativeFileName::isDirectory(last) ? last : QDir::homePath();
    // Each turn asks for a name again; declining to overwrite is what leads to another turn.
    // Cancelling, saving or failing to save leaves the loop.
    for (;;) {
        QString chosen;
        if (savePanelForTests())
            chosen = savePanelForTests()(start);
        else
            chosen = QFileDialog::getSaveFileName(tableView_, QString(), start, QStringLiteral("Collections (*.fcol)"),
                                                  nullptr, QFileDialog::DontConfirmOverwrite);
        // The dialog runs its own event loop, so the controller may have been deleted or its node
        // dropped while it was open. For the same reason the files are gathered afresh below and
        // not taken from before the dialog.
        if (chosen.isEmpty() || deleted_.load() || !currentDirectoryFile())
            return;
        const PLFileArray files = filesForSaving();
        QString p = PLNativeFileName::pathFromQtName(chosen);
        // The comparison is case-sensitive and looks at the last suffix: "set.fcol" stays,
        // "set.v2" becomes "set.v2.fcol" and "set.FCOL" becomes "set.FCOL.fcol".
        if (QFileInfo(p).suffix() != QLatin1String("fcol"))
            p = QStringLiteral("%1.fcol").arg(p);
        // Tested after the suffix is added, because that is the name written to. The dialog would
        // have checked the name as typed, so its own overwrite question is turned off. An answer
        // other than 1000 goes back to the dialog.
        if (PLNativeFileName::exists(p)
            && PLRunAlertPanel(QStringLiteral("Warning"),
                               QStringLiteral("A file already exists at that location- are you sure you want to erase it and save your project file over it?"),
                               QStringLiteral("Yes"), QStringLiteral("No")) != 1000)
            continue;
        // A failed write is reported and ends the command; the name is not asked for again.
        if (!MediaBrowserTriggerView::writeCollection(files, p, nullptr))
            PLRunAlertPanel(QStringLiteral("Error"), QStringLiteral("The collection could not be saved."), QStringLiteral("OK"));
        return;
    }
}
