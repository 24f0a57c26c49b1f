/*
 * Answers a Qt view's questions about a tree of library nodes by pairing each index with the
 * folder that lists it: the internal pointer is that folder's node, the row a position in its
 * children. A table of folder records, keyed by node, holds the fetched children and where the
 * folder itself is listed, which is what lets parent() climb back up. The view normally descends
 * through index() and rowCount(), which create the records; childrenOf() fills them on first use
 * and reloadFolder() compares them with the node's current contents. Drawing, drags and drops are
 * passed to the controller while it is still alive.
 */
#include "browser/files/FileBrowserColumnModel.h"

#include "browser/files/FBBrowserCell.h"
#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserPasteboard.h"

#include <QMimeData>
#include <QPixmap>

#include <algorithm>

FileBrowserColumnModel::FileBrowserColumnModel(std::weak_ptr<FileBrowserBrowserController> controller)
    : controller_(std::move(controller))
{
}

FileBrowserColumnModel::~FileBrowserColumnModel() = default;

// The records own the nodes that indexes point to, so they may only be dropped between the begin
// and end of a reset, when views give up their old indexes. The root's record gets no parent and
// row -1, the mark parent() treats as having nothing above it.
void FileBrowserColumnModel::setRootFile(const PLFilePtr& root)
{
    beginResetModel();
    root_ = root;
    folders_.clear();
    if (root_)
        ensureFolder(root_, nullptr, -1);
    endResetModel();
}

FileBrowserColumnModel::Folder* FileBrowserColumnModel::folderFor(const PLFile* node) const
{
    const auto it = folders_.constFind(node);
    return it == folders_.constEnd() ? nullptr : it.value().get();
}

// There is one record per node. A repeated call keeps the fetched children and refreshes only the
// position, since a folder's row can shift after a reload; a null parent leaves the position
// alone.
FileBrowserColumnModel::Folder* FileBrowserColumnModel::ensureFolder(const PLFilePtr& node, PLFile* parent, int row) const
{
    if (!node)
        return nullptr;
    if (Folder* f = folderFor(node.get())) {
        if (parent) {
            f->parent = parent;
            f->row = row;
        }
        return f;
    }
    auto f = std::make_shared<Folder>();
    f->node = node;
    f->parent = parent;
    f->row = row;
    folders_.insert(node.get(), f);
    return f.get();
}

// The fetched flag, not an empty list, tells whether the node was read, so an empty folder is not
// read again at every call. A node without a record yields the shared empty list, hence callers
// run ensureFolder() first. The reference points into the record and is good only until the
// children are replaced or the model is reset.
const PLFileArray& FileBrowserColumnModel::childrenOf(const PLFile* node) const
{
    static const PLFileArray none;
    Folder* f = folderFor(node);
    if (!f)
        return none;
    if (!f->fetched) {
        f->children = f->node->isDirectory() ? f->node->contents() : PLFileArray{};
        f->fetched = true;
    }
    return f->children;
}

PLFilePtr FileBrowserColumnModel::fileForIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return root_;
    const auto* parent = static_cast<const PLFile*>(index.internalPointer());
    const PLFileArray& children = childrenOf(parent);
    // A row past the end gives null, which happens when an index was made before the folder
    // shrank.
    return (index.row() >= 0 && index.row() < children.size()) ? children.at(index.row()) : nullptr;
}

QModelIndex FileBrowserColumnModel::indexForFile(const PLFilePtr& parent, qint64 row) const
{
    // Finds rows only in folders that already have a record; unlike index() it adds none, because
    // it does not know where the folder itself is listed.
    if (!parent || !folderFor(parent.get()) || row < 0 || row >= childrenOf(parent.get()).size())
        return QModelIndex();
    return createIndex(int(row), 0, parent.get());
}

QModelIndex FileBrowserColumnModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    const PLFilePtr node = fileForIndex(parent);
    if (!node || !node->isDirectory())
        return QModelIndex();
    // Must come before childrenOf(), which would find no record and report no rows. It also stores
    // the position parent() needs later for the indexes made here.
    if (parent.isValid())
        ensureFolder(node, static_cast<PLFile*>(parent.internalPointer()), parent.row());
    if (row >= childrenOf(node.get()).size())
        return QModelIndex();
    return createIndex(row, 0, node.get());
}

// The index carries its folder, so the parent is that folder's own place in the folder above. If
// folder B sits at row 2 of folder A, any index inside B gives row 2 with A as pointer. Rows of
// the root have the invalid index as parent.
QModelIndex FileBrowserColumnModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const auto* parentNode = static_cast<const PLFile*>(child.internalPointer());
    if (!root_ || parentNode == root_.get())
        return QModelIndex();
    Folder* f = folderFor(parentNode);
    if (!f || !f->parent || f->row < 0)
        return QModelIndex();
    return createIndex(f->row, 0, f->parent);
}

int FileBrowserColumnModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const PLFilePtr node = fileForIndex(parent);
    if (!node || !node->isDirectory())
        return 0;
    if (parent.isValid())
        ensureFolder(node, static_cast<PLFile*>(parent.internalPointer()), parent.row());
    return int(childrenOf(node.get()).size());
}

int FileBrowserColumnModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Answers from the node's kind alone, without reading its contents, so drawing a folder's row does
// not load the folder. An empty folder therefore still counts as having children.
bool FileBrowserColumnModel::hasChildren(const QModelIndex& parent) const
{
    const PLFilePtr node = fileForIndex(parent);
    return node && node->isDirectory();
}

QVariant FileBrowserColumnModel::data(const QModelIndex& index, int role) const
{
    const PLFilePtr node = index.isValid() ? fileForIndex(index) : nullptr;
    if (!node)
        return QVariant();
    const auto controller = controller_.lock();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->fileName();
    case Qt::DecorationRole: {
        if (!controller)
            return QVariant();
        // The cell is a throwaway: the controller fills it for this one request and only its image
        // is used. A null image becomes an empty variant, so the view draws no icon.
        FBBrowserCell cell;
        controller->willDisplayCell(node, cell);
        return cell.image().isNull() ? QVariant() : QVariant(QPixmap::fromImage(cell.image()));
    }
    case Qt::SizeHintRole:
        // Width -1 leaves the width open; only the height follows the zoom.
        return controller ? QVariant(QSize(-1, controller->rowHeight())) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags FileBrowserColumnModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the root folder, so it accepts drops too, but it cannot be
    // selected or dragged.
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (index.isValid())
        f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return f;
}

QStringList FileBrowserColumnModel::mimeTypes() const
{
    return FileBrowserPasteboard::acceptedDragTypes();
}

QMimeData* FileBrowserColumnModel::mimeData(const QModelIndexList& indexes) const
{
    const auto controller = controller_.lock();
    if (!controller || indexes.isEmpty())
        return nullptr;
    // The rows of the column of the first dragged row.
    const QModelIndex parentIndex = indexes.first().parent();
    // The path length gives the column: a row with path 2, 0, 5 lies in column 2. Rows with
    // another parent are left out below, because the controller takes rows of a single column.
    const qint64 column = indexPathForIndex(indexes.first()).size() - 1;
    QList<qint64> rows;
    for (const QModelIndex& i : indexes)
        if (i.parent() == parentIndex)
            rows.append(i.row());
    // Qt does not promise the indexes in row order, so they are sorted to hand over the nodes as
    // they are listed.
    std::sort(rows.begin(), rows.end());
    return controller->writeRowsWithIndexes(rows, column);
}

Qt::DropActions FileBrowserColumnModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions FileBrowserColumnModel::supportedDragActions() const
{
    // Inside the application a drag offers only linking: the receiver decides what it does.
    return Qt::LinkAction;
}

bool FileBrowserColumnModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                             const QModelIndex& parent) const
{
    const auto controller = controller_.lock();
    if (!controller || !data)
        return false;
    // A drop on a row (row -1) targets that row's node, a drop between rows the column's folder.
    (void)row;
    return controller->validateDrop(fileForIndex(parent));
}

bool FileBrowserColumnModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                          const QModelIndex& parent)
{
    const auto controller = controller_.lock();
    if (!controller || !data)
        return false;
    // A copy is passed on as copy alone; every other action is offered as move or link, leaving
    // acceptDrop() to choose.
    const Qt::DropActions offered = action == Qt::CopyAction ? Qt::DropActions(Qt::CopyAction)
                                                             : Qt::DropActions(Qt::MoveAction | Qt::LinkAction);
    return controller->acceptDrop(data, fileForIndex(parent), row < 0 ? -1 : row, offered);
}

// Does nothing for a folder whose children were never fetched, as the first request will read them
// anyway. A folder below the root also needs a known position, since the row signals must name its
// index.
void FileBrowserColumnModel::reloadFolder(const PLFilePtr& folder)
{
    Folder* f = folder ? folderFor(folder.get()) : nullptr;
    if (!f || !f->fetched)
        return;
    const QModelIndex parentIndex = folder == root_ ? QModelIndex()
                                    : (f->parent && f->row >= 0) ? createIndex(f->row, 0, f->parent) : QModelIndex();
    if (folder != root_ && !parentIndex.isValid())
        return;
    const PLFileArray fresh = folder->isDirectory() ? folder->contents() : PLFileArray{};
    const PLFileArray old = f->children;
    // When the old list is an unchanged start of the new one, only the tail is announced, so
    // existing rows keep their selection and open columns. With 3 old and 5 new children, rows 3
    // to 4 are inserted. Any other change removes all the rows and inserts the new ones.
    const bool prefix = fresh.size() >= old.size() && std::equal(old.begin(), old.end(), fresh.begin());
    if (prefix) {
        if (fresh.size() > old.size()) {
            beginInsertRows(parentIndex, int(old.size()), int(fresh.size() - 1));
            // The list changes between the begin and end calls, because rowCount() must give the
            // old count before and the new one after.
            f->children = fresh;
            endInsertRows();
        }
    } else {
        if (!old.isEmpty()) {
            beginRemoveRows(parentIndex, 0, int(old.size() - 1));
            f->children.clear();
            endRemoveRows();
        }
        if (!fresh.isEmpty()) {
            beginInsertRows(parentIndex, 0, int(fresh.size() - 1));
            f->children = fresh;
            endInsertRows();
        }
    }
    // Rows that stayed may still look different, so the whole range is redrawn; an empty folder
    // has no last row to name.
    if (!f->children.isEmpty())
        emit dataChanged(createIndex(0, 0, folder.get()), createIndex(int(f->children.size() - 1), 0, folder.get()));
}

// A null file redraws every fetched row, which suits a change that affects all of them. Folders
// not yet fetched are skipped rather than loaded.
void FileBrowserColumnModel::reloadFile(const PLFilePtr& file)
{
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
        const Folder& f = *it.value();
        if (!f.fetched)
            continue;
        for (qsizetype r = 0; r < f.children.size(); ++r)
            if (!file || f.children.at(r) == file) {
                const QModelIndex i = createIndex(int(r), 0, f.node.get());
                emit dataChanged(i, i);
            }
    }
}

// Walks up to the root and puts each row in front, so the outermost row comes first; the invalid
// index gives an empty path.
QList<qint64> FileBrowserColumnModel::indexPathForIndex(const QModelIndex& index)
{
    QList<qint64> path;
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        path.prepend(i.row());
    return path;
}
