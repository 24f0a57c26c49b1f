/*
 * Draws a picture's colour levels column by column, either as three side-by-side sections for red,
 * green and blue or laid over each other. Pixels are first counted per column, level and channel,
 * then the counts are turned into brightness. createTextureForImage chooses between drawing it all
 * on the CPU and uploading it, counting on the CPU and drawing with the render kernel, or running
 * both kernels. The CPU loops repeat the kernels' arithmetic, so a change to one must be made in
 * the other. Parameters and scratch arrays are members refilled by each call, so calls on one
 * scope must not overlap.
 */
#include "analysis/models/PLMTLParadeScope.h"

#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/ScopesLayout.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Parameters arrive as raw words so the record's byte layout is read exactly.
const char* kAnalysis = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(std430, binding = 0) buffer Levels { uint levels[]; };
layout(std430, binding = 1) readonly buffer Params { uint raw[]; };
layout(binding = 2) uniform sampler2D inputTex;
void main()
{
    uint w = raw[0], h = raw[1];
    bool flipH = ((raw[2] >> 8) & 0xFFu) != 0u;
    uint cols = raw[2] >> 16, bins = raw[3] & 0xFFFFu;
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= w || p.y >= h || p.x >= cols || bins == 0u)
        return;
    vec3 c = clamp(texelFetch(inputTex, ivec2(p), 0).rgb, 0.0, 1.0);
    uint col = flipH ? cols - 1u - p.x : p.x;
    uvec3 bin = min(uvec3(c * float(bins)), uvec3(bins - 1u));
    uint base = col * bins;
    for (int ch = 0; ch < 3; ++ch) {
        uint i = (base + bin[ch]) * 3u + uint(ch);
        if (i < uint(levels.length()))
            atomicAdd(levels[i], 1u);
    }
}
)";

// Reads the counter at (column * levels + level) * 3 + channel, the order in which the counting
// writes it. The raw words must follow ParadeRenderParams: the first packs the counted width in
// its low half and the number of levels in its high half. At gain 1 and a height of 1080, 135
// pixels in one level reach full brightness, since 135 * 8 / 1080 = 1. The alpha is the largest of
// the three colours, so empty places stay transparent.
const char* kRender = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(std430, binding = 0) readonly buffer Levels { uint levels[]; };
layout(std430, binding = 1) readonly buffer Params { uint raw[]; };
layout(binding = 2, rgba8) uniform writeonly image2D target;
void main()
{
    uint aw = raw[0] & 0xFFFFu, ah = raw[0] >> 16;
    float srcH = uintBitsToFloat(raw[1]);
    int rw = int(raw[2]), rh = int(raw[3]), layout_ = int(raw[4]);
    bool colorize = (raw[5] & 0xFFu) != 0u;
    float gain = uintBitsToFloat(raw[6]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= rw || p.y >= rh || aw == 0u || ah == 0u || !(srcH > 0.0))
        return;
    // Row 0 is the top: full level there, black at the bottom.
    uint bin = min(uint(float(rh - 1 - p.y) * float(ah) / float(rh)), ah - 1u);
    int section = 0;
    float x = float(p.x);
    float sw = float(rw);
    if (layout_ == 1) {
        sw = float(rw) / 3.0;
        section = min(int(x / sw), 2);
        x -= float(section) * sw;
    }
    uint col = min(uint(x * float(aw) / sw), aw - 1u);
    uint i = (col * ah + bin) * 3u;
    if (i + 2u >= uint(levels.length()))
        return;
    // A column of one level lights fully; spread levels stay visible at eight times the share.
    vec3 v = clamp(vec3(levels[i], levels[i + 1u], levels[i + 2u]) * (8.0 * gain / srcH), 0.0, 1.0);
    vec3 rgb;
    if (layout_ == 1) {
        float s = v[section];
        vec3 tint = section == 0 ? vec3(1, 0, 0) : section == 1 ? vec3(0, 1, 0) : vec3(0, 0, 1);
        rgb = colorize ? tint * s : vec3(s);
    } else {
        rgb = colorize ? v : vec3(max(v.r, max(v.g, v.b)));
    }
    imageStore(target, p, vec4(rgb, max(rgb.r, max(rgb.g, rgb.b))));
}
)";

// Registers the source under its name, looks the function up again and builds a pipeline from it.
// Either failure is logged and gives null; op serves only to name the step in the log.
std::shared_ptr<PLMTLComputePipelineState> makePSO(const char* name, const char* source, const char* op)
{
    PLMTLScopes::addFunctionOnce(name, PLMTLFunctionType::Kernel, source);
    auto fn = PLMTLLibrary::defaultLibrary()->newFunctionWithName(name);
    if (!fn) {
        PLLog("ERR: %s, func nil- lib is %s", op, name);
        return nullptr;
    }
    QString error;
    auto pso = PLMTLComputePipelineState::create(fn, &error);
    if (!pso)
        PLLog("ERR: (%s) unable to make PSO in %s", qPrintable(error), op);
    return pso;
}

}

// A type of its own for the counting step, bound to the parade's parameter record. Its parameters,
// input image and count buffer are set by createTextureForImage before each run.
class PLMTLParadeScopeAnalysisScene : public PLMTLScopeCountSceneOf<ScopesLayout::ParadeAnalysisParams> {
public:
    using PLMTLScopeCountSceneOf::PLMTLScopeCountSceneOf;
};

// The drawing step: one kernel run over the target texture, reading the counts left in
// scopeDataBuffer. Both the buffer and params must be set before it is rendered.
class PLMTLParadeScopeRenderScene : public PLMTLComputeScene {
public:
    using PLMTLComputeScene::PLMTLComputeScene;
    std::shared_ptr<PLMTLBuffer> scopeDataBuffer;
    ScopesLayout::ParadeRenderParams params{};

protected:
    void renderCallback() override
    {
        auto* enc = computeEncoder();
        // The slots 0, 1 and 2 are the binding numbers declared in the render kernel.
        enc->setBuffer(scopeDataBuffer, 0, 0);
        enc->setBytes(&params, sizeof params, 1);
        enc->setTexture(renderTarget()->texture(), 2);
        const int s = PLMTLScopes::threadSide(computePSO());
        enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
    }
};

std::unique_ptr<PLMTLParadeScope> PLMTLParadeScope::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    std::unique_ptr<PLMTLParadeScope> scope(new PLMTLParadeScope);
    scope->analysis_ = std::make_unique<PLMTLParadeScopeAnalysisScene>(device);
    scope->render_ = std::make_unique<PLMTLParadeScopeRenderScene>(device);
    // Both pipelines are attempted before either is tested, so one run logs every failure. A scope
    // with only one of them is not handed out.
    auto a = makePSO("PLMTLParadeScopeAnalysisFunc", kAnalysis, "PLMTLParadeScopeAnalysisScene::init");
    auto r = makePSO("PLMTLParadeScopeRenderFunc", kRender, "PLMTLParadeScopeRenderScene::init");
    if (!a || !r)
        return nullptr;
    scope->analysis_->setComputePSO(a);
    scope->render_->setComputePSO(r);
    return scope;
}

// Defined after the scene classes, because destroying a unique_ptr to them needs their complete
// types.
PLMTLParadeScope::~PLMTLParadeScope() = default;

// Logs a reason once while it repeats from frame to frame. An accepted picture clears
// lastRefusal_, so the same reason is logged again if it returns later. Reasons are compared and
// kept by address, so they must be strings that outlive the scope, such as literals.
void PLMTLParadeScope::refuse(const char* why, int w, int h)
{
    if (lastRefusal_ != why)
        PLLog("ERR: %s (%dx%d, render %gx%g) in PLMTLParadeScope::createTextureForImage", why, w, h,
              state_.renderSize.width(), state_.renderSize.height());
    lastRefusal_ = why;
}

// The kernel's counts: each job owns a stripe of columns (their counters lie together), so no
// two threads touch one counter. Used where the GPU draws from them.
void PLMTLParadeScope::countOnCPU(const uint8_t* rgba, int w, int h, bool flipH, uint32_t* levels) const
{
    // The same 16-bit mask as in the kernel. The caller refuses zero levels and takes this road
    // only up to 0xFFFF, so the mask cannot produce the zero that would make bins - 1 wrap.
    const uint32_t bins = state_.analysisHeight & 0xFFFFu;
    // The level of each byte value as the kernel computes it in float.
    uint32_t binOf[256];
    // The clamp is for full level: with 256 levels, 255 maps to 256 and is brought back to 255,
    // while 128 gives 128.5 and falls in 128.
    for (int v = 0; v < 256; ++v)
        binOf[v] = std::min(uint32_t(float(v) / 255.f * float(bins)), bins - 1);
    constexpr int kColumns = 32;
    // Rounded up so the last, narrower stripe gets a job: 100 columns make 4 jobs, the last with 4
    // columns.
    const int jobs = (w + kColumns - 1) / kColumns;
    PLMTLScopes::runInParallel(jobs, [&](int job) {
        const int x0 = job * kColumns, x1 = std::min(w, x0 + kColumns);
        // A flipped stripe lands mirrored: of 100 columns, source columns 0 to 31 fill counter
        // columns 68 to 99. Stripes still do not overlap, so each job can clear its own counters
        // before counting.
        const int c0 = flipH ? w - x1 : x0;
        std::memset(levels + size_t(c0) * bins * 3, 0, size_t(x1 - x0) * bins * 3 * sizeof(uint32_t));
        for (int y = 0; y < h; ++y) {
            const uint8_t* px = rgba + (size_t(y) * w + x0) * 4;
            for (int x = x0; x < x1; ++x, px += 4) {
                uint32_t* c = levels + size_t(flipH ? w - 1 - x : x) * bins * 3;
                ++c[binOf[px[0]] * 3];
                ++c[binOf[px[1]] * 3 + 1];
                ++c[binOf[px[2]] * 3 + 2];
            }
        }
    });
}

// Where the CPU draws the picture, the counts and the render kernel's bytes in one pass, then the
// picture from them, both in one call of the jobs. The shades: for each bin a row across the
// columns of (red, green, blue, their largest), so the picture's rows read them in order. A
// column is counted whole into counters of its own that stay in the core's first cache (a column
// has fewer pixels than a 16-bit counter holds), then turned into its shades through a table of
// every count's byte; the level buffer is filled only for a scope asked to keep its levels.
// Each job walks a stripe of columns one cache line wide, so the rows it reads down a column
// are still cached for the columns beside it. Returns false where the counts would not fit.
bool PLMTLParadeScope::drawOnCPU(const uint8_t* rgba, int w, int h, bool flipH, uint8_t* shades, uint8_t* picture)
{
    const uint32_t bins = state_.analysisHeight & 0xFFFFu;
    // A column can put all its pixels in one level, so its height must fit a 16-bit counter.
    if (w < 1 || h < 1 || bins < 1 || h > 0xFFFF)
        return false;
    uint32_t binOf[256];
    // Already multiplied by 3, unlike the table in countOnCPU, so the counting loop only adds the
    // channel.
    for (int v = 0; v < 256; ++v)
        binOf[v] = std::min(uint32_t(float(v) / 255.f * float(bins)), bins - 1) * 3;
    const auto& rp = render_->params;
    // The render kernel's factor. With 100 rows and a gain of 2 each pixel adds 0.16, so 7 in one
    // level already reach full brightness.
    const float scale = 8.f * rp.gain / rp.srcImgHeight;
    // A count runs from 0 to h inclusive, hence one entry more than there are rows.
    shadeOfCount_.resize(size_t(h) + 1);
    for (int n = 0; n <= h; ++n)
        shadeOfCount_[size_t(n)] = PLMTLScopes::unormByte(std::clamp(float(n) * scale, 0.f, 1.f));
    const uint8_t* const shadeOf = shadeOfCount_.data();
    const int jobs = PLMTLScopes::parallelJobs();
    // One column's worth of counters for each job, indexed by the job number, so jobs never share
    // them.
    columnCounts_.resize(size_t(jobs) * bins * 3);
    constexpr int kColumns = 16;   // 64 bytes of each row
    const int stripes = (w + kColumns - 1) / kColumns;
    const bool keep = keepLevels_;
    if (keep)
        counts_.resize(size_t(w) * bins * 3);
    // Jobs draw stripes from this counter instead of owning fixed ones, so a job that finishes
    // early takes more. Each stripe number is given out once.
    std::atomic<int> nextStripe{0};
    const size_t rowBytes = size_t(w) * 4;
    const auto shadeColumns = [&](int job) {
        uint16_t* const c = columnCounts_.data() + size_t(job) * bins * 3;
        for (int stripe; (stripe = nextStripe.fetch_add(1)) < stripes;) {
            const int x0 = stripe * kColumns, x1 = std::min(w, x0 + kColumns);
            for (int x = x0; x < x1; ++x) {
                // The same counters serve one column after another, so they must start from zero
                // each time.
                std::memset(c, 0, size_t(bins) * 3 * sizeof(uint16_t));
                const uint8_t* px = rgba + size_t(x) * 4;
                for (int y = 0; y < h; ++y, px += rowBytes) {
                    ++c[binOf[px[0]]];
                    ++c[binOf[px[1]] + 1];
                    ++c[binOf[px[2]] + 2];
                }
                // Flipping maps different source columns to different places, so jobs still write
                // to separate columns of the shades.
                const size_t col = size_t(flipH ? w - 1 - x : x);
                if (keep)
                    std::memcpy(counts_.data() + col * bins * 3, c, size_t(bins) * 3 * sizeof(uint16_t));
                // Walks down one column of the shades, a full row further for each level.
                uint8_t* out = shades + col * 4;
                for (uint32_t bin = 0; bin < bins; ++bin, out += rowBytes) {
                    const uint8_t r = shadeOf[c[bin * 3]], g = shadeOf[c[bin * 3 + 1]], b = shadeOf[c[bin * 3 + 2]];
                    out[0] = r;
                    out[1] = g;
                    out[2] = b;
                    // The largest of the three doubles as the picture's alpha and as its grey
                    // value when colour is off.
                    out[3] = std::max(r, std::max(g, b));
                }
            }
        }
    };
    // The render kernel's picture, row 0 first, by bands of rows, from the shades. Rows of one
    // bin are alike: each is drawn once and copied down.
    const int rw = rp.renderWidth, rh = rp.renderHeight;
    const uint32_t aw = rp.analysisWidth, ah = rp.analysisHeight;
    const bool parade = rp.drawLayout == 1, colorize = rp.colorize != 0;
    // Each pixel column's shade (its counter column's, as the kernel finds it) and section.
    shadeOf_.resize(size_t(rw));
    sectionOf_.resize(size_t(rw));
    // True when every picture column shows its own counter column in full colour. A picture row is
    // then exactly a row of shades and can be copied whole.
    bool straight = !parade && colorize && uint32_t(rw) == aw;
    for (int px = 0; px < rw; ++px) {
        float x = float(px), sw = float(rw);
        int section = 0;
        if (parade) {
            sw = float(rw) / 3.f;
            section = std::min(int(x / sw), 2);
            x -= float(section) * sw;
        }
        // In three sections the position restarts in each: with a picture 300 wide and 1920
        // counted columns, pixel 150 is in section 1 at x 50, which gives column 50 * 1920 / 100 =
        // 960.
        const uint32_t col = std::min(uint32_t(x * float(aw) / sw), aw - 1);
        // Kept as a byte offset into a row of shades, four bytes to a column.
        shadeOf_[size_t(px)] = col * 4;
        sectionOf_[size_t(px)] = uint8_t(section);
        straight = straight && col == uint32_t(px);
    }
    const uint32_t* const shadeAt = shadeOf_.data();
    const uint8_t* const sectionOf = sectionOf_.data();
    const size_t pictureRowBytes = size_t(rw) * 4;
    constexpr int kRows = 16;
    const auto drawRows = [&](int job) {
        // No level has this value, so the first row of each band is drawn afresh. Copying the row
        // above it would read from another band, which a different thread may still be writing.
        uint32_t last = ~0u;
        for (int y = job * kRows; y < std::min(rh, job * kRows + kRows); ++y) {
            // Row 0 is the top and shows the high levels: with 100 rows and 256 levels, row 0
            // reads level 253 and row 99 reads level 0.
            const uint32_t bin = std::min(uint32_t(float(rh - 1 - y) * float(ah) / float(rh)), ah - 1);
            uint8_t* out = picture + size_t(y) * pictureRowBytes;
            if (bin == last) {
                std::memcpy(out, out - pictureRowBytes, pictureRowBytes);
                continue;
            }
            last = bin;
            const uint8_t* shade = shades + size_t(bin) * aw * 4;
            if (straight) {
                std::memcpy(out, shade, pictureRowBytes);
            } else if (!parade) {
                for (int px = 0; px < rw; ++px, out += 4) {
                    const uint8_t* s = shade + shadeAt[px];
                    if (colorize) {
                        std::memcpy(out, s, 4);
                    } else {
                        out[0] = out[1] = out[2] = out[3] = s[3];
                    }
                }
            } else {
                for (int px = 0; px < rw; ++px, out += 4) {
                    const int section = sectionOf[px];
                    // The section number is also the channel's byte offset, so the first section
                    // reads red, the second green and the third blue.
                    const uint8_t v = shade[shadeAt[px] + uint32_t(section)];
                    // With colour on, only the section's own channel is lit; otherwise all three
                    // get the value and the section is grey.
                    for (int ch = 0; ch < 3; ++ch)
                        out[ch] = colorize ? (ch == section ? v : 0) : v;
                    out[3] = v;
                }
            }
        }
    };
    // The rows read shades from every column, so the drawing must be the second phase. Its job
    // count is rounded up to cover a last band of fewer than 16 rows.
    PLMTLScopes::runPhases({{jobs, shadeColumns}, {(rh + kRows - 1) / kRows, drawRows}});
    return true;
}

// Returns the finished texture, or null for missing input, a refused picture or a failed
// allocation or render. Work for the GPU is put into the given command buffer, so the texture's
// content depends on that buffer being run.
std::shared_ptr<PLMTLTextureImage> PLMTLParadeScope::createTextureForImage(
    const std::shared_ptr<PLMTLTextureImage>& image, const QSizeF& /*renderSize*/, PLMTLCommandBuffer* cb)
{
    if (!image || !cb || !image->texture())
        return nullptr;
    const int w = image->width(), h = image->height();
    const QRectF src = image->srcRect();
    // Negative sizes are raised to 0 before the conversion, which would otherwise turn them into
    // huge unsigned numbers.
    state_.srcImgHeight = uint32_t(std::max(0, h));
    state_.analysisWidth = uint32_t(std::max(0.0, std::floor(src.width())));
    const char* why = PLMTLScopes::wholeFrameRefusal(*image, state_.renderSize);
    if (!why && state_.analysisHeight < 1)
        why = "no level bins";
    if (why) {
        refuse(why, w, h);
        return nullptr;
    }
    lastRefusal_ = nullptr;
    const auto length = ScopesLayout::paradeLevelBufferLength(src.width(), state_.analysisHeight);
    auto pool = PLMTLPool::global();
    auto tex = pool ? pool->rgba8TexSized(state_.renderSize) : nullptr;
    if (!tex)
        return nullptr;
    auto& rp = render_->params;
    // The kernel reads this record as raw words, so padding and unset fields are cleared too.
    std::memset(&rp, 0, sizeof rp);
    rp.analysisWidth = uint16_t(state_.analysisWidth);
    rp.analysisHeight = uint16_t(state_.analysisHeight);
    rp.srcImgHeight = float(state_.srcImgHeight);
    rp.renderWidth = int32_t(state_.renderSize.width());
    rp.renderHeight = int32_t(state_.renderSize.height());
    rp.drawLayout = state_.drawLayout;
    rp.colorize = state_.colorize ? 1 : 0;
    // A gain that is NaN or infinite counts as 1, since clamping cannot repair a NaN.
    rp.gain = std::isfinite(state_.gain) ? float(std::clamp(state_.gain, 0.0, 16.0)) : 1.f;
    // Stays null when the CPU road is not chosen, when the levels exceed 16 bits or when the read
    // yields nothing. The counting kernel then does the work.
    const PLMTLScopes::FrameBytes* const texels = PLMTLScopes::onCPU(road_) && state_.analysisHeight <= 0xFFFFu
                                                      ? PLMTLScopes::readRGBA8(*image, &texels_)
                                                      : nullptr;
    const bool countedOnCPU = texels != nullptr;
    if (countedOnCPU && texels->step() > 1) {
        // A reduced read: a column of counts for each column read, as many counts as rows read.
        rp.analysisWidth = uint16_t(texels->width());
        rp.srcImgHeight = float(texels->height());
    }
    // drawOnCPU sizes its loops from these fields and writes whole rows of the texture's width, so
    // they must agree with the pixels read and the texture. The 12 is three 4-byte counters for
    // each level: 1920 columns of 256 levels take 5,898,240 bytes.
    const bool drawnOnCPU = countedOnCPU && rp.analysisWidth == uint32_t(texels->width()) && rp.analysisHeight > 0
                            && rp.srcImgHeight > 0.f && rp.renderWidth == tex->width()
                            && rp.renderHeight == tex->height()
                            && size_t(rp.analysisWidth) * rp.analysisHeight * 12 <= length;
    if (drawnOnCPU) {
        // The picture is drawn here from the shades: the GPU needs no levels.
        shades_.resize(size_t(rp.analysisWidth) * rp.analysisHeight * 4);
        auto picture = pool->bufferWithLength(size_t(tex->width()) * size_t(tex->height()) * 4, 0);
        if (!picture)
            return nullptr;
        // If this returns false the code goes on below, where the same pixels are counted on the
        // CPU and drawn by the kernel.
        if (drawOnCPU(texels->data(), texels->width(), texels->height(), image->flipH(), shades_.data(),
                      static_cast<uint8_t*>(picture->contents()))) {
            if (!PLMTLScopes::uploadPicture(picture, *tex, cb))
                return nullptr;
            // Without kept levels the pointer is cleared, so it does not go on showing an earlier
            // frame's counts.
            lastLevels_ = keepLevels_ ? keptLevels(length, size_t(texels->width())) : nullptr;
            return tex;
        }
    }
    auto levels = pool->bufferWithLength(length, 0);
    if (!levels)
        return nullptr;
    render_->scopeDataBuffer = levels;
    if (countedOnCPU) {
        countOnCPU(texels->data(), texels->width(), texels->height(), image->flipH(),
                   static_cast<uint32_t*>(levels->contents()));
    } else {
        auto& ap = analysis_->params;
        // The order follows the words the counting kernel unpacks: width, height, then two flip
        // bytes with the column count in the upper half, then the levels. The horizontal flip must
        // be the second byte, as the kernel reads bits 8 to 15.
        ap = {uint32_t(w), uint32_t(h), uint8_t(image->flipV()), uint8_t(image->flipH()), uint16_t(w),
              uint16_t(state_.analysisHeight), {0, 0}};
        analysis_->inputImage = image;
        analysis_->counts = levels;
        // The kernel works once per source pixel and writes only to the count buffer, so the size
        // is the picture's and no output texture is given.
        analysis_->setRenderSize(QSize(w, h));
        if (!analysis_->renderToTexture(nullptr, cb))
            return nullptr;
    }
    // Added to the command buffer after the counting, whose results it reads.
    if (!render_->renderToTexture(tex, cb))
        return nullptr;
    // The GPU reads both until the buffer completes.
    cb->addCompletedHandler([levels, image] {});
    lastLevels_ = levels;
    // The scene lets go of the source picture here; the completed handler's capture holds it for
    // as long as the GPU needs it.
    analysis_->inputImage.reset();
    return tex;
}

// Gives a scope that keeps its levels the same 32-bit layout as the other roads, from the 16-bit
// counts of drawOnCPU, which must have run first with keepLevels_ set.
std::shared_ptr<PLMTLBuffer> PLMTLParadeScope::keptLevels(size_t length, size_t columns) const
{
    auto pool = PLMTLPool::global();
    auto levels = pool ? pool->bufferWithLength(length, 0) : nullptr;
    if (!levels)
        return nullptr;
    auto* out = static_cast<uint32_t*>(levels->contents());
    // The whole buffer is cleared because the counts may fill only its beginning, as after a
    // reduced read.
    std::memset(out, 0, length);
    // The smallest of what was counted, what the columns call for and what fits, so neither array
    // is overrun.
    const size_t n = std::min(counts_.size(), std::min(columns * state_.analysisHeight * 3, length / 4));
    // Copied element by element, since each 16-bit count has to widen to 32 bits.
    std::copy(counts_.begin(), counts_.begin() + ptrdiff_t(n), out);
    return levels;
}
