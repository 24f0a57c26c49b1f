#include "ui/controls/views/PLNSTableView.h"

#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/ColorTableHeaderView.h"
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"
#include "ui/controls/views/PLNSTableColumn.h"
#include "ui/controls/views/PLScroller.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

PLNSTableView::PLNSTableView(QWidget* parent) : PLNSTableViewBase<QTableView>(parent)
{
    auto* header = new ColorTableHeaderView(Qt::Horizontal, this);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PLNSTableViewCore::Owner owner;
    owner.reloadsOnTheme = [this] {
        const PLNSTableViewDelegate* d = delegate_.get();
        return !(d && d->isViewBased());
    };
    owner.setRowHeight = [this](int height) {
        rowHeight_ = height;
        verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
        verticalHeader()->setDefaultSectionSize(height);
    };
    makeCore(header, std::move(owner));
}

PLNSTableView::~PLNSTableView() = default;

int PLNSTableView::rowHeight() const
{
    return rowHeight_ >= 0 ? rowHeight_ : verticalHeader()->defaultSectionSize();
}

int PLNSTableView::headerHeight() const
{
    return header_->sizeHint().height();
}

void PLNSTableView::platformReloadData()
{
    if (QAbstractItemModel* m = model()) {
        if (verticalHeader()->count() != m->rowCount(rootIndex()))
            verticalHeader()->reset();
        if (horizontalHeader()->count() != m->columnCount(rootIndex()))
            horizontalHeader()->reset();
        if (PLNSTableViewDelegate* d = delegate_.get(); d && d->isViewBased()) {
            const int rows = m->rowCount(rootIndex()), columns = m->columnCount(rootIndex());
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const QModelIndex index = m->index(r, c, rootIndex());
                    if (!indexWidget(index))
                        if (QWidget* v = d->tableViewViewForTableColumn(this, c, r))
                            installCellView(v, index);
                }
        }
    }
    doItemsLayout();
    viewport()->update();
}

// Mouse presses on a cell view reach the table first, as they would a table of cells: the table
// selects, and a double click starts editing an editable field.
void PLNSTableView::installCellView(QWidget* view, const QModelIndex& index)
{
    setIndexWidget(index, view);
    view->installEventFilter(this);
    for (QWidget* child : view->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool PLNSTableView::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (!w->hasFocus() && viewport()->isAncestorOf(w)) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPointF pos = viewport()->mapFromGlobal(me->globalPosition());
            QMouseEvent forwarded(type, pos, me->globalPosition(), me->button(), me->buttons(), me->modifiers());
            if (type == QEvent::MouseButtonPress)
                mousePressEvent(&forwarded);
            else
                mouseDoubleClickEvent(&forwarded);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void PLNSTableView::paintEvent(QPaintEvent* event)
{
    if (!window()->windowHandle())
        return;   // a table outside any window draws nothing
    core_->theming()->applyThemeIfNeeded();
    {
        QPainter p(viewport());
        if (fillColor().isValid())
            p.fillRect(event->rect(), fillColor());
        const int first = rowAt(event->rect().top());
        const int last = rowAt(event->rect().bottom());
        if (first >= 0) {
            const int end = last >= 0 ? last : (model() ? model()->rowCount(rootIndex()) - 1 : -1);
            const QItemSelectionModel* selection = selectionModel();
            for (int r = first; r <= end; ++r) {
                const QRect rowRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r));
                core_->rowView().drawBackgroundInRect(p, rowRect);
                if (selection && selection->isRowSelected(r, rootIndex()))
                    core_->rowView().drawSelectionInRect(p, rowRect);
            }
        }
    }
    if (core_->withholdsValues())
        return;   // empty rows rather than stale ones
    QTableView::paintEvent(event);
}

bool PLNSTableView::delegateAnswersReturnKeyPressed() const
{
    const PLNSTableViewDelegate* d = delegate_.get();
    return d && d->answersReturnKeyPressed();
}

void PLNSTableView::tellDelegateReturnKeyPressed(QKeyEvent* event)
{
    if (PLNSTableViewDelegate* d = delegate_.get())
        d->tableViewReturnKeyPressed(this, event);
}

void PLNSTableView::tellDelegateMouseDown(QMouseEvent* event)
{
    if (PLNSTableViewDelegate* d = delegate_.get())
        d->tableViewMouseDown(this, event);
}

void PLNSTableView::abortEditing()
{
    const QModelIndex index = model() && editingRow() >= 0 ? model()->index(int(editingRow()), int(editingColumn()), rootIndex()) : QModelIndex();
    if (QWidget* editor = index.isValid() ? indexWidget(index) : nullptr)
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    core_->didEndEditing();
}
