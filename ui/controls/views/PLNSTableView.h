#pragma once
// The themed table of the interface's lists: a QTableView that takes its colours and fonts from
// the nearest format supplier (again on every tables' redraw notification), reloads only on the
// main thread whatever thread asks (a burst is one reload), shows empty cells while a reload is
// due, sends the keys it does not use to the UI-item key router, and draws focus rings round the
// table and round an edited cell. Its default cell is NSTextFieldTableFormatSuppliedCell; its
// header a ColorTableHeaderView; its scroll bars PLScrollers.
// Main thread only, except reloadData.
#include "ui/controls/views/PLNSTableViewCore.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>

class ColorTableHeaderView;


class PLNSTableView : public QTableView {
public:
    explicit PLNSTableView(QWidget* parent = nullptr);
    ~PLNSTableView() override;

    PLNSTableViewCore& core() const { return *core_; }

    // Held weakly.
    void setTableDelegate(PLNSTableViewDelegate* delegate);
    PLNSTableViewDelegate* tableDelegate() const;

    // ---- theme
    void tableRedrawNotification();
    bool needsColors() const { return core_->needsColors(); }
    void setNeedsColors() { core_->setNeedsColors(); }
    int customRowHeight() const { return core_->customRowHeight(); }
    // Stored; the colours are read again at the next draw.
    void setCustomRowHeight(int height) { core_->setCustomRowHeight(height); }
    int customHeaderHeight() const { return core_->customHeaderHeight(); }
    // Stored only: it counts from the next theme application.
    void setCustomHeaderHeight(int height) { core_->setCustomHeaderHeight(height); }
    QColor fillColor() const { return core_->fillColor(); }
    QColor selectionColor() const { return core_->selectionColor(); }
    QColor gridColor() const { return core_->gridColor(); }
    void setGridColor(const QColor& color) { core_->setGridColor(color); }
    ColorTableHeaderView* colorHeaderView() const { return header_; }
    using QTableView::rowHeight;
    int rowHeight() const;   // every row's
    int headerHeight() const;

    // ---- data
    // Any thread; off the main thread it returns at once and the reload follows there.
    void reloadData() { core_->reloadData(); }
    void setNeedsReloadBeforeDraw() { core_->setNeedsReloadBeforeDraw(true); }
    bool pendingReload() const { return core_->pendingReload(); }
    bool needsReloadBeforeDraw() const { return core_->needsReloadBeforeDraw(); }
    // The model's value, or nothing while values are withheld.
    QVariant dataSourceValue(const QModelIndex& index, int role = Qt::DisplayRole) const { return core_->dataSourceValue(index, role); }
    PLNSTableColumn* tableColumn(int column) const { return core_->tableColumn(column); }

    // ---- mouse, menu, editing
    Qt::KeyboardModifiers modifiersOnClick() const { return core_->modifiersOnClick(); }
    // The menu a right click opens (not owned).
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }
    qint64 editingRow() const { return core_->editingRow(); }
    qint64 editingColumn() const { return core_->editingColumn(); }
    // Ends the cell edit without keeping what was typed.
    void abortEditing();

protected:
    // What the platform does on a reload: rows and columns counted again, everything laid out
    // and drawn again (view-based tables make the cell views they lack).
    virtual void platformReloadData();
    // What the platform does when a cell edit ends with a text movement (16 Return, 17 Tab,
    // 18 Backtab, 23 cancel, 0 other).
    virtual void platformTextDidEndEditing(QWidget* editor, int movement);
    void textDidEndEditing(QWidget* editor, int movement);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void routeKey(QKeyEvent* event, bool keyUp);
    void installCellView(QWidget* view, const QModelIndex& index);

    PLNSTableViewCore* core_ = nullptr;
    ColorTableHeaderView* header_ = nullptr;
    PLNSTableViewDelegate* delegate_ = nullptr;
    std::weak_ptr<void> delegateLife_;
    QPointer<QMenu> menu_;
    int rowHeight_ = -1;
};
