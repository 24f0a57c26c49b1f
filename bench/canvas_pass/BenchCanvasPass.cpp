// bench_canvas_pass: how long one canvas pass takes when it draws N textured quads (N = 0, 1, 8)
// into a 1280 x 720 target, against a bare GL 4.5 program (one FBO, one shader, N draws,
// glFinish) doing the same draws in the same run. The canvas pass is the real one
// (Canvas::renderCallback: command buffer, compositor, commit, tap, thumbnail request, pool
// housekeeping) with a bench compositor that draws the quads through the GPU layer's draw
// scene the way the blend pass will; each pass is followed by glFinish like the bare one.
// The two alternate pass by pass so that machine load hits both alike; medians are printed
// per N, and the last line is the worst of the per-N ratios ("ratio: 1.07").
//
// Needs an X server with GL 4.5 core (Mesa llvmpipe is fine):
//     xvfb-run -a build/bench/canvas_pass/bench_canvas_pass [passes per N, default 300] [--baseline]
// --baseline runs the bare GL program alone (the command is printed first).
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchGL.h"
#include "bench/common/BenchTiming.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectScene.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <cstring>
#include <array>
#include <cstddef>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTexSize = 512;

// Quad i of N, in canvas pixels (y up): 960 x 540, stepped across the target.
QRectF quadRect(int i, int n)
{
    const double step = n > 1 ? double(i) / double(n - 1) : 0.0;
    return QRectF(step * (kWidth - 960), step * (kHeight - 540), 960, 540);
}

// Draws the quads of this round into a new canvas-size frame through the draw scene.
class QuadCompositor : public CanvasCompositor {
public:
    explicit QuadCompositor(std::shared_ptr<PLMTLTextureImage> image) : image_(std::move(image)) {}
    void setQuadCount(int n) { count_.store(n); }
    // The draw object of n quads (made on first use), shared with the bare program's vertices.
    std::shared_ptr<CMVMTLDrawObject> drawObject(int n)
    {
        std::lock_guard g(lock_);
        std::shared_ptr<CMVMTLDrawObject>& obj = objects_[n];
        if (!obj && n > 0) {
            obj = CMVMTLDrawObject::createWithGeometryBufferCount(4 * n, 5 * n);
            for (int i = 0; i < n; ++i)
                obj->encodeQuad(quadRect(i, n), image_, 0);
        }
        return obj;
    }

    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers&, const QSizeF& frameSize, const std::shared_ptr<LayerGroupSpriteManager>&,
        const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override
    {
        const auto pool = PLMTLPool::global();
        auto frame = std::make_shared<PLFrame>(pool ? pool->bgra8TexSized(frameSize) : nullptr);
        if (!frame->texture() || !commandBuffer)
            return nullptr;
        if (!scene_) {
            scene_ = std::make_unique<CMVMTLDrawObjectScene>(pool->device());
            scene_->renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
            scene_->renderPassDescriptor().colorAttachment.clearColor = {0, 0, 0, 1};
        }
        scene_->setDrawObject(drawObject(count_.load()));
        if (!scene_->renderToTexture(frame->texture(), commandBuffer.get()))
            return nullptr;
        pool->timestampThis(frame->texture());
        return frame;
    }

private:
    const std::shared_ptr<PLMTLTextureImage> image_;
    std::atomic<int> count_{0};
    std::unique_ptr<CMVMTLDrawObjectScene> scene_;
    std::mutex lock_;   // objects_
    std::map<int, std::shared_ptr<CMVMTLDrawObject>> objects_;
};

// The same draws in plain GL: one FBO, one program (the draw scene's shader sources, so that both
// sides do the same work per pixel), N draw calls, glFinish.
class BareGL {
public:
    bool init(const QImage& picture)
    {
        gl_ = benchMakeBareContext(surface_, ctx_);
        if (!gl_)
            return false;
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &target_);
        gl_->glTextureStorage2D(target_, 1, GL_RGBA8, kWidth, kHeight);
        gl_->glCreateFramebuffers(1, &fbo_);
        gl_->glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, target_, 0);
        const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &source_);
        gl_->glTextureStorage2D(source_, 1, GL_RGBA8, rgba.width(), rgba.height());
        gl_->glTextureSubImage2D(source_, 0, 0, 0, rgba.width(), rgba.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
        gl_->glTextureParameteri(source_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_->glTextureParameteri(source_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The draw scene's own shaders, so that both sides do the same work per pixel.
        const auto lib = PLMTLLibrary::frameworkLibrary();
        const QByteArray vsSource = lib->newFunctionWithName(QStringLiteral("CustomMetalViewVertShader"))->source();
        const QByteArray fsSource = lib->newFunctionWithName(QStringLiteral("CustomMetalViewFragShader"))->source();
        const char* vs = vsSource.constData();
        const char* fs = fsSource.constData();
        program_ = benchLinkProgram(gl_, vs, fs);
        gl_->glCreateVertexArrays(1, &vao_);
        gl_->glCreateBuffers(1, &vbo_);
        gl_->glCreateBuffers(1, &ubo_);
        return program_ != 0;
    }
    // The draw object's own vertices (48-byte records: colour, position, texel coordinate,
    // texture index), four per quad in strip order, drawn one quad per call.
    void setQuadCount(int n, const std::shared_ptr<CMVMTLDrawObject>& object)
    {
        count_ = n;
        std::vector<CMVMTLVertex> v = object ? object->vertices() : std::vector<CMVMTLVertex>{};
        ctx_.makeCurrent(&surface_);
        gl_->glNamedBufferData(vbo_, GLsizeiptr(std::max<size_t>(v.size(), 1) * sizeof(CMVMTLVertex)), v.data(),
                               GL_STATIC_DRAW);
        gl_->glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, sizeof(CMVMTLVertex));
        const struct { GLuint index; GLint size; GLenum type; GLuint offset; } attrs[] = {
            {0, 4, GL_FLOAT, offsetof(CMVMTLVertex, color)}, {1, 4, GL_FLOAT, offsetof(CMVMTLVertex, position)},
            {2, 2, GL_FLOAT, offsetof(CMVMTLVertex, texCoord)}, {3, 1, GL_UNSIGNED_INT, offsetof(CMVMTLVertex, texIndex)}};
        for (const auto& a : attrs) {
            gl_->glEnableVertexArrayAttrib(vao_, a.index);
            if (a.type == GL_UNSIGNED_INT)
                gl_->glVertexArrayAttribIFormat(vao_, a.index, a.size, a.type, a.offset);
            else
                gl_->glVertexArrayAttribFormat(vao_, a.index, a.size, a.type, GL_FALSE, a.offset);
            gl_->glVertexArrayAttribBinding(vao_, a.index, 0);
        }
        // The canvas projection (y up), as the scene makes it.
        const std::array<float, 16> mvp = PLMTLOrthoMatrix(QRectF(0, 0, kWidth, kHeight), false, false);
        gl_->glNamedBufferData(ubo_, sizeof(mvp), mvp.data(), GL_STATIC_DRAW);
    }
    double pass()
    {
        ctx_.makeCurrent(&surface_);
        const auto t0 = Clock::now();
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glViewport(0, 0, kWidth, kHeight);
        gl_->glClearColor(0, 0, 0, 1);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        gl_->glEnable(GL_BLEND);
        gl_->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl_->glUseProgram(program_);
        gl_->glBindTextureUnit(0, source_);
        gl_->glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo_);
        gl_->glBindVertexArray(vao_);
        for (int i = 0; i < count_; ++i)
            gl_->glDrawArrays(GL_TRIANGLE_STRIP, 4 * i, 4);
        gl_->glFinish();
        return benchMsSince(t0);
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext ctx_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    GLuint target_ = 0, fbo_ = 0, source_ = 0, program_ = 0, vao_ = 0, vbo_ = 0, ubo_ = 0;
    int count_ = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // the bare program alone, as run by hand
    const int passes = std::clamp(int(args.number(0, 300)), 10, 100000);
    GLScene::installDefaultPixelFormat();
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    QImage picture(kTexSize, kTexSize, QImage::Format_ARGB32);
    for (int y = 0; y < kTexSize; ++y)
        for (int x = 0; x < kTexSize; ++x)
            picture.setPixel(x, y, qRgba(x / 2, y / 2, (x ^ y) & 0xFF, 255));

    Canvas::setCanvasDefaultSize(QSizeF(kWidth, kHeight));
    Canvas::setDisplayDrivenRendererFlag(true);   // the pass alone; the display runs the upkeep
    std::shared_ptr<QuadCompositor> compositor;
    CanvasSeams::makeCompositor.set([&compositor] { return compositor; });
    // The render context comes with the first canvas; the compositor needs its pool first.
    CanvasRenderContext::setUp(QSizeF(kWidth, kHeight));
    if (!CanvasRenderContext::isSetUp()) {
        std::fprintf(stderr, "bench_canvas_pass: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    compositor = std::make_shared<QuadCompositor>(CreateTextureFromCGImage(picture));
    const std::shared_ptr<Canvas> canvas = Canvas::create();

    BareGL bare;
    if (!bare.init(picture)) {
        std::fprintf(stderr, "bench_canvas_pass: the bare GL program did not build\n");
        return 2;
    }

    // The canvas pass runs on a rendering thread of its own, as in the program.
    PLThreadLoop renderLoop(0);
    renderLoop.start();
    auto canvasPass = [&]() {
        std::promise<double> done;
        renderLoop.runLoop()->performBlock([&] {
            const auto t0 = Clock::now();
            canvas->renderCallback();
            if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions())
                gl->glFinish();
            done.set_value(benchMsSince(t0));
        });
        return done.get_future().get();
    };

    std::printf("canvas pass vs bare GL, %d x %d target, %d passes per N, medians (ms)\n", kWidth, kHeight, passes);
    std::printf("baseline by hand (the bare GL program alone): xvfb-run -a %s --baseline %d\n", argv[0], passes);
    std::fflush(stdout);
    double worst = 0.0;
    for (int n : {0, 1, 8}) {
        compositor->setQuadCount(n);
        bare.setQuadCount(n, compositor->drawObject(n));
        for (int i = 0; i < 20; ++i) {   // warm caches, pools and pipelines
            if (!baselineOnly)
                canvasPass();
            bare.pass();
        }
        std::vector<double> c, b;
        for (int i = 0; i < passes; ++i) {
            if (!baselineOnly)
                c.push_back(canvasPass());
            b.push_back(bare.pass());
        }
        if (baselineOnly) {
            std::printf("N=%d  bare %.3f\n", n, benchMedian(b));
            std::fflush(stdout);
            continue;
        }
        const double mc = benchMedian(c), mb = benchMedian(b);
        const double ratio = mb > 0 ? mc / mb : 0.0;
        worst = std::max(worst, ratio);
        std::printf("N=%d  canvas %.3f  bare %.3f  ratio %.2f\n", n, mc, mb, ratio);
        std::fflush(stdout);
    }
    renderLoop.stopAndWaitUntilDone();
    canvas->prepareToBeDeleted();
    if (!baselineOnly)
        benchPrintRatio(worst);
    return 0;
}
