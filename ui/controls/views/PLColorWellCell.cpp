/*
 * Paints a colour swatch for a cell and turns a left click on it into a call of the action.
 * Painting settles the frame, action and swatch colours first, each from a chain of fallbacks in
 * which an invalid QColor means "look further", and then draws in layers from the theme's fill up
 * to the frame. Clicks are followed through pressed_, which links a press to a later release.
 * propLock_ covers just the frame and action colours; the other settings are read and written
 * without it.
 */
#include "ui/controls/views/PLColorWellCell.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The type is compared, not converted: a string such as "red" yields an invalid colour, and the
// caller goes on to its next source.
QColor colorValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

// The 1-point frame just inside the rectangle.
void frameRect(QPainter& painter, const QRectF& r, const QColor& color)
{
    // A rectangle thinner than one point gets a line of its own thickness, so the frame does not
    // spill outside it.
    const double w = std::min(1.0, r.width()), h = std::min(1.0, r.height());
    painter.fillRect(QRectF(r.x(), r.y(), r.width(), h), color);
    painter.fillRect(QRectF(r.x(), r.bottom() - h, r.width(), h), color);
    painter.fillRect(QRectF(r.x(), r.y(), w, r.height()), color);
    painter.fillRect(QRectF(r.right() - w, r.y(), w, r.height()), color);
}

} // namespace

PLColorWellCell::PLColorWellCell(QObject* parent) : QStyledItemDelegate(parent) {}

PLColorWellCell::~PLColorWellCell() = default;

// The colours go through the accessors because this cell's lock guards them. A press in progress
// is not carried over, so the copy starts with no click pending.
PLColorWellCell* PLColorWellCell::copy(QObject* parent) const
{
    auto* c = new PLColorWellCell(parent);
    c->setFrameColor(frameColor());
    c->setActionColor(actionColor());
    c->target_ = target_;
    c->hasTarget_ = hasTarget_;
    c->action_ = action_;
    c->actionMode_ = actionMode_;
    c->squared_ = squared_;
    c->representedObject_ = representedObject_;
    c->objectValue_ = objectValue_;
    return c;
}

QColor PLColorWellCell::frameColor() const
{
    std::lock_guard g(propLock_);
    return frameColor_;
}

void PLColorWellCell::setFrameColor(const QColor& color)
{
    std::lock_guard g(propLock_);
    frameColor_ = color;
}

QColor PLColorWellCell::actionColor() const
{
    std::lock_guard g(propLock_);
    return actionColor_;
}

void PLColorWellCell::setActionColor(const QColor& color)
{
    std::lock_guard g(propLock_);
    actionColor_ = color;
}

void PLColorWellCell::setTarget(QObject* target)
{
    target_ = target;
    // target_ turns null by itself when the object dies. The flag keeps that case apart from a
    // cell that never had a target, whose action may still run.
    hasTarget_ = target != nullptr;
}

QRectF PLColorWellCell::swatchRectForCellFrame(const QRectF& cellFrame) const
{
    const QRectF w0(cellFrame.x(), cellFrame.y(), cellFrame.width(), cellFrame.height() - 1);
    if (!squared_)
        return w0;
    // A frame less than one point high makes w0's height negative; the side is then held at 0.
    const double side = std::max(0.0, std::min(w0.width(), w0.height()));
    return COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(0, 0, side, side), w0, 0);
}

// The order of drawing matters: the fill lies under the colour, the triangle over it, and the
// frame comes last so that its edge covers whatever the earlier steps painted there.
void PLColorWellCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QWidget* controlView,
                                    const QModelIndex& index) const
{
    const QRectF w = swatchRectForCellFrame(frame);
    if (FormatSupplier* supplier = nearestFormatSupplier(const_cast<QWidget*>(controlView))) {
        const QColor fill = colorValue(supplier->tableAttribs().value(QLatin1String(ThemeKeys::kFill)));
        if (fill.isValid())
            painter.fillRect(w, fill);
    }
    // Both colours are copied out under a single lock, which is released before the model is asked
    // and anything more is painted.
    QColor frameC, actionC;
    {
        std::lock_guard g(propLock_);
        frameC = frameColor_;
        actionC = actionColor_;
    }
    if (const QColor c = colorValue(index.data(FrameColorRole)); c.isValid())
        frameC = c;
    if (const QColor c = colorValue(index.data(ActionColorRole)); c.isValid())
        actionC = c;
    if (!frameC.isValid())
        frameC = Qt::black;
    if (!actionC.isValid())
        actionC = Qt::black;

    QColor color = colorValue(index.data(RepresentedObjectRole));
    if (!color.isValid())
        color = representedObject_;
    if (!color.isValid())
        color = colorValue(index.data(Qt::EditRole));
    if (!color.isValid())
        color = objectValue_;

    // A squared well paints its bands even without a colour, in white. A plain well without one
    // leaves the fill visible.
    if (squared_) {
        double rgba[4] = {1.0, 1.0, 1.0, 1.0};
        if (color.isValid())
            getDevRGBComponents(color, rgba);
        drawThreePieceGradientInRect(painter, w.adjusted(1, 1, -1, -1), rgba);
    } else if (color.isValid()) {
        painter.fillRect(w, color);
    }
    if (actionMode_ == 1) {
        // For a 40 by 20 swatch at the origin the triangle has its base from (4, 4) to (4, 16) and
        // its tip at (36, 10).
        const QRectF a = w.adjusted(4, 4, -4, -4);
        QPainterPath triangle;
        triangle.moveTo(a.left(), a.top());
        triangle.lineTo(a.left(), a.bottom());
        triangle.lineTo(a.right(), a.center().y());
        triangle.closeSubpath();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(triangle, actionC);
        painter.restore();
    }
    frameRect(painter, w, frameC);
}

void PLColorWellCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawWithFrame(*painter, option.rect, option.widget, index);
}

QWidget* PLColorWellCell::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

bool PLColorWellCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The cast relies on the type check above, which lets just the three mouse events through.
    auto* me = static_cast<QMouseEvent*>(event);
    // A press or release that cannot count also forgets an earlier press, so a later release does
    // not complete it.
    if (!action_ || me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint()) ||
        !index.flags().testFlag(Qt::ItemIsEnabled)) {
        pressed_ = QPersistentModelIndex();
        return false;
    }
    // A double-click event arms the cell just as a press does.
    if (type != QEvent::MouseButtonRelease) {
        pressed_ = index;
        return false;   // the row is selected as by any click
    }
    const bool click = pressed_ == QPersistentModelIndex(index);
    // Cleared before the action runs, so one press yields at most one call, even if the action
    // leads back into this cell.
    pressed_ = QPersistentModelIndex();
    if (!click || (hasTarget_ && !target_))
        return false;
    action_(index);
    return true;
}
