#pragma once
// The two thumbnail cells of the layer list: the row item's last colour picture
// (ProjLayersTableRGBThumbCellView) or alpha picture (ProjLayersTableAlphaThumbCellView), scaled
// into the cell. They read the pictures the canvas hands to each item (atomic, under the item's
// lock), never a frame of the render thread.
//
// Main thread only; reloadData re-sends itself there from any other thread. The item and the
// outline are held weakly. Each cell counts itself with the canvas while it exists and while it
// is shown, so that no thumbnail is drawn while none could be seen.
#include <QImage>
#include <QAbstractItemView>
#include <QPointer>
#include <QWidget>

#include <memory>

class LayerTreeItem;


class ProjLayersTableThumbCellView : public QWidget {
public:
    enum class Kind { RGB, Alpha };

    ProjLayersTableThumbCellView(Kind kind, QWidget* parent = nullptr);
    ~ProjLayersTableThumbCellView() override;

    void setOutlineView(QAbstractItemView* outline, const std::shared_ptr<LayerTreeItem>& repObj);
    std::shared_ptr<LayerTreeItem> repObj() const { return repObj_.lock(); }
    void setRepObj(const std::shared_ptr<LayerTreeItem>& item) { repObj_ = item; }
    QAbstractItemView* tableView() const { return tableView_; }
    void setTableView(QAbstractItemView* outline) { tableView_ = outline; }
    Kind kind() const { return kind_; }

    // Takes the item's current picture of this cell's kind.
    void reloadData();
    QImage image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The canvas draws thumbnails only while some cell is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const Kind kind_;
    std::weak_ptr<LayerTreeItem> repObj_;
    QPointer<QAbstractItemView> tableView_;
    QImage image_;
    bool countedShown_ = false;
};

class ProjLayersTableRGBThumbCellView : public ProjLayersTableThumbCellView {
public:
    static constexpr const char* kIdentifier = "rgbThumbCell";
    explicit ProjLayersTableRGBThumbCellView(QWidget* parent = nullptr) : ProjLayersTableThumbCellView(Kind::RGB, parent) {}
};

class ProjLayersTableAlphaThumbCellView : public ProjLayersTableThumbCellView {
public:
    static constexpr const char* kIdentifier = "alphaThumbCell";
    explicit ProjLayersTableAlphaThumbCellView(QWidget* parent = nullptr) : ProjLayersTableThumbCellView(Kind::Alpha, parent) {}
};
