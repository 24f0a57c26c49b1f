#pragma once
// What the canvas pass asks of the thumbnail generator (layer thumbnails): draw the requests of
// one pass into one atlas in the given command buffer and answer the result at once (the atlas
// is ready when the buffer completes). The canvas owns one, made through
// CanvasSeams::makeLayerThumbGenerator; without one, thumbnail passes draw no atlas.
// Called on the rendering thread of the pass.
#include <QList>

#include <memory>

class LayerThumbGenObj;
class LayerThumbGenResults;
class PLMTLCommandBuffer;

class CanvasThumbGenerator {
public:
    virtual ~CanvasThumbGenerator() = default;
    // Null for no command buffer or no requests.
    virtual std::shared_ptr<LayerThumbGenResults> processObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                                                 const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) = 0;
};
