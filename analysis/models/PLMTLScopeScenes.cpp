/*
 * Gives the scope scenes their common ground: reading a frame back at a bounded size, sharing work
 * among threads, turning floats into halves, and sending a CPU-drawn picture to a texture. On the
 * CPU road a scene reads the frame through readRGBA8, draws in bands, notes for each band which
 * columns changed, and uploads only those. Kept pictures remember where their dots lie, so old
 * dots are overwritten when a picture is used again. A picture is reused only after its last
 * holder has let go and that holder's fence has signalled. The GPU road uses the counting and
 * additive drawing helpers instead.
 */
#include "analysis/models/PLMTLScopeScenes.h"

#include "analysis/models/ScopesLayout.h"
#include "platform/basics/PLParallelJobs.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>
#include <QThread>
#include <QThreadPool>

#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The pool has one thread fewer than the machine's ideal count, and parallelJobs() adds one back:
// with an ideal count of 8 there are 7 workers and 8 jobs. There is at least one worker.
QThreadPool& workers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;   // lives as long as the process: the scopes' thread may outlive main's statics
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        // Idle workers never expire, so a pause between frames does not cost new thread starts.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

}

// The shader twin of PLMTLScopes::plotPosition below. Change both together, or the GPU and CPU
// roads will put the same colour in different places. In mode 1 pure red has hue 0 and saturation
// 1 and lands at (1, 0), while a grey has d = 0 and lands at the centre.
const char* const PLMTLScopes::kPlotPosition = R"(
vec2 plotPosition(vec3 c, int plotMode)
{
    if (plotMode == 1) {
        float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b)), d = mx - mn;
        float h = 0.0;
        if (d > 0.0) {
            if (mx == c.r) h = mod((c.g - c.b) / d, 6.0);
            else if (mx == c.g) h = (c.b - c.r) / d + 2.0;
            else h = (c.r - c.g) / d + 4.0;
        }
        float s = mx > 0.0 ? d / mx : 0.0;
        float a = radians(h * 60.0);
        return vec2(cos(a), sin(a)) * s;
    }
    float cb = -0.101 * c.r - 0.339 * c.g + 0.439 * c.b + 0.501960814;
    float cr = 0.439 * c.r - 0.399 * c.g - 0.040 * c.b + 0.501960814;
    return vec2(2.0 * cb - 1.0, 2.0 * cr - 1.0);
}
)";

const char* const PLMTLScopes::kColorFragment = R"(#version 450 core
in vec4 color;
layout(location = 0) out vec4 outColor;
void main() { outColor = color; }
)";

// The first source registered under a name stays: a later call with the same name and another
// source changes nothing, so names must be unique across the scopes.
void PLMTLScopes::addFunctionOnce(const char* name, PLMTLFunctionType type, const QByteArray& source)
{
    auto lib = PLMTLLibrary::defaultLibrary();
    if (!lib->newFunctionWithName(name))
        lib->addFunction(name, type, source);
}

// Side of a square thread group, rounded down so that its area stays within the pipeline's limit:
// 1024 gives 32, 1000 gives 31.
int PLMTLScopes::threadSide(const std::shared_ptr<PLMTLComputePipelineState>& pso)
{
    return std::max(1, int(std::sqrt(double(pso->maxTotalThreadsPerThreadgroup()))));
}

// Returns nullptr when the frame is accepted, else the reason. The crop is looked at only if the
// sizes passed, and the source rectangle must start at 0, 0 and cover the full texture, its size
// compared in whole pixels.
const char* PLMTLScopes::wholeFrameRefusal(const PLMTLTextureImage& image, const QSizeF& renderSize)
{
    const int w = image.width(), h = image.height();
    const QRectF src = image.srcRect();
    const char* why = ScopesLayout::frameRefusal(w, h, renderSize);
    if (!why && (src.x() != 0 || src.y() != 0 || int(src.width()) != w || int(src.height()) != h))
        why = "cropped frame";
    return why;
}

// The counters are zeroed before the dispatch, or this frame's counts would add to those of the
// last. The kernel has to take the counters at index 0, the parameters at 1 and the frame at 2.
void PLMTLScopeCountScene::_count(const void* params, std::size_t size)
{
    auto* enc = computeEncoder();
    const uint32_t zero = 0;
    enc->gl()->glClearNamedBufferData(counts->name(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    enc->gl()->glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    enc->setBuffer(counts, 0, 0);
    enc->setBytes(params, size, 1);
    enc->setTexture(inputImage->texture(), 2);
    const int s = PLMTLScopes::threadSide(computePSO());
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}

// With both blend factors One, overlapping shapes sum, and the float target lets the sums pass 1.
// The target is cleared on load because the sums would otherwise start from its old contents. Both
// shader functions must be in the library before this is called.
void PLMTLScopeRenderScene::_useAdditivePipeline(const char* vertexFunction, const char* fragmentFunction,
                                                 const char* label)
{
    const auto lib = PLMTLLibrary::defaultLibrary();
    PLMTLRenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(vertexFunction);
    d.fragmentFunction = lib->newFunctionWithName(fragmentFunction);
    d.label = label;
    d.colorPixelFormat = PLMTLPixelFormat::RGBA32Float;
    d.blendingEnabled = true;
    d.sourceRGBBlendFactor = d.destinationRGBBlendFactor = PLMTLBlendFactor::One;
    d.sourceAlphaBlendFactor = d.destinationAlphaBlendFactor = PLMTLBlendFactor::One;
    setPipelineDescriptor(d);
    renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
}

// Logs a refusal once, not on every frame: the reason is logged again only if it differs from the
// last one or a frame was accepted in between. Reasons are compared by address, not by text, so
// they should be string constants.
bool PLMTLScopeRenderScene::_takes(const char* why, const PLMTLTextureImage& image, const char* op)
{
    if (why) {
        if (lastRefusal_ != why)
            PLLog("ERR: %s (%dx%d) in %s", why, image.width(), image.height(), op);
        lastRefusal_ = why;
        return false;
    }
    lastRefusal_ = nullptr;
    return true;
}

// Finds a picture nobody uses, or makes one in an empty slot; nullptr means that all are still in
// use or that no texture could be had. The first loop runs on after it has found a free one, so
// that pictures of another size or format are dropped in the later slots too.
PLMTLScopeRenderScene::KeptPicture* PLMTLScopeRenderScene::_keptPicture(const QSizeF& renderSize, int bandRows,
                                                                       PLMTLPixelFormat format)
{
    KeptPicture* free = nullptr;
    for (KeptPicture& k : kept_) {
        if (k.image && (k.size != renderSize || k.image->texture()->pixelFormat() != format))
            k.image.reset();
        if (free || !k.image)
            continue;
        // The texture is held by the image and `texture` here, and the last hand-out's holders
        // have let go and their contexts have run the reads they queued (else it is skipped,
        // never waited for).
        const auto texture = k.image->texture();
        // The acquire load pairs with the release store in _handOut's deleter, so the fence may be
        // looked at only after `done` is seen set. A null fence counts as signalled.
        if (k.image.use_count() == 1 && texture.use_count() == 2 &&
            k.letGo->done.load(std::memory_order_acquire) && (!k.letGo->fence || k.letGo->fence->isSignaled()))
            free = &k;
    }
    if (free)
        return free;
    for (KeptPicture& k : kept_)
        if (!k.image) {
            const auto pool = PLMTLPool::global();
            k.image = format == PLMTLPixelFormat::RGBA16Float ? pool->rgbaHalfTexSized(renderSize)
                                                              : pool->rgbaFloatTexSized(renderSize);
            if (!k.image || !k.image->texture()) {
                k.image.reset();
                return nullptr;
            }
            k.size = renderSize;
            k.letGo = std::make_shared<LetGo>();   // an earlier picture's holders may still let go
            const int bands = (k.image->height() + bandRows - 1) / bandRows;
            // What the pool's texture holds is unknown, so each band is marked as full across its
            // width and the first upload covers the whole picture. The band count is rounded up:
            // 1080 rows in bands of 32 give 34, the last with 24 rows.
            k.spans.assign(size_t(bands), Span{0, k.image->width()});
            return &k;
        }
    return nullptr;
}

// Wraps the kept texture in a second shared pointer with a count of its own, so that the end of
// its last outside holder can be noticed. The lambda's copy of the texture keeps the inner count
// above the two _keptPicture asks for until the deleter itself is gone.
std::shared_ptr<PLMTLTextureImage> PLMTLScopeRenderScene::_handOut(KeptPicture& kept)
{
    std::shared_ptr<PLMTLTexture> texture = kept.image->texture();
    LetGo* const letGo = kept.letGo.get();
    // The record is reset before the new pointer exists, so no holder can let go in between, and a
    // relaxed store is enough.
    letGo->fence.reset();
    letGo->done.store(false, std::memory_order_relaxed);
    // The deleter keeps the texture (and the record) until the last holder lets go, on its thread.
    PLMTLTexture* const raw = texture.get();
    std::shared_ptr<PLMTLTexture> shared(raw, [texture = std::move(texture), keep = kept.letGo](PLMTLTexture*) {
        // The fence is made before `done` is set: whoever sees `done` must find the fence in
        // place.
        keep->fence = PLGLFence::create();
        keep->done.store(true, std::memory_order_release);
    });
    return PLMTLTextureImage::create(std::move(shared));
}

// Pictures already handed out stay valid, since their deleters own the texture.
void PLMTLScopeRenderScene::releaseKeptPictures()
{
    for (KeptPicture& k : kept_) {
        k.image.reset();
        k.spans.clear();
    }
}

// Call before the first _noteBand of a picture. Returns where the target may hold old dots: the
// kept picture's spans, or the full width of every band when the target is not a kept one. Both
// lists get their full length here, so that noting a band later writes only that band's elements.
const std::vector<PLMTLScopeRenderScene::Span>& PLMTLScopeRenderScene::_beginBands(const KeptPicture* kept, int bands,
                                                                                 int width)
{
    drawnSpans_.assign(size_t(std::max(bands, 0)), Span{});
    uploadSpans_.assign(size_t(std::max(bands, 0)), Span{});
    if (kept)
        return kept->spans;
    whole_.assign(size_t(std::max(bands, 0)), Span{0, width});
    return whole_;
}

// Records a band's new dots and returns the columns the caller must fill and upload. These also
// take in what the target held, so that old dots are overwritten: drawn [100, 200) over held [150,
// 300) uploads [100, 300) but is remembered as [100, 200). An empty result means the band can be
// left alone.
PLMTLScopeRenderScene::Span PLMTLScopeRenderScene::_noteBand(int band, Span drawn, const std::vector<Span>& held,
                                                             int width)
{
    if (band < 0 || size_t(band) >= drawnSpans_.size())
        return {};
    Span up = drawn;
    if (size_t(band) < held.size() && held[size_t(band)].x0 < held[size_t(band)].x1) {
        up.x0 = std::min(up.x0, held[size_t(band)].x0);
        up.x1 = std::max(up.x1, held[size_t(band)].x1);
    }
    up.x0 = std::clamp(up.x0, 0, width);
    up.x1 = std::clamp(up.x1, 0, width);
    if (drawn.x0 < drawn.x1)
        drawnSpans_[size_t(band)] = drawn;
    if (up.x0 >= up.x1)
        return {};
    uploadSpans_[size_t(band)] = up;
    return up;
}

namespace {

// The texture rows of a band's rows y r0 … r1 - 1 (y up), columns [x0, x1).
QRect bandRect(int x0, int x1, int band, int bandRows, int height)
{
    // Bands count rows from the bottom, textures from the top, hence the flip. At a height of 100
    // with 32 rows a band, band 0 is texture rows 68 to 99 and band 3, cut short, is rows 0 to 3.
    const int r0 = band * bandRows, r1 = std::min(height, r0 + bandRows);
    return x0 < x1 && r0 < r1 ? QRect(x0, height - r1, x1 - x0, r1 - r0) : QRect();
}

}

bool PLMTLScopeRenderScene::_sendBands(KeptPicture* kept, int bandRows, const std::shared_ptr<PLMTLBuffer>& source,
                                       const void* pixels, int rowLength, const PLMTLTextureImage& target,
                                       PLMTLCommandBuffer* cb)
{
    const int H = target.texture() ? target.texture()->height() : 0;
    PLMTLScopes::PictureUpload upload(source, pixels, rowLength, target, cb, "PLMTLScopeRenderScene::_sendBands");
    for (size_t band = 0; band < uploadSpans_.size(); ++band)
        _sendBand(upload, int(band), bandRows, H);
    // finish() comes first because GL errors are collected only there, and _endBands must know
    // whether the kept picture can still be relied on.
    return _endBands(kept, upload.finish());
}

void PLMTLScopeRenderScene::_sendBand(PLMTLScopes::PictureUpload& upload, int band, int bandRows, int height)
{
    if (band < 0 || size_t(band) >= uploadSpans_.size())
        return;
    const Span s = uploadSpans_[size_t(band)];
    if (const QRect r = bandRect(s.x0, s.x1, band, bandRows, height); !r.isEmpty())
        upload.send(r);
}

// The picture now holds the drawn spans, not the wider uploaded ones, whose other columns were
// only overwritten. After a failed upload the image is dropped, so that _keptPicture makes a new
// one with all its bands marked full.
bool PLMTLScopeRenderScene::_endBands(KeptPicture* kept, bool sent)
{
    if (kept) {
        kept->spans = drawnSpans_;
        if (!sent)
            kept->image.reset();   // what it holds is unknown now
    }
    return sent;
}

// Automatic takes the CPU only on a software renderer; with no device at all it answers false.
bool PLMTLScopes::onCPU(Road road)
{
    if (road != Road::Automatic)
        return road == Road::CPU;
    const auto device = RenderProperties::global().device();
    return device && device->isSoftwareRenderer();
}

namespace {

// The innermost shared read of this thread. Being thread-local, it is not seen by reads made on
// other threads.
thread_local PLMTLScopes::SharedFrameRead* tSharedRead = nullptr;

// A quad over the whole target; `at` runs from 0 to 1 across and down it (clip y = +1 is target
// row 0 in these passes).
const char* const kQuadVertex = R"(#version 450 core
out vec2 at;
void main()
{
    vec2 uv = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1));   // (u right, v down)
    at = uv;
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
)";

// Each target texel takes the frame texel at step times its own position.
const char* const kReduceFragment = R"(#version 450 core
in vec2 at;
layout(std140, binding = 16) uniform U { ivec4 sizes; ivec4 steps; } u;   // a block: one read for all fragments
layout(binding = 0) uniform sampler2D frameTex;
layout(location = 0) out vec4 outColor;
void main()
{
    ivec2 target = u.sizes.xy, frame = u.sizes.zw;
    int step = max(u.steps.x, 1);
    ivec2 t = clamp(ivec2(floor(at * vec2(target))), ivec2(0), target - 1);
    outColor = texelFetch(frameTex, clamp(t * step, ivec2(0), frame - 1), 0);
}
)";

}

// Draws a frame at every step-th texel into a smaller RGBA8 target, so that only the reduced
// picture has to be copied back. readInto sets the frame and parameters before each pass.
class PLMTLScopes::FrameBytes::ReduceScene : public PLMTLRenderScene {
public:
    explicit ReduceScene(std::shared_ptr<PLMTLDevice> device) : PLMTLRenderScene(std::move(device))
    {
        PLMTLScopes::addFunctionOnce("PLMTLScopeQuadVertShader", PLMTLFunctionType::Vertex, kQuadVertex);
        PLMTLScopes::addFunctionOnce("PLMTLScopeReduceFragShader", PLMTLFunctionType::Fragment, kReduceFragment);
        const auto lib = PLMTLLibrary::defaultLibrary();
        PLMTLRenderPipelineDescriptor d;
        d.vertexFunction = lib->newFunctionWithName("PLMTLScopeQuadVertShader");
        d.fragmentFunction = lib->newFunctionWithName("PLMTLScopeReduceFragShader");
        d.label = "PLMTLScopeReduce";
        d.colorPixelFormat = PLMTLPixelFormat::RGBA8Unorm;
        setPipelineDescriptor(d);
    }
    std::shared_ptr<PLMTLTexture> frame;
    int32_t params[8] = {};   // target w, h, frame w, h, step, padding to the block's size

protected:
    // The quad's corners come from gl_VertexID, so there is no matrix to set.
    void _setMVPBuffer() override {}
    void renderCallback() override
    {
        auto* enc = renderEncoder();
        enc->setFragmentBytes(params, sizeof params, 0);
        enc->setFragmentTexture(frame, 0, false);
        // The core profile does not draw without a vertex array bound, even when the shader reads
        // no attributes.
        enc->gl()->glBindVertexArray(enc->contextObjects()->emptyVertexArray());
        enc->gl()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

namespace {

// A frame read at a step up to this comes back whole, to be reduced on the CPU; above it, the
// copy of the whole frame costs more than a pass drawing the reduced one. The pass costs this
// thread about what a copy of a 1920 x 1080 frame does (its set-up, flush and wait), and the
// renderer's threads some milliseconds more, where the copy costs them nothing.
constexpr int kMaxWholeReadStep = 2;

// The frame's texels into `bytes`, every `step`-th across and down, or whole into `whole` (then
// `bytes` only sized) up to kMaxWholeReadStep. Both 8-bit formats are stored as RGBA by the
// textures' storage call, so reading them as RGBA bytes is a plain copy (a frame kept in BGRA
// order, a canvas the CPU blended, is swapped on the CPU as it is read: swapping only the texels
// the scopes take was slower); above kMaxWholeReadStep the frame is drawn reduced on the GPU's
// threads first.
bool readInto(const PLMTLTextureImage& image, std::vector<uint8_t>& bytes, size_t& size, int& width, int& height,
              int& step, std::vector<uint32_t>& whole, int& wholeWidth,
              std::unique_ptr<PLMTLScopes::FrameBytes::ReduceScene>& scene)
{
    // Emptied first, since readRGBA8 takes an empty `whole` to mean that `bytes` already holds the
    // reduced texels. For the same reason it is emptied again when the copy fails.
    whole.clear();
    const auto& tex = image.texture();
    if (!tex || tex->type() != PLMTLTexture::Type::Texture2D
        || (tex->pixelFormat() != PLMTLPixelFormat::BGRA8Unorm && tex->pixelFormat() != PLMTLPixelFormat::RGBA8Unorm))
        return false;
    const int w = tex->width(), h = tex->height();
    if (w < 1 || h < 1)
        return false;
    step = PLMTLScopes::readStep(w, h);
    // Rounded up so that the last texels are sampled too: a width of 1921 at step 2 gives 961, and
    // the last one reads column 1920, still inside the frame.
    width = (w + step - 1) / step;
    height = (h + step - 1) / step;
    bytes.resize(size_t(width) * size_t(height) * 4);
    size = bytes.size();
    if (step == 1)
        return tex->getBytes(bytes.data(), qsizetype(w) * 4, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE);
    if (step <= kMaxWholeReadStep) {
        whole.resize(size_t(w) * size_t(h));
        wholeWidth = w;
        if (tex->getBytes(whole.data(), qsizetype(w) * 4, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE))
            return true;
        whole.clear();
        return false;
    }
    const auto pool = PLMTLPool::global();
    const auto queue = RenderProperties::global().renderQueue();
    if (!pool || !queue)
        return false;
    const auto target = pool->rgba8TexSized(QSizeF(width, height));
    const auto cb = queue->commandBuffer();
    if (!target || !target->texture() || !cb)
        return false;
    // The scene, with its pipeline, is kept from read to read and made again only when the pool's
    // device has changed.
    if (!scene || scene->device() != pool->device())
        scene = std::make_unique<PLMTLScopes::FrameBytes::ReduceScene>(pool->device());
    scene->frame = tex;
    const int32_t params[8] = {width, height, w, h, step, 0, 0, 0};
    std::memcpy(scene->params, params, sizeof params);
    const bool drawn = scene->renderToTexture(target, cb.get());
    // Lets the frame's texture go, or the scene would hold on to it until the next read.
    scene->frame.reset();
    // Committed before the target is read back, so that the pass has been submitted by then; a
    // failed draw commits as well.
    cb->commit();
    return drawn && target->texture()->getBytes(bytes.data(), qsizetype(width) * 4, QRect(0, 0, width, height),
                                                GL_RGBA, GL_UNSIGNED_BYTE);
}

}

PLMTLScopes::FrameBytes::FrameBytes() = default;
PLMTLScopes::FrameBytes::~FrameBytes() = default;

// The reduced texels, made from the whole frame at the first call if need be. That first call
// writes to the object without a lock, so make it before the bytes are shared among workers, or
// use texels() instead.
const uint8_t* PLMTLScopes::FrameBytes::data() const
{
    if (!size_)
        return nullptr;
    if (!reduced_)
        reduceWhole();
    return bytes_.data();
}

uint8_t* PLMTLScopes::FrameBytes::data()
{
    return const_cast<uint8_t*>(std::as_const(*this).data());
}

// The texels as they were read, with no reducing: the whole frame if that is held, else the
// reduced one. The caller has to step through them accordingly.
const uint8_t* PLMTLScopes::FrameBytes::texels() const
{
    if (!size_)
        return nullptr;
    return whole_.empty() ? bytes_.data() : reinterpret_cast<const uint8_t*>(whole_.data());
}

// The texel at step times each reduced one's place, as the reducing pass takes it. On this
// thread: waking the workers for a copy this short costs them more than the copy.
void PLMTLScopes::FrameBytes::reduceWhole() const
{
    reduced_ = true;
    const size_t rowTexels = this->rowTexels(), step = size_t(step_);
    for (int y = 0; y < height_; ++y) {
        // rowTexels() is the distance between the rows taken, so it already covers the rows
        // stepped over. At step 2, texel (3, 5) comes from (6, 10) of the frame.
        const uint32_t* from = whole_.data() + size_t(y) * rowTexels;
        uint8_t* to = bytes_.data() + size_t(y) * size_t(width_) * 4;
        for (int x = 0; x < width_; ++x, to += 4)
            std::memcpy(to, from + size_t(x) * step, 4);
    }
}

// The least step at which both sides, rounded up, fit their limits; one step serves both axes, so
// the proportions stay. With a limit of 1000, a width of 2001 would need step 3, since step 2
// still gives 1001.
int PLMTLScopes::readStep(int w, int h)
{
    int step = 1;
    while ((w + step - 1) / step > kMaxReadWidth || (h + step - 1) / step > kMaxReadHeight)
        ++step;
    return step;
}

// Lets the readers of one frame on this thread share a single copy while the object lives. It
// keeps the frame and its texture alive, so the addresses readRGBA8 compares cannot pass to other
// objects. Shared reads may nest, and must end in reverse order on the same thread.
PLMTLScopes::SharedFrameRead::SharedFrameRead(std::shared_ptr<PLMTLTextureImage> frame, FrameBytes* bytes)
    : frame_(std::move(frame)), texture_(frame_ ? frame_->texture() : nullptr), bytes_(bytes), outer_(tSharedRead)
{
    tSharedRead = this;
}

PLMTLScopes::SharedFrameRead::~SharedFrameRead()
{
    tSharedRead = outer_;
}

const PLMTLScopes::FrameBytes* PLMTLScopes::readRGBA8(const PLMTLTextureImage& image, FrameBytes* own)
{
    SharedFrameRead* const shared = tSharedRead;
    FrameBytes* into = own;
    // The texture is compared as well as the image, so an image that has since been given another
    // texture is not answered with the old bytes.
    if (shared && shared->bytes_ && shared->frame_.get() == &image && shared->texture_ == image.texture()) {
        // A failed read is remembered too, so that later readers of the frame do not try it again.
        if (shared->read_ != SharedFrameRead::Read::Not)
            return shared->read_ == SharedFrameRead::Read::Done ? shared->bytes_ : nullptr;
        into = shared->bytes_;
    }
    if (!into)
        return nullptr;
    const bool ok = readInto(image, into->bytes_, into->size_, into->width_, into->height_, into->step_, into->whole_,
                             into->wholeWidth_, into->reduce_);
    into->reduced_ = into->whole_.empty();
    // With size 0, data() and texels() return nullptr instead of the bytes of an earlier frame.
    if (!ok)
        into->size_ = 0;
    if (into != own)
        shared->read_ = ok ? SharedFrameRead::Read::Done : SharedFrameRead::Read::Failed;
    return ok ? into : nullptr;
}

int PLMTLScopes::parallelJobs()
{
    return workers().maxThreadCount() + 1;
}

void PLMTLScopes::runInParallel(int count, const std::function<void(int)>& job)
{
    PLRunParallelJobs(workers(), count, [&job](int i) {
        job(i);
        return true;
    });
}

void PLMTLScopes::runHandingOn(int firstCount, const std::function<void(int)>& first,
                               const std::function<void()>& between, int count, const std::function<void(int)>& job,
                               const std::function<void(int)>& done)
{
    PLRunParallelJobsHandingOn(
        workers(), firstCount,
        [&first](int i) {
            first(i);
            return true;
        },
        between, count,
        [&job](int i) {
            job(i);
            return true;
        },
        done);
}

// Runs the phases in order with a single start of the workers: each job takes items of a phase
// until none are left, then goes on to the next. An item starts only when all items of the earlier
// phases have ended, so it may read what they wrote. A list must hold at most four phases, as only
// the first four are run.
void PLMTLScopes::runPhases(std::initializer_list<Phase> phases)
{
    constexpr int kMost = 4;
    // A cache line for each counter, so that jobs counting in one phase do not slow those watching
    // another.
    struct alignas(64) Counter {
        std::atomic<int> value{0};
    };
    Counter next[kMost], done[kMost];
    const Phase* const list = phases.begin();
    const int count = std::min(int(phases.size()), kMost);
    runInParallel(parallelJobs(), [&](int) {
        for (int p = 0; p < count; ++p) {
            if (next[p].value.load(std::memory_order_relaxed) >= list[p].count)
                continue;   // all taken: nothing here to wait for
            // Every phase before, not only the last: one of no items is done at once.
            for (int q = p - 1; q >= 0; --q) {
                std::atomic<int>& before = done[q].value;
                int seen = before.load(std::memory_order_acquire);
                // A short spin first: the items still running are often about to end, and sleeping
                // and waking would cost more than that.
                for (int spin = 0; seen < list[q].count && spin < 128; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                    seen = before.load(std::memory_order_acquire);
                }
                while (seen < list[q].count) {
                    // Returns once the value is no longer `seen`. A full count reached just before
                    // the call is therefore not missed, and the loop checks again after every
                    // wake.
                    before.wait(seen, std::memory_order_acquire);
                    seen = before.load(std::memory_order_acquire);
                }
            }
            // The atomic add gives each item to exactly one job. Jobs that find nothing left push
            // the counter past the count, which is why the test above uses >=.
            for (int i; (i = next[p].value.fetch_add(1, std::memory_order_relaxed)) < list[p].count;) {
                list[p].item(i);
                // The acquire-release add makes the writes of all the items visible to whoever
                // sees the full count. Only the job that ends the last item wakes the sleepers.
                if (done[p].value.fetch_add(1, std::memory_order_acq_rel) + 1 == list[p].count)
                    done[p].value.notify_all();
            }
        }
    });
}

// The CPU twin of the shader text in kPlotPosition; keep the two in step. Results are centred on
// 0, so the caller still has to map them to bins.
void PLMTLScopes::plotPosition(float r, float g, float b, int plotMode, float* x, float* y)
{
    if (plotMode == 1) {
        const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b)), d = mx - mn;
        float h = 0.f;
        if (d > 0.f) {
            if (mx == r) {
                const float t = (g - b) / d;
                // Brings a negative hue round into 0 to 6. For (1, 0, 0.5), t is -0.5 and h
                // becomes 5.5, or 330 degrees.
                h = t - 6.f * std::floor(t / 6.f);   // GLSL mod
            } else if (mx == g) {
                h = (b - r) / d + 2.f;
            } else {
                h = (r - g) / d + 4.f;
            }
        }
        // Black would divide by zero here, so it gets saturation 0 and lands at the centre
        // whatever its hue.
        const float s = mx > 0.f ? d / mx : 0.f;
        const float a = h * 60.f * 0.0174532925f;
        *x = std::cos(a) * s;
        *y = std::sin(a) * s;
        return;
    }
    // Pure blue gives cb 0.941 and cr 0.462, so x is about 0.88 and y about -0.08. Black gives
    // about 0.004 on both axes, not exactly 0.
    const float cb = -0.101f * r - 0.339f * g + 0.439f * b + 0.501960814f;
    const float cr = 0.439f * r - 0.399f * g - 0.040f * b + 0.501960814f;
    *x = 2.f * cb - 1.f;
    *y = 2.f * cr - 1.f;
}

uint16_t PLMTLScopes::halfOf(float v)
{
    // NaN becomes the largest half and infinities are clamped, so neither reaches the picture.
    v = std::isnan(v) ? kMaxHalf : std::clamp(v, -kMaxHalf, kMaxHalf);
    uint32_t f;
    std::memcpy(&f, &v, sizeof f);
    const uint32_t sign = (f >> 16) & 0x8000u;
    f &= 0x7FFFFFFFu;
    // Below the halves' least normal: a multiple of 2^-24, rounded to even by the float add.
    if (f < 0x38800000u) {
        float a;
        std::memcpy(&a, &f, sizeof a);
        a += 0.5f;   // 2^-24 is then the float's last place
        uint32_t b;
        std::memcpy(&b, &a, sizeof b);
        // Taking off the bits of 0.5 leaves the number of 2^-24 steps, which is the half's own bit
        // pattern. An input of 2^-24 adds up to 0x3F000001 and gives 1, the least half above zero.
        return uint16_t(sign | (b - 0x3F000000u));
    }
    // Normal: the exponent rebiased, the 13 bits dropped rounded to even.
    const uint32_t odd = (f >> 13) & 1u;
    // The sum wraps round 32 bits on purpose: 1.0 is 0x3F800000, becomes 0x07800FFF and shifts
    // down to 0x3C00. Adding 0xFFF carries only when the dropped bits exceed half a step; `odd`
    // adds the one more that sends an exact tie to the even neighbour.
    f += 0xC8000FFFu + odd;   // (15 - 127) << 23, and the rounding
    return uint16_t(sign | (f >> 13));
}

bool PLMTLScopes::hasF16C()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("f16c");
    return has;
#else
    return false;
#endif
}

namespace {

using PLMTLScopes::Pixel;

// The rows of one column lie next to each other in `c`, and columns are `step` pixels apart: with
// step 4, row 3 of column 2 is c[11]. Each pixel is zeroed once stored, which leaves the sums
// ready for the next picture.
template <int Rows>
void storeHalvesPlain(Pixel* c, size_t step, uint16_t* const* rows, size_t pixels)
{
    for (size_t k = 0; k < pixels; ++k, c += step)
        for (int r = 0; r < Rows; ++r) {
            for (int ch = 0; ch < 4; ++ch)
                rows[r][k * 4 + size_t(ch)] = PLMTLScopes::halfOf(c[r][ch]);
            c[r] = Pixel{};
        }
}

#if defined(__x86_64__)
template <int Rows>
__attribute__((target("f16c"))) void storeHalvesF16C(Pixel* c, size_t step, uint16_t* const* rows, size_t pixels)
{
    const __m128 most = _mm_set1_ps(PLMTLScopes::kMaxHalf);
    for (size_t k = 0; k < pixels; ++k, c += step)
        for (int r = 0; r < Rows; ++r) {
            // The largest half in place of NaN too (min takes its second operand then).
            const __m128i h = _mm_cvtps_ph(_mm_min_ps(__m128(c[r]), most), _MM_FROUND_TO_NEAREST_INT);
            // A pixel's four halves go out as one 8-byte streaming store that bypasses the cache.
            // Such stores are weakly ordered, so fenceStores() must follow before another thread
            // is told that the pixels are there.
            _mm_stream_si64(reinterpret_cast<long long*>(rows[r] + k * 4), _mm_cvtsi128_si64(h));
            c[r] = Pixel{};
        }
}
#endif

template <int Rows>
void storeHalvesOf(Pixel* c, size_t step, uint16_t* const* rows, size_t pixels)
{
#if defined(__x86_64__)
    if (PLMTLScopes::hasF16C())
        return storeHalvesF16C<Rows>(c, step, rows, pixels);
#endif
    storeHalvesPlain<Rows>(c, step, rows, pixels);
}

}

// Rows come in fours or singly, each with its own loop of fixed length. Any other count stores
// nothing and leaves `from` uncleared.
void PLMTLScopes::storeHalves(Pixel* from, size_t step, int rows, uint16_t* const* to, size_t pixels)
{
    switch (rows) {
    case 4: return storeHalvesOf<4>(from, step, to, pixels);
    case 1: return storeHalvesOf<1>(from, step, to, pixels);
    default: return;
    }
}

// Call on the thread that did the storing, after its last storeHalves and before it reports its
// rows as done: the fence orders only the calling thread's own stores.
void PLMTLScopes::fenceStores()
{
#if defined(__SSE__)
    _mm_sfence();
#endif
}

// Sends rectangles of a picture to a texture from a GPU buffer or, without one, from client
// memory. Making it only checks the arguments; the first send() takes the GL context, and finish()
// gives it back and reports the outcome.
PLMTLScopes::PictureUpload::PictureUpload(const std::shared_ptr<PLMTLBuffer>& source, const void* pixels,
                                          int rowLength, const PLMTLTextureImage& target,
                                          PLMTLCommandBuffer* commandBuffer, const char* op)
    : source_(source), pixels_(pixels), rowLength_(rowLength), texture_(target.texture()),
      commandBuffer_(commandBuffer), op_(op)
{
    const int w = texture_ ? texture_->width() : 0, h = texture_ ? texture_->height() : 0;
    // RGBA bytes, halves or floats, as the texture holds them.
    const bool takes = texture_ && (texture_->pixelFormat() == PLMTLPixelFormat::RGBA8Unorm
                                    || texture_->pixelFormat() == PLMTLPixelFormat::RGBA16Float
                                    || texture_->pixelFormat() == PLMTLPixelFormat::RGBA32Float);
    const PLMTLPixelFormatInfo* const info = takes ? PLMTLPixelFormatGetInfo(texture_->pixelFormat()) : nullptr;
    if (info) {
        texelBytes_ = size_t(info->bytesPerPixel);
        type_ = info->uploadType;
    }
    // The last row needs only the target's width, not a full row length: 100 x 10 halves at row
    // length 128 need (128 * 9 + 100) * 8 = 10016 bytes. The size of client memory cannot be
    // checked, so the caller must see to it.
    ok_ = info && (source_ || pixels_) && commandBuffer_ && rowLength_ >= w
          && (!source_ || source_->length() >= (size_t(rowLength_) * size_t(h - 1) + size_t(w)) * texelBytes_);
}

// Gives the context and the unpack settings back even if the caller left early; after an explicit
// finish() this does nothing.
PLMTLScopes::PictureUpload::~PictureUpload()
{
    finish();
}

// Put off until there is something to send, so that an unchanged picture takes no context. The
// guard is held until finish(), so all sends and the finish belong on one thread.
bool PLMTLScopes::PictureUpload::begin()
{
    begun_ = true;
    guard_ = std::make_unique<PLGLContextGuard>(true);
    if (!*guard_)
        return ok_ = false;
    QOpenGLFunctions_4_5_Core* gl = guard_->gl();
    // Old errors are dropped, or finish() would blame this upload for them.
    PLGL::clearErrors(gl);
    texture_->waitForWrites();
    // Binding 0 matters as well: with any unpack buffer bound, GL would take a client address for
    // an offset into it.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, source_ ? source_->name() : 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    return true;
}

bool PLMTLScopes::PictureUpload::send(const QRect& r)
{
    if (!ok_ || finished_)
        return false;
    // An empty rectangle or one reaching outside the texture fails the whole upload, not only this
    // send: later sends are refused and finish() returns false.
    if (r.isEmpty() || !QRect(0, 0, texture_->width(), texture_->height()).contains(r))
        return ok_ = false;
    if (!begun_ && !begin())
        return false;
    // An offset into the buffer, or an address in client memory.
    const auto base = reinterpret_cast<uintptr_t>(source_ ? nullptr : pixels_);
    const size_t offset = (size_t(r.y()) * size_t(rowLength_) + size_t(r.x())) * texelBytes_;
    guard_->gl()->glTextureSubImage2D(texture_->name(), 0, r.x(), r.y(), r.width(), r.height(), GL_RGBA, type_,
                                      reinterpret_cast<const void*>(base + offset));
    sent_ = true;
    return true;
}

bool PLMTLScopes::PictureUpload::finish()
{
    if (finished_)
        return ok_;
    finished_ = true;
    if (begun_ && *guard_) {
        QOpenGLFunctions_4_5_Core* gl = guard_->gl();
        gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // Row length goes back to GL's default, since other uploads in this context would
        // otherwise skip through their source. The alignment of 4 is already the default.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (!PLGL::checkErrors(gl, op_))
            ok_ = false;
    }
    guard_.reset();
    if (ok_ && sent_) {
        commandBuffer_->noteWritten(texture_);
        if (source_) {
            auto keep = source_;
            // The empty handler is there for its capture: the GPU may still be reading the buffer,
            // which has to live until the command buffer completes. Client memory needs no such
            // hold, because GL has copied it when the upload call returns.
            commandBuffer_->addCompletedHandler([keep] {});
        }
    }
    return ok_;
}

// Sends a whole picture whose rows are packed without gaps. It takes bytes and floats only; halves
// go through PictureUpload directly.
bool PLMTLScopes::uploadPicture(const std::shared_ptr<PLMTLBuffer>& source, const PLMTLTextureImage& target,
                                PLMTLCommandBuffer* commandBuffer)
{
    const auto& tex = target.texture();
    if (!source || !tex
        || (tex->pixelFormat() != PLMTLPixelFormat::RGBA8Unorm && tex->pixelFormat() != PLMTLPixelFormat::RGBA32Float))
        return false;
    PictureUpload upload(source, nullptr, tex->width(), target, commandBuffer, "PLMTLScopes::uploadPicture");
    return upload.send(QRect(0, 0, tex->width(), tex->height())) && upload.finish();
}

PLMTLScopes::Scratch::~Scratch()
{
    if (memory_)
        munmap(memory_, bytes_);
}

// Grows but never shrinks. Growing maps new zeroed memory and loses the old contents and address,
// while a request that fits gets the same memory with whatever was last left in it, so callers
// must not count on zeros.
float* PLMTLScopes::Scratch::floats(size_t count)
{
    const size_t want = count * sizeof(float);
    if (want <= bytes_)
        return static_cast<float*>(memory_);
    if (memory_)
        munmap(memory_, bytes_);
    constexpr size_t kHuge = size_t(2) << 20;
    // Rounded up to whole 2 MiB pages: 600000 floats need 2400000 bytes and get 4 MiB.
    bytes_ = (want + kHuge - 1) / kHuge * kHuge;
    memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) {
        // Reset so that the destructor does not unmap a failed mapping and the next call tries
        // again.
        memory_ = nullptr;
        bytes_ = 0;
        return nullptr;
    }
    // Huge pages mean fewer page faults and address lookups over a large picture. It is only
    // advice, so the result is ignored: the memory works either way.
    madvise(memory_, bytes_, MADV_HUGEPAGE);
    return static_cast<float*>(memory_);
}
