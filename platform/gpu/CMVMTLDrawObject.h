#pragma once
// Geometry for overlays and custom scenes: vertices, 16-bit indices (0xFFFF restarts a strip)
// and the images that textured quads sample, gathered on the CPU and drawn in one go into a
// render pass (executeInRenderEncoder). Coordinates are those of the scene's projection
// (canvas space, y up, for the scenes of this layer). Every encode call answers false and
// writes nothing when the room given at creation would be exceeded or the input is not finite.
// Shaders that draw draw objects take: attribute 0 colour (vec4), 1 position (vec4, x and y
// used), 2 texel coordinate (vec2), 3 texture index (uint, noTexture for a plain colour); the
// projection as uniform block binding 1; the quad's texture at unit 0.
// One thread fills it; execution from a render thread; both lock the object.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGui/qopengl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gpu/PLMTLRenderCommandEncoder.h"

class PLMTLCommandBuffer;
class PLMTLTextureImage;

// The 48-byte vertex record.
struct CMVMTLVertex {
    float color[4];
    float position[4];
    float texCoord[2];   // in texels of the image
    uint32_t texIndex;   // index into images(), or CMVMTLDrawObject::noTexture
    uint32_t reserved;
};
static_assert(sizeof(CMVMTLVertex) == 48, "shaders read 48-byte vertices");

// The argument encoder of a scene: GL binds textures directly, so it carries nothing; kept so
// that scene code keeps its shape.
class PLMTLArgumentEncoder {};

class CMVMTLDrawObject {
public:
    static constexpr uint32_t noTexture = 0xFFFFFFFFu;
    static constexpr uint16_t restartIndex = 0xFFFF;
    static constexpr int maxVertices = 0xFFFF;   // 16-bit indices, 0xFFFF reserved

    // nullptr for counts below 1 or above maxVertices vertices / 4 million indices.
    static std::shared_ptr<CMVMTLDrawObject> createWithGeometryBufferCount(int geometryBufferCount,
                                                                          int indexBufferCount);
    ~CMVMTLDrawObject();

    int geometryBufferCount() const { return vertexCapacity_; }
    int indexBufferCount() const { return indexCapacity_; }
    int geometryBufferVertexCount() const;
    int indexCount() const;
    static constexpr int geometryBufferBytesPerVertex() { return int(sizeof(CMVMTLVertex)); }
    PLMTLPrimitiveType primitiveType() const;
    void setPrimitiveType(PLMTLPrimitiveType type);
    QList<std::shared_ptr<PLMTLTextureImage>> images() const;

    // Points with absolute indices (the caller adds geometryBufferVertexCount as base).
    bool encodeRawPoints(const QPointF* points, int count, const uint16_t* indexes, int indexCount,
                         const QColor& color);
    // Raw vertices with absolute indices, for encoders of other layers (labels).
    bool encodeVertices(const CMVMTLVertex* vertices, int count, const uint16_t* indexes, int indexCount);
    bool encodePrimitiveRestartIndex();
    // A polyline `lineWidth` wide with mitred joins (closed when the last point repeats the
    // first): 2 vertices per point, 2 indices per point plus a restart.
    bool encodePointsAsLine(const QPointF* points, int count, double lineWidth, const QColor& lineColor);
    // A filled rectangle: 4 vertices (bottom-left, top-left, bottom-right, top-right), 5 indices.
    bool encodeQuad(const QRectF& rect, const QColor& color);
    // The image's srcRect drawn upright over the rectangle, honouring its flips, tinted by
    // `color` (white: unchanged). The image goes to images() at `texIndex`.
    bool encodeQuad(const QRectF& rect, const std::shared_ptr<PLMTLTextureImage>& image, int texIndex,
                    const QColor& color);
    bool encodeQuad(const QRectF& rect, const std::shared_ptr<PLMTLTextureImage>& image, int texIndex);
    bool encodeStrokedQuad(const QRectF& rect, double strokeWidth, const QColor& strokeColor);
    bool encodeDiamond(const QRectF& rect, const QColor& color);
    bool encodeStrokedDiamond(const QRectF& rect, double strokeWidth, const QColor& strokeColor);
    bool encodeFilledCircleWithCenter(const QPointF& center, double radius, const QColor& fillColor);
    // An arc from `start` to `end` (radians, counter-clockwise) stroked `lineWidth` wide.
    bool encodeStrokedArcWithCenter(const QPointF& center, double radius, double start, double end,
                                    double lineWidth, const QColor& strokeColor);
    // Adds to the counts the room encodeFilledCircleWithCenter needs.
    static void updateVertexCountForFilledCircle(int* vertexCount, int* indexCount, const QPointF& center,
                                                 double radius, PLMTLPrimitiveType primitiveType);
    static void updateVertexCountForStrokedArc(int* vertexCount, int* indexCount, double radius, double start,
                                               double end, PLMTLPrimitiveType primitiveType);

    // Read access for tests and for painters that replay the geometry without GL.
    std::vector<CMVMTLVertex> vertices() const;
    std::vector<uint16_t> indices() const;

    // Draws the geometry into the encoder's pass with the pipeline the encoder has (the
    // scene's), one draw per run of primitives that sample the same image. The images are
    // kept alive until the command buffer completes.
    void executeInRenderEncoder(PLMTLRenderCommandEncoder* encoder, PLMTLArgumentEncoder* textureArgumentEncoder,
                                PLMTLCommandBuffer* commandBuffer);
    void executeInRenderEncoder(PLMTLRenderCommandEncoder* encoder, PLMTLCommandBuffer* commandBuffer)
    {
        executeInRenderEncoder(encoder, nullptr, commandBuffer);
    }

private:
    CMVMTLDrawObject(int vertexCapacity, int indexCapacity);
    bool roomFor(int vertices, int indices) const;
    static void setColor(CMVMTLVertex& v, const QColor& c);
    bool lineVertices(const QPointF* points, int count, double width, const QColor& color,
                      std::vector<CMVMTLVertex>* out) const;
    bool appendStrip(const std::vector<CMVMTLVertex>& verts);

    const int vertexCapacity_;
    const int indexCapacity_;
    mutable std::mutex lock_;
    std::vector<CMVMTLVertex> vertices_;
    std::vector<uint16_t> indices_;
    QList<std::shared_ptr<PLMTLTextureImage>> images_;
    PLMTLPrimitiveType primitiveType_ = PLMTLPrimitiveType::TriangleStrip;
    // GL copies, made on first execution and refilled when the geometry changed.
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    bool dirty_ = true;
};
