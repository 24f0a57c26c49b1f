#pragma once
// What the layer list asks of the panel that shows it (render/layers/panels). The list holds the
// display weakly; without one it edits the tree and registers no undo step.
#include <QList>
#include <QVariantMap>

#include <memory>

class InspectorPaneProtocol;
class LayerTabController;
class LayerTreeItem;
class PLUndoManager;

// What the layer list asks of the panel that shows it. Main thread.
class ProjLayersDisplay {
public:
    enum ThumbColumn { RGBThumbColumn, AlphaThumbColumn };

    virtual ~ProjLayersDisplay() = default;
    // The outline reads the tree again; reloadCells only re-reads each row's cells.
    virtual void reloadOutline() = 0;
    virtual void reloadCells() = 0;
    virtual void endEditing() = 0;
    virtual void setThumbColumnShown(ThumbColumn column, bool shown) = 0;
    // Every row that high, the thumbnail columns as wide as a 16:9 picture of it.
    virtual void applyRowHeight(qint64 height) = 0;
    virtual void showRowHeight(qint64 height) = 0;   // the row-height slider, without its action
    // The selected rows' items in row order; the items at outline rows (the canvas is row 0).
    virtual QList<std::shared_ptr<LayerTreeItem>> selectedItems() const = 0;
    virtual QList<std::shared_ptr<LayerTreeItem>> itemsAtRows(const QList<int>& rows) const = 0;
    virtual int currentRow() const = 0;   // -1: none
    virtual void selectRow(int row) = 0;
    // Selects the item's row alone, opening its closed groups from the outermost inwards.
    virtual void selectItem(const std::shared_ptr<LayerTreeItem>& item) = 0;
    virtual void clearSelection() = 0;
    // The Layers tab comes forward when it shows this list.
    virtual void showLayersTab() = 0;
    virtual void flashCopied(bool pasted) = 0;   // the workspace's copy (or paste) flash

    // The workspace inspector's undo manager, or null.
    virtual PLUndoManager* undoManager() const = 0;
    // Layer tabs in windows: whether one is in a window of its own, that window's snapshot (empty
    // when none), and the window of a snapshot opened unless one like it is open.
    virtual bool tabIsInWindow(const LayerTabController& tab) const = 0;
    // The tab inspector re-reads what it shows now; true when that changed its size.
    virtual bool refreshInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector) = 0;
    virtual QVariantMap tabWindowSnapshot(const LayerTabController& tab) const = 0;
    virtual void openTabWindow(const QVariantMap& windowSnapshot) = 0;
};
