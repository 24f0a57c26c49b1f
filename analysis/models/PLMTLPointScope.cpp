#include "analysis/models/PLMTLPointScope.h"

#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/ScopesLayout.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

const char* kAnalysisHead = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(std430, binding = 0) buffer Bins { uint bins[]; };
layout(std430, binding = 1) readonly buffer Params { int raw[]; };
layout(binding = 2) uniform sampler2D inputTex;
)";

// The bins cover the square plotPosition lands in. Behind the aw * ah bins: an indirect draw
// command {count, instances, first, base} and the list of bins that counted, each appended by
// the pixel that counted first, so the draw visits those only (a frame fills few of a million
// bins, and a software renderer shades every vertex on the drawing thread).
const char* kAnalysisBody = R"(
void main()
{
    int w = raw[0], h = raw[1], aw = raw[3], ah = raw[4], plotMode = raw[5];
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= w || p.y >= h || aw < 1 || ah < 1)
        return;
    vec3 c = clamp(texelFetch(inputTex, p, 0).rgb, 0.0, 1.0);
    vec2 q = plotPosition(c, plotMode) * 0.5 + 0.5;
    ivec2 b = clamp(ivec2(q * vec2(aw, ah)), ivec2(0), ivec2(aw - 1, ah - 1));
    uint n = uint(aw * ah), i = uint(b.y * aw + b.x);
    if (i >= n || 2u * n + 4u > uint(bins.length()))
        return;
    if (atomicAdd(bins[i], 1u) == 0u) {
        uint k = atomicAdd(bins[n], 1u);
        bins[n + 1u] = 1u;
        bins[n + 4u + k] = i;
    }
}
)";

const char* kVert = R"(#version 450 core
layout(std430, binding = 0) readonly buffer Bins { uint bins[]; };
layout(std430, binding = 2) readonly buffer U { uint raw[]; };
out vec4 color;
void main()
{
    int aw = int(raw[0]), ah = int(raw[1]);
    bool colorize = (raw[4] & 0xFFu) != 0u;
    float gain = uintBitsToFloat(raw[5]), pointSize = uintBitsToFloat(raw[6]);
    float pixels = max(uintBitsToFloat(raw[7]), 1.0);
    int plotMode = int(raw[8]);
    int cells = aw * ah;
    int k = cells + 4 + gl_VertexID;
    int i = (aw > 0 && k < bins.length()) ? int(bins[k]) : -1;
    uint n = (i >= 0 && i < cells) ? bins[i] : 0u;
    if (n == 0u || aw < 1) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);   // outside the clip volume
        color = vec4(0.0);
        return;
    }
    vec2 q = (vec2(i % aw, i / aw) + 0.5) / vec2(aw, ah) * 2.0 - 1.0;
    // Square-root response: one pixel still shows, a flat frame's one bin glows.
    float v = clamp(gain * 4.0 * sqrt(float(n) * 1000.0 / pixels), 0.0, 1.0);
    vec3 c = vec3(1.0);
    if (colorize) {
        float a = atan(q.y, q.x);
        if (plotMode == 0)
            a -= radians(102.66);   // pure red's chroma angle is red
        float h = mod(degrees(a) + 360.0, 360.0) / 60.0;
        c = clamp(abs(mod(h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
        c = mix(vec3(1.0), c, clamp(length(q) * 1.2, 0.0, 1.0));
    }
    gl_Position = vec4(q, 0.0, 1.0);
    gl_PointSize = pointSize;
    color = vec4(c * v, v);
}
)";

}

class PLMTLPointScopeAnalysisScene : public PLMTLScopeCountSceneOf<ScopesLayout::PointAnalysisParams> {
public:
    using PLMTLScopeCountSceneOf::PLMTLScopeCountSceneOf;
};

std::unique_ptr<PLMTLPointScope> PLMTLPointScope::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    PLMTLScopes::addFunctionOnce("PointScopeAnalysisFunc", PLMTLFunctionType::Kernel,
                                 QByteArray(kAnalysisHead) + PLMTLScopes::kPlotPosition + kAnalysisBody);
    PLMTLScopes::addFunctionOnce("PointScopeVertShader", PLMTLFunctionType::Vertex, kVert);
    PLMTLScopes::addFunctionOnce("PointScopeFragShader", PLMTLFunctionType::Fragment, PLMTLScopes::kColorFragment);
    const auto lib = PLMTLLibrary::defaultLibrary();
    std::unique_ptr<PLMTLPointScope> s(new PLMTLPointScope(device));
    s->analysis_ = std::make_unique<PLMTLPointScopeAnalysisScene>(device);
    QString error;
    auto pso = PLMTLComputePipelineState::create(lib->newFunctionWithName("PointScopeAnalysisFunc"), &error);
    if (!pso) {
        PLLog("ERR: (%s) unable to make PSO in %s", qPrintable(error), "PLMTLPointScope::create");
        return nullptr;
    }
    s->analysis_->setComputePSO(pso);
    s->_useAdditivePipeline("PointScopeVertShader", "PointScopeFragShader", "PLMTLPointScope");
    return s;
}

PLMTLPointScope::~PLMTLPointScope() = default;

std::shared_ptr<PLMTLTextureImage> PLMTLPointScope::createTextureForImage(
    const std::shared_ptr<PLMTLTextureImage>& image, const QSizeF& renderSize, PLMTLCommandBuffer* cb)
{
    if (!image || !cb || !image->texture())
        return nullptr;
    const char* why = PLMTLScopes::wholeFrameRefusal(*image, renderSize);
    const QSize bins = ScopesLayout::nearestSize(state_.analysisSize);
    if (!why && (bins.width() < 1 || bins.height() < 1 || bins.width() > 4096 || bins.height() > 4096))
        why = "inappropriate analysis size";
    if (!_takes(why, *image, "PLMTLPointScope::createTextureForImage"))
        return nullptr;
    auto pool = PLMTLPool::global();
    // The bins, the draw command and the list of bins that counted.
    const size_t length = (size_t(bins.width()) * size_t(bins.height()) * 2 + 4) * 4;
    const bool cpu = PLMTLScopes::onCPU(road_);
    const PLMTLScopes::FrameBytes* const texels = cpu ? PLMTLScopes::readRGBA8(*image, &texels_) : nullptr;
    // The CPU's picture is held in halves; the rasteriser adds up into floats.
    KeptPicture* kept = texels ? _keptPicture(renderSize, kRows, PLMTLPixelFormat::RGBA16Float) : nullptr;
    auto tex = kept ? _handOut(*kept) : texels ? pool->rgbaHalfTexSized(renderSize) : pool->rgbaFloatTexSized(renderSize);
    if (!tex)
        return nullptr;
    renderPixels_ = QSize(tex->width(), tex->height());
    if (texels) {
        // The dots drawn by the workers: the rasteriser would set every dot up on this thread.
        const size_t bytes = size_t(renderPixels_.width()) * size_t(renderPixels_.height()) * 4 * sizeof(uint16_t);
        auto picture = pool->bufferWithLength(bytes, 0);
        if (!picture)
            return nullptr;
        // Counted and drawn here, so one buffer serves every frame, and only the bins the frame
        // before listed need clearing (a fresh one is cleared whole).
        const bool same = cpuBins_ && cpuBins_->length() == length && analysisPixels_ == bins;
        if (!same)
            cpuBins_ = pool->bufferWithLength(length, 0);
        if (!cpuBins_)
            return nullptr;
        analysisPixels_ = bins;
        bins_ = cpuBins_;
        // Only the spans that hold dots now or did on the kept picture go up; all of a picture
        // of the pool's, which holds anything.
        const int bands = (renderPixels_.height() + kRows - 1) / kRows;
        const auto& held = _beginBands(kept, bands, renderPixels_.width());
        analyseOnCPU(*texels, uint32_t(texels->step() * texels->step()), !same,
                     static_cast<uint16_t*>(picture->contents()), held);
        auto keep = bins_;
        cb->addCompletedHandler([keep, image] {});
        return _sendBands(kept, kRows, picture, nullptr, renderPixels_.width(), *tex, cb) ? tex : nullptr;
    }
    // A buffer of its own each frame: clearing the one the frame before still draws from
    // would hold this frame until that one finishes.
    bins_ = pool->bufferWithLength(length, 0);
    if (!bins_)
        return nullptr;
    analysisPixels_ = bins;
    auto& ap = analysis_->params;
    std::memset(&ap, 0, sizeof ap);
    ap.width = image->width();
    ap.height = image->height();
    ap.flipV = image->flipV() ? 1 : 0;
    ap.flipH = image->flipH() ? 1 : 0;
    ap.analysisWidth = bins.width();
    ap.analysisHeight = bins.height();
    ap.plotMode = state_.plotMode;
    analysis_->inputImage = image;
    analysis_->counts = bins_;
    analysis_->setRenderSize(QSize(image->width(), image->height()));
    if (!analysis_->renderToTexture(nullptr, cb))
        return nullptr;
    analysis_->inputImage.reset();
    auto keep = bins_;
    cb->addCompletedHandler([keep, image] {});
    return renderToTexture(tex, cb) ? tex : nullptr;
}

namespace {

float dotSizeOf(const PLMTLPointScopeState& state)
{
    return float(std::clamp(std::isfinite(state.pointSize) ? state.pointSize : 8.0, 1.0, 64.0));
}

// atan2 within 3e-7 radians (Abramowitz and Stegun 4.4.49 on [0, 1], then the octant): the
// library's costs a dot several times more.
float atan2Poly(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float hi = std::max(ax, ay), lo = std::min(ax, ay);
    const float t = hi > 0.f ? lo / hi : 0.f, s = t * t;
    float r = 0.0028662257f;
    for (const float k : {-0.0161657367f, 0.0429096138f, -0.0752896400f, 0.1065626393f, -0.1420889944f,
                          0.1999355085f, -0.3333314528f})
        r = r * s + k;
    r = t + t * s * r;
    if (ay > ax)
        r = 1.57079632679f - r;
    if (x < 0.f)
        r = 3.14159265359f - r;
    return y < 0.f ? -r : r;
}

} // namespace

// For each column and row of the bins, the pixels of the render size a dot there covers along
// that axis, as the rasteriser places the square (see makeDot), and the bin's plot coordinate.
void PLMTLPointScope::prepareDotAxes()
{
    const float size = dotSizeOf(state_);
    if (dotBins_ == analysisPixels_ && dotPixels_ == renderPixels_ && dotSize_ == size)
        return;
    dotBins_ = analysisPixels_;
    dotPixels_ = renderPixels_;
    dotSize_ = size;
    const auto axis = [size](int bins, int pixels, std::vector<DotAxis>* out) {
        out->resize(size_t(std::max(bins, 0)));
        for (int k = 0; k < bins; ++k) {
            const float q = (float(k) + 0.5f) / float(bins) * 2.f - 1.f;
            // The rasteriser places vertices on a grid of 1/256 pixel.
            const float at = std::nearbyint((q + 1.f) * 0.5f * float(pixels) * 256.f) / 256.f;
            (*out)[size_t(k)] = {std::max(0, int(std::ceil(at - size * 0.5f - 0.5f))),
                                 std::min(pixels, int(std::ceil(at + size * 0.5f - 0.5f))), q};
        }
    };
    axis(analysisPixels_.width(), renderPixels_.width(), &dotColumns_);
    axis(analysisPixels_.height(), renderPixels_.height(), &dotRows_);
}

// The dot renderCallback draws for bin i of `count`, as the rasteriser makes it: a square of the
// point size about the bin's centre, covering the pixels whose centres lie in it (left and
// bottom edges in, right and top out), rows y up. False when it covers no pixel. The axes must
// be prepared for the sizes.
bool PLMTLPointScope::makeDot(uint32_t i, uint32_t count, Dot* d) const
{
    const uint32_t aw = uint32_t(analysisPixels_.width());
    const DotAxis& col = dotColumns_[i % aw];
    const DotAxis& row = dotRows_[i / aw];
    const float gain = std::isfinite(state_.gain) ? float(std::clamp(state_.gain, 0.0, 16.0)) : 0.25f;
    const float pixels = std::max(float(state_.inputImageSize.width()) * float(state_.inputImageSize.height()), 1.f);
    const float qx = col.q, qy = row.q;
    const float v = std::clamp(gain * 4.f * std::sqrt(float(count) * 1000.f / pixels), 0.f, 1.f);
    float c[3] = {1.f, 1.f, 1.f};
    if (state_.colorize) {
        float a = atan2Poly(qy, qx);
        if (state_.plotMode == 0)
            a -= 102.66f * 0.0174532925f;
        const float deg = a * 57.2957795f + 360.f;
        const float h = (deg - 360.f * std::floor(deg / 360.f)) / 60.f;
        const float mixT = std::clamp(std::sqrt(qx * qx + qy * qy) * 1.2f, 0.f, 1.f);
        const float offsets[3] = {0.f, 4.f, 2.f};
        for (int ch = 0; ch < 3; ++ch) {
            const float t = h + offsets[ch];
            const float m = t - 6.f * std::floor(t / 6.f);
            const float hue = std::clamp(std::fabs(m - 3.f) - 1.f, 0.f, 1.f);
            c[ch] = 1.f + (hue - 1.f) * mixT;
        }
    }
    d->x0 = col.lo;
    d->x1 = col.hi;
    d->y0 = row.lo;
    d->y1 = row.hi;
    d->c[0] = c[0] * v;
    d->c[1] = c[1] * v;
    d->c[2] = c[2] * v;
    d->c[3] = v;
    return d->x0 < d->x1 && d->y0 < d->y1;
}

namespace {

using PLMTLScopes::Pixel;

}

// The kernel's bins and list, each texel read counting `weight` pixels, the dots of the bins and
// their draw, in one call of the jobs. First jobs find the bins of runs of pixels (a pixel of its
// left neighbour's colour lands in its bin, and flat areas are most of a frame) and sort them by
// their bin's row into a list a share; then a job a share counts its runs in pixel order
// (neighbours share bins, so the counters stay in cache), lists the bins it found first and, its
// bins' counts being final, makes their dots; rows are dealt out in turn, as a frame's colours
// crowd about the middle rows. Last, the draw of renderCallback: render passes put +y at texture
// row 0; bands of rows each add the dots the shares filed under them. A band notes the columns
// its dots reach (drawnSpans_) and clears and draws those and the ones the target held dots in
// (`held`), which are what goes up (uploadSpans_).
void PLMTLPointScope::analyseOnCPU(const PLMTLScopes::FrameBytes& picture, uint32_t weight, bool fresh, uint16_t* out,
                                   const std::vector<Span>& held)
{
    const int w = picture.width(), h = picture.height();
    const uint8_t* const texels = picture.texels();
    const size_t rowBytes = picture.rowTexels() * 4, texelBytes = size_t(picture.texelStep()) * 4;
    const int aw = analysisPixels_.width(), ah = analysisPixels_.height(), plotMode = state_.plotMode;
    const size_t n = size_t(aw) * size_t(ah), pixels = size_t(w) * size_t(h);
    const int jobs = std::min(h, PLMTLScopes::parallelJobs() * 4);
    const int shares = std::min(ah, PLMTLScopes::parallelJobs() * 2);
    const int W = renderPixels_.width(), H = renderPixels_.height();
    const int bands = (H + kRows - 1) / kRows;
    const size_t rowHalves = size_t(W) * 4;
    binRuns_.resize(size_t(std::max(jobs, 0)) * size_t(shares));
    shares_.resize(size_t(shares));
    auto* bins = static_cast<uint32_t*>(bins_->contents());
    uint32_t* list = bins + n + 4;
    // Shares dealt as last time hold the bins the frame before counted in their rows: each
    // clears its own, on its worker.
    const bool sharesClear = !fresh && countedShares_ == shares;
    prepareDotAxes();   // before the jobs, which read the axes
    if (fresh) {
        std::memset(bins, 0, (n + 4) * sizeof(uint32_t));
    } else if (!sharesClear) {
        for (uint32_t k = 0, was = std::min<uint32_t>(bins[n], uint32_t(n)); k < was; ++k)
            if (list[k] < n)
                bins[list[k]] = 0;
    }
    countedShares_ = 0;
    const std::function<void(int)> findRuns = [&](int job) {
        const size_t p0 = pixels * job / jobs, p1 = pixels * (job + 1) / jobs;
        JobRuns* const lists = binRuns_.data() + size_t(job) * size_t(shares);
        for (int k = 0; k < shares; ++k)
            lists[k].runs.clear();
        const auto push = [&](uint32_t bin, uint32_t count) {
            lists[(bin / uint32_t(aw)) % uint32_t(shares)].runs.push_back({bin, count});
        };
        size_t x = p0 % size_t(w);
        const uint8_t* row = texels + p0 / size_t(w) * rowBytes;
        const uint8_t* px = row + x * texelBytes;
        // The open run, kept in registers rather than counted up in the list at every pixel.
        uint32_t lastColour = 0, bin = 0, count = 0;
        for (size_t p = p0; p < p1; ++p) {
            const uint32_t colour = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
            if (count == 0 || colour != lastColour) {
                float x, y;
                PLMTLScopes::plotPosition(px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, plotMode, &x, &y);
                const int bx = std::clamp(int((x * 0.5f + 0.5f) * float(aw)), 0, aw - 1);
                const int by = std::clamp(int((y * 0.5f + 0.5f) * float(ah)), 0, ah - 1);
                const uint32_t next = uint32_t(by) * uint32_t(aw) + uint32_t(bx);
                lastColour = colour;
                if (count == 0 || next != bin) {
                    if (count)
                        push(bin, count);
                    bin = next;
                    count = 0;
                }
            }
            ++count;
            if (++x == size_t(w)) {
                x = 0;
                row += rowBytes;
                px = row;
            } else {
                px += texelBytes;
            }
        }
        if (count)
            push(bin, count);
    };
    const std::function<void(int)> countShare = [&](int share) {
        ShareList& s = shares_[size_t(share)];
        if (sharesClear)
            for (const uint32_t i : s.bins)
                bins[i] = 0;
        s.bins.clear();
        s.dots.clear();
        for (int job = 0; job < jobs; ++job)
            for (const BinRun& r : binRuns_[size_t(job) * size_t(shares) + size_t(share)].runs) {
                if (bins[r.bin] == 0)
                    s.bins.push_back(r.bin);
                bins[r.bin] += r.count * weight;
            }
        s.bandDots.resize(size_t(bands));
        for (auto& filed : s.bandDots)
            filed.clear();
        Dot d;
        for (const uint32_t i : s.bins)
            if (makeDot(i, bins[i], &d)) {
                for (int band = d.y0 / kRows; band <= (d.y1 - 1) / kRows; ++band)
                    s.bandDots[size_t(band)].push_back(uint32_t(s.dots.size()));
                s.dots.push_back(d);
            }
    };
    const std::function<void(int)> drawBand = [&](int band) {
        const int r0 = band * kRows, r1 = std::min(H, r0 + kRows);
        Span drawn{W, 0};
        for (const ShareList& share : shares_)
            for (const uint32_t k : share.bandDots[size_t(band)]) {
                drawn.x0 = std::min(drawn.x0, share.dots[k].x0);
                drawn.x1 = std::max(drawn.x1, share.dots[k].x1);
            }
        const Span up = _noteBand(band, drawn, held, W);
        if (up.x0 >= up.x1)
            return;
        // The band is drawn in floats into the thread's own copy of its rows, which stays in the
        // core's cache and is all zeros between draws (what goes up is cleared as it is stored),
        // and goes into the picture as halves.
        thread_local std::vector<Pixel> local;
        if (local.size() < size_t(W) * kRows)
            local.assign(size_t(W) * kRows, Pixel{});
        Pixel* const rows = local.data();
        for (const ShareList& share : shares_)
            for (const uint32_t k : share.bandDots[size_t(band)]) {
                const Dot& d = share.dots[k];
                const Pixel c = {d.c[0], d.c[1], d.c[2], d.c[3]};
                const int y0 = std::max(d.y0, r0), y1 = std::min(d.y1, r1);
                for (int y = y0; y < y1; ++y) {
                    Pixel* p = rows + size_t(y - r0) * size_t(W) + size_t(d.x0);
                    for (int xx = d.x0; xx < d.x1; ++xx, ++p)
                        *p += c;
                }
            }
        for (int y = r0; y < r1; ++y) {
            uint16_t* const to = out + size_t(H - 1 - y) * rowHalves + size_t(up.x0) * 4;
            PLMTLScopes::storeHalves(rows + size_t(y - r0) * size_t(W) + size_t(up.x0), 1, 1, &to,
                                     size_t(up.x1 - up.x0));
        }
        PLMTLScopes::fenceStores();
    };
    PLMTLScopes::runPhases({{jobs, findRuns}, {shares, countShare}, {bands, drawBand}});
    uint32_t listed = 0;
    for (const ShareList& s : shares_) {
        std::memcpy(list + listed, s.bins.data(), s.bins.size() * sizeof(uint32_t));
        listed += uint32_t(s.bins.size());
    }
    bins[n] = listed;
    countedShares_ = shares;
    bins[n + 1] = listed ? 1 : 0;
    bins[n + 2] = bins[n + 3] = 0;
}

void PLMTLPointScope::renderCallback()
{
    auto* enc = renderEncoder();
    ScopesLayout::PointRenderUniforms u;
    std::memset(&u, 0, sizeof u);
    u.analysisWidth = analysisPixels_.width();
    u.analysisHeight = analysisPixels_.height();
    u.renderWidth = renderPixels_.width();
    u.renderHeight = renderPixels_.height();
    u.colorize = state_.colorize ? 1 : 0;
    u.gain = std::isfinite(state_.gain) ? float(std::clamp(state_.gain, 0.0, 16.0)) : 0.25f;
    u.pointSize = float(std::clamp(std::isfinite(state_.pointSize) ? state_.pointSize : 8.0, 1.0, 64.0));
    u.inputPixelCount = float(state_.inputImageSize.width()) * float(state_.inputImageSize.height());
    u.plotMode = state_.plotMode;
    for (int k = 0; k < 4; ++k)
        u.projection[k * 5] = 1.f;
    enc->setVertexBytes(&u, sizeof u, 2);
    enc->setVertexBuffer(bins_, 0, 0);
    auto* gl = enc->gl();
    gl->glBindVertexArray(enc->contextObjects()->emptyVertexArray());
    gl->glEnable(GL_PROGRAM_POINT_SIZE);
    // The kernel wrote the command: one point for each bin that counted.
    gl->glMemoryBarrier(GL_COMMAND_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    gl->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, bins_->name());
    const auto command = GLintptr(u.analysisWidth) * u.analysisHeight * 4;
    gl->glDrawArraysIndirect(GL_POINTS, reinterpret_cast<const void*>(command));
    gl->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    gl->glDisable(GL_PROGRAM_POINT_SIZE);
}
