/*
 * Draws a rectangle element as three stacked sprites: background, canvas and mark. updateSprites
 * turns the element's pixel geometry into widget rectangles, and drawSprite later paints from
 * those stored rectangles without going back to the element.
 */
#include "ui/builder/RectangleUI.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/sprites/PLSprite.h"
#include "ui/builder/models/ElementParts.h"
#include "ui/builder/models/RectangleElement.h"

#include <QPainter>

RectangleUI::RectangleUI(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
    : ElementPadKind(false, parent), element_(element)
{
}

RectangleUI::~RectangleUI() = default;

QRectF RectangleUI::canvasRect() const { return canvasSprite_->rect(); }
QRectF RectangleUI::rectRect() const { return markSprite_->rect(); }

void RectangleUI::updateSprites()
{
    const QRectF bounds = rect();
    bgSprite_->setRect(bounds);
    const auto e = element_.lock();
    if (!e) {
        // With the element gone, the empty rectangles leave just the background to show.
        canvasSprite_->setRect(QRectF());
        markSprite_->setRect(QRectF());
        return;
    }
    const QSizeF size = e->size();
    const QRectF frame(QPointF(), size);
    const QTransform t = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(frame, bounds,
                                                                                   COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
    // The same transform maps frame and mark, so they stay in register. In a frame 100 high, a
    // rectangle spanning y 10 to 30 flips to 70 to 90 before scaling.
    canvasSprite_->setRect(t.mapRect(frame));
    // The rectangle's y runs up from the frame's bottom; the widget's runs down.
    markSprite_->setRect(t.mapRect(ElementParts::flipped(e->rectInPixels(), size.height())));
}

void RectangleUI::drawSprite(PLSprite& sprite, QPainter& painter)
{
    if (deleted())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor bg = bgColor();
    const QColor frame = frameColor();
    if (&sprite == bgSprite_.get()) {
        if (bg.isValid())
            painter.fillRect(sprite.rect(), bg);
    } else if (&sprite == canvasSprite_.get()) {
        if (frame.isValid())
            painter.fillRect(sprite.rect(), frame);
    } else if (&sprite == markSprite_.get()) {
        if (bg.isValid())
            painter.fillRect(sprite.rect(), bg);
        if (frame.isValid()) {
            painter.setPen(QPen(frame, 1));
            painter.setBrush(Qt::NoBrush);
            // The outline has the canvas's own colour, so it shows where the cut-out reaches the
            // edge; hence it follows the mark's fill. A pen one wide straddles its path: the
            // half-pixel inset puts the line for 0 to 100 at 0.5 and 99.5, inside the canvas.
            painter.drawRect(ElementParts::integral(canvasSprite_->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}
