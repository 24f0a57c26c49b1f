/*
 * Gathers 2D shapes as vertices and 16-bit indices in memory, then draws them through OpenGL with
 * one call per run of primitives that share an image. The shape encoders check their input, build
 * vertices in a local vector and pass it to appendStrip under lock_, which takes the whole strip
 * or nothing; the raw encoders append the caller's own data. A successful append sets dirty_,
 * which makes the next executeInRenderEncoder upload both arrays before drawing. The GL buffers
 * are made at the first draw and keep the capacity given at creation. images_ maps a vertex's
 * texIndex to its image.
 */
#include "platform/gpu/CMVMTLDrawObject.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>

namespace {

// 4,194,304 indices, which is 8 MiB of index buffer at two bytes each.
constexpr int kMaxIndices = 4 * 1024 * 1024;

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A quarter turn that keeps the length: direction (1, 0) gives (0, 1).
QPointF normalOf(const QPointF& d)
{
    return {-d.y(), d.x()};
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// Segments for half a circle, as the filled circle has an upper and a lower vertex at each step.
// Radius 10 gives 5, raised to 8; radius 100 gives 50; radius 200 gives 100, cut to 64.
int circleSegments(double radius)
{
    return std::clamp(int(std::ceil(std::fabs(radius) / 2.0)), 8, 64);
}

// About one segment per four units of arc length. Radius 100 over a span of pi is 314.2 long, so
// 79 segments.
int arcSegments(double radius, double span)
{
    return std::clamp(int(std::ceil(std::fabs(span) * std::fabs(radius) / 4.0)), 4, 128);
}

}

// The counts are numbers of vertices and indices, not of buffers. They are fixed for the object's
// life; a count below 1 or above its limit gives null.
std::shared_ptr<CMVMTLDrawObject> CMVMTLDrawObject::createWithGeometryBufferCount(int geometryBufferCount,
                                                                                 int indexBufferCount)
{
    if (geometryBufferCount < 1 || indexBufferCount < 1 || geometryBufferCount > maxVertices ||
        indexBufferCount > kMaxIndices)
        return nullptr;
    return std::shared_ptr<CMVMTLDrawObject>(new CMVMTLDrawObject(geometryBufferCount, indexBufferCount));
}

CMVMTLDrawObject::CMVMTLDrawObject(int vertexCapacity, int indexCapacity)
    : vertexCapacity_(vertexCapacity), indexCapacity_(indexCapacity)
{
    vertices_.reserve(size_t(vertexCapacity));
    indices_.reserve(size_t(indexCapacity));
}

CMVMTLDrawObject::~CMVMTLDrawObject()
{
    // Both buffers are made together at the first draw, so an object that was never drawn has
    // nothing to free.
    if (!vertexBuffer_ && !indexBuffer_)
        return;
    // GL names can be deleted only while a context of their share group is current. The last
    // reference may be dropped elsewhere, and then the names go to the device's deletion queue.
    if (PLGL::shareGroupIsCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            GLuint b[2] = {vertexBuffer_, indexBuffer_};
            gl->glDeleteBuffers(2, b);
            return;
        }
    }
    if (auto device = RenderProperties::global().device()) {
        device->deletionQueue().deleteBuffer(vertexBuffer_);
        device->deletionQueue().deleteBuffer(indexBuffer_);
    }
}

int CMVMTLDrawObject::geometryBufferVertexCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return int(vertices_.size());
}

int CMVMTLDrawObject::indexCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return int(indices_.size());
}

PLMTLPrimitiveType CMVMTLDrawObject::primitiveType() const
{
    std::lock_guard<std::mutex> g(lock_);
    return primitiveType_;
}

// Applies to everything in the object, since the type is read once per draw. The buffers do not
// depend on it, so dirty_ stays as it is.
void CMVMTLDrawObject::setPrimitiveType(PLMTLPrimitiveType type)
{
    std::lock_guard<std::mutex> g(lock_);
    primitiveType_ = type;
}

QList<std::shared_ptr<PLMTLTextureImage>> CMVMTLDrawObject::images() const
{
    std::lock_guard<std::mutex> g(lock_);
    return images_;
}

// Returns a copy, so the caller can go through it while other threads go on encoding.
std::vector<CMVMTLVertex> CMVMTLDrawObject::vertices() const
{
    std::lock_guard<std::mutex> g(lock_);
    return vertices_;
}

std::vector<uint16_t> CMVMTLDrawObject::indices() const
{
    std::lock_guard<std::mutex> g(lock_);
    return indices_;
}

// Call with lock_ held, before anything is appended: checking both limits first is what keeps a
// refused shape from leaving half its data behind.
bool CMVMTLDrawObject::roomFor(int vertices, int indices) const
{
    return int(vertices_.size()) + vertices <= vertexCapacity_ && int(indices_.size()) + indices <= indexCapacity_;
}

void CMVMTLDrawObject::setColor(CMVMTLVertex& v, const QColor& c)
{
    float r = 0, g = 0, b = 0, a = 0;
    c.getRgbF(&r, &g, &b, &a);
    v.color[0] = r;
    v.color[1] = g;
    v.color[2] = b;
    v.color[3] = a;
}

namespace {
CMVMTLVertex makeVertex(const QPointF& p)
{
    CMVMTLVertex v{};
    v.position[0] = float(p.x());
    v.position[1] = float(p.y());
    v.position[2] = 0.0f;
    v.position[3] = 1.0f;
    v.texIndex = CMVMTLDrawObject::noTexture;
    return v;
}
}

// Call with lock_ held. Numbers the vertices from the current end of the array and closes with a
// restart, so the next shape is not joined to this one. A quad added after 4 vertices gets the
// indices 4, 5, 6, 7 and a restart: n vertices cost n + 1 indices.
bool CMVMTLDrawObject::appendStrip(const std::vector<CMVMTLVertex>& verts)
{
    const int n = int(verts.size());
    if (!roomFor(n, n + 1))
        return false;
    const size_t base = vertices_.size();
    vertices_.insert(vertices_.end(), verts.begin(), verts.end());
    for (int i = 0; i < n; ++i)
        indices_.push_back(uint16_t(base + size_t(i)));
    indices_.push_back(restartIndex);
    dirty_ = true;
    return true;
}

// The indices are stored as given: they count from the object's first vertex, not from this
// call's, so the caller adds geometryBufferVertexCount() itself. No restart is added either; see
// encodePrimitiveRestartIndex.
bool CMVMTLDrawObject::encodeRawPoints(const QPointF* points, int count, const uint16_t* indexes, int indexCount,
                                       const QColor& color)
{
    if (!points || count < 0 || indexCount < 0 || (indexCount > 0 && !indexes))
        return false;
    for (int i = 0; i < count; ++i)
        if (!finite(points[i]))
            return false;
    std::lock_guard<std::mutex> g(lock_);
    if (!roomFor(count, indexCount))
        return false;
    for (int i = 0; i < count; ++i) {
        CMVMTLVertex v = makeVertex(points[i]);
        setColor(v, color);
        vertices_.push_back(v);
    }
    indices_.insert(indices_.end(), indexes, indexes + indexCount);
    dirty_ = true;
    return true;
}

// Like encodeRawPoints, but the vertices bring their own colour and texIndex. images_ is not
// touched, so a texIndex used here finds its image only if a textured encodeQuad has put one in
// that slot.
bool CMVMTLDrawObject::encodeVertices(const CMVMTLVertex* vertices, int count, const uint16_t* indexes,
                                      int indexCount)
{
    if (count < 0 || indexCount < 0 || (count > 0 && !vertices) || (indexCount > 0 && !indexes))
        return false;
    std::lock_guard<std::mutex> g(lock_);
    if (!roomFor(count, indexCount))
        return false;
    vertices_.insert(vertices_.end(), vertices, vertices + count);
    indices_.insert(indices_.end(), indexes, indexes + indexCount);
    dirty_ = true;
    return true;
}

// Ends a primitive built with the raw encoders; the shape encoders already add their own.
bool CMVMTLDrawObject::encodePrimitiveRestartIndex()
{
    std::lock_guard<std::mutex> g(lock_);
    if (!roomFor(0, 1))
        return false;
    indices_.push_back(restartIndex);
    dirty_ = true;
    return true;
}

// Turns a polyline into a strip with two vertices per point, one on each side at half the width,
// and mitred joins. For (0,0), (10,0), (10,10) and width 2, the middle point gives (9,1) and
// (11,-1). Touches no shared state, so it needs no lock.
bool CMVMTLDrawObject::lineVertices(const QPointF* p, int count, double width, const QColor& color,
                                    std::vector<CMVMTLVertex>* out) const
{
    if (!p || count < 2 || !std::isfinite(width) || width <= 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (!finite(p[i]))
            return false;
    const double hw = width / 2.0;
    // A ring repeats its first point at the end. Two equal points alone are not a ring, hence the
    // count test.
    const bool closed = count > 2 && std::hypot(p[0].x() - p[count - 1].x(), p[0].y() - p[count - 1].y()) < 1e-9;
    // Unit direction of each segment; repeated points borrow a neighbour's direction.
    std::vector<QPointF> dirs(size_t(count - 1));
    int firstValid = -1;
    for (int j = 0; j < count - 1; ++j) {
        const QPointF d = p[j + 1] - p[j];
        const double len = std::hypot(d.x(), d.y());
        if (len > 1e-12) {
            dirs[size_t(j)] = d / len;
            if (firstValid < 0)
                firstValid = j;
        } else {
            dirs[size_t(j)] = QPointF(0, 0);
        }
    }
    // All points coincide: any unit direction will do, and it keeps the normals below defined.
    if (firstValid < 0) {
        for (auto& d : dirs)
            d = QPointF(1, 0);
    } else {
        // Repeated points at the start take the first real direction; later ones take the one
        // before. Going forward means that one is already filled in.
        for (int j = 0; j < firstValid; ++j)
            dirs[size_t(j)] = dirs[size_t(firstValid)];
        for (int j = firstValid + 1; j < count - 1; ++j)
            if (dirs[size_t(j)].isNull())
                dirs[size_t(j)] = dirs[size_t(j - 1)];
    }
    out->clear();
    out->reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        QPointF n;
        double len = hw;
        const bool start = i == 0;
        const bool end = i == count - 1;
        if (!closed && (start || end)) {
            n = normalOf(dirs[size_t(start ? 0 : count - 2)]);
        } else {
            // Neighbouring segments wrap around in a ring, so its first and last points get the
            // same pair of normals and the same two vertices, and the outline closes without a
            // gap.
            const QPointF a = normalOf(dirs[size_t(start ? count - 2 : i - 1)]);
            const QPointF b = normalOf(dirs[size_t(end ? 0 : i)]);
            QPointF m = a + b;
            const double ml = std::hypot(m.x(), m.y());
            // The line turns straight back, so the normals cancel and there is no mean direction;
            // the incoming segment's normal is used at half the width.
            if (ml < 1e-9) {
                n = a;
            } else {
                n = m / ml;
                // The mitre grows as the corner sharpens: a right angle gives hw / 0.707 = 1.41
                // hw. The cap of 4 hw stops a near reversal from throwing out a long spike.
                len = std::min(hw / std::max(dot(n, a), 1e-9), 4.0 * hw);
            }
        }
        for (int side = 0; side < 2; ++side) {
            CMVMTLVertex v = makeVertex(p[i] + n * (side == 0 ? len : -len));
            setColor(v, color);
            out->push_back(v);
        }
    }
    return true;
}

bool CMVMTLDrawObject::encodePointsAsLine(const QPointF* points, int count, double lineWidth, const QColor& lineColor)
{
    std::vector<CMVMTLVertex> verts;
    if (!lineVertices(points, count, lineWidth, lineColor, &verts))
        return false;
    std::lock_guard<std::mutex> g(lock_);
    return appendStrip(verts);
}

// The corners go in zigzag order, left pair then right pair, so a triangle strip fills the
// rectangle; walking around the edge would not.
bool CMVMTLDrawObject::encodeQuad(const QRectF& r, const QColor& color)
{
    if (!finite(r))
        return false;
    std::vector<CMVMTLVertex> verts;
    for (const QPointF& p : {r.topLeft(), QPointF(r.x(), r.y() + r.height()), QPointF(r.x() + r.width(), r.y()),
                             QPointF(r.x() + r.width(), r.y() + r.height())}) {
        CMVMTLVertex v = makeVertex(p);
        setColor(v, color);
        verts.push_back(v);
    }
    std::lock_guard<std::mutex> g(lock_);
    return appendStrip(verts);
}

// All four vertices carry texIndex, and the image is kept in that slot of images_. Using a slot
// again with another image changes what earlier quads with that texIndex draw, since images are
// looked up at draw time.
bool CMVMTLDrawObject::encodeQuad(const QRectF& r, const std::shared_ptr<PLMTLTextureImage>& image, int texIndex,
                                  const QColor& color)
{
    if (!finite(r) || !image || !image->texture() || texIndex < 0)
        return false;
    const QRectF s = image->srcRect();
    const bool fh = image->flipH();
    const bool fv = image->flipV();
    // (u, v): picture corner, u to the right, v down from the picture's top.
    auto texel = [&](double u, double v) {
        // A flip mirrors within the source rectangle, so the same texels are covered. For a source
        // of (0, 0, 64, 32), the corner u = 0, v = 1 gives (0, 32), or (0, 0) with flipV.
        return QPointF(s.x() + (fh ? 1 - u : u) * s.width(), s.y() + (fv ? 1 - v : v) * s.height());
    };
    struct Corner {
        QPointF pos;
        double u, v;
    };
    // v runs against y: the edge at r.y() gets the picture's bottom and the one at r.y() + height
    // its top.
    const Corner corners[4] = {{QPointF(r.x(), r.y()), 0, 1},
                               {QPointF(r.x(), r.y() + r.height()), 0, 0},
                               {QPointF(r.x() + r.width(), r.y()), 1, 1},
                               {QPointF(r.x() + r.width(), r.y() + r.height()), 1, 0}};
    std::vector<CMVMTLVertex> verts;
    for (const Corner& c : corners) {
        CMVMTLVertex v = makeVertex(c.pos);
        setColor(v, color);
        const QPointF t = texel(c.u, c.v);
        v.texCoord[0] = float(t.x());
        v.texCoord[1] = float(t.y());
        v.texIndex = uint32_t(texIndex);
        verts.push_back(v);
    }
    std::lock_guard<std::mutex> g(lock_);
    if (!appendStrip(verts))
        return false;
    // Reached only once the strip is in, so a refused quad leaves the images alone. Skipped slots
    // hold null, which the draw checks for.
    while (images_.size() <= texIndex)
        images_.append(nullptr);
    images_[texIndex] = image;
    return true;
}

bool CMVMTLDrawObject::encodeQuad(const QRectF& rect, const std::shared_ptr<PLMTLTextureImage>& image, int texIndex)
{
    return encodeQuad(rect, image, texIndex, QColor::fromRgbF(1, 1, 1, 1));
}

// The first corner is repeated at the end, so lineVertices sees a ring and mitres all four
// corners. Costs 10 vertices and 11 indices.
bool CMVMTLDrawObject::encodeStrokedQuad(const QRectF& r, double strokeWidth, const QColor& strokeColor)
{
    if (!finite(r))
        return false;
    const QPointF pts[5] = {QPointF(r.x(), r.y()), QPointF(r.x(), r.y() + r.height()),
                            QPointF(r.x() + r.width(), r.y() + r.height()), QPointF(r.x() + r.width(), r.y()),
                            QPointF(r.x(), r.y())};
    return encodePointsAsLine(pts, 5, strokeWidth, strokeColor);
}

// Left, the two middle points, then right: the strip's two triangles share the vertical diagonal.
bool CMVMTLDrawObject::encodeDiamond(const QRectF& r, const QColor& color)
{
    if (!finite(r))
        return false;
    const double cx = r.x() + r.width() / 2;
    const double cy = r.y() + r.height() / 2;
    std::vector<CMVMTLVertex> verts;
    for (const QPointF& p : {QPointF(r.x(), cy), QPointF(cx, r.y()), QPointF(cx, r.y() + r.height()),
                             QPointF(r.x() + r.width(), cy)}) {
        CMVMTLVertex v = makeVertex(p);
        setColor(v, color);
        verts.push_back(v);
    }
    std::lock_guard<std::mutex> g(lock_);
    return appendStrip(verts);
}

// Walks the outline in order, unlike the filled diamond, and repeats the left point to close the
// ring.
bool CMVMTLDrawObject::encodeStrokedDiamond(const QRectF& r, double strokeWidth, const QColor& strokeColor)
{
    if (!finite(r))
        return false;
    const double cx = r.x() + r.width() / 2;
    const double cy = r.y() + r.height() / 2;
    const QPointF pts[5] = {QPointF(r.x(), cy), QPointF(cx, r.y() + r.height()), QPointF(r.x() + r.width(), cy),
                            QPointF(cx, r.y()), QPointF(r.x(), cy)};
    return encodePointsAsLine(pts, 5, strokeWidth, strokeColor);
}

// Sweeps the angle from 0 to pi and places a vertex above and below the centre at each step, so
// the strip fills the disc in vertical slices. Both ends shrink to a point. A radius of 10 gives 8
// segments, 18 vertices and 19 indices.
bool CMVMTLDrawObject::encodeFilledCircleWithCenter(const QPointF& c, double radius, const QColor& fillColor)
{
    if (!finite(c) || !std::isfinite(radius) || radius < 0)
        return false;
    const int k = circleSegments(radius);
    std::vector<CMVMTLVertex> verts;
    verts.reserve(size_t(2 * (k + 1)));
    for (int i = 0; i <= k; ++i) {
        const double a = M_PI * i / k;
        const double x = c.x() + radius * std::cos(a);
        const double dy = radius * std::sin(a);
        for (double y : {c.y() + dy, c.y() - dy}) {
            CMVMTLVertex v = makeVertex(QPointF(x, y));
            setColor(v, fillColor);
            verts.push_back(v);
        }
    }
    std::lock_guard<std::mutex> g(lock_);
    return appendStrip(verts);
}

// Angles are in radians; an end below the start sweeps the other way. Each step adds an outer and
// an inner vertex, so the strip forms a band.
bool CMVMTLDrawObject::encodeStrokedArcWithCenter(const QPointF& c, double radius, double start, double end,
                                                  double lineWidth, const QColor& strokeColor)
{
    if (!finite(c) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(lineWidth) || radius < 0 || lineWidth <= 0)
        return false;
    const double span = end - start;
    const int n = arcSegments(radius, span);
    const double outer = radius + lineWidth / 2;
    // A line wider than the diameter would push the inner edge through the centre: radius 3 and
    // width 10 give outer 8 and inner 0.
    const double inner = std::max(0.0, radius - lineWidth / 2);
    std::vector<CMVMTLVertex> verts;
    verts.reserve(size_t(2 * (n + 1)));
    for (int i = 0; i <= n; ++i) {
        const double a = start + span * i / n;
        for (double rr : {outer, inner}) {
            CMVMTLVertex v = makeVertex(QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a)));
            setColor(v, strokeColor);
            verts.push_back(v);
        }
    }
    std::lock_guard<std::mutex> g(lock_);
    return appendStrip(verts);
}

// Adds to the counts rather than setting them, so a caller can total several shapes before
// creating the object. It must use the same segment function and the same n + 1 rule as the
// encoder, or the capacity will not fit.
void CMVMTLDrawObject::updateVertexCountForFilledCircle(int* vertexCount, int* indexCount, const QPointF&,
                                                        double radius, PLMTLPrimitiveType)
{
    const int n = 2 * (circleSegments(std::isfinite(radius) ? radius : 0) + 1);
    if (vertexCount)
        *vertexCount += n;
    if (indexCount)
        *indexCount += n + 1;
}

// The same for arcs: radius 100 over a span of pi adds 160 vertices and 161 indices. The line
// width does not affect the counts.
void CMVMTLDrawObject::updateVertexCountForStrokedArc(int* vertexCount, int* indexCount, double radius, double start,
                                                      double end, PLMTLPrimitiveType)
{
    const double span = std::isfinite(end - start) ? end - start : 0;
    const int n = 2 * (arcSegments(std::isfinite(radius) ? radius : 0, span) + 1);
    if (vertexCount)
        *vertexCount += n;
    if (indexCount)
        *indexCount += n + 1;
}

void CMVMTLDrawObject::executeInRenderEncoder(PLMTLRenderCommandEncoder* encoder, PLMTLArgumentEncoder*,
                                              PLMTLCommandBuffer* commandBuffer)
{
    if (!encoder)
        return;
    QOpenGLFunctions_4_5_Core* gl = encoder->gl();
    PLGLContextObjects* objs = encoder->contextObjects();
    if (!gl || !objs)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (indices_.empty() || vertices_.empty())
        return;
    // Made here because this is where a GL context is at hand. The storage cannot be resized, so
    // it gets the full capacity, and roomFor keeps later uploads within it.
    if (!vertexBuffer_) {
        gl->glCreateBuffers(1, &vertexBuffer_);
        gl->glNamedBufferStorage(vertexBuffer_, GLsizeiptr(vertexCapacity_) * GLsizeiptr(sizeof(CMVMTLVertex)), nullptr,
                                 GL_DYNAMIC_STORAGE_BIT);
        gl->glCreateBuffers(1, &indexBuffer_);
        gl->glNamedBufferStorage(indexBuffer_, GLsizeiptr(indexCapacity_) * 2, nullptr, GL_DYNAMIC_STORAGE_BIT);
        dirty_ = true;
    }
    if (dirty_) {
        gl->glNamedBufferSubData(vertexBuffer_, 0, GLsizeiptr(vertices_.size() * sizeof(CMVMTLVertex)),
                                 vertices_.data());
        gl->glNamedBufferSubData(indexBuffer_, 0, GLsizeiptr(indices_.size() * 2), indices_.data());
        dirty_ = false;
    }
    const GLuint vao = objs->drawObjectVertexArray();
    gl->glBindVertexArray(vao);
    gl->glVertexArrayVertexBuffer(vao, 0, vertexBuffer_, 0, GLsizei(sizeof(CMVMTLVertex)));
    gl->glVertexArrayElementBuffer(vao, indexBuffer_);
    const GLenum mode = PLMTLRenderCommandEncoder::glPrimitive(primitiveType_);

    // Runs of primitives (split at restarts) that sample the same image, one draw each.
    const size_t n = indices_.size();
    // A run is a stretch of indices drawn with one image. With a quad on image 0, a plain quad and
    // a quad on image 1, five indices each, the first call draws 10 indices from offset 0 and the
    // second 5 from byte offset 20.
    size_t runStart = 0;
    uint32_t runTex = noTexture;
    auto flush = [&](size_t endIndex) {
        if (endIndex <= runStart)
            return;
        // An empty slot or an image without a texture binds nothing; the run is still drawn.
        if (runTex != noTexture && int(runTex) < images_.size() && images_[int(runTex)] &&
            images_[int(runTex)]->texture())
            encoder->setFragmentTexture(images_[int(runTex)]->texture(), 0, true);
        gl->glBindVertexArray(vao);
        gl->glDrawElements(mode, GLsizei(endIndex - runStart), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(runStart * 2));
    };
    size_t primStart = 0;
    while (primStart < n) {
        size_t primEnd = primStart;
        uint32_t tex = noTexture;
        while (primEnd < n && indices_[primEnd] != restartIndex) {
            const uint16_t idx = indices_[primEnd];
            // The first textured vertex decides for the whole primitive, so one strip cannot mix
            // images.
            if (tex == noTexture && idx < vertices_.size())
                tex = vertices_[idx].texIndex;
            ++primEnd;
        }
        if (primEnd < n)
            ++primEnd;   // the restart belongs to the primitive before it
        // A plain primitive never splits a run, since it samples no image; it joins whichever run
        // is open.
        if (tex != noTexture && runTex != noTexture && tex != runTex) {
            flush(primStart);
            runStart = primStart;
        }
        if (tex != noTexture)
            runTex = tex;
        primStart = primEnd;
    }
    // The loop draws a run only when the next one begins, so the last is still pending here.
    flush(n);
    gl->glBindVertexArray(objs->emptyVertexArray());
    // The handler does nothing when called; its captured copy of the list keeps the images alive
    // until the command buffer completes, even if this object is destroyed or its slots change.
    if (commandBuffer && !images_.isEmpty())
        commandBuffer->addCompletedHandler([held = images_] {});
}
