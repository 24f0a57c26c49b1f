// Renders an image graph. Leaves, transforms, crops and alpha fold into a "sampler" (a texture
// or a colour seen through a projective map and two clip rectangles) that a shader reads
// directly; only a blend whose input is itself a blend, or a transform that would rotate a
// crop, renders that input into an intermediate texture first. A chain of n blends thus costs
// n draws, each reading two samplers.
#include "platform/coreimage/CIImageNode.h"

#include "platform/blend/MSLCompModeController.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QHash>
#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Node = CIImage::Node;

// Makes a full-target quad from the vertex number alone, with no vertex buffer: 0 to 3 give (-1,
// -1), (-1, 1), (1, -1) and (1, 1), in the order a triangle strip needs.
const char* kVert = R"(#version 450 core
void main()
{
    vec2 p = vec2((gl_VertexID & 2) != 0 ? 1.0 : -1.0, (gl_VertexID & 1) != 0 ? 1.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// %1: the blend function, or empty for a plain copy of the foreground. %2: the function library.
const char* kFrag = R"(#version 450 core
struct PLCISampler {
    vec4 m0, m1, m2;    // output space to picture space, rows of a projective map
    vec4 clipOut;       // x0, y0, x1, y1 in output space
    vec4 clipSrc;       // x0, y0, x1, y1 in picture space
    vec4 srcRect;       // the picture's texels: x, y, width, height (rows top-down)
    vec4 info;          // kind (0 none, 1 texture, 2 colour, 3 pattern), flipH (a pattern: which), flipV, alpha
    vec4 color;
};
layout(std140, binding = 16) uniform PLCIDraw {
    PLCISampler fg;
    PLCISampler bg;
    vec4 frame;         // origin x, origin y, target height, target flipped
};
layout(binding = 0) uniform sampler2D fgTex;
layout(binding = 1) uniform sampler2D bgTex;
layout(location = 0) out vec4 fragColor;
%2
// A pattern at picture point q: clipSrc holds its second colour, srcRect its parameters.
vec4 plciPattern(PLCISampler s, vec2 q)
{
    int which = int(s.info.y + 0.5);
    vec4 p = s.srcRect;
    if (which == 0 || which == 1) {   // checkerboard, stripes: centre, width, sharpness
        vec2 u = (q - p.xy) / max(p.z, 1e-6);
        vec2 f = fract(u);
        float parity = which == 0 ? mod(floor(u.x) + floor(u.y), 2.0) : mod(floor(u.x), 2.0);
        vec4 own = parity < 0.5 ? s.color : s.clipSrc;
        float d = which == 0 ? min(min(f.x, 1.0 - f.x), min(f.y, 1.0 - f.y)) : min(f.x, 1.0 - f.x);
        float e = (1.0 - clamp(p.w, 0.0, 1.0)) * 0.5;
        float k = e > 0.0 ? smoothstep(0.0, e, d) : 1.0;
        return mix(mix(s.color, s.clipSrc, 0.5), own, k);
    }
    if (which == 2) {   // linear: point0, point1
        vec2 axis = p.zw - p.xy;
        float len2 = dot(axis, axis);
        float t = len2 > 0.0 ? clamp(dot(q - p.xy, axis) / len2, 0.0, 1.0) : 0.0;
        return mix(s.color, s.clipSrc, t);
    }
    if (which == 3) {   // radial: centre, radius0, radius1
        float r = length(q - p.xy);
        float span = p.w - p.z;
        float t = abs(span) > 0.0 ? clamp((r - p.z) / span, 0.0, 1.0) : (r < p.z ? 0.0 : 1.0);
        return mix(s.color, s.clipSrc, t);
    }
    // Random: one value per channel and whole pixel, the same wherever it is drawn.
    uvec2 c = uvec2(ivec2(floor(q)) + ivec2(1 << 20));
    uint h = c.x * 1664525u + c.y * 1013904223u;
    vec4 r;
    for (int i = 0; i < 4; ++i) {
        h ^= h >> 16; h *= 0x7feb352du; h ^= h >> 15; h *= 0x846ca68bu; h ^= h >> 16;
        r[i] = float(h & 0xffffu) / 65535.0;
        h += 0x9e3779b9u;
    }
    return r;
}
vec4 plciSample(PLCISampler s, sampler2D t, vec2 p)
{
    if (s.info.x < 0.5)
        return vec4(0.0);
    if (p.x < s.clipOut.x || p.y < s.clipOut.y || p.x >= s.clipOut.z || p.y >= s.clipOut.w)
        return vec4(0.0);
    vec4 c;
    if (s.info.x > 2.5) {
        vec3 h = vec3(p, 1.0);
        float w = dot(s.m2.xyz, h);
        if (w <= 0.0)
            return vec4(0.0);
        c = plciPattern(s, vec2(dot(s.m0.xyz, h), dot(s.m1.xyz, h)) / w);
    } else if (s.info.x < 1.5) {
        vec3 h = vec3(p, 1.0);
        float w = dot(s.m2.xyz, h);
        if (w <= 0.0)
            return vec4(0.0);
        vec2 q = vec2(dot(s.m0.xyz, h), dot(s.m1.xyz, h)) / w;
        if (q.x < s.clipSrc.x || q.y < s.clipSrc.y || q.x >= s.clipSrc.z || q.y >= s.clipSrc.w)
            return vec4(0.0);
        float u = s.info.y > 0.5 ? s.srcRect.z - q.x : q.x;
        float v = s.info.z > 0.5 ? q.y : s.srcRect.w - q.y;
        // Texel centres at the picture's edges bound the read: filtering never reaches outside it.
        vec2 lo = s.srcRect.xy + 0.5, hi = max(lo, s.srcRect.xy + s.srcRect.zw - 0.5);
        c = textureLod(t, clamp(s.srcRect.xy + vec2(u, v), lo, hi) / vec2(textureSize(t, 0)), 0.0);
    } else {
        c = s.color;
    }
    c.a *= s.info.w;
    return c;
}
void main()
{
    float y = frame.w > 0.5 ? gl_FragCoord.y : frame.z - gl_FragCoord.y;
    vec2 p = frame.xy + vec2(gl_FragCoord.x, y);
    vec4 s = plciSample(fg, fgTex, p);
#ifdef PLCI_BLEND
    fragColor = PLCI_BLEND(s, plciSample(bg, bgTex, p));
#else
    fragColor = s;
#endif
}
)";

// Mirrors PLCISampler field for field. Each member is four floats because std140 puts a vec4 on 16
// bytes; eight of them make the 128 bytes asserted below. A change to either struct must be made
// in both.
struct GLSampler {
    float m0[4], m1[4], m2[4];
    float clipOut[4];
    float clipSrc[4];
    float srcRect[4];
    float info[4];
    float color[4];
};
// Mirrors the PLCIDraw block: fg at byte 0, bg at 128, frame at 256, 272 bytes in all.
struct GLDraw {
    GLSampler fg;
    GLSampler bg;
    float frame[4];
};
static_assert(sizeof(GLSampler) == 128, "std140 layout of PLCISampler");

// What one shader read needs, gathered while walking down the graph. The default, kind 0, reads as
// transparent and stands for empty input and for failure alike. clipOut lies in output space and
// moves with each transform above it; it counts only when clipOutInfinite is false. clipSrc lies
// in picture space and stays put.
struct Sampler {
    int kind = 0;   // 0 none, 1 texture, 2 colour, 3 pattern
    std::shared_ptr<PLMTLTextureImage> texture;
    QTransform toSource;   // output space to picture space
    bool clipOutInfinite = true;
    QRectF clipOut;
    QRectF clipSrc;
    double alpha = 1.0;
    CIColor color;
    Node::Pattern pattern = Node::Pattern::Checkerboard;
    CIColor color1;
    double params[4] = {0, 0, 0, 0};
};

// One Context serves the whole recursion of a render call, so intermediates of nested passes
// gather in a single list.
struct Context {
    PLMTLCommandBuffer* cb;
    std::vector<std::shared_ptr<PLMTLTextureImage>> keep;   // intermediates, held to completion
};

// True for scaling, mirroring and moving, where a rectangle maps exactly to its mapped bounds. The
// comparison with zero is exact, and a quarter turn counts as not aligned; a false answer costs at
// most an extra pass, not a wrong picture.
bool axisAligned(const QTransform& t)
{
    return t.m12() == 0.0 && t.m21() == 0.0 && t.m13() == 0.0 && t.m23() == 0.0;
}

// Builds the pipeline for a blend function once and keeps it by name; the empty name is the plain
// copy. The lock is held through the build, so two threads asking for the same blend do not both
// compile it.
std::shared_ptr<PLMTLRenderPipelineState> pipelineFor(const QString& blend)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<PLMTLRenderPipelineState>> cache;
    std::lock_guard g(lock);
    const auto it = cache.constFind(blend);
    if (it != cache.constEnd())
        return it.value();
    // An added blend mode brings its own function; the built-ins are always there.
    const QByteArray functions = blend.isEmpty() ? MSLCompModeController::glslFunctionLibrary()
                                                 : MSLCompModeController::global().glslFunctionsForMode(blend);
    QByteArray frag = QByteArray(kFrag).replace("%2", functions);
    // GLSL wants #version before everything else, so the define goes in right after it. For
    // SourceOver, main then ends in SourceOver(foreground, background); without the define it
    // writes the foreground as it is.
    if (!blend.isEmpty())
        frag.replace("#version 450 core\n", "#version 450 core\n#define PLCI_BLEND " + blend.toLatin1() + "\n");
    PLMTLRenderPipelineDescriptor d;
    d.vertexFunction = std::make_shared<PLMTLFunction>(QStringLiteral("PLCIVert"), PLMTLFunctionType::Vertex,
                                                       QByteArray(kVert));
    d.fragmentFunction = std::make_shared<PLMTLFunction>(QStringLiteral("PLCIFrag") + blend,
                                                         PLMTLFunctionType::Fragment, frag);
    d.label = QStringLiteral("CIImage ") + (blend.isEmpty() ? QStringLiteral("copy") : blend);
    QString error;
    auto p = PLMTLRenderPipelineState::create(d, &error);
    if (!p)
        PLLog("ERR: unable to make PSO for %s, %s", qPrintable(d.label), qPrintable(error));
    // A failed build is stored as null too, so it is logged once and later calls get null without
    // another compile.
    cache.insert(blend, p);
    return p;
}

// Declared early because the three functions call each other: draw asks samplerFor for its inputs,
// samplerFor may call materialize, and materialize draws into a new texture. The recursion ends
// because each round works further down the graph.
bool draw(const std::shared_ptr<const Node>& node, PLMTLRenderCommandEncoder* encoder,
          const std::shared_ptr<PLMTLTextureImage>& target, const QPointF& origin, Context& ctx);

// The region is the area, in the node's own space, that the caller will read. Leaves ignore it; it
// bounds the size of intermediates and is what makes an infinite input drawable.
Sampler samplerFor(const std::shared_ptr<const Node>& node, const QRectF& region, Context& ctx);

// Renders the node over `region` (its own space) into a new texture and answers a sampler of it.
Sampler materialize(const std::shared_ptr<const Node>& node, const QRectF& region, Context& ctx)
{
    Sampler s;
    // Only the part that is both covered and wanted is rendered; an infinite node has no usable
    // extent, so the region alone decides.
    QRectF r = node->infinite ? region : node->extent.intersected(region);
    const int maxSize = RenderProperties::global().max2DTextureSize();
    // Rounds outwards to whole pixels so texels line up with image pixels: 10.3 to 20.6 becomes 10
    // to 21, 11 texels wide.
    r = QRectF(std::floor(r.x()), std::floor(r.y()), std::ceil(r.right()) - std::floor(r.x()),
               std::ceil(r.bottom()) - std::floor(r.y()));
    // Written as negated comparisons so that NaN sizes fail as well. An empty area, or one beyond
    // the largest texture size, gives the kind 0 sampler.
    if (!(r.width() >= 1) || !(r.height() >= 1) || r.width() > maxSize || r.height() > maxSize)
        return s;
    const auto pool = PLMTLPool::global();
    auto tex = pool ? pool->bgra8TexSized(r.size()) : nullptr;
    if (!tex)
        return s;
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = tex->texture();
    // This pass opens and ends while the caller's encoder is still open on the same command
    // buffer, which is why draw attaches its own target again afterwards.
    auto encoder = ctx.cb->renderCommandEncoder(pass);
    if (!encoder)
        return s;
    // With y up, the top-left of a QRectF is its lowest x and y, which is the bottom-left corner
    // of the picture.
    const bool ok = draw(node, encoder.get(), tex, r.topLeft(), ctx);
    encoder->endEncoding();
    if (!ok)
        return s;
    ctx.keep.push_back(tex);
    s.kind = 1;
    s.texture = tex;
    // Moves the region's corner to the texture's origin: with r starting at (10, 20), point (12,
    // 25) reads picture point (2, 5).
    s.toSource = QTransform::fromTranslate(-r.x(), -r.y());
    s.clipSrc = QRectF(0, 0, r.width(), r.height());
    return s;
}

// Folds a node into one sampler by taking its input's sampler first and then adjusting the map,
// clip or alpha. Kind 0 is handed up as soon as it turns up, since nothing done to it would make
// it visible.
Sampler samplerFor(const std::shared_ptr<const Node>& node, const QRectF& region, Context& ctx)
{
    Sampler s;
    switch (node->kind) {
    case Node::Kind::Empty:
        return s;
    case Node::Kind::Texture: {
        const QRectF src = node->texture->srcRect();
        // Zero, negative and NaN sizes all fail here, before they could reach the shader's
        // division and clamping.
        if (!(src.width() > 0) || !(src.height() > 0))
            return s;
        s.kind = 1;
        s.texture = node->texture;
        s.clipSrc = QRectF(0, 0, src.width(), src.height());
        return s;
    }
    case Node::Kind::Color:
        s.kind = 2;
        s.color = node->color;
        return s;
    case Node::Kind::Pattern:
        s.kind = 3;
        s.color = node->color;
        s.pattern = node->pattern;
        s.color1 = node->color1;
        std::copy(std::begin(node->params), std::end(node->params), std::begin(s.params));
        return s;
    case Node::Kind::Transform: {
        const QTransform& t = node->transform;
        const QTransform inv = t.inverted();
        // An infinite input is asked only for what the region maps back to; a finite one for its
        // whole extent.
        const QRectF inner = node->a->infinite ? inv.mapRect(region) : node->a->extent;
        s = samplerFor(node->a, inner, ctx);
        if (s.kind == 0)
            return s;
        // The shader's output clip is an upright rectangle and cannot follow a turned or projected
        // crop. The input is therefore drawn with its crop into a texture, whose own edges then
        // move with the map. The new sampler replaces the old one entirely, so alpha already in
        // the pixels is not applied twice.
        if (!s.clipOutInfinite && !axisAligned(t))
            s = materialize(node->a, inner, ctx);
        if (s.kind == 0)
            return s;
        // Qt multiplies row vectors, so the left matrix acts first: this node's inverse, then the
        // input's map. For a picture scaled by 2 and then moved by 10, output x 30 goes to 20 and
        // then to picture x 10.
        s.toSource = inv * s.toSource;
        // The clip goes forward through t while the map goes backward, because the shader tests it
        // against output points.
        if (!s.clipOutInfinite)
            s.clipOut = t.mapRect(s.clipOut);
        return s;
    }
    case Node::Kind::Crop:
        // The narrowed region keeps any intermediate further down no larger than the crop needs.
        s = samplerFor(node->a, region.intersected(node->rect), ctx);
        if (s.kind == 0)
            return s;
        // Nested crops intersect. If they do not overlap, the result is the null rectangle, which
        // lets no point through because the shader excludes the upper bounds.
        s.clipOut = s.clipOutInfinite ? node->rect : s.clipOut.intersected(node->rect);
        s.clipOutInfinite = false;
        return s;
    case Node::Kind::Alpha:
        s = samplerFor(node->a, region, ctx);
        // Nested factors multiply: 0.5 inside 0.5 leaves 0.25.
        s.alpha *= node->alpha;
        return s;
    case Node::Kind::Blend:
        // A sampler can hold one picture only, so a blend used as an input has to become a
        // texture. The blend at the top of a pass does not come here; draw handles it directly.
        return materialize(node, region, ctx);
    }
    return s;
}

// Packs a sampler into the uniform layout. Fields its kind does not use stay zero.
void fill(GLSampler& g, const Sampler& s)
{
    g = GLSampler{};
    g.info[0] = float(s.kind);
    g.info[3] = float(s.alpha);
    // Close to the largest float, so no pixel position falls outside; the double-sized infinite
    // rectangle would not fit.
    const float big = 3.0e38f;
    if (s.clipOutInfinite) {
        g.clipOut[0] = g.clipOut[1] = -big;
        g.clipOut[2] = g.clipOut[3] = big;
    } else {
        const QRectF c = s.clipOut.normalized();
        g.clipOut[0] = float(c.left()), g.clipOut[1] = float(c.top());
        g.clipOut[2] = float(c.right()), g.clipOut[3] = float(c.bottom());
    }
    auto put = [](float* out, const CIColor& c) {
        out[0] = float(c.red()), out[1] = float(c.green()), out[2] = float(c.blue()), out[3] = float(c.alpha());
    };
    if (s.kind == 1 || s.kind == 3) {
        const QTransform& t = s.toSource;
        // Qt computes x as m11 * x + m21 * y + m31, so each shader row takes a column of the
        // QTransform. A shift of -10 in m31 thus ends up in the third place of m0. m2 gives the
        // divisor for perspective.
        g.m0[0] = float(t.m11()), g.m0[1] = float(t.m21()), g.m0[2] = float(t.m31());
        g.m1[0] = float(t.m12()), g.m1[1] = float(t.m22()), g.m1[2] = float(t.m32());
        g.m2[0] = float(t.m13()), g.m2[1] = float(t.m23()), g.m2[2] = float(t.m33());
    }
    if (s.kind == 3) {
        // The shader compares this number with 0 to 3 and treats the rest as Random, so the order
        // of Node::Pattern must match its branches.
        g.info[1] = float(int(s.pattern));
        put(g.color, s.color);
        put(g.clipSrc, s.color1);
        for (int i = 0; i < 4; ++i)
            g.srcRect[i] = float(s.params[i]);
    } else if (s.kind == 1) {
        g.clipSrc[0] = float(s.clipSrc.left()), g.clipSrc[1] = float(s.clipSrc.top());
        g.clipSrc[2] = float(s.clipSrc.right()), g.clipSrc[3] = float(s.clipSrc.bottom());
        // clipSrc counts from the picture's own corner, while this rectangle says where the
        // picture sits in the texture; the shader adds the offset and applies the flips.
        const QRectF r = s.texture->srcRect();
        g.srcRect[0] = float(r.x()), g.srcRect[1] = float(r.y());
        g.srcRect[2] = float(r.width()), g.srcRect[3] = float(r.height());
        g.info[1] = s.texture->flipH() ? 1.0f : 0.0f;
        g.info[2] = s.texture->flipV() ? 1.0f : 0.0f;
    } else if (s.kind == 2) {
        put(g.color, s.color);
    }
}

// Fills the whole target with one node: a blend reads two samplers, anything else one. False means
// nothing was drawn for this node, and materialize turns that into a kind 0 sampler.
bool draw(const std::shared_ptr<const Node>& node, PLMTLRenderCommandEncoder* encoder,
          const std::shared_ptr<PLMTLTextureImage>& target, const QPointF& origin, Context& ctx)
{
    const auto tex = target->texture();
    const QRectF region(origin, QSizeF(tex->width(), tex->height()));
    Sampler fg, bg;
    QString blend;
    if (node->kind == Node::Kind::Blend) {
        // Both inputs are resolved before any state is set, because resolving may run complete
        // passes that bind their own framebuffer, pipeline and textures.
        fg = samplerFor(node->a, region, ctx);
        bg = samplerFor(node->b, region, ctx);
        blend = node->blendName;
    } else {
        fg = samplerFor(node, region, ctx);
    }
    if (!blend.isEmpty() && !MSLCompModeController::global().hasCompModeNamed(blend))
        return false;
    // Every pass of a context draws through the context's one framebuffer: an intermediate
    // rendered above took it over, so this pass's target goes back onto it.
    QOpenGLFunctions_4_5_Core* gl = encoder->gl();
    if (gl && encoder->contextObjects()) {
        const GLuint fbo = encoder->contextObjects()->framebuffer();
        gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex->name(), 0);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        // Intermediates have sizes of their own, so the viewport has to be set again along with
        // the attachment.
        gl->glViewport(0, 0, tex->width(), tex->height());
    }
    const auto pipeline = pipelineFor(blend);
    if (!pipeline)
        return false;
    GLDraw u{};
    fill(u.fg, fg);
    // Without a blend bg keeps its default kind 0, and the copy shader does not read it.
    fill(u.bg, bg);
    u.frame[0] = float(origin.x());
    u.frame[1] = float(origin.y());
    u.frame[2] = float(tex->height());
    // Chooses how the shader finds image y. An unflipped target stores its top row first, so at
    // height 50 the row at 0.5 is image y 49.5; a flipped one takes the row position as it is.
    u.frame[3] = target->flipV() ? 1.0f : 0.0f;
    encoder->setRenderPipelineState(pipeline);
    encoder->setFragmentBytes(&u, sizeof u, 0);
    // Colours and patterns are computed in the shader without a texture read, so their unit needs
    // no binding.
    if (fg.kind == 1)
        encoder->setFragmentTexture(fg.texture->texture(), 0, true);
    if (bg.kind == 1)
        encoder->setFragmentTexture(bg.texture->texture(), 1, true);
    encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
    for (const Sampler* s : {&fg, &bg})
        if (s->kind == 1)
            ctx.cb->noteWritten(s->texture->texture());   // kept alive until completion
    return true;
}

} // namespace

bool CIImageRenderer::render(const std::shared_ptr<const Node>& node, PLMTLRenderCommandEncoder* encoder,
                             const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer)
{
    if (!node || !encoder || !target || !target->texture() || !commandBuffer)
        return false;
    Context ctx{commandBuffer, {}};
    const bool ok = draw(node, encoder, target, QPointF(0, 0), ctx);
    // The handler has no work to do; its capture holds the intermediates until the command buffer
    // lets go of it. This happens after a failed draw too, since nested passes may already be
    // recorded.
    if (!ctx.keep.empty())
        commandBuffer->addCompletedHandler([keep = std::move(ctx.keep)] {});
    return ok;
}
