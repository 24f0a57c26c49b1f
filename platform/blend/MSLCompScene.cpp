#include "platform/blend/MSLCompScene.h"

#include "platform/blend/MSLCompModeController.h"
#include "platform/blend/MSLCompRecipe.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLCPUPicture.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLPixelOrder.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Corners in clip space and their texel coordinates times the perspective weight q. Every corner
// has w = 1, so the coordinates are interpolated without perspective (the same values, and a
// divide less per pixel on a software rasterizer); a free quad's perspective comes from q.
const char* kStepVert = R"(#version 450 core
layout(std140, binding = 0) uniform MSLCompStepQuad { vec4 pos[4]; vec4 tcq[4]; };
layout(location = 0) noperspective out vec3 vTcq;
void main()
{
    vTcq = tcq[gl_VertexID].xyz;
    gl_Position = vec4(pos[gl_VertexID].xy, 0.0, 1.0);
}
)";

// %1 is the mode's function. What is below is read at the fragment's own texel, so a step
// touches each texel once and the read needs only a barrier before the draw.
const char* kStepFrag = R"(#version 450 core
// params.x: opacity; clampRect: the texel centres at the picture's edges, so that filtering
// never reads texels outside its visible rectangle (a crop).
layout(std140, binding = 16) uniform MSLCompStepParams { vec4 params; vec4 clampRect; };
layout(binding = 0) uniform sampler2D srcTex;
layout(binding = 1) uniform sampler2D dstTex;
layout(location = 0) noperspective in vec3 vTcq;
layout(location = 0) out vec4 fragColor;
%2
void main()
{
    vec2 tc = clamp(vTcq.xy / vTcq.z, clampRect.xy, clampRect.zw);
    vec4 s = textureLod(srcTex, tc / vec2(textureSize(srcTex, 0)), 0.0);
    s.a *= params.x;
    vec4 d = texelFetch(dstTex, ivec2(gl_FragCoord.xy), 0);
    fragColor = %1(s, d);
}
)";

// The steps that GL's blend stage finishes, over an opaque background: the shader
// only prepares the source (opacity in its alpha), per mode:
//   SourceOver, SourceAtop  s over d            src * a + dst * (1 - a)
//   Addition                d + s * a            src * a + dst
//   Multiply                d * mix(1, s, a)     dst * src
//   Screen                  s' + d * (1 - s')    src + dst * (1 - src), s' = s * a
// and the alpha stays 1. A picture shown at its size on whole pixels (PL_TEXEL_FOR_PIXEL) is
// read nearest at each pixel's centre, which is its texel's: the filter would return just that
// texel, at more cost. Over the clear black every mode but Multiply gives (s * a, 1): the first
// step that covers the whole target may write that straight (PL_OVER_BLACK), and the target
// needs no clear. The product s * a is still the blend stage's (its rounding differs from the
// shader's), by a second output; Screen's shader makes it already.
const char* kBlendStageFrag = R"(#version 450 core
layout(std140, binding = 16) uniform MSLCompStepParams { vec4 params; vec4 clampRect; };
layout(binding = 0) uniform sampler2D srcTex;
layout(location = 0) noperspective in vec3 vTcq;
layout(location = 0) out vec4 fragColor;
#if defined(PL_OVER_BLACK)
layout(location = 0, index = 1) out vec4 fragFactor;
#endif
void main()
{
#if defined(PL_TEXEL_FOR_PIXEL)
    // Here the corners carry normalised coordinates at weight 1.
    vec4 s = texture(srcTex, vTcq.xy);
#else
    vec2 tc = clamp(vTcq.xy / vTcq.z, clampRect.xy, clampRect.zw);
    vec4 s = textureLod(srcTex, tc / vec2(textureSize(srcTex, 0)), 0.0);
#endif
    s.a *= params.x;
#if defined(PL_OVER_BLACK_SCREEN)
    fragColor = vec4(s.rgb * s.a, 1.0);
#elif defined(PL_OVER_BLACK)
    fragColor = vec4(s.rgb, 1.0);
    fragFactor = vec4(s.a);
#elif defined(PL_MULTIPLY)
    fragColor = vec4(mix(vec3(1.0), s.rgb, s.a), 1.0);
#elif defined(PL_SCREEN)
    fragColor = vec4(s.rgb * s.a, 1.0);
#else
    fragColor = s;
#endif
}
)";

struct StepQuad {
    float pos[4][4];
    float tcq[4][4];
};

// Perspective weights of a quad in strip order (bottom-left, top-left, bottom-right, top-right):
// the diagonals are 0-3 and 1-2. All 1 when the quad is not convex.
void quadWeights(const QPointF p[4], float q[4])
{
    for (int i = 0; i < 4; ++i)
        q[i] = 1.0f;
    const QPointF a = p[0], b = p[3], c = p[1], d = p[2];
    const QPointF r = b - a, s = d - c;
    const double den = r.x() * s.y() - r.y() * s.x();
    if (std::fabs(den) < 1e-12)
        return;
    const QPointF ca = c - a;
    const double t = (ca.x() * s.y() - ca.y() * s.x()) / den;
    const double u = (ca.x() * r.y() - ca.y() * r.x()) / den;
    if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0))
        return;
    const QPointF x = a + t * r;
    auto len = [](const QPointF& v) { return std::hypot(v.x(), v.y()); };
    const double d0 = len(p[0] - x), d3 = len(p[3] - x), d1 = len(p[1] - x), d2 = len(p[2] - x);
    if (d0 <= 0 || d1 <= 0 || d2 <= 0 || d3 <= 0)
        return;
    q[0] = float((d0 + d3) / d3);
    q[3] = float((d0 + d3) / d0);
    q[1] = float((d1 + d2) / d2);
    q[2] = float((d1 + d2) / d1);
}

// Whether the step is an upright rectangle over all of the canvas bounds (it rewrites every texel).
bool coversTarget(const MSLCompRecipeStep& step, const QRectF& bounds)
{
    const auto& v = step.verts();
    const bool upright = v[0].position[0] == v[1].position[0] && v[2].position[0] == v[3].position[0] &&
                         v[0].position[1] == v[2].position[1] && v[1].position[1] == v[3].position[1];
    return upright && step.vertexBounds().contains(bounds);
}

// Whether the step shows its picture texel for pixel: an upright rectangle the picture's size,
// on whole pixels, of whole texels. Every fragment then samples a texel's centre, where linear
// filtering returns that texel, so the cheaper nearest read gives the very same picture (a crop
// of half a texel, flipped, would put the reads on texel edges).
bool texelForPixel(const MSLCompRecipeStep& step, const QRectF& pixels, const QRectF& picture)
{
    const auto& v = step.verts();
    const bool upright = v[0].position[0] == v[1].position[0] && v[2].position[0] == v[3].position[0] &&
                         v[0].position[1] == v[2].position[1] && v[1].position[1] == v[3].position[1];
    auto whole = [](double x) { return std::fabs(x - std::round(x)) < 1e-4; };
    return upright && whole(pixels.x()) && whole(pixels.y()) && whole(picture.x()) && whole(picture.y()) &&
           whole(picture.width()) && whole(picture.height()) && std::fabs(pixels.width() - picture.width()) < 1e-4 && std::fabs(pixels.height() - picture.height()) < 1e-4;
}

// Whether the step's picture lands texel for texel on the target's own texels, unmirrored, from
// a texture of the target's format: a copy then moves the very texels the draw would read.
bool copiesTexelForTexel(const MSLCompRecipeStep& step, const QRectF& pixels, const PLMTLTextureImage& image,
                         QSize target, PLMTLPixelFormat format)
{
    const auto& v = step.verts();   // strip order: bottom-left, top-left, bottom-right, top-right
    const auto src = image.texture();
    const auto* info = PLMTLPixelFormatGetInfo(format);
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
    return !image.flipH() && !image.flipV() && v[0].position[0] < v[2].position[0] &&
           v[0].position[1] < v[1].position[1] && near(pixels.x(), 0) && near(pixels.y(), 0) &&
           near(pixels.width(), target.width()) && near(pixels.height(), target.height()) && src &&
           src->pixelFormat() == format && info && !info->compressed;
}
// Whether a render draws the step at all (it skips it otherwise).
bool drawable(const MSLCompRecipeStep* step)
{
    return step && step->img() && step->img()->texture() && step->opacity() > 0.0f && step->vertsFinite();
}

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Where the step lands on a W x H target showing the canvas bounds B, in texels (rows from the top).
QRectF targetPixels(const MSLCompRecipeStep& step, const QRectF& B, double W, double H)
{
    const QRectF vb = step.vertexBounds();
    return QRectF((vb.left() - B.x()) / B.width() * W, (1.0 - (vb.bottom() - B.y()) / B.height()) * H,
                  vb.width() / B.width() * W, vb.height() / B.height() * H);
}

// base + top * a / 255 per byte (rounded as the blend stage rounds its unorm product), saturated;
// with `bgra`, each pixel's red and blue written in each other's place.
void addScaled(const std::uint8_t* base, const std::uint8_t* top, std::uint8_t* out, qsizetype n, unsigned a,
               bool bgra)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), scale = _mm_set1_epi16(short(a)), half = _mm_set1_epi16(128);
    const auto scaled = [&](__m128i t) {
        const __m128i m = _mm_add_epi16(_mm_mullo_epi16(t, scale), half);
        return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i r = _mm_packus_epi16(scaled(_mm_unpacklo_epi8(t, zero)), scaled(_mm_unpackhi_epi8(t, zero)));
        const __m128i sum = _mm_adds_epu8(b, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bgra ? PLSwapRedAndBlue(sum) : sum);
    }
#endif
    const qsizetype tail = i;
    for (; i < n; ++i) {
        const unsigned t = top[i] * a + 128;
        const unsigned v = base[i] + ((t + (t >> 8)) >> 8);
        out[i] = std::uint8_t(v > 255 ? 255 : v);
    }
    if (bgra)
        PLSwapRedAndBlue(out + tail, (n - tail) / 4);
}

} // namespace

MSLCompScene::MSLCompScene(std::shared_ptr<PLMTLDevice> device, Variant variant, const MSLCompModeController* modes)
    : device_(std::move(device)), variant_(variant), softwareRenderer_(device_ && device_->isSoftwareRenderer()),
      modes_(modes ? modes : &MSLCompModeController::global()),
      cpuBand_(softwareRenderer_ ? std::make_unique<std::uint8_t[]>(kCPUBandBytes) : nullptr)
{
}

QByteArray MSLCompScene::stepFragmentSource(const QString& name)
{
    const QByteArray functions = MSLCompModeController::global().glslFunctionsForMode(name);
    if (functions.isEmpty())
        return {};
    return QString::fromLatin1(kStepFrag).arg(name, QString::fromUtf8(functions)).toUtf8();
}

std::shared_ptr<PLMTLRenderPipelineState> MSLCompScene::makeStepPipeline(const QString& name, const QByteArray& functions,
                                                                         QString* error)
{
    PLMTLRenderPipelineDescriptor d;
    d.vertexFunction = std::make_shared<PLMTLFunction>(QStringLiteral("MSLCompStepVert"), PLMTLFunctionType::Vertex,
                                                       QByteArray(kStepVert));
    d.fragmentFunction = std::make_shared<PLMTLFunction>(
        QStringLiteral("MSLCompStepFrag") + name, PLMTLFunctionType::Fragment,
        QString::fromLatin1(kStepFrag).arg(name, QString::fromUtf8(functions)).toUtf8());
    d.label = QStringLiteral("MSLCompScene ") + name;
    return PLMTLRenderPipelineState::create(d, error);
}

template <class Make>
std::shared_ptr<PLMTLRenderPipelineState> MSLCompScene::cachedPipeline(PLPublished<const Pipelines>& cache,
                                                                     const QString& name, const Make& make)
{
    {
        const auto known = cache.borrow();
        if (known) {
            const auto it = known->constFind(name);
            if (it != known->constEnd())
                return it.value();
        }
    }
    std::lock_guard g(makeLock_);
    const auto before = cache.load();
    if (before) {
        const auto it = before->constFind(name);
        if (it != before->constEnd())
            return it.value();
    }
    const std::optional<std::shared_ptr<PLMTLRenderPipelineState>> made = make();
    if (!made)
        return nullptr;   // nothing to remember: asked again next time
    const auto& pipeline = *made;
    auto next = std::make_shared<Pipelines>(before ? *before : Pipelines());
    next->insert(name, pipeline);
    cache.publish(std::move(next));
    return pipeline;
}

std::shared_ptr<PLMTLRenderPipelineState> MSLCompScene::pipelineForMode(const QString& name)
{
    // An added mode was compiled as its file was read: nothing to compile here.
    if (auto added = modes_->stepPipelineOfAddedMode(name))
        return added;
    return cachedPipeline(pipelines_, name, [&]() -> std::optional<std::shared_ptr<PLMTLRenderPipelineState>> {
        const QByteArray functions = modes_->glslFunctionsForMode(name);
        if (functions.isEmpty())   // remembered too: a step of a mode nobody knows asks each pass
            return std::optional<std::shared_ptr<PLMTLRenderPipelineState>>(nullptr);
        return makeStepPipeline(name, functions, nullptr);
    });
}

std::shared_ptr<PLMTLRenderPipelineState> MSLCompScene::blendStagePipelineForMode(const QString& name,
                                                                                BlendRead read)
{
    return cachedPipeline(blendStagePipelines_[int(read)], name, [&] {
        return std::optional<std::shared_ptr<PLMTLRenderPipelineState>>(makeBlendStagePipeline(name, read));
    });
}

std::shared_ptr<PLMTLRenderPipelineState> MSLCompScene::makeBlendStagePipeline(const QString& name, BlendRead read)
{
    using F = PLMTLBlendFactor;
    PLMTLRenderPipelineDescriptor d;
    d.blendingEnabled = true;
    QByteArray define;
    if (name == QLatin1String("SourceOver") || name == QLatin1String("SourceAtop")) {
        d.sourceRGBBlendFactor = F::SourceAlpha, d.destinationRGBBlendFactor = F::OneMinusSourceAlpha;
        d.sourceAlphaBlendFactor = F::One, d.destinationAlphaBlendFactor = F::OneMinusSourceAlpha;
    } else if (name == QLatin1String("Addition")) {
        d.sourceRGBBlendFactor = F::SourceAlpha, d.destinationRGBBlendFactor = F::One;
        d.sourceAlphaBlendFactor = F::One, d.destinationAlphaBlendFactor = F::One;
    } else if (name == QLatin1String("Multiply") && read != BlendRead::TexelOverBlack) {
        define = "#define PL_MULTIPLY\n";
        d.sourceRGBBlendFactor = F::Zero, d.destinationRGBBlendFactor = F::SourceColor;
        d.sourceAlphaBlendFactor = F::Zero, d.destinationAlphaBlendFactor = F::One;
    } else if (name == QLatin1String("Screen")) {
        define = "#define PL_SCREEN\n";
        d.sourceRGBBlendFactor = F::One, d.destinationRGBBlendFactor = F::OneMinusSourceColor;
        d.sourceAlphaBlendFactor = F::Zero, d.destinationAlphaBlendFactor = F::One;
    } else {
        return nullptr;
    }
    if (read != BlendRead::Filtered)
        define += "#define PL_TEXEL_FOR_PIXEL\n";
    if (read == BlendRead::TexelOverBlack) {
        if (name == QLatin1String("Screen")) {
            define += "#define PL_OVER_BLACK_SCREEN\n";
            d.blendingEnabled = false;
        } else {
            define += "#define PL_OVER_BLACK\n";
            d.sourceRGBBlendFactor = F::Source1Alpha, d.destinationRGBBlendFactor = F::Zero;
            d.sourceAlphaBlendFactor = F::One, d.destinationAlphaBlendFactor = F::Zero;
        }
    }
    const QByteArray frag = QByteArray(kBlendStageFrag).replace("#version 450 core\n", "#version 450 core\n" + define);
    d.vertexFunction = std::make_shared<PLMTLFunction>(QStringLiteral("MSLCompStepVert"), PLMTLFunctionType::Vertex,
                                                       QByteArray(kStepVert));
    const QString variant = read == BlendRead::TexelOverBlack ? QStringLiteral("OverBlack")
                            : read == BlendRead::Texel       ? QStringLiteral("Texel")
                                                             : QString();
    d.fragmentFunction = std::make_shared<PLMTLFunction>(QStringLiteral("MSLCompBlendStageFrag") + variant + name,
                                                         PLMTLFunctionType::Fragment, frag);
    d.label = QStringLiteral("MSLCompScene blend stage ") + variant + name;
    return PLMTLRenderPipelineState::create(d, nullptr);
}

bool MSLCompScene::renderBlackFrameToTexture(const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                             PLMTLCommandBuffer* cb)
{
    if (!toTexture || !toTexture->texture() || !cb || !device_) {
        PLLog("ERR: prereqs not met, %s", "MSLCompScene::renderBlackFrameToTexture");
        return false;
    }
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = toTexture->texture();
    pass.colorAttachment.loadAction = PLMTLLoadAction::Clear;
    pass.colorAttachment.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    auto encoder = cb->renderCommandEncoder(pass);
    if (!encoder)
        return false;
    encoder->endEncoding();
    return true;
}

MSLCompScene::FirstStep MSLCompScene::firstStep(const MSLCompRecipeStep& step, const QRectF& B, const QRectF& px,
                                                bool texel, QSize target, PLMTLPixelFormat format)
{
    FirstStep first;
    if (!texel || !(step.opacity() == 1.0f) || !coversTarget(step, B))
        return first;
    first.overBlack = blendStagePipelineForMode(step.compModeName(), BlendRead::TexelOverBlack);
    // Over the clear black such a step writes (s * a, 1): an opaque picture's own texels.
    first.copies =
        first.overBlack && step.img()->opaque() && copiesTexelForTexel(step, px, *step.img(), target, format);
    return first;
}

std::shared_ptr<PLMTLTextureImage> MSLCompScene::soleCopiedPicture(const MSLCompRecipe* recipe, const QRectF& B,
                                                                    QSize target, PLMTLPixelFormat format)
{
    if (!recipe || recipe->steps().size() != 1 || !finiteRect(B) || !(B.width() > 0) || !(B.height() > 0))
        return nullptr;
    const auto& step = recipe->steps().front();
    if (!drawable(step.get()))
        return nullptr;
    const auto& image = step->img();
    const QRectF S = image->srcRect();
    if (S != QRectF(0, 0, image->texture()->width(), image->texture()->height()))
        return nullptr;
    const QRectF px = targetPixels(*step, B, target.width(), target.height());
    return firstStep(*step, B, px, texelForPixel(*step, px, S), target, format).copies ? image : nullptr;
}

std::optional<MSLCompScene::CPUBlend> MSLCompScene::cpuBlendOf(const MSLCompRecipe& recipe, const QRectF& B,
                                                                QSize size, PLMTLPixelFormat format,
                                                                const PLMTLTexture* target)
{
    if (recipe.steps().size() != 2 || !cpuBand_ || !finiteRect(B) || !(B.width() > 0) || !(B.height() > 0) ||
        size.width() < 1 || size.height() < 1)
        return std::nullopt;
    const auto& base = recipe.steps()[0];
    const auto& top = recipe.steps()[1];
    if (!base || !top || !(base->opacity() == 1.0f) || !(top->opacity() > 0.0f) || !(top->opacity() <= 1.0f) ||
        top->compModeName() != QLatin1String("Addition"))
        return std::nullopt;
    // A picture whose kept bytes are its whole texture, shown texel for texel on the whole target:
    // the base as the first step's copy would write it, the one above landing the same way.
    const auto bytesOf = [&](const MSLCompRecipeStep& step, bool first) -> std::shared_ptr<const PLCPUPicture> {
        const auto image = step.img();
        const auto src = image ? image->texture() : nullptr;
        if (!src || src.get() == target || !step.vertsFinite() || !image->opaque())
            return nullptr;
        auto picture = image->cpuPicture();
        const QRectF S = image->srcRect();
        if (!picture || picture->width != src->width() || picture->height != src->height() ||
            S != QRectF(0, 0, src->width(), src->height()))
            return nullptr;
        const QRectF px = targetPixels(step, B, size.width(), size.height());
        const bool texel = texelForPixel(step, px, S);
        const bool lands = first ? firstStep(step, B, px, texel, size, format).copies
                                 : texel && coversTarget(step, B) && copiesTexelForTexel(step, px, *image, size, format);
        return lands ? picture : nullptr;
    };
    auto below = bytesOf(*base, true);
    auto above = below ? bytesOf(*top, false) : nullptr;
    if (!above)
        return std::nullopt;
    // The blend stage's alpha: the opacity in levels, in single precision, rounded half to even.
    return CPUBlend{std::move(below), std::move(above), unsigned(std::nearbyint(top->opacity() * 255.0f))};
}

bool MSLCompScene::blendsOnCPU(const MSLCompRecipe* recipe, const QRectF& B, QSize target, PLMTLPixelFormat format)
{
    return recipe && cpuBlendOf(*recipe, B, target, format, nullptr).has_value();
}

bool MSLCompScene::blendOnCPU(const MSLCompRecipe& recipe, const QRectF& B, const std::shared_ptr<PLMTLTexture>& target,
                              PLMTLCommandBuffer& cb)
{
    const auto blend =
        cpuBlendOf(recipe, B, QSize(target->width(), target->height()), target->pixelFormat(), target.get());
    if (!blend)
        return false;
    // Band by band, each uploaded while still in the cache, in the band made with the scene.
    const int W = target->width(), H = target->height();
    const qsizetype rowBytes = qsizetype(W) * 4;
    const int bandRows = int(kCPUBandBytes / size_t(rowBytes));
    if (bandRows < 1)
        return false;
    // Renders may run at once: one that finds the band taken draws instead (the same texels).
    if (cpuBandTaken_.test_and_set(std::memory_order_acquire))
        return false;
    struct Release {
        std::atomic_flag& flag;
        ~Release() { flag.clear(std::memory_order_release); }
    } release{cpuBandTaken_};
    // A target kept in BGRA order takes the sum in that order, as cheaply.
    const bool bgra = target->shape().bgraStored;
    for (int y = 0; y < H; y += bandRows) {
        const int rows = std::min(bandRows, H - y);
        for (int r = 0; r < rows; ++r)
            addScaled(blend->below->row(y + r), blend->above->row(y + r), cpuBand_.get() + r * rowBytes, rowBytes,
                      blend->alpha, bgra);
        if (!cb.uploadToTexture(target, QRect(0, y, W, rows), cpuBand_.get(), rowBytes, bgra))
            return false;   // the draws then write every texel again
    }
    cpuBlends_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool MSLCompScene::renderRecipe(const MSLCompRecipe* recipe, const QRectF& B,
                                const std::shared_ptr<PLMTLTextureImage>& toTexture, PLMTLCommandBuffer* cb)
{
    if (!recipe || !toTexture || !toTexture->texture() || !cb || !device_ || !finiteRect(B) || !(B.width() > 0) ||
        !(B.height() > 0)) {
        PLLog("ERR: prereqs not met, %s", "MSLCompScene::renderRecipe");
        return false;
    }
    const auto target = toTexture->texture();
    if (blendOnCPU(*recipe, B, target, *cb))
        return true;
    const double W = target->width(), H = target->height();
    const QSize targetSize(target->width(), target->height());

    // The fallback's second texture, made on first need: a copy of what is below, or the texture
    // the composite moves to when a step covers the whole target.
    std::shared_ptr<PLMTLTextureImage> scratch;
    std::shared_ptr<PLMTLTexture> current = target;   // holds the composite so far

    // The target is cleared to black before anything reads or blends over it, unless the first
    // step writes every texel as the blend over that black would.
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = target;
    pass.colorAttachment.loadAction = PLMTLLoadAction::DontCare;
    auto encoder = cb->renderCommandEncoder(pass);
    if (!encoder)
        return false;
    QOpenGLFunctions_4_5_Core* gl = encoder->gl();
    bool clearPending = true;
    auto clearTarget = [&] {
        if (!clearPending)
            return;
        clearPending = false;
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gl->glClearBufferfv(GL_COLOR, 0, black);   // the encoder's framebuffer, still bound
    };
    const auto device = RenderProperties::global().device();
    const GLuint nearest = device ? device->nearestSampler() : 0;
    const QRect targetRect(0, 0, int(W), int(H));
    bool opaqueBelow = true;   // the clear is opaque black; only "Minimum" lowers the alpha

    for (const auto& step : recipe->steps()) {
        if (!drawable(step.get()))
            continue;
        const auto image = step->img();
        const auto src = image->texture();
        if (src == target || (scratch && src == scratch->texture()))
            continue;
        const QString mode = step->compModeName();
        const QRectF S = image->srcRect();
        // Where the step lands in texels (rows from the top), for the fallback's copy.
        const QRectF px = targetPixels(*step, B, W, H);
        const bool texel = texelForPixel(*step, px, S);
        const FirstStep first = clearPending ? firstStep(*step, B, px, texel, targetSize, target->pixelFormat())
                                             : FirstStep{};
        auto blendStage = first.overBlack;
        const bool writesOverBlack = blendStage != nullptr;
        if (first.copies && cb->copyFromTexture(src, S.toRect(), target, QPoint(0, 0))) {
            clearPending = false;
            copiedSteps_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (!blendStage && opaqueBelow)
            blendStage = blendStagePipelineForMode(mode, texel ? BlendRead::Texel : BlendRead::Filtered);
        const auto pipeline = blendStage ? blendStage : pipelineForMode(mode);
        if (!pipeline) {
            if (modes_->hasCompModeNamed(mode))
                skippedSteps_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (mode == QLatin1String("Minimum"))
            opaqueBelow = false;
        if (!(S.width() > 0) || !(S.height() > 0))
            continue;
        const QRect area = px.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(targetRect);
        if (area.isEmpty())
            continue;

        StepQuad q{};
        QPointF pts[4];
        for (int i = 0; i < 4; ++i)
            pts[i] = QPointF(step->verts()[i].position[0], step->verts()[i].position[1]);
        float w[4];
        quadWeights(pts, w);
        // Strip order bottom-left, top-left, bottom-right, top-right; (u right, v up) on the picture.
        const double uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            q.pos[i][0] = float(2.0 * (pts[i].x() - B.x()) / B.width() - 1.0);
            q.pos[i][1] = float(2.0 * (pts[i].y() - B.y()) / B.height() - 1.0);
            q.pos[i][3] = 1.0f;
            const double u = image->flipH() ? 1.0 - uv[i][0] : uv[i][0];
            const double v = image->flipV() ? uv[i][1] : 1.0 - uv[i][1];   // rows run top-down
            if (blendStage && texel) {
                // Each pixel's centre lands on its texel's: read nearest, with no divide.
                q.tcq[i][0] = float((S.x() + u * S.width()) / src->width());
                q.tcq[i][1] = float((S.y() + v * S.height()) / src->height());
                q.tcq[i][2] = 1.0f;
            } else {
                q.tcq[i][0] = float((S.x() + u * S.width()) * w[i]);
                q.tcq[i][1] = float((S.y() + v * S.height()) * w[i]);
                q.tcq[i][2] = w[i];
            }
        }
        float params[8] = {step->opacity(), 0, 0, 0,
                           float(S.x() + 0.5), float(S.y() + 0.5), float(std::max(S.x() + 0.5, S.right() - 0.5)),
                           float(std::max(S.y() + 0.5, S.bottom() - 0.5))};

        if (writesOverBlack)
            clearPending = false;
        else
            clearTarget();
        GLuint below = current->name();
        if (blendStage) {
            below = 0;
        } else if (variant_ == Variant::Fallback) {
            if (!scratch) {
                const auto pool = PLMTLPool::global();
                // Of the target's byte order, so that texels copy between the two.
                scratch = !pool                         ? nullptr
                          : target->shape().bgraStored ? pool->bgraStoredTexSized(QSizeF(W, H))
                                                        : pool->bgra8TexSized(QSizeF(W, H));
                if (!scratch || scratch->texture()->pixelFormat() != target->pixelFormat()) {
                    PLLog("ERR: no scratch texture, %s", "MSLCompScene::renderRecipe");
                    break;
                }
            }
            const auto other = current == target ? scratch->texture() : target;
            if (coversTarget(*step, B)) {
                // Every texel is rewritten: draw into the other texture, reading this one.
                gl->glBindTextureUnit(1, 0);
                encoder->endEncoding();
                PLMTLRenderPassDescriptor next;
                next.colorAttachment.texture = other;
                next.colorAttachment.loadAction = PLMTLLoadAction::DontCare;
                encoder = cb->renderCommandEncoder(next);
                if (!encoder)
                    return false;
                gl = encoder->gl();
                below = current->name();
                current = other;
            } else {
                if (!cb->copyFromTexture(current, area, other, area.topLeft()))
                    continue;
                below = other->name();
            }
        } else {
            gl->glTextureBarrier();
        }
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBytes(&q, sizeof q, 0);
        encoder->setFragmentBytes(params, sizeof params, 0);
        encoder->setFragmentTexture(src, 0, !texel);
        // What is below is read by texelFetch, which ignores the sampler; binding it by hand
        // lets the primary variant read its own target.
        gl->glBindTextureUnit(1, below);
        gl->glBindSampler(1, nearest);
        encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
        cb->noteWritten(src);   // kept alive until the GPU is done with it
    }
    clearTarget();   // no step drew: a black frame
    gl->glBindTextureUnit(1, 0);
    encoder->endEncoding();
    if (current != target && !cb->copyFromTexture(current, targetRect, target, QPoint(0, 0)))
        PLLog("ERR: comp copy failure, %s", "MSLCompScene::renderRecipe");
    // The scratch texture was drawn into or copied into, so the command buffer holds it until the
    // GPU is done.
    return true;
}
