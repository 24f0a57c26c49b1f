/*
 * Draws a decoded YUV picture into a BGRA texture with one GPU pass. `convert` uploads each plane
 * to a pooled texture, derives the colour matrix and offsets from the frame's own marks, and draws
 * a quad whose fragment shader applies them. The pipeline is made on the first picture and kept
 * for later ones; if that fails, failed_ makes every later call return null at once. Other
 * failures cost only the picture at hand.
 */
#include "media/playback/avf/PLAVFYUVScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/RenderProperties.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

// A quad over the whole target; clip y = +1 is texture row 0 in these passes.
const char* kVert = R"(#version 450 core
layout(location = 0) out vec2 vTexCoord;
void main()
{
    vec2 c = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1));
    vTexCoord = c;
    gl_Position = vec4(2.0 * c.x - 1.0, 1.0 - 2.0 * c.y, 0.0, 1.0);
}
)";

// Planes at units 0-2 (the chroma of a two-plane picture sits in the red and green of unit 1).
const char* kFrag = R"(#version 450 core
layout(binding = 0) uniform sampler2D texY;
layout(binding = 1) uniform sampler2D texU;
layout(binding = 2) uniform sampler2D texV;
layout(std140, binding = 16) uniform PLAVFYUV { mat4 toRGB; vec4 offsets; ivec4 layout_; };
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;
void main()
{
    float y = texture(texY, vTexCoord).r;
    vec2 uv = layout_.x == 1 ? texture(texU, vTexCoord).rg : vec2(texture(texU, vTexCoord).r, texture(texV, vTexCoord).r);
    vec3 yuv = vec3(y, uv) - offsets.xyz;
    fragColor = vec4(clamp((toRGB * vec4(yuv, 0.0)).rgb, 0.0, 1.0), 1.0);
}
)";

// Byte for byte the std140 block PLAVFYUV of the fragment shader: a mat4, a vec4 and an ivec4, 96
// bytes without padding. Change both together.
struct Uniforms {
    float toRGB[16];   // column-major
    float offsets[4];
    int layout[4];
};

// Builds the inverse of the luma equation Y = kr R + kg G + kb B, scaled for the picture's range.
// The shader subtracts the offsets first and multiplies afterwards, so the matrix needs no
// translation column.
Uniforms uniformsFor(const AVFrame* f, bool twoPlanes)
{
    const PLAVFYUVScene::Matrix matrix = PLAVFYUVScene::matrixOf(f);
    const bool full = PLAVFYUVScene::fullRangeOf(f);
    const double kr = PLAVFYUVScene::redWeight(matrix), kb = PLAVFYUVScene::blueWeight(matrix), kg = 1 - kr - kb;
    // Limited range keeps luma in 16 to 235 (219 steps) and chroma in 16 to 240 (224 steps). Luma
    // 235 thus becomes (235 - 16) / 255 * 255 / 219 = 1.0.
    const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
    const double rv = 2 * (1 - kr), bu = 2 * (1 - kb);
    // Green is what remains of luma once red and blue are known. For BT.601 the four factors are
    // rv 1.402, bu 1.772, gu -0.344 and gv -0.714.
    const double gu = -bu * kb / kg, gv = -rv * kr / kg;
    Uniforms u{};
    // Columns: what Y, U and V each add to R, G and B.
    const double m[3][3] = {{ys, ys, ys}, {0, gu * cs, bu * cs}, {rv * cs, gv * cs, 0}};
    // Four floats to a column, so c * 4 + r. The fourth row and column stay zero from the
    // initialiser; the shader passes 0 as the fourth component and sets alpha itself.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            u.toRGB[c * 4 + r] = float(m[c][r]);
    u.offsets[0] = full ? 0.0f : 16.0f / 255.0f;
    // Chroma is centred on 128 in both ranges; only the luma offset depends on the range.
    u.offsets[1] = u.offsets[2] = 128.0f / 255.0f;
    u.layout[0] = twoPlanes ? 1 : 0;
    return u;
}

std::shared_ptr<PLMTLTexture> planeTexture(PLMTLPool& pool, int w, int h, PLMTLPixelFormat format, const uint8_t* data,
                                           int linesize, int bytesPerPixel)
{
    // Each row must hold the full plane width. A negative linesize, which FFmpeg uses for pictures
    // stored bottom-up, is refused here as well.
    if (!data || linesize < w * bytesPerPixel)
        return nullptr;
    auto image = pool.textureForDescriptor(PLMTLTextureImageDescriptor::createWithWidth(uint32_t(w), uint32_t(h), format, 0, 1, 0));
    if (!image || !image->texture()->replaceRegion(QRect(0, 0, w, h), 0, data, linesize))
        return nullptr;
    return image->texture();
}

} // namespace

PLAVFYUVScene::Matrix PLAVFYUVScene::matrixOf(const AVFrame* f)
{
    switch (f->colorspace) {
    case AVCOL_SPC_BT709:
        return Matrix::BT709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return Matrix::BT2020;
    default:
        return Matrix::BT601;
    }
}

bool PLAVFYUVScene::fullRangeOf(const AVFrame* f)
{
    // The YUVJ layouts mean full range even where color_range is unset. An unset range with any
    // other layout counts as limited.
    return f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUVJ422P
           || f->format == AV_PIX_FMT_YUVJ444P;
}

bool PLAVFYUVScene::handlesFrame(const AVFrame* f)
{
    // Null is refused here, before anything reads the frame; matrixOf and fullRangeOf do not check
    // for it.
    return f && (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_NV12);
}

std::shared_ptr<PLMTLTextureImage> PLAVFYUVScene::convert(const AVFrame* f)
{
    auto pool = PLMTLPool::global();
    auto queue = RenderProperties::global().bgCmdQueue();
    if (failed_ || !handlesFrame(f) || !pool || !queue || f->width < 2 || f->height < 2)
        return nullptr;
    // Has to come before the pipeline and the textures are made, since they need a current
    // context.
    PLGLContextGuard context;
    if (!context)
        return nullptr;
    if (!pipeline_) {
        // The shader functions are registered once per process, while each scene makes a pipeline
        // of its own.
        static const bool registered = [] {
            auto lib = PLMTLLibrary::defaultLibrary();
            lib->addFunction(QStringLiteral("PLAVFYUVSceneVertShader"), PLMTLFunctionType::Vertex, kVert);
            lib->addFunction(QStringLiteral("PLAVFYUVSceneFragShader"), PLMTLFunctionType::Fragment, kFrag);
            return true;
        }();
        (void)registered;
        PLMTLRenderPipelineDescriptor d;
        auto lib = PLMTLLibrary::defaultLibrary();
        d.vertexFunction = lib->newFunctionWithName(QStringLiteral("PLAVFYUVSceneVertShader"));
        d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("PLAVFYUVSceneFragShader"));
        d.label = QStringLiteral("PLAVFYUVScene");
        QString error;
        pipeline_ = PLMTLRenderPipelineState::create(d, &error);
        if (!pipeline_) {
            failed_ = true;
            PLLog("\t\terr: couldn't make the YUV pipeline in %s: %s", __func__, qPrintable(error));
            return nullptr;
        }
    }
    // Chroma sizes round up as in FFmpeg's 4:2:0 planes: a width of 1919 has 960 chroma samples,
    // and 959 would lose the last column.
    const int w = f->width, h = f->height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool twoPlanes = f->format == AV_PIX_FMT_NV12;
    auto y = planeTexture(*pool, w, h, PLMTLPixelFormat::R8Unorm, f->data[0], f->linesize[0], 1);
    std::shared_ptr<PLMTLTexture> u, v;
    if (twoPlanes) {
        // Two bytes a texel, U in red and V in green. `v` repeats `u` so that the null check and
        // the bindings below serve both layouts; the shader does not sample texV in this case.
        u = planeTexture(*pool, cw, ch, PLMTLPixelFormat::RG8Unorm, f->data[1], f->linesize[1], 2);
        v = u;
    } else {
        u = planeTexture(*pool, cw, ch, PLMTLPixelFormat::R8Unorm, f->data[1], f->linesize[1], 1);
        v = planeTexture(*pool, cw, ch, PLMTLPixelFormat::R8Unorm, f->data[2], f->linesize[2], 1);
    }
    auto target = pool->bgra8TexSized(QSizeF(w, h));
    auto cb = queue->commandBuffer();
    // Checked together before encoding starts, so no draw is recorded with a plane or target
    // absent.
    if (!y || !u || !v || !target || !cb)
        return nullptr;
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = target->texture();
    auto encoder = cb->renderCommandEncoder(pass);
    if (!encoder)
        return nullptr;
    const Uniforms uniforms = uniformsFor(f, twoPlanes);
    encoder->setRenderPipelineState(pipeline_);
    encoder->setFragmentBytes(&uniforms, sizeof uniforms, 0);
    encoder->setFragmentTexture(y, 0);
    encoder->setFragmentTexture(u, 1);
    encoder->setFragmentTexture(v, 2);
    // No vertex buffer: the vertex shader makes the corners (0,0), (0,1), (1,0) and (1,1) from
    // gl_VertexID 0 to 3, which as a strip cover the target.
    encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    // The planes stay alive until the draw has completed.
    cb->noteWritten(y);
    cb->noteWritten(u);
    cb->noteWritten(v);
    cb->commit();
    target->setOpaque(true);   // the pass writes alpha 1 over the whole picture
    return target;
}
