/*
 * Paints a tree view in the theme's colours. paintEvent applies a stale theme and fills the
 * background, then lets QTreeView go through the rows, which calls back into drawRow and
 * drawBranches. The core made in the constructor is shared by these steps: it holds the theming,
 * the row view that paints backgrounds and selection, and the colour of the triangles. It must
 * therefore exist before the view is painted or asked for that colour.
 */
#include "ui/controls/views/PLNSOutlineView.h"

#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/ColorTableHeaderView.h"
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"
#include "ui/controls/views/PLNSTableColumn.h"
#include "ui/controls/views/PLScroller.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr QSize kTriangleSize(11, 11);
}

PLNSOutlineView::PLNSOutlineView(QWidget* parent) : PLNSTableViewBase<QTreeView>(parent)
{
    auto* header = new ColorTableHeaderView(Qt::Horizontal, this);
    setHeader(header);
    setUniformRowHeights(true);
    header->setStretchLastSection(true);
    right_ = PLImageNamed(QStringLiteral("OutlineViewDisclosureButton_Right"), kTriangleSize);
    down_ = PLImageNamed(QStringLiteral("OutlineViewDisclosureButton_Down"), kTriangleSize);
    PLNSTableViewCore::Owner owner;
    owner.reloadsOnTheme = [] { return false; };
    // The height takes effect through the delegate, and only if it is of this cell class; the
    // layout is then scheduled anew because the tree keeps the row heights it has measured.
    owner.setRowHeight = [this](int height) {
        if (auto* cell = qobject_cast<NSTextFieldTableFormatSuppliedCell*>(itemDelegate()))
            cell->setRowHeight(height);
        scheduleDelayedItemsLayout();
    };
    makeCore(header, std::move(owner));
}

PLNSOutlineView::~PLNSOutlineView() = default;

QColor PLNSOutlineView::defaultTextColor() const
{
    // Asks the supplier directly instead of using the applied theme, so black stays black here
    // while disclosureTriangleColor() gives the adjusted colour.
    FormatSupplier* s = nearestFormatSupplier(const_cast<PLNSOutlineView*>(this));
    const QVariantMap attribs = s ? s->tableAttribs().value(QLatin1String(ThemeKeys::kTextAttribs)).toMap() : QVariantMap();
    const QColor c = attribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    return c.isValid() ? c : disclosureTriangleColor();
}

// Either pointer may be null. On false neither image is written.
bool PLNSOutlineView::disclosureButtonImages(QImage* right, QImage* down)
{
    FormatSupplier* s = nearestFormatSupplier(this);
    if (!s)
        return false;
    const QColor c = s->tableAttribs().value(QLatin1String(ThemeKeys::kTextAttribs)).toMap().value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    auto themed = [&](const QImage& image) {
        const QImage tinted = c.isValid() ? tintedImageWithColor(image, c) : image;
        return tinted.size() == kTriangleSize ? tinted : tinted.scaled(kTriangleSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    if (right)
        *right = themed(right_);
    if (down)
        *down = themed(down_);
    return true;
}

void PLNSOutlineView::platformReloadData()
{
    doItemsLayout();
    viewport()->update();
}

void PLNSOutlineView::paintEvent(QPaintEvent* event)
{
    if (!window()->windowHandle())
        return;
    core_->theming()->applyThemeIfNeeded();
    {
        // The inner scope ends this painter before QTreeView::paintEvent opens its own, as a
        // widget takes one painter at a time.
        QPainter p(viewport());
        if (fillColor().isValid())
            p.fillRect(event->rect(), fillColor());
    }
    if (core_->withholdsValues())
        return;
    QTreeView::paintEvent(event);
}

void PLNSOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Spans the viewport's full width, so background and selection also run under the indentation
    // and beyond the last column.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    core_->rowView().drawBackgroundInRect(*painter, row);
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()))
        core_->rowView().drawSelectionInRect(*painter, row);
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_Selected;   // the row view drew the selection
    QTreeView::drawRow(painter, plain, index);
}

void PLNSOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (!model() || !model()->hasChildren(index))
        return;   // only expandable items get a triangle
    const QColor color = disclosureTriangleColor().isValid() ? disclosureTriangleColor() : QColor(Qt::red);
    // The triangle's cell: the indentation step just left of the item.
    const double x = rect.right() + 1 - indentation() + (indentation() - 12) / 2.0;
    // Both offsets centre a 12-point cell. With an indentation of 20 and a rect whose right() is
    // 39, x is 40 - 20 + 4 = 24; a row 18 high puts y 3 below its top.
    const double y = rect.top() + (rect.height() - 12) / 2.0;
    QPainterPath path;
    if (isExpanded(index)) {   // pointing down
        path.moveTo(x + 6, y + 9.993);
        path.lineTo(x + 1.389, y + 2.006);
        path.lineTo(x + 10.611, y + 2.006);
    } else {   // pointing right
        path.moveTo(x + 2.006, y + 1.389);
        path.lineTo(x + 2.006, y + 10.611);
        path.lineTo(x + 9.994, y + 6);
    }
    path.closeSubpath();
    // The painter goes on to draw the rest of the row, so the antialiasing must not outlast the
    // triangle.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, color);
    painter->restore();
}

void PLNSOutlineView::tellDelegateMouseDown(QMouseEvent* event)
{
    // The delegate is held weakly and may be unset or gone.
    if (PLNSOutlineViewDelegate* d = delegate_.get())
        d->outlineViewMouseDown(this, event);
}
