#pragma once
// What PLNSTableView (over QTableView) and PLNSOutlineView (over QTreeView) share on top of their
// Qt base: the accessors of PLNSTableViewCore, key routing, mouse downs, the context menu and the
// start and end of cell edits. The view supplies its delegate calls. Main thread only, except
// reloadData.
#include "app/services/TheApplication.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/views/ColorTableHeaderView.h"
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"
#include "ui/controls/views/PLNSTableColumn.h"
#include "ui/controls/views/PLNSTableViewCore.h"
#include "ui/controls/views/PLScroller.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

template <class Base>
class PLNSTableViewBase : public Base {
public:
    PLNSTableViewCore& core() const { return *core_; }

    // ---- theme
    void tableRedrawNotification() { core_->tableRedrawNotification(); }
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

protected:
    using Base::Base;

    // Called by the view's constructor once its header is in place: themed scroll bars and
    // cells, row selection, the header's cells from the columns, and the core.
    void makeCore(ColorTableHeaderView* header, PLNSTableViewCore::Owner owner)
    {
        this->setVerticalScrollBar(new PLScroller(Qt::Vertical));
        this->setHorizontalScrollBar(new PLScroller(Qt::Horizontal));
        this->setItemDelegate(new NSTextFieldTableFormatSuppliedCell(this));
        this->setSelectionBehavior(QAbstractItemView::SelectRows);
        this->setSelectionMode(QAbstractItemView::ExtendedSelection);
        this->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        this->setFocusPolicy(Qt::StrongFocus);
        this->setFrameShape(QFrame::NoFrame);
        header_ = header;
        owner.header = header;
        owner.platformReload = [this] { platformReloadData(); };
        core_ = new PLNSTableViewCore(this, std::move(owner));
        header->setCellForSection([this](int section) {
            PLNSTableColumn* column = core_->tableColumn(section);
            return column ? &column->headerCell() : nullptr;
        });
    }

    // What the platform does on a reload.
    virtual void platformReloadData() = 0;
    // What the platform does when a cell edit ends with a text movement (16 Return, 17 Tab,
    // 18 Backtab, 23 cancel, 0 other).
    virtual void platformTextDidEndEditing(QWidget* editor, int movement)
    {
        Base::closeEditor(editor, PLNSTableViewCore::hintForMovement(movement));
    }
    void textDidEndEditing(QWidget* editor, int movement)
    {
        core_->textDidEndEditing(editor, movement, [this](QWidget* e, int m) { platformTextDidEndEditing(e, m); });
    }

    // The view's delegate calls.
    virtual bool delegateAnswersReturnKeyPressed() const { return false; }
    virtual void tellDelegateReturnKeyPressed(QKeyEvent* event) { (void)event; }
    virtual void tellDelegateMouseDown(QMouseEvent* event) = 0;
    virtual bool isOutline() const = 0;

    void keyPressEvent(QKeyEvent* event) override { routeKey(event, false); }
    void keyReleaseEvent(QKeyEvent* event) override { routeKey(event, true); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (core_->mouseDown(event, [&] { tellDelegateMouseDown(event); }))
            Base::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (core_->mouseDown(event, [&] { tellDelegateMouseDown(event); }))
            Base::mouseDoubleClickEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override { core_->contextMenu(event, menu_); }
    bool edit(const QModelIndex& index, typename Base::EditTrigger trigger, QEvent* event) override
    {
        const bool editing = Base::edit(index, trigger, event);
        core_->editMayHaveStarted(editing, index);
        return editing;
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        textDidEndEditing(editor, PLNSTableViewCore::movementForHint(hint));
    }

    PLNSTableViewCore* core_ = nullptr;
    ColorTableHeaderView* header_ = nullptr;
    QPointer<QMenu> menu_;

private:
    void routeKey(QKeyEvent* event, bool keyUp)
    {
        if (core_->keyCameFromEditor()) {
            event->accept();
            return;
        }
        const bool answers = delegateAnswersReturnKeyPressed();
        switch (PLNSTableViewCore::routeKey(event->key(), keyUp, TheApplication::hardwareLearnFlag(), answers, isOutline())) {
        case PLNSTableViewCore::KeyRoute::Delegate:
            tellDelegateReturnKeyPressed(event);
            break;
        case PLNSTableViewCore::KeyRoute::Platform:
            if (keyUp)
                Base::keyReleaseEvent(event);
            else
                Base::keyPressEvent(event);
            break;
        case PLNSTableViewCore::KeyRoute::Router:
            UIItemKeyRouter::keyPressed(event);
            break;
        case PLNSTableViewCore::KeyRoute::Nothing:
            break;
        }
    }
};
