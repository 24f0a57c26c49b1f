/*
 * Builds the overlay's geometry from the sprites the manager has already laid out, one pass per
 * update. The label is refreshed first, because its texture is part of both the geometry and the
 * comparison key; then come the layers in the order given and, on top of them, the editor's own
 * marks. The finished list is compared byte by byte with the key of the last published one and
 * dropped when equal. Label and key belong to the updating thread; only the published list is
 * meant for others.
 */
#include "render/layers/LayerGroupOverlay.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/sprites/PLSprite.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/LayerGroupSpriteManager.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The four corners a body path was built from (move, three lines, close).
std::array<QPointF, 4> pathCorners(const QPainterPath& path)
{
    // Closing the path can add a fifth element, which is not read. A path with fewer than four
    // elements leaves the remaining corners at (0, 0).
    std::array<QPointF, 4> out{};
    for (int i = 0; i < 4 && i < path.elementCount(); ++i)
        out[size_t(i)] = QPointF(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

} // namespace

void LayerGroupOverlay::appendEditorLayer(CMVMTLDrawObject& draw) const
{
    const auto colors = CompositeeQuad::_compQuadColorManager();
    if (!colors)
        return;
    const QRectF band = manager_.selectionRect();
    if (band.width() > 0 && band.height() > 0)
        draw.encodeQuad(band, QColor::fromRgbF(1, 1, 1, 0.5));
    const auto resize = manager_.resizeSprites();
    const QVariantMap dict = CompositeeQuad::_compQuadColorDict();
    // The brackets are drawn as a set: one missing sprite leaves out all four.
    if (std::all_of(resize.cbegin(), resize.cend(), [](const auto& s) { return bool(s); }) &&
        dict.contains(QStringLiteral("outputInspVertexColor"))) {
        const QColor c = colors->outputInspVertexColor();
        for (const auto& s : resize)
            for (const QRectF& strip : LayerGroupSpriteManager::resizeBracketStrips(*s))
                draw.encodeQuad(strip, c);
    }
    if (labelTexture_ && !labelImage_.isNull()) {
        // At the pointer, kept inside the group picture where it fits.
        const QSizeF gs = manager_.lastGroupSize(), ls(labelImage_.size());
        const QPointF at = manager_.mouseoverPoint();
        // In a group 1024 wide, a label of 100 with the pointer at x 1000 starts at min(1000, 924)
        // = 924. A label wider than the group would give a negative start, and the outer max puts
        // it at 0 so that its beginning shows.
        const QPointF origin(std::max(0.0, std::min(at.x(), gs.width() - ls.width())),
                             std::max(0.0, std::min(at.y(), gs.height() - ls.height())));
        draw.encodeQuad(QRectF(origin, ls), labelTexture_, 0);
    }
}

void LayerGroupOverlay::_updateLabel(const QString& text)
{
    // White text on half-transparent black, one group pixel a pixel.
    if (text == labelText_)
        return;
    labelText_ = text;
    labelImage_ = QImage();
    labelTexture_.reset();
    if (text.isEmpty())
        return;
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    // At least one pixel each way, since QPainter cannot paint on an empty image.
    QImage image(QSize(std::max(1, fm.horizontalAdvance(text)), std::max(1, fm.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 0, 128));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), image.size()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    labelImage_ = image;
    labelTexture_ = CreateTextureFromCGImage(image);
}

void LayerGroupOverlay::update(const QList<std::shared_ptr<SpriteArray>>& arrays)
{
    _updateLabel(manager_.mouseoverText());

    const auto colors = CompositeeQuad::_compQuadColorManager();
    const QColor lineColor = colors ? colors->outputVertexColor() : QColor(Qt::white);
    const QColor selectedColor = colors ? colors->outputInspVertexColor() : QColor(Qt::red);
    const QColor overColor = colors ? colors->outputOverQuadColor() : QColor(255, 255, 255, 64);
    // Per layer: a hovered fill (4, 5), the outline (10, 11) and four handles (16, 20); the editor's
    // own layer: the band (4, 5), eight bracket strips (32, 40) and the label (4, 5).
    const int vertices = int(arrays.size()) * 30 + 40, indices = int(arrays.size()) * 36 + 50;
    // Three layers ask for 3 * 30 + 40 = 130 vertices and 3 * 36 + 50 = 158 indices. Drawing more
    // per layer means raising these numbers too.
    auto draw = CMVMTLDrawObject::createWithGeometryBufferCount(std::min(vertices, CMVMTLDrawObject::maxVertices), indices);
    if (!draw)
        return;
    const auto over = manager_.mouseoverSprite();
    for (const auto& arr : arrays) {
        const auto sprites = arr->lockCreateArrayCopy();
        if (sprites.size() != 5)
            continue;
        const auto p = pathCorners(sprites[0]->path());
        if (over && over == sprites[0]) {
            const int s = draw->geometryBufferVertexCount();
            // A triangle strip needs the corners in zigzag order: bottom left, top left, bottom
            // right, top right. The restart index after it keeps the next shape from being joined
            // on.
            const QPointF strip[4] = {p[0], p[3], p[1], p[2]};
            const uint16_t idx[4] = {uint16_t(s), uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 3)};
            draw->encodeRawPoints(strip, 4, idx, 4, overColor);
            draw->encodePrimitiveRestartIndex();
        }
        const QPointF outline[5] = {p[0], p[1], p[2], p[3], p[0]};
        draw->encodePointsAsLine(outline, 5, 1.0, lineColor);
        const QString name = LayerGroupSpriteManager::layerNameOfSprite(*sprites[0]);
        for (int k = 1; k <= 4; ++k) {
            const auto v = manager_.vertexForLayerNamed(name, k - 1);
            draw->encodeQuad(sprites[k]->rect(), v && v->inspected() ? selectedColor : lineColor);
        }
    }
    appendEditorLayer(*draw);

    // Published only when it changed: a new list costs the render pass a buffer upload.
    const auto verts = draw->vertices();
    const auto idx = draw->indices();
    // The texture's address is part of the key because two texts of equal size at the same point
    // give identical vertices and would otherwise pass for the same overlay.
    std::vector<char> key(verts.size() * sizeof(CMVMTLVertex) + idx.size() * 2 + sizeof(void*));
    std::memcpy(key.data(), verts.data(), verts.size() * sizeof(CMVMTLVertex));
    std::memcpy(key.data() + verts.size() * sizeof(CMVMTLVertex), idx.data(), idx.size() * 2);
    const void* tex = labelTexture_.get();
    std::memcpy(key.data() + key.size() - sizeof(void*), &tex, sizeof(void*));
    if (key == overlayKey_ && overlay_.borrow())
        return;
    overlayKey_ = std::move(key);
    overlay_.publish(std::move(draw));
}
