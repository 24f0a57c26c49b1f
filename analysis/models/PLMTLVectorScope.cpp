#include "analysis/models/PLMTLVectorScope.h"

#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/ScopesLayout.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using PLMTLScopes::Pixel;

const char* kVertHead = R"(#version 450 core
struct V { vec4 pos; vec2 uv; vec2 unused; };
layout(std430, binding = 0) readonly buffer Verts { V verts[]; };
layout(std430, binding = 2) readonly buffer U { uint raw[]; };
layout(binding = 1) uniform sampler2D frameTex;
out vec4 color;
)";

const char* kVertBody = R"(
void main()
{
    V v = verts[gl_VertexID];
    ivec2 src = ivec2(int(raw[0]), int(raw[1]));
    int plotMode = int(raw[8]);
    float elementSize = uintBitsToFloat(raw[9]), radius = uintBitsToFloat(raw[10]);
    float gain = uintBitsToFloat(raw[11]);
    bool colorize = (raw[12] & 0xFFu) != 0u;
    bool flipV = (raw[2] & 0xFFu) != 0u, flipH = ((raw[2] >> 8) & 0xFFu) != 0u;
    vec2 uv = vec2(flipH ? 1.0 - v.uv.x : v.uv.x, flipV ? v.uv.y : 1.0 - v.uv.y);
    ivec2 p = clamp(ivec2(uv * vec2(src)), ivec2(0), max(src - 1, ivec2(0)));
    vec3 c = clamp(texelFetch(frameTex, p, 0).rgb, 0.0, 1.0);
    vec2 xy = plotPosition(c, plotMode) * radius;
    vec2 half_ = vec2(float(int(raw[5])), float(int(raw[6]))) * 0.5;
    gl_Position = vec4(xy / half_, 0.0, 1.0);
    gl_PointSize = elementSize;
    color = vec4((colorize ? c : vec3(1.0)) * gain, gain);
}
)";

}

void PLMTLVectorScopeGeoController::setState(const GeoState& s)
{
    std::lock_guard<std::mutex> g(lock_);
    if (hasState_ && s == state_)
        return;
    const bool gridChanged = !hasState_ || s.grid != state_.grid;
    const bool typeChanged = !hasState_ || s.drawType != state_.drawType;
    state_ = s;
    hasState_ = true;
    const int W = std::max(0, s.grid.width()), H = std::max(0, s.grid.height());
    const bool drawable = (s.drawType == 0 || s.drawType == 1) && W > 0 && H > 0;
    if (!drawable) {
        indexCount_ = 0;
        return;
    }
    const size_t n = size_t(W) * size_t(H);
    auto pool = PLMTLPool::global();
    bool vertsDue = gridChanged || typeChanged, indicesDue = gridChanged || typeChanged;
    if (!vertices_ || vertices_->length() < n * sizeof(ScopesLayout::VectorVertex)) {
        vertices_ = pool ? pool->bufferWithLength(n * sizeof(ScopesLayout::VectorVertex), 0) : nullptr;
        vertsDue = true;
    }
    if (!indices_ || indices_->length() < (n + 1) * 4) {
        indices_ = pool ? pool->bufferWithLength((n + 1) * 4, 0) : nullptr;
        indicesDue = true;
    }
    if (!vertices_ || !indices_) {
        PLLog("ERR: rsrc nil, %s", "PLMTLVectorScopeGeoController::setState");
        indexCount_ = 0;
        return;
    }
    // Lines snake back along odd rows, so only the draw type's u changes between the two kinds.
    if (vertsDue) {
        auto* v = static_cast<ScopesLayout::VectorVertex*>(vertices_->contents());
        // A one-wide or one-high grid samples the middle instead of dividing by zero.
        const auto frac = [](int k, int count) { return count > 1 ? double(k) / (count - 1) : 0.5; };
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                auto& x = v[size_t(i) * W + j];
                std::memset(&x, 0, sizeof x);
                const double fu = frac(j, W), fv = frac(i, H);
                x.position[0] = float(fu * W);
                x.position[1] = float(fv * H);
                x.position[3] = 1.f;
                x.uv[0] = float((s.drawType == 1 && (i % 2)) ? 1.0 - fu : fu);
                x.uv[1] = float(1.0 - fv);
            }
        vertices_->didModifyRange(0, n * sizeof(ScopesLayout::VectorVertex));
        ++vertexBuilds_;
    }
    if (indicesDue) {
        auto* idx = static_cast<uint32_t*>(indices_->contents());
        for (size_t k = 0; k < n; ++k)
            idx[k] = uint32_t(k);
        idx[n] = 0xFFFFFFFFu;
        indices_->didModifyRange(0, (n + 1) * 4);
        ++indexBuilds_;
    }
    indexCount_ = int(n + 1);
}

PLMTLVectorScopeGeoController::GeoState PLMTLVectorScopeGeoController::state() const
{
    std::lock_guard<std::mutex> g(lock_);
    return state_;
}

int PLMTLVectorScopeGeoController::indexCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return indexCount_;
}

int PLMTLVectorScopeGeoController::vertexBuilds() const
{
    std::lock_guard<std::mutex> g(lock_);
    return vertexBuilds_;
}

int PLMTLVectorScopeGeoController::indexBuilds() const
{
    std::lock_guard<std::mutex> g(lock_);
    return indexBuilds_;
}

void PLMTLVectorScopeGeoController::executeInRenderEncoder(PLMTLRenderCommandEncoder* enc, PLMTLCommandBuffer* cb)
{
    std::lock_guard<std::mutex> g(lock_);
    if (indexCount_ <= 1 || !enc || !vertices_ || !indices_)
        return;
    auto verts = vertices_, idx = indices_;
    cb->addCompletedHandler([verts, idx] {});
    enc->setVertexBuffer(verts, 0, 0);
    auto* gl = enc->gl();
    const GLuint vao = enc->contextObjects()->emptyVertexArray();
    gl->glBindVertexArray(vao);
    gl->glVertexArrayElementBuffer(vao, idx->name());
    gl->glEnable(GL_PROGRAM_POINT_SIZE);
    if (state_.drawType == 1) {
        gl->glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        gl->glDrawElements(GL_LINE_STRIP, indexCount_, GL_UNSIGNED_INT, nullptr);
        gl->glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        // Neighbours of one colour make lines of no length: the dots keep flat areas visible.
        gl->glDrawElements(GL_POINTS, indexCount_ - 1, GL_UNSIGNED_INT, nullptr);
    } else if (state_.drawType == 0) {
        gl->glDrawElements(GL_POINTS, indexCount_ - 1, GL_UNSIGNED_INT, nullptr);
    }
    gl->glDisable(GL_PROGRAM_POINT_SIZE);
    gl->glVertexArrayElementBuffer(vao, 0);
}

std::unique_ptr<PLMTLVectorScope> PLMTLVectorScope::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    PLMTLScopes::addFunctionOnce("VectorScopeVertShader", PLMTLFunctionType::Vertex,
                                 QByteArray(kVertHead) + PLMTLScopes::kPlotPosition + kVertBody);
    PLMTLScopes::addFunctionOnce("VectorScopeFragShader", PLMTLFunctionType::Fragment, PLMTLScopes::kColorFragment);
    std::unique_ptr<PLMTLVectorScope> s(new PLMTLVectorScope(device));
    s->_useAdditivePipeline("VectorScopeVertShader", "VectorScopeFragShader", "PLMTLVectorScope");
    return s;
}

std::shared_ptr<PLMTLTextureImage> PLMTLVectorScope::createTextureForImage(
    const std::shared_ptr<PLMTLTextureImage>& image, const QSizeF& renderSize, PLMTLCommandBuffer* cb)
{
    if (!image || !cb || !image->texture())
        return nullptr;
    if (!_takes(PLMTLScopes::wholeFrameRefusal(*image, renderSize), *image, "PLMTLVectorScope::createTextureForImage"))
        return nullptr;
    const auto grid = ScopesLayout::vectorGrid(image->srcRect().size(), state_.maxAnalysisResolution);
    const bool cpu = PLMTLScopes::onCPU(road_);
    const PLMTLScopes::FrameBytes* const texels = cpu ? PLMTLScopes::readRGBA8(*image, &texels_) : nullptr;
    // The CPU's picture is held in halves; the rasteriser adds up into floats.
    KeptPicture* kept = texels ? _keptPicture(renderSize, kBand, PLMTLPixelFormat::RGBA16Float) : nullptr;
    auto tex = kept ? _handOut(*kept)
               : texels ? PLMTLPool::global()->rgbaHalfTexSized(renderSize)
                        : PLMTLPool::global()->rgbaFloatTexSized(renderSize);
    if (!tex)
        return nullptr;
    renderPixels_ = QSize(tex->width(), tex->height());
    if (texels) {
        texelSize_ = QSize(texels->width(), texels->height());
        // On a reduced read the grid samples no more texels than were read: each dot then weighs
        // the samples it stands for, and each line the rows it stands for (a row crosses as many
        // colour edges at either density).
        const QSize sampled = texels->step() > 1 ? QSize(std::min(grid.width(), texels->width()),
                                                          std::min(grid.height(), texels->height()))
                                                  : grid;
        const float dotScale = sampled.isEmpty() ? 1.f
                                                 : float(double(grid.width()) * grid.height()
                                                         / (double(sampled.width()) * sampled.height()));
        const float lineScale = sampled.isEmpty() ? 1.f : float(double(grid.height()) / sampled.height());
        // Only the spans drawn now or on the kept picture go up; all of a picture of the pool's.
        const int bands = (renderPixels_.height() + kBand - 1) / kBand;
        return drawOnCPU(*texels, sampled, image->flipV(), image->flipH(), dotScale, lineScale,
                         _beginBands(kept, bands, renderPixels_.width()), kept, *tex, cb)
                   ? tex
                   : nullptr;
    }
    // Only the GPU draws from vertices: the CPU, from the grid alone, would build (and keep) a
    // vertex a sample and its index, 74 MB for a 1080p frame, for nothing.
    geo_.setState({state_.drawType, grid, state_.elementSize});
    frame_ = image;
    const bool ok = renderToTexture(tex, cb);
    frame_.reset();
    return ok ? tex : nullptr;
}

// What the dots and the strip add up to, as the rasteriser would: a dot covers the pixels whose
// centres lie in its square, a line one pixel a column (or row) along its longer side, its
// colour blended from end to end, the far end left to the next line. Consecutive samples of one
// colour land on one spot, so a run of them is one dot of their summed weight and no line; and
// runs of one colour followed by one other colour (a frame repeats its edges row after row) draw
// the same dot and line, so a range keeps one run for each such pair, weighted by how often.
// Threads first turn ranges of samples into runs, each listed under every band of rows it touches;
// then each band is drawn whole by one thread into a copy of its own, in the core's cache, and
// what of it goes up is copied into the picture's rows; the rest of the rows is left unwritten.
// Both in one call of the workers, the scopes' thread sending each band up as it is drawn.
// The picture is drawn with y up as the rasteriser does, its row y kept at row H - 1 - y, the
// texture's order (render passes put +y at texture row 0), so it goes up as it is.
bool PLMTLVectorScope::drawOnCPU(const PLMTLScopes::FrameBytes& read, const QSize& grid, bool flipV, bool flipH,
                                 float dotScale, float lineScale, const std::vector<Span>& held,
                                 KeptPicture* keptPicture, const PLMTLTextureImage& target, PLMTLCommandBuffer* cb)
{
    const int W = renderPixels_.width(), H = renderPixels_.height();
    const size_t stride = size_t(W + kRowPad) * 4;   // halves
    auto* const rgba = reinterpret_cast<uint16_t*>(picture_.floats((stride * size_t(H) + 1) / 2));
    if (!rgba)
        return false;
    const auto rowAt = [rgba, stride, H](int y) { return rgba + size_t(H - 1 - y) * stride; };
    const int GW = std::max(0, grid.width()), GH = std::max(0, grid.height());
    const int drawType = state_.drawType, plotMode = state_.plotMode;
    const bool drawn = (drawType == 0 || drawType == 1) && GW > 0 && GH > 0;
    const bool lines = drawType == 1;
    const int sw = texelSize_.width(), sh = texelSize_.height();
    const float radius = float(std::min(W, H)) / 2.f, gain = state_.shaderGain();
    const float halfW = float(W) * 0.5f, halfH = float(H) * 0.5f;
    const float dot = std::clamp(float(state_.elementSize), 1.f, 255.f);
    const bool colorize = state_.colorize;
    const int bands = (H + kBand - 1) >> kBandShift;
    const size_t samples = drawn ? size_t(GW) * size_t(GH) : 0;
    // One range a thread: each range keeps its own run of every edge it meets, and a frame repeats
    // its edges over all its rows, so every further range adds runs for each band to draw again.
    const int ranges = samples ? int(std::min<size_t>(samples, size_t(PLMTLScopes::parallelJobs()))) : 0;
    ranges_.resize(size_t(std::max(ranges, 1)));
    for (auto& r : ranges_) {
        // The table is cleared whole each frame: one a busy frame grew is cut back to what the
        // last frame's runs needed, so that flat frames after it do not clear megabytes.
        size_t wanted = 1024;
        while (wanted < r.runs.size() * 2)
            wanted *= 2;
        if (r.table.size() > wanted * 4) {
            r.table.resize(wanted);
            r.table.shrink_to_fit();
        }
        r.runs.clear();
        r.keys.clear();
    }
    bandRuns_.resize(size_t(std::max(ranges, 1)) * size_t(std::max(bands, 1)));
    for (auto& b : bandRuns_)
        b.clear();

    // The texel each grid sample reads, as the vertex shader picks it (odd rows of the strip run back),
    // where it lies in the frame as read: a frame read whole is never copied reduced for this scope.
    const uint8_t* const texels = read.texels();
    const size_t rowTexels = read.rowTexels();
    const int texelStep = read.texelStep();
    const auto frac = [](int k, int count) { return count > 1 ? double(k) / (count - 1) : 0.5; };
    auto& columnOf = columnOf_;
    for (int parity = 0; parity < 2; ++parity) {
        columnOf[parity].resize(size_t(GW));
        for (int j = 0; j < GW; ++j) {
            const double fu = frac(j, GW);
            const float u0 = float((lines && parity) ? 1.0 - fu : fu);
            const float u = flipH ? 1.f - u0 : u0;
            columnOf[parity][size_t(j)] = std::clamp(int(u * float(sw)), 0, std::max(sw - 1, 0)) * texelStep;
        }
    }
    auto& rowOf = rowOf_;
    rowOf.resize(size_t(GH));
    for (int i = 0; i < GH; ++i) {
        const float v0 = float(1.0 - frac(i, GH));
        const float v = flipV ? v0 : 1.f - v0;
        rowOf[size_t(i)] = std::clamp(int(v * float(sh)), 0, std::max(sh - 1, 0));
    }
    // A texel's colour as one word, alpha dropped (it neither moves nor tints the dot).
    const auto colourAt = [&](size_t index) {
        const uint8_t* t = texels + index * 4;
        return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16;
    };
    const auto place = [&](uint32_t t, Run* run) {
        const float r = float(t & 0xFFu) / 255.f, g = float((t >> 8) & 0xFFu) / 255.f,
                    b = float((t >> 16) & 0xFFu) / 255.f;
        float px, py;
        PLMTLScopes::plotPosition(r, g, b, plotMode, &px, &py);
        run->x1 = (px * radius / halfW + 1.f) * halfW;
        run->y1 = (py * radius / halfH + 1.f) * halfH;
        run->c1[0] = (colorize ? r : 1.f) * gain;
        run->c1[1] = (colorize ? g : 1.f) * gain;
        run->c1[2] = (colorize ? b : 1.f) * gain;
    };

    const auto findRuns = [&](int range) {
        const size_t k0 = samples * range / ranges, k1 = samples * (range + 1) / ranges;
        std::vector<Run>& kept = ranges_[size_t(range)].runs;
        std::vector<uint64_t>& keys = ranges_[size_t(range)].keys;
        std::vector<uint32_t>& table = ranges_[size_t(range)].table;
        std::vector<uint32_t>* const filed = &bandRuns_[size_t(range) * bands];
        // Open addressing over the kept runs by key: a slot holds a run's index or kEmpty.
        constexpr uint32_t kEmpty = 0xFFFFFFFFu;
        if (table.size() < 1024)
            table.resize(1024);
        std::fill(table.begin(), table.end(), kEmpty);
        const auto slotOf = [&](uint64_t key) {
            const size_t mask = table.size() - 1;
            uint64_t h = key * 0x9E3779B97F4A7C15ull;
            size_t at = size_t(h ^ (h >> 29)) & mask;
            while (table[at] != kEmpty && keys[table[at]] != key)
                at = (at + 1) & mask;
            return at;
        };
        Run run{};
        bool open = false;
        uint32_t runTexel = 0;
        // The run from runTexel, with its line to `next` when it has one.
        const auto file = [&](uint32_t next) {
            open = false;
            const uint64_t key = run.lines > 0.f ? uint64_t(runTexel) | uint64_t(next) << 24 | uint64_t(1) << 48
                                                 : uint64_t(runTexel);
            size_t at = slotOf(key);
            if (table[at] != kEmpty) {
                Run& same = kept[table[at]];
                same.weight += run.weight;
                same.lines += run.lines;
                return;
            }
            float lo = run.y0 - dot * 0.5f, hi = run.y0 + dot * 0.5f;
            if (run.lines > 0.f) {
                lo = std::min(lo, std::min(run.y0, run.y1) - 1.f);
                hi = std::max(hi, std::max(run.y0, run.y1) + 1.f);
            }
            const int r0 = std::max(0, int(std::floor(lo))), r1 = std::min(H - 1, int(std::floor(hi)));
            if (r0 > r1)
                return;
            const auto index = uint32_t(kept.size());
            kept.push_back(run);
            keys.push_back(key);
            for (int b = r0 >> kBandShift; b <= r1 >> kBandShift; ++b)
                filed[b].push_back(index);
            table[at] = index;
            // At most half full, so that probes stay short.
            if (kept.size() * 2 > table.size()) {
                table.assign(table.size() * 2, kEmpty);
                for (uint32_t k = 0; k < uint32_t(kept.size()); ++k)
                    table[slotOf(keys[k])] = k;
            }
        };
        // Samples after a run's first, counted apart from the run the lambdas share: a count
        // the loop keeps in a register, not one stored and loaded back at every sample.
        uint32_t repeats = 0;
        int i = int(k0 / size_t(GW)), j = int(k0 % size_t(GW));
        size_t row = size_t(rowOf[size_t(i)]) * rowTexels;
        const int* cols = columnOf[i & 1].data();
        for (size_t k = k0; k <= k1 && k < samples; ++k) {
            const uint32_t t = colourAt(row + size_t(cols[j]));
            if (++j == GW && k + 1 < samples) {
                j = 0;
                ++i;
                row = size_t(rowOf[size_t(i)]) * rowTexels;
                cols = columnOf[i & 1].data();
            }
            if (open && t == runTexel) {
                if (k < k1)
                    ++repeats;
                continue;
            }
            place(t, &run);
            if (open) {
                run.weight += float(repeats);
                run.lines = lines ? 1.f : 0.f;
                file(t);
            }
            if (k == k1)
                break;
            run.x0 = run.x1;
            run.y0 = run.y1;
            std::copy(run.c1, run.c1 + 3, run.c0);
            run.weight = 1.f;
            repeats = 0;
            run.lines = 0.f;
            runTexel = t;
            open = true;
        }
        // The range's last run when the next range goes on in its colour (or there is none).
        if (open) {
            run.weight += float(repeats);
            file(0);
        }
    };

    // The busiest bands first, one a job, so that no thread is left with a busy band at the end
    // while the rest wait (a frame's colours crowd about the middle rows).
    const auto sortBands = [&] {
        bandOrder_.resize(size_t(bands));
        bandLoad_.assign(size_t(bands), 0);
        for (int range = 0; range < ranges; ++range)
            for (int band = 0; band < bands; ++band)
                bandLoad_[size_t(band)] += bandRuns_[size_t(range) * bands + band].size();
        for (int band = 0; band < bands; ++band)
            bandOrder_[size_t(band)] = band;
        std::stable_sort(bandOrder_.begin(), bandOrder_.end(),
                         [this](int a, int b) { return bandLoad_[size_t(a)] > bandLoad_[size_t(b)]; });
    };
    const auto drawBand = [&](int job) {
        const int band = bandOrder_[size_t(job)];
        const int bandR0 = band * kBand, bandR1 = std::min(H, bandR0 + kBand);
        // The band is drawn into the thread's own copy kept column by column, four rows of a
        // column a cache line (the vector's start is rounded up to one): steep lines, most of a
        // frame's line pixels, add four of theirs a cache line, and the copy, half a megabyte,
        // stays in the core's cache. It is all zeros between draws: what a draw reached is
        // cleared as it is copied out, so the picture's rows need no clearing of their own.
        thread_local std::vector<Pixel> local;
        if (local.size() < size_t(W) * kBand + 3)
            local.assign(size_t(W) * kBand + 3, Pixel{});
        Pixel* const columns = local.data() + (-(reinterpret_cast<uintptr_t>(local.data()) / sizeof(Pixel)) & 3);
        const auto at = [columns, bandR0](int x, int y) { return columns + (size_t(x) * kBand + size_t(y - bandR0)); };
        // The columns [xLo, xHi) its dots and lines reach within the band.
        int xLo = W, xHi = 0;
        const auto reach = [&](int lo, int hi) {
            xLo = std::min(xLo, std::max(lo, 0));
            xHi = std::max(xHi, std::min(hi, W));
        };
        // Calls f(r0, r1) with the rows of lo … hi in this band, if any.
        const auto eachBand = [&](int lo, int hi, const auto& f) {
            lo = std::max(lo, bandR0);
            hi = std::min(hi, bandR1 - 1);
            if (lo <= hi)
                f(lo, hi + 1);
        };
        for (int range = 0; range < ranges; ++range) {
            const Run* const kept = ranges_[size_t(range)].runs.data();
            const std::vector<uint32_t>& filed = bandRuns_[size_t(range) * bands + band];
            const size_t count = filed.size();
            for (size_t k = 0; k < count; ++k) {
                // The runs were made on other cores: fetch ahead, or every one is a wait.
                if (k + 8 < count) {
                    const char* ahead = reinterpret_cast<const char*>(kept + filed[k + 8]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + sizeof(Run) - 1);
                }
                const Run& run = kept[filed[k]];
                // The dot.
                const float w = run.weight * dotScale;
                const Pixel dc = {run.c0[0] * w, run.c0[1] * w, run.c0[2] * w, gain * w};
                const int i0 = std::max(0, int(std::ceil(run.x0 - dot * 0.5f - 0.5f)));
                const int i1 = std::min(W, int(std::ceil(run.x0 + dot * 0.5f - 0.5f)));
                const int j0 = int(std::ceil(run.y0 - dot * 0.5f - 0.5f));
                const int j1 = int(std::ceil(run.y0 + dot * 0.5f - 0.5f));
                eachBand(j0, j1 - 1, [&](int r0, int r1) {
                    if (i0 < i1)
                        reach(i0, i1);
                    for (int x = i0; x < i1; ++x)
                        for (Pixel *p = at(x, r0), *end = at(x, r1); p != end; ++p)
                            *p += dc;
                });
                if (run.lines == 0.f)
                    continue;
                // The line to the next run, its end pixel left out.
                const float dx = run.x1 - run.x0, dy = run.y1 - run.y0;
                const bool xMajor = std::fabs(dx) >= std::fabs(dy);
                const float a0 = xMajor ? run.x0 : run.y0, a1 = xMajor ? run.x1 : run.y1;
                const float b0 = xMajor ? run.y0 : run.x0, db = xMajor ? dy : dx, da = a1 - a0;
                if (da == 0.f)
                    continue;
                int s0, s1;   // pixels along the major side, s0 ≤ s < s1
                if (da > 0) {
                    s0 = int(std::ceil(a0 - 0.5f));
                    s1 = int(std::ceil(a1 - 0.5f));
                } else {
                    s0 = int(std::floor(a1 - 0.5f)) + 1;
                    s1 = int(std::floor(a0 - 0.5f)) + 1;
                }
                s0 = std::max(s0, 0);
                s1 = std::min(s1, xMajor ? W : H);
                if (s0 >= s1)
                    continue;
                const float invDa = 1.f / da;
                // Alpha stays the gain along the line (0 · t adds nothing); each time it is
                // drawn adds the same again.
                const float n = run.lines * lineScale;
                const Pixel c0 = Pixel{run.c0[0], run.c0[1], run.c0[2], gain} * n;
                const Pixel dcol =
                    Pixel{run.c1[0] - run.c0[0], run.c1[1] - run.c0[1], run.c1[2] - run.c0[2], 0.f} * n;
                const auto tAt = [&](int sIdx) { return (float(sIdx) + 0.5f - a0) * invDa; };
                // The other coordinate of pixel s in 32.32 fixed point, a function of s alone, so
                // that each pixel of a line crossing bands lands in one of them; a pixel's step
                // along the line is then one add, and its colour one more.
                const double slope = double(db) / double(da);
                const auto step = int64_t(slope * 4294967296.0);
                const auto m0 = int64_t((double(b0) + (double(s0) + 0.5 - double(a0)) * slope) * 4294967296.0);
                const auto fixedAt = [&](int sIdx) { return m0 + int64_t(sIdx - s0) * step; };
                const Pixel colourStep = dcol * invDa;
                const float ya = xMajor ? b0 : a0, yb = xMajor ? b0 + db : a1;
                eachBand(int(std::floor(std::min(ya, yb))) - 1, int(std::floor(std::max(ya, yb))) + 1,
                         [&](int r0, int r1) {
                             // Pixels s of [from, to) whose other coordinate lands in rows [r0, r1).
                             int from = s0, to = s1;
                             if (!xMajor) {
                                 from = std::max(s0, r0);
                                 to = std::min(s1, r1);
                             } else if (db != 0.f) {
                                 // Where the line is within the rows, a pixel of slack for rounding.
                                 const float tA = (float(r0) - b0) / db, tB = (float(r1) - b0) / db;
                                 const float sA = a0 + tA * da - 0.5f, sB = a0 + tB * da - 0.5f;
                                 from = std::max(s0, int(std::floor(std::min(sA, sB))) - 1);
                                 to = std::min(s1, int(std::ceil(std::max(sA, sB))) + 2);
                             }
                             if (from >= to)
                                 return;
                             if (xMajor) {
                                 reach(from, to);
                             } else {
                                 // The minor coordinate moves only one way along the line.
                                 const int ma = int(fixedAt(from) >> 32), mb = int(fixedAt(to - 1) >> 32);
                                 reach(std::min(ma, mb), std::max(ma, mb) + 1);
                             }
                             // A loop for each side, so that neither tests which it is a pixel.
                             const auto pixels = [&](auto major) {
                                 int64_t fixed = fixedAt(from);
                                 Pixel colour = c0 + dcol * tAt(from);
                                 for (int sIdx = from; sIdx < to; ++sIdx, fixed += step, colour += colourStep) {
                                     const int m = int(fixed >> 32);
                                     const int x = major ? sIdx : m, y = major ? m : sIdx;
                                     if ((major ? y < r0 || y >= r1 : x < 0 || x >= W))
                                         continue;
                                     *at(x, y) += colour;
                                 }
                             };
                             if (xMajor)
                                 pixels(std::true_type{});
                             else
                                 pixels(std::false_type{});
                         });
            }
        }
        // What goes up, the columns drawn and those the target held anything in, is copied into
        // the picture's rows as halves, four rows at a time so that each cache line of the copy
        // is read once; the rest of the rows is never read.
        const Span drawn = xLo < xHi ? Span{xLo, xHi} : Span{W, 0};
        const Span up = _noteBand(band, drawn, held, W);
        if (up.x0 < up.x1) {
            const size_t n = size_t(up.x1 - up.x0);
            uint16_t* p[4];
            int y = bandR0;
            for (; y + 4 <= bandR1; y += 4) {
                for (int r = 0; r < 4; ++r)
                    p[r] = rowAt(y + r) + size_t(up.x0) * 4;
                PLMTLScopes::storeHalves(at(up.x0, y), kBand, 4, p, n);
            }
            // A last band short of four rows (those past it were never drawn in).
            for (; y < bandR1; ++y) {
                p[0] = rowAt(y) + size_t(up.x0) * 4;
                PLMTLScopes::storeHalves(at(up.x0, y), kBand, 1, p, n);
            }
            PLMTLScopes::fenceStores();
        }
    };
    // Each band goes up as soon as it is drawn, while the workers draw the others.
    PLMTLScopes::PictureUpload upload(nullptr, rgba, W + kRowPad, target, cb, "PLMTLVectorScope::drawOnCPU");
    const auto send = [&](int job) { _sendBand(upload, bandOrder_[size_t(job)], kBand, H); };
    PLMTLScopes::runHandingOn(ranges, findRuns, sortBands, bands, drawBand, send);
    return _endBands(keptPicture, upload.finish());
}

void PLMTLVectorScope::renderCallback()
{
    auto* enc = renderEncoder();
    ScopesLayout::VectorUniforms u;
    std::memset(&u, 0, sizeof u);
    const auto geo = geo_.state();
    u.srcWidth = int32_t(frame_->srcRect().width());
    u.srcHeight = int32_t(frame_->srcRect().height());
    u.flipV = frame_->flipV() ? 1 : 0;
    u.flipH = frame_->flipH() ? 1 : 0;
    u.gridWidth = geo.grid.width();
    u.gridHeight = geo.grid.height();
    u.renderWidth = renderPixels_.width();
    u.renderHeight = renderPixels_.height();
    u.drawType = geo.drawType;
    u.plotMode = state_.plotMode;
    u.elementSize = float(geo.elementSize);
    u.scopeRadius = float(std::min(renderPixels_.width(), renderPixels_.height())) / 2.f;
    u.gain = state_.shaderGain();
    u.colorize = state_.colorize ? 1 : 0;
    const float W = float(u.renderWidth), H = float(u.renderHeight);
    u.projection[0] = 2.f / W;
    u.projection[5] = 2.f / H;
    u.projection[10] = 0.5f;
    u.projection[14] = 0.5f;
    u.projection[15] = 1.f;
    enc->setVertexBytes(&u, sizeof u, 2);
    enc->setFragmentBytes(&u, sizeof u, 0);
    enc->setFragmentTexture(frame_->texture(), 1, false);
    auto frame = frame_;
    commandBuffer()->addCompletedHandler([frame] {});
    geo_.executeInRenderEncoder(enc, commandBuffer());
}
