/*
 * Keeps a widget and its box in step. The constructor takes the box's size once; from then on
 * resizeEvent passes the widget's size to the box, and the geometry the box works out comes back
 * through mapFromBox. Layout, painting and theming leave a deleted box alone.
 */
#include "ui/builder/ElementBoxView.h"

#include "app/services/TheApplication.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QMouseEvent>
#include <QPainter>

// The handle's deleter does nothing because the widget's lifetime belongs to Qt's parent or the
// caller; a normal deleter would delete the view twice.
ElementBoxView::ElementBoxView(const std::shared_ptr<ElementBox>& box, QWidget* parent)
    : QWidget(parent)
    , box_(box)
    , handle_(static_cast<ElementBoxViewProtocol*>(this), [](ElementBoxViewProtocol*) {})
{
    setFocusPolicy(Qt::ClickFocus);
    contentView_ = new QWidget(this);
    if (box_) {
        const QSizeF size = box_->frameSize();
        resize(qRound(size.width()), qRound(size.height()));
        box_->setView(handle_);
    }
    // Held weakly so that the theming callback does not keep the box alive.
    std::weak_ptr<ElementBox> weak = box_;
    theming_ = new LazyTheming(this, {QString::fromLatin1(RedrawNotifications::kLabels)}, [weak](FormatSupplier& supplier) {
        const auto b = weak.lock();
        if (!b || b->deleted())
            return;
        const QVariantMap attributes = supplier.textLabelAttribs();
        if (!attributes.isEmpty())
            b->titleString()->setFontAttributes(attributes);
    });
    layoutContent();
}

ElementBoxView::~ElementBoxView() = default;

QTransform ElementBoxView::turn() const
{
    // A point (x, y) lands on (y, height - x). In a 30 x 80 widget the unturned content (0, 12,
    // 80, 18) becomes (12, 0, 18, 80), beside the strip.
    QTransform t;
    if (box_ && box_->boundsRotation() != 0) {
        t.translate(0, height());
        t.rotate(-90);
    }
    return t;
}

QRectF ElementBoxView::mapFromBox(const QRectF& rect) const
{
    if (!box_)
        return rect;
    const QRectF b = box_->bounds();
    // Flips y within the bounds: a rectangle 18 high at y 0 in 30-high bounds gets y = 30 - 18 =
    // 12.
    const QRectF flipped(rect.x() - b.x(), (b.y() + b.height()) - (rect.y() + rect.height()), rect.width(), rect.height());
    return turn().mapRect(flipped);
}

void ElementBoxView::layoutContent()
{
    if (!box_ || box_->deleted())
        return;
    contentView_->setGeometry(mapFromBox(box_->contentFrame()).toRect());
}

void ElementBoxView::elementBoxNeedsDisplay(ElementBox* box)
{
    (void)box;
    layoutContent();
    update();
}

void ElementBoxView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must come before layoutContent, which reads the content frame that follows from this size.
    if (box_)
        box_->setFrameSize(QSizeF(size()));
    layoutContent();
}

void ElementBoxView::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!box_ || box_->deleted() || !contentView_)
        return;
    const auto title = box_->titleString();
    const QRectF b = box_->bounds();
    // The text sits on the content's upper edge, in the strip.
    const double edge = (b.y() + b.height()) - box_->titleOrigin().y();
    QPainter painter(this);
    painter.setTransform(turn());
    title->drawAtPoint(&painter, QPointF(0, edge - title->textSize().height()));
}

void ElementBoxView::mousePressEvent(QMouseEvent* event)
{
    if (box_ && !box_->deleted())
        TheApplication::uninspectLowLevelUIItems();
    event->accept();
}
