/*
 * Paints the layout editor's sprites from state read afresh on every call: the manager supplies
 * the view, the corner vertices and the rubber band, the mouseover object supplies the hover text,
 * and a shared colour dictionary supplies most colours. Nothing is cached here, so a change of
 * selection or hover shows at the next repaint.
 */
#include "render/layers/LayerGroupSpritePainter.h"

#include "platform/sprites/PLSprite.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/LayerGroupMouseover.h"
#include "render/layers/LayerGroupSpriteManager.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Falls back to `absent` both when the key is missing and when the value converts to an invalid
// colour, as a string that names no colour does.
QColor dictColor(const QVariantMap& dict, const QString& key, const QColor& absent)
{
    const QVariant v = dict.value(key);
    return v.canConvert<QColor>() && v.value<QColor>().isValid() ? v.value<QColor>() : absent;
}

// Stricter than QRectF::isNull(), which looks at the size alone: a 0 x 0 rectangle at (30, 40)
// does not count as zero here.
bool zeroRect(const QRectF& r)
{
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}

} // namespace

void LayerGroupSpritePainter::drawCanvasSprite(PLSprite& sprite, QPainter& painter) const
{
    const auto view = manager_.myView();
    painter.fillRect(sprite.rect(), view ? view->canvasFillColor() : QColor(211, 211, 211));
}

void LayerGroupSpritePainter::drawQuad(PLSprite& sprite, QPainter& painter) const
{
    const QVariantMap colors = CompositeeQuad::_compQuadColorDict();
    const QPainterPath path = sprite.path();
    if (mouseover_.text() == LayerGroupSpriteManager::layerNameOfSprite(sprite))
        painter.fillPath(path, dictColor(colors, QStringLiteral("overQuadColor"), QColor(255, 255, 255, 64)));
    // drawPath fills with the current brush as well as stroking, so a leftover brush would cover
    // the body.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dictColor(colors, QStringLiteral("vertexColor"), Qt::black), 1));
    painter.drawPath(path);
}

void LayerGroupSpritePainter::drawHandle(PLSprite& sprite, QPainter& painter) const
{
    const auto v = manager_.vertexForLayerNamed(LayerGroupSpriteManager::layerNameOfSprite(sprite),
                                                LayerGroupSpriteManager::handleIndexOfSprite(sprite));
    // A vertex that is not found counts as unselected and gets the plain colour.
    const bool selected = v && v->inspected();
    const QVariantMap colors = CompositeeQuad::_compQuadColorDict();
    painter.fillRect(sprite.rect(), selected ? dictColor(colors, QStringLiteral("inspVertexColor"), Qt::red)
                                             : dictColor(colors, QStringLiteral("vertexColor"), Qt::black));
}

void LayerGroupSpritePainter::drawResizeSprite(PLSprite& sprite, QPainter& painter) const
{
    const QVariantMap colors = CompositeeQuad::_compQuadColorDict();
    // Without this key no brackets are drawn at all, so the red fallback below applies only when
    // the key is present but holds no usable colour.
    if (!colors.contains(QStringLiteral("inspVertexColor")))
        return;
    const QColor c = dictColor(colors, QStringLiteral("inspVertexColor"), Qt::red);
    for (const QRectF& strip : LayerGroupSpriteManager::resizeBracketStrips(sprite))
        painter.fillRect(strip, c);
}

void LayerGroupSpritePainter::drawRect(QPainter& painter) const
{
    const QRectF band = manager_.selectionRect();
    if (!zeroRect(band)) {
        painter.save();
        // SourceAtop keeps the destination's alpha, so the band tints what is already painted and
        // leaves transparent pixels transparent. The mode is restored afterwards because the hover
        // box must also show over transparent areas.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(band, QColor::fromRgbF(1, 1, 1, 0.25));
        painter.restore();
    }
    QString text;
    QPointF at;
    mouseover_.read(text, at);
    if (text.isEmpty())
        return;
    const QFontMetricsF fm(painter.font());
    // With the point at (100, 50), a font height of 14 and a text 40 wide, the box starts at (108,
    // 34) and measures 44 x 14, ending 2 above the point.
    QRectF box(at + QPointF(8, -fm.height() - 2), QSizeF(fm.horizontalAdvance(text) + 4, fm.height()));
    // Kept inside the view, so a corner at its edge is still named whole.
    if (const auto view = manager_.myView()) {
        const QSizeF frame = view->viewFrameSize();
        // The lower bound is applied last. In a frame 200 wide, a box of 44 at 190 moves to 156,
        // while a box of 240 starts at 0 and loses its right end.
        box.moveLeft(std::max(0.0, std::min(box.left(), frame.width() - box.width())));
        box.moveTop(std::max(0.0, std::min(box.top(), frame.height() - box.height())));
    }
    painter.fillRect(box, QColor(0, 0, 0, 128));
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}
