/*
 * Draws layer pictures and their alpha into one square atlas of equal cells. processObjects
 * doubles the objects into entries, sizes the grid with gridSide, places each entry with
 * atlasRectFor, and encodes the quads into a draw object that the scene renders through the
 * caller's command buffer. The scene is kept between calls and guarded by the lock.
 */
#include "render/layers/LayerThumbGenerator.h"

#include "app/canvas/CanvasSeams.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/LayerThumbDrawObjectScene.h"

#include <QColor>

#include <cmath>

void LayerThumbGenerator::installAsCanvasThumbGenerator()
{
    CanvasSeams::makeLayerThumbGenerator.set([]() -> std::shared_ptr<CanvasThumbGenerator> {
        return std::make_shared<LayerThumbGenerator>();
    });
}

LayerThumbGenerator::LayerThumbGenerator()
{
    // Done here so that the shaders exist when processObjects first makes the scene.
    LayerThumbDrawObjectScene::registerShaders();
}

LayerThumbGenerator::~LayerThumbGenerator() = default;

int LayerThumbGenerator::gridSide(qsizetype entryCount)
{
    // The smallest square that holds all entries: 6 entries give ceil(2.45) = 3, so 9 cells with 3
    // left empty.
    return entryCount <= 0 ? 0 : int(std::ceil(std::sqrt(double(entryCount))));
}

QRectF LayerThumbGenerator::atlasRectFor(const QRectF& srcRect, int column, int row)
{
    // Both ratios are floats, so 1920x1080 compares equal to 16/9 and fills the cell. A square
    // picture is narrower: it becomes kCellHeight wide and is centred.
    const float aspect = float(srcRect.width()) / float(srcRect.height());
    constexpr float kWide = 16.0f / 9.0f;
    double w = kCellWidth, h = kCellHeight;
    if (aspect < kWide) {
        w = kCellHeight * double(aspect);
    } else if (aspect > kWide) {
        h = kCellWidth / double(aspect);
    }   // equal, or not a number (no picture): the whole cell
    const double x = kCellWidth * column + (kCellWidth - w) / 2;
    const double y = kCellHeight * row + (kCellHeight - h) / 2;
    return QRectF(std::round(x), std::round(y), std::round(w), std::round(h));
}

std::shared_ptr<LayerThumbGenResults> LayerThumbGenerator::processObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                                                          const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    if (!inCommandBuffer || objects.isEmpty())
        return nullptr;
    std::lock_guard g(lock_);
    // Made on first use. If that fails, the next call tries again, and this one still returns its
    // results with nothing drawn.
    if (!scene_)
        scene_ = LayerThumbDrawObjectScene::createWithDevice(RenderProperties::global().device());

    QList<std::shared_ptr<LayerThumbGenObj>> entries;
    for (const auto& object : objects) {
        if (!object)
            continue;
        entries.append(object);
        // The copy keeps the alpha flag and its own atlas rectangle away from the caller's object.
        // Three objects give six entries, each picture followed by its alpha.
        auto alpha = object->copy();
        alpha->setAlphaFlag(true);
        entries.append(alpha);
    }
    if (entries.isEmpty())
        return nullptr;
    const qsizetype count = entries.size();
    const int n = gridSide(count);
    const auto pool = PLMTLPool::global();
    const auto atlas = pool ? pool->bgra8IOSurfaceBackedTexSized(QSizeF(kCellWidth * n, kCellHeight * n)) : nullptr;
    if (!atlas)
        return nullptr;
    // Room for every entry, or none: a draw object that is too big is refused, and the
    // atlas then stays as it was cleared.
    const auto drawObject = count * 4 <= CMVMTLDrawObject::maxVertices
                                ? CMVMTLDrawObject::createWithGeometryBufferCount(int(count * 4), int(count * 5))
                                : nullptr;
    static const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    static const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    // Counts textured quads alone, so texture indices stay consecutive when an entry has no
    // picture.
    int textured = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const auto& entry = entries[i];
        const QRectF rect = atlasRectFor(entry->srcRect(), int(i % n), int(i / n));
        // Set before the draw object is checked, so the results carry positions even when nothing
        // can be drawn. For a picture entry this writes to the caller's object.
        entry->setAtlasRect(rect);
        if (!drawObject)
            continue;
        if (const auto tex = entry->tex()) {
            drawObject->encodeQuad(rect, tex, textured, entry->alphaFlag() ? red : black);
            ++textured;
        } else {
            drawObject->encodeQuad(rect, black);
        }
    }
    auto results = LayerThumbGenResults::createWithObjects(entries, atlas);
    if (scene_ && drawObject) {
        scene_->setDrawObject(drawObject);
        scene_->renderToTexture(atlas, inCommandBuffer.get());
        // The scene outlives this call, so it must not keep the draw object.
        scene_->setDrawObject(nullptr);
    }
    return results;
}
