#pragma once
// The layer list's panel: the inspect-canvas button and the master fader above the outline, the
// row-height slider, and the plus/minus/sprocket bar under it. The outline shows the layer list's
// model with a name cell and two thumbnail cells per row (made as index widgets after each
// reload) and hands selection changes, drops and bar presses to the layer list.
//
// Main thread only. Holds the list weakly.
#include "ui/controls/views/PLNSOutlineView.h"

#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <memory>

class BottomBarPlusMinusSprocket;
class LayerTreeItem;
class PLButton;
class PLSliderControl;
class ProjLayers;
class ProjLayersOutlineModel;
class ProjLayersTableCellView;
class QMenu;

class ProjLayersOutlineView : public PLNSOutlineView {
public:
    explicit ProjLayersOutlineView(QWidget* parent = nullptr) : PLNSOutlineView(parent) {}
    // Outline rows as the layer list counts them: visible rows from the canvas's 0.
    int rowForIndex(const QModelIndex& index) const;
    QModelIndex indexAtRow(int row) const;
    int numberOfRows() const;
    int rowHeight() const { return rowHeight_; }
    // Every row this high (the model answers it as each row's size hint).
    void setLayerRowHeight(int height);

private:
    int rowHeight_ = 18;
};

class ProjLayersView : public QWidget {
public:
    explicit ProjLayersView(const std::shared_ptr<ProjLayers>& list, QWidget* parent = nullptr);
    ~ProjLayersView() override;

    ProjLayersOutlineView* outlineView() const { return outline_; }
    ProjLayersOutlineModel* model() const { return model_; }
    BottomBarPlusMinusSprocket* bottomBar() const { return bar_; }
    QSlider* rowHeightSlider() const { return rowHeightSlider_; }
    PLButton* inspectCanvasButtonControl() const { return inspectCanvasButton_; }
    PLSliderControl* masterFaderControl() const { return masterFader_; }
    QMenu* layerMenu() const { return layerMenu_; }

    // Reads the tree again, keeps the expanded groups expanded, expands the canvas row and
    // makes the cells.
    void reloadData();
    // Every row's cells re-read their item (thumbnails).
    void reloadCells();
    void setColumnShown(int column, bool shown);
    bool columnShown(int column) const;
    // The cell of the name column at that row, or null.
    ProjLayersTableCellView* nameCellForItem(const LayerTreeItem* item) const;
    void setThumbColumnWidth(int width);
    // Closes an open name edit without renaming.
    void endEditing();

private:
    class BarDelegate;
    void makeCells(const QModelIndex& parent);

    std::weak_ptr<ProjLayers> list_;
    ProjLayersOutlineModel* model_ = nullptr;            // owned by this widget
    ProjLayersOutlineView* outline_ = nullptr;           // child
    BottomBarPlusMinusSprocket* bar_ = nullptr;          // child
    QSlider* rowHeightSlider_ = nullptr;                 // child
    PLButton* inspectCanvasButton_ = nullptr;            // child
    PLSliderControl* masterFader_ = nullptr;             // child
    QMenu* layerMenu_ = nullptr;                         // child
    std::shared_ptr<BarDelegate> barDelegate_;
    bool reloading_ = false;
    bool reloadHeldBack_ = false;   // a reload came while a name was typed
};
