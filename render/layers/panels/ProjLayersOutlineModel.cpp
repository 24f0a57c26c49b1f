/*
 * Presents the layer tree to a Qt view as a snapshot of nodes, with the canvas as the one top row.
 * reload rebuilds all nodes, and model indexes carry raw pointers to them, so an index is good
 * only until the next reload. Nodes hold their items weakly, and a row whose item has gone stays
 * but gives no text. Drags carry outline row numbers, which a drop hands to the layer list to do
 * the move.
 */
#include "render/layers/panels/ProjLayersOutlineModel.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/PLDragRows.h"
#include "render/layers/ProjLayers.h"

#include <QMimeData>
#include <QSize>

namespace {
const QString kDragType = QString::fromLatin1(ProjLayers::kDragType);
// The payload of a drag: {"rows": [outline rows]}; beyond this many rows it is not ours.
constexpr qsizetype kMaxDraggedRows = 1 << 16;
// Ends the recursion of fill: the canvas is at depth 1, and a group at depth 65 gets a node but no
// children.
constexpr int kMaxTreeDepth = 64;

QList<int> rowsFromMime(const QMimeData* data)
{
    if (!data || !data->hasFormat(kDragType))
        return {};
    return PLDragRows::read(data->data(kDragType), PLDragRows::Envelope::RowsKey, kMaxDraggedRows).value_or(QList<int>());
}
} // namespace

ProjLayersOutlineModel::ProjLayersOutlineModel(std::weak_ptr<ProjLayers> list, QObject* parent)
    : QAbstractItemModel(parent), list_(std::move(list))
{
}

ProjLayersOutlineModel::~ProjLayersOutlineModel() = default;

// The parent of the node must be set before this call, since the depth is counted along the parent
// chain.
void ProjLayersOutlineModel::fill(Node& node, const std::shared_ptr<LayerTreeItem>& item)
{
    node.item = item;
    node.expandable = item && item->groupFlag();
    int depth = 0;
    for (const Node* p = node.parent; p; p = p->parent)
        ++depth;
    const auto array = node.expandable && depth <= kMaxTreeDepth ? item->layerArray() : nullptr;
    if (!array)
        return;
    int row = 0;
    // The loop walks a copy, so a change to the live array during the recursion does not disturb
    // it. Null members take no row number: A, null, B become rows 0 and 1, which keeps each row
    // equal to the position in children that index() looks up.
    for (const auto& member : array->lockCreateArrayCopy()) {
        if (!member)
            continue;
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->row = row++;
        fill(*child, member);
        node.children.push_back(std::move(child));
    }
}

// The old nodes are freed between the begin and end of the reset, which tells views to drop the
// indexes that point to them. A null canvas leaves the model empty.
void ProjLayersOutlineModel::reload(Canvas* canvas)
{
    beginResetModel();
    root_.children.clear();
    if (const auto item = canvas ? canvas->weak_from_this().lock() : nullptr) {
        auto node = std::make_unique<Node>();
        node->parent = &root_;
        node->row = 0;
        fill(*node, item);
        root_.children.push_back(std::move(node));
    }
    endResetModel();
}

// An invalid index stands for the hidden root, whose children are the top rows.
ProjLayersOutlineModel::Node* ProjLayersOutlineModel::nodeFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&root_);
}

std::shared_ptr<LayerTreeItem> ProjLayersOutlineModel::itemForIndex(const QModelIndex& index) const
{
    return index.isValid() ? nodeFor(index)->item.lock() : nullptr;
}

// Searches depth first. A null item would match the first row whose item has gone, so indexForItem
// sorts null out before calling.
const ProjLayersOutlineModel::Node* ProjLayersOutlineModel::findNode(const Node& node, const LayerTreeItem* item) const
{
    for (const auto& child : node.children) {
        if (child->item.lock().get() == item)
            return child.get();
        if (const Node* hit = findNode(*child, item))
            return hit;
    }
    return nullptr;
}

QModelIndex ProjLayersOutlineModel::indexForItem(const LayerTreeItem* item, int column) const
{
    const Node* node = item ? findNode(root_, item) : nullptr;
    return node ? createIndex(node->row, column, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex ProjLayersOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = nodeFor(parent);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= int(p->children.size()))
        return QModelIndex();
    return createIndex(row, column, p->children[size_t(row)].get());
}

// The canvas row answers with an invalid index because root_ is never exposed; other parents are
// given in column 0, the only column that has children.
QModelIndex ProjLayersOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const Node* p = nodeFor(child)->parent;
    if (!p || p == &root_)
        return QModelIndex();
    return createIndex(p->row, 0, const_cast<Node*>(p));
}

int ProjLayersOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(nodeFor(parent)->children.size());
}

int ProjLayersOutlineModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// An empty group reports no children, so it gets no expand arrow.
bool ProjLayersOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !root_.children.empty();
    return parent.column() == 0 && nodeFor(parent)->expandable && !nodeFor(parent)->children.empty();
}

QVariant ProjLayersOutlineModel::data(const QModelIndex& index, int role) const
{
    // Answered for every column, before the test below that lets only the name column through.
    if (index.isValid() && role == Qt::SizeHintRole)
        return QSize(-1, rowHeight);
    // The cells are index widgets; the text is for accessibility and keyboard search.
    if (!index.isValid() || index.column() != NameColumn || role != Qt::DisplayRole)
        return QVariant();
    const auto item = itemForIndex(index);
    return item ? QVariant(item->layerName()) : QVariant();
}

QVariant ProjLayersOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn: return QStringLiteral("Name");
    case RGBThumbColumn: return QStringLiteral("RGB");
    case AlphaThumbColumn: return QStringLiteral("Alpha");
    default: return QVariant();
    }
}

Qt::ItemFlags ProjLayersOutlineModel::flags(const QModelIndex& index) const
{
    // The empty area accepts drops too; such a drop arrives with no item.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    const auto item = itemForIndex(index);
    if (item && !item->isCanvas())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList ProjLayersOutlineModel::mimeTypes() const
{
    return {kDragType};
}

QMimeData* ProjLayersOutlineModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        const auto item = itemForIndex(index);
        if (!item || item->isCanvas() || !rowForIndex)
            continue;
        // A selected row can come as one index per column. Moving each to column 0 and skipping
        // known rows turns three indexes of row 2 into a single 2. Without rowForIndex the payload
        // has no rows, and dropMimeData refuses it.
        const int row = rowForIndex(index.siblingAtColumn(0));
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    auto* data = new QMimeData;
    data->setData(kDragType, PLDragRows::write(rows, PLDragRows::Envelope::RowsKey));
    return data;
}

// Only the format is checked while the drag hovers; the rows and the target are looked at in
// dropMimeData.
bool ProjLayersOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && data->hasFormat(kDragType);
}

bool ProjLayersOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    const auto list = list_.lock();
    if (!list || !data || !data->hasFormat(kDragType))
        return false;
    const QList<int> rows = rowsFromMime(data);
    if (rows.isEmpty())
        return false;
    std::shared_ptr<LayerTreeItem> item = itemForIndex(parent);
    int childIndex = row;
    // Changes both the item and the index in place, so it has to run before the move. Qt passes
    // row -1 for a drop onto an item, which is the same value the list uses for that.
    ProjLayers::outlineViewValidateDrop(item, childIndex);
    return list->outlineViewAcceptDrop(rows, item, childIndex);
}
