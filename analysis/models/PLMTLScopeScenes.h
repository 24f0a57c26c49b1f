#pragma once
// What the GPU scopes share: their shaders added to the default library once, the check that a
// frame can be scoped at all, a counting pass (the GPU clears a buffer, then a kernel adds the
// frame's pixels into it) and a render pass adding up into a float image that logs a refusal
// once until a frame is taken again; and the CPU road a software renderer takes instead (the
// frame read back, the counting and drawing done by worker threads). Used on the scopes' thread.
#include "platform/gpu/PLMTLComputeScene.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLRenderScene.h"

#include <QByteArray>
#include <QRect>
#include <QSizeF>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class PLMTLBuffer;
class PLMTLCommandBuffer;
class PLMTLComputePipelineState;
class PLMTLTexture;
class PLMTLTextureImage;
class PLGLContextGuard;

namespace PLMTLScopes {

// GLSL: vec2 plotPosition(vec3 rgb, int plotMode), where a colour lands in [-1, 1]²: mode 1 by
// hue and saturation, else by chroma (Cb, Cr).
extern const char* const kPlotPosition;
// GLSL fragment shader writing the vertex's colour.
extern const char* const kColorFragment;

void addFunctionOnce(const char* name, PLMTLFunctionType type, const QByteArray& source);
// Threads a side of a square threadgroup.
int threadSide(const std::shared_ptr<PLMTLComputePipelineState>& pso);
// Why the frame cannot be scoped at renderSize (the layout's limits, or cropped: the kernels walk
// whole textures and would count pixels outside the picture); nullptr when it can.
const char* wholeFrameRefusal(const PLMTLTextureImage& image, const QSizeF& renderSize);

// Where a scope counts (and the vector scope draws): on a software renderer the CPU's threads
// do it far faster than shaders with atomics and millions of tiny primitives. Automatic picks
// by the device; tests force either road to compare them.
enum class Road { Automatic, GPU, CPU };
bool onCPU(Road road);
// The picture the CPU scopes count: the frame's texels as RGBA bytes, texture row 0 first, of
// every step-th texel across and down (so each stands for step × step of the frame), kept
// between frames so that a pass allocates nothing once warm. A frame that came back whole is
// reduced on the first call of data(); a scope that walks the texels where they lie (texels())
// spares this thread that copy.
class FrameBytes {
public:
    FrameBytes();
    ~FrameBytes();
    FrameBytes(const FrameBytes&) = delete;
    FrameBytes& operator=(const FrameBytes&) = delete;
    const uint8_t* data() const;
    uint8_t* data();
    size_t size() const { return size_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int step() const { return step_; }
    // The same texels where they lie: (x, y) of the picture is the 4 bytes at
    // texels() + (y * rowTexels() + x * texelStep()) * 4; nullptr when there is none.
    const uint8_t* texels() const;
    size_t rowTexels() const { return whole_.empty() ? size_t(width_) : size_t(step_) * size_t(wholeWidth_); }
    int texelStep() const { return whole_.empty() ? 1 : step_; }
    class ReduceScene;   // draws a reduced frame on the GPU

private:
    friend const FrameBytes* readRGBA8(const PLMTLTextureImage&, FrameBytes*);
    void reduceWhole() const;
    mutable std::vector<uint8_t> bytes_;
    size_t size_ = 0;
    int width_ = 0, height_ = 0, step_ = 1;
    // The frame as read, when it came back whole at a step above 1 (else empty), and whether
    // bytes_ holds its reduced picture yet.
    std::vector<uint32_t> whole_;
    int wholeWidth_ = 0;
    mutable bool reduced_ = true;
    std::unique_ptr<ReduceScene> reduce_;
};
// A frame wider or higher than this is read reduced, to a picture of at most this size.
constexpr int kMaxReadWidth = 960, kMaxReadHeight = 540;
// The step a frame of w × h texels is read at: 1 up to the limits above.
int readStep(int w, int h);
// The frame's picture for the 8-bit formats: in *own, or in that of a SharedFrameRead of that
// frame alive on the calling thread; nullptr for the rest (the GPU road takes those). A frame
// above the limits is reduced on the GPU first, so the read-back and the counting handle a
// quarter or less of its texels. Waits for the frame's writes.
const FrameBytes* readRGBA8(const PLMTLTextureImage& image, FrameBytes* own);
// While alive, the scopes that take `frame` on this thread share one read of it, into `bytes`
// (kept by the caller between frames): the frame comes back from the GPU once a pass instead
// of once a scope.
class SharedFrameRead {
public:
    SharedFrameRead(std::shared_ptr<PLMTLTextureImage> frame, FrameBytes* bytes);
    ~SharedFrameRead();
    SharedFrameRead(const SharedFrameRead&) = delete;
    SharedFrameRead& operator=(const SharedFrameRead&) = delete;

private:
    friend const FrameBytes* readRGBA8(const PLMTLTextureImage&, FrameBytes*);
    std::shared_ptr<PLMTLTextureImage> frame_;
    std::shared_ptr<PLMTLTexture> texture_;
    FrameBytes* bytes_;
    enum class Read { Not, Done, Failed } read_ = Read::Not;
    SharedFrameRead* outer_;
};
// Runs job(0 … count - 1) on the scopes' worker threads and the calling one; returns when all
// are done.
void runInParallel(int count, const std::function<void(int)>& job);
// first(0 … firstCount - 1), then between() on one thread, then job(0 … count - 1), the caller
// handing each of those on as it ends, in one call of the workers (PLRunParallelJobsHandingOn).
void runHandingOn(int firstCount, const std::function<void(int)>& first, const std::function<void()>& between,
                  int count, const std::function<void(int)>& job, const std::function<void(int)>& done);
// How many jobs keep every worker busy.
int parallelJobs();
// Phases of items run in one call of the jobs instead of a call a phase, each of which costs the
// caller a wake of the workers and a start alone: a thread takes items of a phase until none is
// left, then waits for those taken to finish before it takes any of the next. It waits only for
// items taken, which threads already inside are running, so a caller left to run them all alone
// never waits for anyone.
struct Phase {
    int count;
    const std::function<void(int)>& item;
};
void runPhases(std::initializer_list<Phase> phases);
// Fills the RGBA float or RGBA 8-bit target from `source` (width × height texels of its format,
// texture row 0 first) through the GL's unpack buffer: one copy, no shader (a software renderer
// spends several times the copy's time drawing a picture from a buffer). The buffer must live
// until the work completes.
bool uploadPicture(const std::shared_ptr<PLMTLBuffer>& source, const PLMTLTextureImage& target,
                   PLMTLCommandBuffer* commandBuffer);
// Fills rects of the RGBA byte, half or float target, one at a time as each part of the picture
// is ready, from the same places of a picture of its height and texel format, rows rowLength
// texels apart, texture row 0 first: of `source` when given (which the command buffer then holds
// until the work completes), else at `pixels` (each rect copied before send() returns). The rest
// is left as it was: a picture that changed in a few places costs the copy of those alone. On the
// thread that makes the upload, whose context stays current from the first send to finish(). A
// rect outside the target, or empty, fails the upload, as does a send after one failed.
class PictureUpload {
public:
    PictureUpload(const std::shared_ptr<PLMTLBuffer>& source, const void* pixels, int rowLength,
                  const PLMTLTextureImage& target, PLMTLCommandBuffer* commandBuffer, const char* op);
    ~PictureUpload();
    PictureUpload(const PictureUpload&) = delete;
    PictureUpload& operator=(const PictureUpload&) = delete;
    bool send(const QRect& rect);
    // Whether every rect went up; the command buffer then holds the source until its work is done.
    bool finish();

private:
    bool begin();
    std::shared_ptr<PLMTLBuffer> source_;
    const void* pixels_;
    int rowLength_;
    std::shared_ptr<PLMTLTexture> texture_;
    PLMTLCommandBuffer* commandBuffer_;
    const char* op_;
    size_t texelBytes_ = 0;
    unsigned type_ = 0;
    bool ok_ = true, begun_ = false, finished_ = false, sent_ = false;
    std::unique_ptr<PLGLContextGuard> guard_;
};
// Floats for drawing on the CPU, kept between frames, on huge pages where the system gives them:
// lines that climb a float image touch a new page each pixel, and the page walks cost more than
// the adds.
class Scratch {
public:
    Scratch() = default;
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // At least `count` floats, contents undefined; nullptr when memory runs out.
    float* floats(size_t count);

private:
    void* memory_ = nullptr;
    size_t bytes_ = 0;
};
// A value of 0 … 1 as a GPU stores it in an 8-bit normalised texel: to the nearest step.
inline uint8_t unormByte(float v)
{
    return uint8_t(std::lrint(v * 255.f));
}
// The largest finite half float: a picture held in halves stores what lies above it as this, so
// that it shows as the brightest rather than as an infinity (which filtering turns into NaN).
constexpr float kMaxHalf = 65504.f;
// v as the nearest half float's bits, clamped to kMaxHalf (NaN too); for a CPU without F16C.
uint16_t halfOf(float v);
// Whether this CPU converts floats to halves itself (F16C).
bool hasF16C();
// kPlotPosition on the CPU, in float as the shaders compute it: x, y in [-1, 1].
void plotPosition(float r, float g, float b, int plotMode, float* x, float* y);

// A pixel of a band's copy, its four floats, for the CPU scopes' adds: one load, add and store a
// pixel where the compiler would add them one at a time.
using Pixel = float __attribute__((vector_size(16)));

// A picture drawn in floats into a copy of a band's, sent up as halves: `pixels` pixels of each
// of `rows` rows (1 or 4; a row's pixels `step` pixels apart in the copy, the rows' next to each
// other) into to[row] as RGBA halves, clamped to kMaxHalf, the copy cleared as it goes. The
// stores pass the cache (the upload reads them from memory anyway, and a store that misses would
// first fetch the line it fills): call fenceStores() after them, before another thread reads.
void storeHalves(Pixel* from, size_t step, int rows, uint16_t* const* to, size_t pixels);
void fenceStores();

} // namespace PLMTLScopes

// Clears `counts`, then runs the kernel over the render size with counts at binding 0, the
// parameters at 1 and the frame at 2.
class PLMTLScopeCountScene : public PLMTLComputeScene {
public:
    using PLMTLComputeScene::PLMTLComputeScene;
    std::shared_ptr<PLMTLTextureImage> inputImage;
    std::shared_ptr<PLMTLBuffer> counts;

protected:
    void _count(const void* params, std::size_t size);
};

template <class Params>
class PLMTLScopeCountSceneOf : public PLMTLScopeCountScene {
public:
    using PLMTLScopeCountScene::PLMTLScopeCountScene;
    Params params{};

protected:
    void renderCallback() override { _count(&params, sizeof params); }
};

class PLGLFence;

class PLMTLScopeRenderScene : public PLMTLRenderScene {
public:
    // Gives the pictures the CPU road keeps back to the pool, for a scope not drawn for now.
    void releaseKeptPictures();

protected:
    using PLMTLRenderScene::PLMTLRenderScene;
    // The scopes bind their own projection.
    void _setMVPBuffer() override {}
    // The two functions drawn into an RGBA float image cleared first, adding up (dense colours
    // glow).
    void _useAdditivePipeline(const char* vertexFunction, const char* fragmentFunction, const char* label);
    // True without a reason; a reason is logged once ("ERR: why (WxH) in op") until a frame is
    // taken again.
    bool _takes(const char* why, const PLMTLTextureImage& image, const char* op);

    // Columns [x0, x1) of a band of rows; none when x0 ≥ x1.
    struct Span {
        int x0 = 0, x1 = 0;
    };
    // What the last holder of a picture handed out leaves: a fence after the reads its context
    // queued, as the pool keeps for a texture given back. Written once by whichever thread lets
    // the picture go, then read here.
    struct LetGo {
        std::atomic<bool> done{true};
        std::shared_ptr<PLGLFence> fence;
    };
    // A picture the CPU road keeps between frames, with the spans of each band of rows (band 0
    // the rows of y 0 …, y up, at the texture's last rows) it holds anything in: zero elsewhere,
    // so a new frame need only send up those and its own.
    struct KeptPicture {
        std::shared_ptr<PLMTLTextureImage> image;   // ours; never handed out itself
        QSizeF size;   // asked for
        std::vector<Span> spans;
        std::shared_ptr<LetGo> letGo = std::make_shared<LetGo>();
    };
    // One of two kept that no one else holds (whoever took it has let go, and its readers' work
    // is done: they keep what they draw from until then), or a fresh one from the pool of that
    // format (RGBA32Float or RGBA16Float), whose spans are whole; nullptr when both are still
    // held or the pool has none.
    KeptPicture* _keptPicture(const QSizeF& renderSize, int bandRows, PLMTLPixelFormat format);
    // The picture of `kept` as the frame's own image: its holders share the texture, and the last
    // to let go leaves a fence that the picture's next draw waits for.
    static std::shared_ptr<PLMTLTextureImage> _handOut(KeptPicture& kept);
    // Before a draw of `bands` bands into a target `width` wide, which `kept` is (or nullptr: a
    // picture of the pool's, which holds anything): what the target holds, by band.
    const std::vector<Span>& _beginBands(const KeptPicture* kept, int bands, int width);
    // A band's draw reached `drawn` (within [0, width)); returns what of the band must go up: that
    // and what `held` says the target holds there. Any thread, one call a band.
    Span _noteBand(int band, Span drawn, const std::vector<Span>& held, int width);
    // Sends up what the bands noted of the picture (PictureUpload's source, pixels and rowLength)
    // into `target`, which `kept` is (or nullptr); `kept` then holds what was drawn.
    bool _sendBands(KeptPicture* kept, int bandRows, const std::shared_ptr<PLMTLBuffer>& source, const void* pixels,
                    int rowLength, const PLMTLTextureImage& target, PLMTLCommandBuffer* commandBuffer);
    // The same a band at a time, each once it is drawn: what _noteBand noted of it goes up through
    // `upload` (of the picture into the target), whose finish() says whether all went up; after
    // the last, _endBands with that.
    void _sendBand(PLMTLScopes::PictureUpload& upload, int band, int bandRows, int height);
    bool _endBands(KeptPicture* kept, bool sent);

private:
    const char* lastRefusal_ = nullptr;
    // Two, as a frame may still be shown while the next is drawn.
    KeptPicture kept_[2];
    std::vector<Span> whole_, drawnSpans_, uploadSpans_;   // by band, of the last draw
};
