/*
 * Draws a colour wheel with its reticle and passes the mouse to the wheel item. The base's render
 * pass calls drawPicture, which scales one shared full-value picture and dims it by the item's
 * value. On main, presses, moves and releases are flipped to y-up points and given to the wheel,
 * and its answer goes to carryOut, which opens the context menu or starts a data-source drag. The
 * button of the press is remembered, so that the whole gesture goes to the same set of wheel
 * calls.
 */
#include "ui/items/views/ColorWheelView.h"

#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/items/colour/ColorWheel.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

int itemModifiers(Qt::KeyboardModifiers m)
{
    int flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= ColorWheel::kShiftModifier;
    if (m & Qt::ControlModifier)
        flags |= ColorWheel::kControlModifier;
    return flags;
}

} // namespace

ColorWheelView::ColorWheelView(std::shared_ptr<ColorWheel> wheel, QWidget* parent)
    : ColorItemView(wheel ? wheel : ColorWheel::create(), Kind::ColorWheel, parent),
      wheel_(std::static_pointer_cast<ColorWheel>(standAloneItem()))
{
}

// The teardown runs before this class's part is gone, because a render in flight may still call
// its drawPicture and itemRenderGeneration.
ColorWheelView::~ColorWheelView()
{
    if (!deleted())
        ColorItemView::prepareToBeDeleted();
}

quint64 ColorWheelView::itemRenderGeneration() const
{
    return wheel_->renderGeneration();
}

const QImage& ColorWheelView::wheelPicture()
{
    // A function-local static is initialised once even when several threads arrive together;
    // afterwards the picture is only read, so it needs no lock.
    static const QImage picture = [] {
        const int side = 256;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        const QSizeF size(side, side);
        // The whole square is filled, also the corners outside the circle, which the clip in
        // drawColorWheel cuts off. Pixel centres are sampled, so row 0 stands for y = 0.5.
        for (int row = 0; row < side; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int x = 0; x < side; ++x) {
                // Row r holds y = r: the painter's y-up flip puts row 0 at the bottom.
                const auto [hue, sat] = ColorWheel::hueSatForPoint(QPointF(x + 0.5, row + 0.5), size);
                double c[3] = {hue, sat, 1.0};
                convertHSVtoRGBDouble(c);
                line[x] = qRgb(qRound(c[0] * 255), qRound(c[1] * 255), qRound(c[2] * 255));
            }
        }
        return image;
    }();
    return picture;
}

void ColorWheelView::drawPicture(QPainter& painter, const QSizeF& size) const
{
    drawColorWheel(painter, size, *wheel_);
}

void ColorWheelView::drawColorWheel(QPainter& painter, const QSizeF& size, const ColorWheel& wheel)
{
    const QRectF bounds(QPointF(0, 0), size);
    painter.fillRect(bounds, Qt::black);
    // One read serves the opacity, the reticle's place and its fill, so they agree even if another
    // thread changes the colour during the drawing.
    const auto hsva = wheel.rawHSVColor();
    // The save and restore keep the clip, the opacity and the composition mode to the wheel
    // picture. Without them the reticle, the frame and the highlight would be clipped and dimmed
    // too.
    painter.save();
    QPainterPath circle;
    circle.addEllipse(bounds.adjusted(2, 2, -2, -2));
    painter.setClipPath(circle);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Opacity v over black multiplies each channel by v, which is what the value does in HSV: at
    // 0.25 a channel of 200 becomes 50. This is why one picture at full value is enough.
    painter.setOpacity(std::clamp(hsva[2], 0.0, 1.0));
    painter.drawImage(bounds, wheelPicture());
    painter.restore();

    const QRectF reticle = ColorWheel::reticleRectFor(hsva[0], hsva[1], size);
    double rgb[3] = {hsva[0], hsva[1], hsva[2]};
    convertHSVtoRGBDouble(rgb);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f));
    // A value of exactly 0.5 takes the white outline.
    painter.setPen(QPen(hsva[2] > 0.5 ? Qt::black : Qt::white, 2.0));
    painter.drawEllipse(reticle);
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawFrameAndHighlight(painter, size, wheel, wheel.inspectedFrameColor());
}

// ---- mouse

void ColorWheelView::carryOut(int outcome, const QPoint& globalPos)
{
    switch (ColorWheel::MouseOutcome(outcome)) {
    case ColorWheel::MouseOutcome::OpenContextualMenu: popUpContextualMenu(globalPos); break;
    case ColorWheel::MouseOutcome::BeginDataSourceDrag: beginDataSourceDrag(); break;
    case ColorWheel::MouseOutcome::None: break;
    }
}

void ColorWheelView::mousePressEvent(QMouseEvent* event)
{
    if (deleted())
        return;
    const QPointF p = toItemPoint(event->position());
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    // Moves do not say which button began the gesture, so it is kept here until the release clears
    // it.
    rightButton_ = event->button() == Qt::RightButton;
    const auto outcome = rightButton_ ? wheel_->rightMouseDown(p, bounds, itemModifiers(event->modifiers()))
                                      : wheel_->mouseDown(p, bounds, itemModifiers(event->modifiers()));
    carryOut(int(outcome), event->globalPosition().toPoint());
}

void ColorWheelView::mouseMoveEvent(QMouseEvent* event)
{
    if (deleted() || event->buttons() == Qt::NoButton)
        return;
    const QPointF p = toItemPoint(event->position());
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    const auto outcome = rightButton_ ? wheel_->rightMouseDragged(p, bounds) : wheel_->mouseDragged(p, bounds);
    carryOut(int(outcome), event->globalPosition().toPoint());
}

void ColorWheelView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = toItemPoint(event->position());
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    // The wheel is told of the release even when the view is already torn down; only its answer is
    // dropped then, as it could open a menu or start a drag.
    const auto outcome = rightButton_ ? wheel_->rightMouseUp(p, bounds) : wheel_->mouseUp(p, bounds);
    rightButton_ = false;
    if (!deleted())
        carryOut(int(outcome), event->globalPosition().toPoint());
}

// ---- data-source drag

void ColorWheelView::beginDataSourceDrag()
{
    if (deleted() || wheel_->actingAsDSDragSource() || !wheel_->canActAsDSDragSource())
        return;
    const QByteArray data = PLStandAloneItem::encodeDragPayload(wheel_->dsDragSourceSnapshotsDict());
    auto* mime = new QMimeData;
    if (data.isEmpty())
        PLLog("\t\terr: dragging pb nil in %s", __func__);
    else
        mime->setData(PLStandAloneItem::kDataSourceDragType, data);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    // A single transparent pixel means no picture follows the cursor.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    drag->setPixmap(blank);
    // The flag has to be set before exec, which blocks in an event loop of its own: a further drag
    // request arriving there is turned away by the check at the top.
    wheel_->setActingAsDSDragSource(true);
    drag->exec(Qt::CopyAction);
    // The drag loop may outlive the wheel's teardown; a torn-down wheel ignores this.
    wheel_->setActingAsDSDragSource(false);
}
