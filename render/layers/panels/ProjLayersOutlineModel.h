#pragma once
// The item model under the layer list's outline: one root row, the canvas; under it the canvas's
// layers, and under each group its members, in array order. Only the canvas and groups have
// children. The tree is read once per reload (under each array's read lock) into nodes that hold
// their items weakly, so a layer deleted between reloads shows as an empty row, never a dangling
// one. Dragging writes the dragged rows (outline row numbers) under "PLLayerDragType" as JSON;
// dropping hands the target to the layer list, which moves the layers.
//
// Main thread only.
#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

class Canvas;
class LayerTreeItem;
class ProjLayers;

class ProjLayersOutlineModel : public QAbstractItemModel {
public:
    enum Column { NameColumn, RGBThumbColumn, AlphaThumbColumn, ColumnCount };

    explicit ProjLayersOutlineModel(std::weak_ptr<ProjLayers> list, QObject* parent = nullptr);
    ~ProjLayersOutlineModel() override;

    // Reads the tree again from the canvas (none: no rows).
    void reload(Canvas* canvas);

    std::shared_ptr<LayerTreeItem> itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const LayerTreeItem* item, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The height every row asks for.
    int rowHeight = 18;
    // The outline row of each index (visible rows, counted from the canvas's 0), set by the view.
    std::function<int(const QModelIndex&)> rowForIndex;

private:
    struct Node {
        std::weak_ptr<LayerTreeItem> item;
        Node* parent = nullptr;
        int row = 0;
        bool expandable = false;
        std::vector<std::unique_ptr<Node>> children;
    };
    void fill(Node& node, const std::shared_ptr<LayerTreeItem>& item);
    Node* nodeFor(const QModelIndex& index) const;
    const Node* findNode(const Node& node, const LayerTreeItem* item) const;

    std::weak_ptr<ProjLayers> list_;
    Node root_;
};
