#pragma once
// Draws the thumbnail requests of one canvas pass into one atlas: each request as a colour entry
// and an alpha entry, in cells of 160 x 90 on a square grid of ceil(sqrt(entries)) cells a side,
// each picture fitted into its cell keeping its aspect ratio; an entry without a picture is a
// black cell. The result lists copies of the placed entries (their pictures dropped) with where
// each went, measured from the atlas's bottom-left corner. The canvas cuts it up once the
// command buffer completes.
// Rendering thread of the canvas pass; calls are serialised by the generator's lock.
#include "app/canvas/CanvasThumbGenerator.h"

#include <QRectF>

#include <memory>
#include <mutex>

class LayerThumbDrawObjectScene;

class LayerThumbGenerator : public CanvasThumbGenerator {
public:
    static constexpr double kCellWidth = 160;
    static constexpr double kCellHeight = 90;

    // New canvases make theirs through CanvasSeams::makeLayerThumbGenerator (LayersSetUp).
    static void installAsCanvasThumbGenerator();

    LayerThumbGenerator();
    ~LayerThumbGenerator() override;

    std::shared_ptr<LayerThumbGenResults> processObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                                         const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) override;

    // Cells a side for that many entries.
    static int gridSide(qsizetype entryCount);
    // Where a picture whose region is `srcRect` lands in the cell at column `column`, row `row`.
    static QRectF atlasRectFor(const QRectF& srcRect, int column, int row);

private:
    std::mutex lock_;   // one atlas at a time; scene_
    std::unique_ptr<LayerThumbDrawObjectScene> scene_;
};
