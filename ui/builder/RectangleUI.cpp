#include "ui/builder/RectangleUI.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/sprites/PLSprite.h"
#include "ui/builder/models/ElementLayout.h"
#include "ui/builder/models/RectangleElement.h"

#include <QPainter>

RectangleUI::RenderList& RectangleUI::renderList()
{
    static RenderList list;
    return list;
}

void RectangleUI::renderAll()
{
    ElementPadView::renderList(renderList());
}

RectangleUI::RectangleUI(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
    : ElementPadView(renderList(), parent), element_(element)
{
    const auto m = spriteManager();
    bgSprite_ = m->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    canvasSprite_ = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
    rectSprite_ = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
    for (const auto& s : {bgSprite_, canvasSprite_, rectSprite_})
        s->setDrawCallback([this](PLSprite& sprite, QPainter& painter) { drawSprite(sprite, painter); });
    // No action callbacks: presses pass to the element's view.
    setSpritesNeedUpdate(true);
}

RectangleUI::~RectangleUI()
{
    if (!deleted())
        prepareToBeDeleted();
}

QRectF RectangleUI::canvasRect() const { return canvasSprite_->rect(); }
QRectF RectangleUI::rectRect() const { return rectSprite_->rect(); }

void RectangleUI::updateSprites()
{
    const QRectF bounds = rect();
    bgSprite_->setRect(bounds);
    const auto e = element_.lock();
    if (!e) {
        canvasSprite_->setRect(QRectF());
        rectSprite_->setRect(QRectF());
        return;
    }
    const QSizeF size = e->size();
    const QRectF frame(QPointF(), size);
    const QTransform t = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(frame, bounds,
                                                                                   COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
    canvasSprite_->setRect(t.mapRect(frame));
    // The rectangle's y runs up from the frame's bottom; the widget's runs down.
    rectSprite_->setRect(t.mapRect(ElementLayout::flipped(e->rectInPixels(), size.height())));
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
    } else if (&sprite == rectSprite_.get()) {
        if (bg.isValid())
            painter.fillRect(sprite.rect(), bg);
        if (frame.isValid()) {
            painter.setPen(QPen(frame, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(ElementLayout::integral(canvasSprite_->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}
