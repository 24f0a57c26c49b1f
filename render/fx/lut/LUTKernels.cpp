/*
 * Holds the GLSL for three kinds of table look-up (one table, two mixed by a single amount, two
 * mixed by a mask) and turns a kernel name into a pipeline. pipelineFor first puts the sources
 * into the default library, then fetches the function by name and builds from it. LUTComputeScene
 * calls mayApply before encoding and threadgroupSide when dispatching; setGeometry supplies the
 * record the kernels read as Geometry.
 */
#include "render/fx/lut/LUTKernels.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"

#include <QByteArray>

#include <cmath>
#include <mutex>

namespace {

// Shared by the three kernels: the 96-byte geometry record and the helpers that read it.
const char* kCommon = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
struct Geometry { vec4 srcRect; vec4 texSize; vec4 dstRect; vec4 flips; vec4 scale; vec4 reserved; };

// Texel of picture pixel p (rows from the picture's top), honouring the flips.
ivec2 pictureTexel(Geometry g, ivec2 p)
{
    ivec2 size = ivec2(g.srcRect.zw);
    ivec2 q = ivec2(g.flips.x > 0.5 ? size.x - 1 - p.x : p.x, g.flips.y > 0.5 ? size.y - 1 - p.y : p.y);
    return ivec2(g.srcRect.xy) + q;
}

// Normalised texture coordinate of picture point q (in pixels, rows from the top).
vec2 pictureCoord(Geometry g, vec2 q)
{
    vec2 size = g.srcRect.zw;
    vec2 t = vec2(g.flips.x > 0.5 ? size.x - q.x : q.x, g.flips.y > 0.5 ? size.y - q.y : q.y);
    return (g.srcRect.xy + t) * g.texSize.zw;
}

vec3 applyTable(sampler3D table, vec3 c)
{
    vec3 n = vec3(textureSize(table, 0));
    vec3 uvw = clamp(c, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
    return texture(table, uvw).rgb;
}

bool outside(Geometry g, ivec2 p, ivec2 targetSize)
{
    return any(greaterThanEqual(p, min(targetSize, ivec2(g.srcRect.zw))));
}
)";

// applyTable maps 0…1 onto texel centres: with 33 grid points input 0 samples at 0.5/33 and input
// 1 at 32.5/33, so the ends give the outermost entries unblended. Colours outside 0…1 are clamped
// first. The outside() return is needed because whole threadgroups can reach past the picture's
// edge. With a horizontal flip on a picture 100 pixels wide, p.x = 0 reads column 99 of the source
// rectangle.
const char* kLUT = R"(
layout(binding = 0) uniform sampler3D lutTex;
layout(binding = 1) uniform sampler2D inputTex;
layout(binding = 2, rgba8) uniform writeonly image2D target;
layout(std140, binding = 3) uniform InputGeometry { Geometry geo; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (outside(geo, p, imageSize(target)))
        return;
    vec4 c = texelFetch(inputTex, pictureTexel(geo, p), 0);
    imageStore(target, p, vec4(applyTable(lutTex, c.rgb), c.a));
}
)";

// Both tables are looked up with the same input colour and the results blended, so A and B may
// differ in grid size; a lutMix of 0.25 gives three quarters A and one quarter B. Binding 0
// appears twice without a clash, since OpenGL numbers texture units and uniform blocks separately.
const char* kMixer = R"(
layout(binding = 0) uniform sampler3D lutA;
layout(binding = 1) uniform sampler3D lutB;
layout(binding = 2) uniform sampler2D inputTex;
layout(binding = 3, rgba8) uniform writeonly image2D target;
layout(std140, binding = 0) uniform Mix { float lutMix; };
layout(std140, binding = 4) uniform InputGeometry { Geometry geo; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (outside(geo, p, imageSize(target)))
        return;
    vec4 c = texelFetch(inputTex, pictureTexel(geo, p), 0);
    vec3 a = applyTable(lutA, c.rgb), b = applyTable(lutB, c.rgb);
    imageStore(target, p, vec4(mix(a, b, clamp(lutMix, 0.0, 1.0)), c.a));
}
)";

// The mask's weight is its luminance times its alpha, shaped around the middle grey by contrast
// and shifted by brightness; 0 takes table A, 1 table B. Outside the placed mask the weight is 0.
// Show alpha writes the weight as grey instead of the picture.
const char* kMaskMixer = R"(
layout(binding = 0) uniform sampler3D lutA;
layout(binding = 1) uniform sampler3D lutB;
layout(binding = 2) uniform sampler2D maskTex;
layout(binding = 3) uniform sampler2D inputTex;
layout(binding = 4, rgba8) uniform writeonly image2D target;
layout(std140, binding = 5) uniform Bright { float bright; };
layout(std140, binding = 6) uniform Contrast { float contrast; };
layout(std140, binding = 7) uniform ShowAlpha { uint showAlpha; };
layout(std140, binding = 8) uniform SizingMode { int sizingMode; };
layout(std140, binding = 9) uniform InputGeometry { Geometry geo; };
layout(std140, binding = 10) uniform MaskGeometry { Geometry maskGeo; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(target);
    if (outside(geo, p, size))
        return;
    vec4 c = texelFetch(inputTex, pictureTexel(geo, p), 0);
    vec2 dst = vec2(min(size, ivec2(geo.srcRect.zw)));
    vec2 m = max(maskGeo.srcRect.zw, vec2(1.0));
    vec2 fit = dst / m;
    vec2 s;
    if (sizingMode == 1)        // fit width
        s = vec2(fit.x);
    else if (sizingMode == 2)   // fill
        s = vec2(max(fit.x, fit.y));
    else if (sizingMode == 3)   // stretch
        s = fit;
    else if (sizingMode == 4)   // copy, centred
        s = vec2(1.0);
    else                        // fit
        s = vec2(min(fit.x, fit.y));
    vec2 q = (vec2(p) + 0.5 - (dst - m * s) * 0.5) / s;
    float w = 0.0;
    if (all(greaterThanEqual(q, vec2(0.0))) && all(lessThan(q, m))) {
        vec4 k = texture(maskTex, pictureCoord(maskGeo, q));
        w = dot(k.rgb, vec3(0.2126, 0.7152, 0.0722)) * k.a;
    }
    w = clamp((w - 0.5) * contrast + 0.5 + bright, 0.0, 1.0);
    if ((showAlpha & 0xFFu) != 0u) {
        imageStore(target, p, vec4(vec3(w), 1.0));
        return;
    }
    vec3 a = applyTable(lutA, c.rgb), b = applyTable(lutB, c.rgb);
    imageStore(target, p, vec4(mix(a, b, w), c.a));
}
)";

void registerKernels()
{
    static std::once_flag once;
    // A second thread waits here until the first has finished adding the kernels, so its look-up
    // in pipelineFor cannot run too early.
    std::call_once(once, [] {
        auto lib = PLMTLLibrary::defaultLibrary();
        const struct { const char* name; const char* body; } kernels[] = {
            {"PLLUTMTLComputeSceneFunc", kLUT},
            {"PLLUTMTLMixerComputeSceneFunc", kMixer},
            {"PLLUTMTLMaskMixerComputeSceneFunc", kMaskMixer},
        };
        // A name the library already knows is left alone. kCommon goes first because GLSL wants
        // #version ahead of other code, and the bodies use its Geometry and helpers.
        for (const auto& k : kernels)
            if (!lib->newFunctionWithName(QLatin1String(k.name)))
                lib->addFunction(QLatin1String(k.name), PLMTLFunctionType::Kernel, QByteArray(kCommon) + k.body);
    });
}

} // namespace

// Nothing is kept between calls here: once the function is found, create is asked for a pipeline
// again. Null covers both an unknown name and a failed create, each with its own log line.
std::shared_ptr<PLMTLComputePipelineState> LUTKernels::pipelineFor(const QString& kernelName, const char* caller)
{
    registerKernels();
    auto func = PLMTLLibrary::defaultLibrary()->newFunctionWithName(kernelName);
    if (!func) {
        PLLog("ERR: %s, func nil- lib is %s, bundle is %s/%s", caller, "default", "application", "-");
        return nullptr;
    }
    QString error;
    auto pso = PLMTLComputePipelineState::create(func, &error);
    if (!pso) {
        PLLog("ERR: unable to make PSO, %s", qPrintable(error));
        return nullptr;
    }
    return pso;
}

int LUTKernels::threadgroupSide(int maxTotalThreadsPerThreadgroup)
{
    if (maxTotalThreadsPerThreadgroup < 1)
        return 1;
    // The floating-point root is a first guess; the two loops settle it so that s * s fits the
    // limit and the next square does not. A limit of 1024 gives 32, a limit of 1000 gives 31,
    // since 31 * 31 is 961.
    int s = int(std::sqrt(double(maxTotalThreadsPerThreadgroup)));
    while (s * s > maxTotalThreadsPerThreadgroup)
        --s;
    while ((s + 1) * (s + 1) <= maxTotalThreadsPerThreadgroup)
        ++s;
    return s;
}

#include "platform/gpu/PLMTLComputeCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

namespace {
QByteArray sizeText(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height()).toUtf8();
}
}

bool LUTKernels::mayApply(const std::shared_ptr<PLMTLTextureImage>& source,
                          const std::shared_ptr<PLMTLTextureImage>& destination, PLMTLCommandBuffer* commandBuffer,
                          const char* operation)
{
    // Goes further than LUTComputeScene::prereqsMet: both images must also have a texture.
    if (!source || !destination || !commandBuffer || !source->texture() || !destination->texture()) {
        PLLog("ERR: prereqs not met, %s", operation);
        return false;
    }
    // The kernel writes the source rectangle's pixels from the destination's origin.
    const QSizeF src = source->srcRect().size();
    const QSizeF dst = destination->size();
    // The source's rectangle counts, not its texture: a 640 x 360 rectangle in a larger texture
    // needs a 640 x 360 destination. QSizeF compares with a small tolerance, so rounding noise is
    // no mismatch.
    if (src != dst) {
        PLLog("ERR: size mismatch, dst img size doesn't match src img src rect (%s vs %s), %s",
              sizeText(src).constData(), sizeText(dst).constData(), operation);
        return false;
    }
    return true;
}

void LUTKernels::setGeometry(PLMTLComputeCommandEncoder* encoder, const std::shared_ptr<PLMTLTextureImage>& image,
                             int index)
{
    // The layout has to match Geometry in kCommon, six vec4 of 16 bytes each. The kernels declare
    // this block at binding 3 (kLUT), 4 (kMixer), and 9 and 10 (kMaskMixer, picture and mask).
    unsigned char record[PLMTLTextureImage::structSize];
    image->populateStruct(record);
    encoder->setBytes(record, sizeof record, index);
}
