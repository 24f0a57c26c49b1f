#pragma once
// The themed outline (tree) view: the twin of PLNSTableView with a QTreeView underneath. It
// differs in that every Return or keypad Enter goes to the key router, a theme change never
// reloads it, and its disclosure triangles are drawn in the theme's text colour (red until a
// theme with a text colour was applied). Main thread only, except reloadData.
#include "ui/controls/views/PLNSTableViewCore.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTreeView>

class ColorTableHeaderView;


class PLNSOutlineView : public QTreeView {
public:
    explicit PLNSOutlineView(QWidget* parent = nullptr);
    ~PLNSOutlineView() override;

    PLNSTableViewCore& core() const { return *core_; }

    // Held weakly.
    void setOutlineDelegate(PLNSOutlineViewDelegate* delegate);
    PLNSOutlineViewDelegate* outlineDelegate() const;

    // ---- theme
    void tableRedrawNotification() { core_->tableRedrawNotification(); }
    bool needsColors() const { return core_->needsColors(); }
    void setNeedsColors() { core_->setNeedsColors(); }
    int customRowHeight() const { return core_->customRowHeight(); }
    void setCustomRowHeight(int height) { core_->setCustomRowHeight(height); }
    int customHeaderHeight() const { return core_->customHeaderHeight(); }
    void setCustomHeaderHeight(int height) { core_->setCustomHeaderHeight(height); }
    QColor fillColor() const { return core_->fillColor(); }
    QColor selectionColor() const { return core_->selectionColor(); }
    QColor gridColor() const { return core_->gridColor(); }
    void setGridColor(const QColor& color) { core_->setGridColor(color); }
    ColorTableHeaderView* colorHeaderView() const { return header_; }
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

    // ---- data
    void reloadData() { core_->reloadData(); }
    void setNeedsReloadBeforeDraw() { core_->setNeedsReloadBeforeDraw(true); }
    bool pendingReload() const { return core_->pendingReload(); }
    bool needsReloadBeforeDraw() const { return core_->needsReloadBeforeDraw(); }
    QVariant dataSourceValue(const QModelIndex& index, int role = Qt::DisplayRole) const { return core_->dataSourceValue(index, role); }

    Qt::KeyboardModifiers modifiersOnClick() const { return core_->modifiersOnClick(); }
    void setMenu(QMenu* menu) { menu_ = menu; }
    qint64 editingRow() const { return core_->editingRow(); }
    qint64 editingColumn() const { return core_->editingColumn(); }

protected:
    virtual void platformReloadData();
    virtual void platformTextDidEndEditing(QWidget* editor, int movement);
    void textDidEndEditing(QWidget* editor, int movement);

    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void routeKey(QKeyEvent* event, bool keyUp);

    PLNSTableViewCore* core_ = nullptr;
    ColorTableHeaderView* header_ = nullptr;
    PLNSOutlineViewDelegate* delegate_ = nullptr;
    std::weak_ptr<void> delegateLife_;
    QPointer<QMenu> menu_;
    QImage right_;
    QImage down_;
};
