#pragma once
// The themed outline (tree) view: the twin of PLNSTableView with a QTreeView underneath. It
// differs in that every Return or keypad Enter goes to the key router, a theme change never
// reloads it, and its disclosure triangles are drawn in the theme's text colour (red until a
// theme with a text colour was applied). Main thread only, except reloadData.
#include "ui/controls/views/PLNSTableViewBase.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QImage>
#include <QTreeView>


class PLNSOutlineView : public PLNSTableViewBase<QTreeView> {
public:
    explicit PLNSOutlineView(QWidget* parent = nullptr);
    ~PLNSOutlineView() override;

    // Held weakly.
    void setOutlineDelegate(PLNSOutlineViewDelegate* delegate) { delegate_.set(delegate); }
    PLNSOutlineViewDelegate* outlineDelegate() const { return delegate_.get(); }

    // The text colour after the black adjustment; invalid before a theme with one.
    QColor disclosureTriangleColor() const { return core_->blendColor(); }
    // The supplier's table text colour, else the triangle colour.
    QColor defaultTextColor() const;
    QImage disclosureTriangleRight() const { return right_; }
    void setDisclosureTriangleRight(const QImage& image) { right_ = image; }
    QImage disclosureTriangleDown() const { return down_; }
    void setDisclosureTriangleDown(const QImage& image) { down_ = image; }
    // The images of a disclosure button: right and down, tinted with the table text colour when
    // there is one, at 11 x 11; nothing without a supplier.
    bool disclosureButtonImages(QImage* right, QImage* down);

protected:
    void platformReloadData() override;
    void tellDelegateMouseDown(QMouseEvent* event) override;
    bool isOutline() const override { return true; }

    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    PLNSDelegateRef<PLNSOutlineViewDelegate> delegate_;
    QImage right_;
    QImage down_;
};
