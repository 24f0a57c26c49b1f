/*
 * Turns mouse positions from widget points (y down) into backing pixels (y up) before the base
 * class handles them. Each handler passes through relay, which uses the same conversion and
 * multiplier that callers of the view get.
 */
#include "ui/controls/render-views/BackingSpriteMTLView.h"

#include <QMouseEvent>

namespace {
// The event at the backing point of its position, handed to `fn`; its acceptance comes back.
template <class Fn>
void relay(const BackingSpriteMTLView& view, QMouseEvent* e, Fn fn)
{
    QMouseEvent f(e->type(), view.backingPointForWidgetPoint(e->position()), e->scenePosition(), e->globalPosition(),
                  e->button(), e->buttons(), e->modifiers());
    // The handler accepts or ignores the copy, so its answer must be carried over to the original
    // event.
    fn(&f);
    e->setAccepted(f.isAccepted());
}
} // namespace

BackingSpriteMTLView::BackingSpriteMTLView(QWidget* parent, PLSecondsClock clock)
    : ThreadedCallbackSpriteMTLView(parent, std::move(clock))
{
}

double BackingSpriteMTLView::backingMultiplier() const
{
    const auto v = localCopies()->values();
    // Both widths must be positive before the ratio is used: 400 over 200 gives 2. Until then the
    // widget's own pixel ratio serves.
    if (v.bounds.width() > 0 && v.backingBounds.width() > 0)
        return v.backingBounds.width() / v.bounds.width();
    return devicePixelRatioF();
}

QPointF BackingSpriteMTLView::backingPointForWidgetPoint(const QPointF& p) const
{
    const double m = backingMultiplier();
    // With m = 2 and a height of 100, (10, 20) becomes (20, 160); the inverse gives 100 - 160 / 2
    // = 20 again.
    return QPointF(p.x() * m, (height() - p.y()) * m);
}

QPointF BackingSpriteMTLView::widgetPointForBackingPoint(const QPointF& p) const
{
    const double m = backingMultiplier();
    return QPointF(p.x() / m, height() - p.y() / m);
}

void BackingSpriteMTLView::mousePressEvent(QMouseEvent* e)
{
    relay(*this, e, [this](QMouseEvent* f) { ThreadedCallbackSpriteMTLView::mousePressEvent(f); });
}

void BackingSpriteMTLView::mouseMoveEvent(QMouseEvent* e)
{
    relay(*this, e, [this](QMouseEvent* f) { ThreadedCallbackSpriteMTLView::mouseMoveEvent(f); });
}

void BackingSpriteMTLView::mouseReleaseEvent(QMouseEvent* e)
{
    relay(*this, e, [this](QMouseEvent* f) { ThreadedCallbackSpriteMTLView::mouseReleaseEvent(f); });
}
