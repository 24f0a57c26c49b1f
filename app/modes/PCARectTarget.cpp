/*
 * Holds one rectangle and turns nudges and typed numbers into new values for it. Both kinds of
 * edit read the current rectangle, change a copy and hand it to setTargetRect, which stores it and
 * tells the listeners. The lock covers single reads and writes, not the whole edit, so edits have
 * to stay on one thread.
 */
#include "app/modes/PCARectTarget.h"

#include "app/modes/PCARectText.h"
#include "platform/basics/PLCSVParser.h"

#include <cmath>

QRectF PCARectTarget::targetRect() const
{
    std::lock_guard g(lock_);
    return rect_;
}

void PCARectTarget::setTargetRect(const QRectF& rect)
{
    bool changed = false;
    {
        std::lock_guard g(lock_);
        changed = rect_ != rect;
        rect_ = rect;
    }
    // The lock is already released here, because a handler may call targetRect() and std::mutex
    // cannot be locked twice by one thread. Stopping on an equal rectangle also ends a handler
    // that sets the same value again.
    if (!changed)
        return;
    if (fieldsHandler_)
        fieldsHandler_();
    if (changedHandler_) {
        // A copy: the handler may replace itself.
        const ChangedHandler handler = changedHandler_;
        handler(rect);
    }
}

QRectF PCARectTarget::nudgedRect(const QRectF& rect, Control control, double d)
{
    QRectF r = rect;
    switch (control) {
    case MoveVert: r.moveTop(r.y() + d); break;
    case MoveHoriz: r.moveLeft(r.x() + d); break;
    case ResizeTop: r.setHeight(r.height() + d); break;
    // With y up, the bottom edge is y, so y and height change together to hold the top still: y
    // 10, height 20 and d 5 give y 5, height 25, top still 30.
    case ResizeBottom: r = QRectF(r.x(), r.y() - d, r.width(), r.height() + d); break;
    case ResizeRight: r.setWidth(r.width() + d); break;
    case ResizeLeft: r = QRectF(r.x() - d, r.y(), r.width() + d, r.height()); break;
    }
    return r;
}

void PCARectTarget::segmentedControlUsed(Control control, double step)
{
    setTargetRect(nudgedRect(targetRect(), control, step));
}

double PCARectTarget::component(const QRectF& r, Component c)
{
    switch (c) {
    case X: return r.x();
    case Y: return r.y();
    case Width: return r.width();
    case Height: return r.height();
    }
    return 0;
}

QString PCARectTarget::fieldText(Component c) const
{
    return QString::number(PCARectText::cutToInt(component(targetRect(), c)));
}

bool PCARectTarget::textFieldUsed(Component c, const QString& text)
{
    const double v = PLStringDoubleValue(text);
    if (!std::isfinite(v)) {
        if (fieldsHandler_)
            fieldsHandler_();
        return false;
    }
    QRectF r = targetRect();
    switch (c) {
    // moveLeft and moveTop keep the size, where setLeft and setTop would change it.
    case X: r.moveLeft(v); break;
    case Y: r.moveTop(v); break;
    case Width: r.setWidth(v); break;
    case Height: r.setHeight(v); break;
    }
    setTargetRect(r);
    return true;
}
