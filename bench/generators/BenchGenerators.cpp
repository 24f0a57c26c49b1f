// bench_generators: how long one canvas pass takes with an ISF generator on a 1280 x 720 layer,
// against a bare GL 4.5 program drawing the same shader in the same run. The layer is a real one
// on the main canvas, playing the shader file through the media library and its file player
// (the ISF source player and its holder); the pass is Canvas::renderCallback (the layer's render
// pass, the Compositor with its blend scene, the tap, housekeeping) followed by glFinish. The bare
// program compiles the same file's translated GLSL (from the compiled-shader cache) with plain GL
// calls and draws it as one full-screen quad into a 1280 x 720 FBO, then glFinish. The holder
// alone (its generator entry on the render thread, then glFinish) is timed too, so that the
// printout splits the layer's overhead into the holder's share and the pass's share.
//
// The sides alternate pass by pass so that machine load hits both alike. After a warm-up the
// outputs are compared pixel by pixel at one fixed TIME, so that both really do the same work;
// during the timed rounds TIME runs on both sides. Every timed pass must show a new generator
// frame on the layer, else the run fails.
//
// Printed: per round the medians (ms), then the median of the round medians, and last
// "ratio: X" = layer pass / bare frame time (1.00 = as fast as bare GL, above 1 = ours slower).
//
// Needs an X server with GL 4.5 core (Mesa llvmpipe is fine):
//     xvfb-run -a build/bench/generators/bench_generators [passes per round, default 100] [rounds, default 5]
//                                                       [--baseline]
// --baseline runs the bare GL program alone (the command is printed first).
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchGL.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/PLTapSend.h"
#include "hosts/ISFHolder.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerISF.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/isf/ISFCompiledShader.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kCompareTime = 1.25;   // TIME of the frames compared

// A moving gradient: a few sines and cosines per pixel, nothing sampled.
const char* kGradientShader = R"J(/*{
    "DESCRIPTION": "Moving gradient",
    "CATEGORIES": ["Generator"],
    "INPUTS": [
        {"NAME": "speed", "TYPE": "float", "MIN": 0.0, "MAX": 4.0, "DEFAULT": 1.0},
        {"NAME": "scale", "TYPE": "float", "MIN": 1.0, "MAX": 20.0, "DEFAULT": 6.0}
    ]
}*/
void main()
{
    vec2 uv = isf_FragNormCoord;
    vec2 p = (uv - 0.5) * vec2(RENDERSIZE.x / RENDERSIZE.y, 1.0) * scale;
    float t = TIME * speed;
    float r = 0.5 + 0.5 * sin(p.x + t);
    float g = 0.5 + 0.5 * cos(p.y * 1.3 - t * 0.7);
    float b = 0.5 + 0.5 * sin(length(p) * 2.0 - t * 1.7) * cos(p.x * p.y * 0.25 + t);
    gl_FragColor = vec4(mix(vec3(r, g, b), vec3(uv, 1.0 - uv.x), 0.25), 1.0);
}
)J";

// The same shader in plain GL: the translated program drawn as one full-screen quad into an FBO.
class BareGL {
public:
    bool init(const ISFCompiledShader& shader)
    {
        gl_ = benchMakeBareContext(surface_, ctx_);
        if (!gl_ || !shader.doc)
            return false;
        program_ = shader.program;
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &target_);
        gl_->glTextureStorage2D(target_, 1, GL_RGBA8, kWidth, kHeight);
        gl_->glCreateFramebuffers(1, &fbo_);
        gl_->glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, target_, 0);
        gl_->glCreateVertexArrays(1, &vao_);
        gl_->glCreateBuffers(1, &ubo_);
        prog_ = benchLinkProgram(gl_, program_.vertexSource.constData(), program_.fragmentSource.constData());
        if (!prog_)
            return false;
        block_.assign(size_t(std::max(program_.blockSize, 16)), 0);
        // The inputs at their defaults, as the scene starts them.
        for (const ISFAttr& a : shader.doc->inputs()) {
            if (a.type != ISFValType::Float)
                return false;
            put(slot(a.name), {float(a.currentVal.doubleValue())});
        }
        put(slot(QStringLiteral("RENDERSIZE")), {float(kWidth), float(kHeight)});
        return true;
    }

    // One frame at `seconds` of TIME; answers the time (ms) including glFinish.
    double frame(double seconds)
    {
        ctx_.makeCurrent(&surface_);
        const auto t0 = Clock::now();
        put(slot(QStringLiteral("TIMEDELTA")), {float(lastTime_ < 0 ? 0.0 : std::max(0.0, seconds - lastTime_))});
        put(slot(QStringLiteral("TIME")), {float(seconds)});
        lastTime_ = seconds;
        const qint32 index = frameIndex_++;
        if (const int at = slot(QStringLiteral("FRAMEINDEX")); at >= 0 && size_t(at) + 4 <= block_.size())
            std::memcpy(block_.data() + at, &index, sizeof index);
        gl_->glNamedBufferData(ubo_, GLsizeiptr(block_.size()), block_.data(), GL_DYNAMIC_DRAW);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glViewport(0, 0, kWidth, kHeight);
        gl_->glDisable(GL_BLEND);
        gl_->glUseProgram(prog_);
        gl_->glBindBufferBase(GL_UNIFORM_BUFFER, ISFGLSLTranslator::uniformBinding, ubo_);
        gl_->glBindVertexArray(vao_);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl_->glFinish();
        return benchMsSince(t0);
    }

    // The last frame as RGBA8 bytes, bottom row first.
    std::vector<unsigned char> lastPixels()
    {
        ctx_.makeCurrent(&surface_);
        return benchTexturePixels(gl_, target_, kWidth, kHeight);
    }

private:
    int slot(const QString& name) const { return program_.uniforms.value(name, {ISFUniformSlot::Float, -1}).offset; }
    void put(int offset, std::initializer_list<float> v)
    {
        if (offset >= 0 && size_t(offset) + v.size() * sizeof(float) <= block_.size())
            std::memcpy(block_.data() + offset, std::data(v), v.size() * sizeof(float));
    }

    QOffscreenSurface surface_;
    QOpenGLContext ctx_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    ISFGLSLProgram program_;
    GLuint target_ = 0, fbo_ = 0, vao_ = 0, ubo_ = 0, prog_ = 0;
    std::vector<unsigned char> block_;
    double lastTime_ = -1;
    qint32 frameIndex_ = 0;
};

// The largest channel difference between a picture (top row first) and the bare program's
// pixels, either way up (the two sides need not keep rows alike); 256 when the sizes differ.
int worstDifference(const QImage& picture, const std::vector<unsigned char>& bare)
{
    const QImage o = picture.convertToFormat(QImage::Format_ARGB32);
    if (o.width() != kWidth || o.height() != kHeight || bare.size() != size_t(kWidth) * kHeight * 4)
        return 256;
    int best = 256;
    for (bool flip : {true, false}) {
        int worst = 0;
        for (int y = 0; y < kHeight && worst < best; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(o.constScanLine(flip ? kHeight - 1 - y : y));
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = row[x];
                const unsigned char* p = &bare[(size_t(y) * kWidth + x) * 4];
                worst = std::max({worst, std::abs(qRed(c) - p[0]), std::abs(qGreen(c) - p[1]),
                                  std::abs(qBlue(c) - p[2]), std::abs(qAlpha(c) - p[3])});
            }
        }
        best = std::min(best, worst);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // the bare program alone, as run by hand
    const int passes = std::clamp(int(args.number(0, 100)), 10, 100000);
    const int rounds = std::clamp(int(args.number(1, 5)), 1, 1000);
    GLScene::installDefaultPixelFormat();
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    Canvas::setCanvasDefaultSize(QSizeF(kWidth, kHeight));
    Canvas::setDisplayDrivenRendererFlag(true);   // the pass alone; the display runs the upkeep
    CanvasRenderContext::setUp(QSizeF(kWidth, kHeight));
    if (!CanvasRenderContext::isSetUp()) {
        std::fprintf(stderr, "bench_generators: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    // A cache of our own, so that the bench leaves the user's alone.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    const QString shaderPath = dir.filePath(QStringLiteral("Moving Gradient.fs"));
    {
        QFile f(shaderPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(kGradientShader) < 0) {
            std::fprintf(stderr, "bench_generators: cannot write the temporary shader\n");
            return 2;
        }
    }
    const auto shader = ISFMSLCache::primary()->entryForURL(shaderPath, false);
    if (!shader || !shader->compiled()) {
        std::fprintf(stderr, "bench_generators: the shader did not compile: %s\n",
                     shader ? qPrintable(shader->errorLog) : "no entry");
        return 2;
    }
    BareGL bare;
    if (!bare.init(*shader)) {
        std::fprintf(stderr, "bench_generators: the bare GL program did not build\n");
        return 2;
    }

    std::printf("ISF generator on a layer through the canvas pass vs bare GL, %d x %d, %d passes x %d rounds, "
                "medians (ms)\n",
                kWidth, kHeight, passes, rounds);
    std::printf("baseline by hand (the bare GL program alone): xvfb-run -a %s --baseline %d %d\n", argv[0], passes,
                rounds);
    std::fflush(stdout);
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    if (baselineOnly) {
        for (int i = 0; i < 20; ++i)
            bare.frame(seconds());
        std::vector<double> medians;
        for (int r = 0; r < rounds; ++r) {
            std::vector<double> b;
            for (int i = 0; i < passes; ++i)
                b.push_back(bare.frame(seconds()));
            medians.push_back(benchMedian(b));
            std::printf("round %d  bare %.3f\n", r + 1, medians.back());
            std::fflush(stdout);
        }
        std::printf("median of rounds  bare %.3f\n", benchMedian(medians));
        return 0;
    }

    LayersSetUp::initialize();
    Canvas::initialize();
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas) {
        std::fprintf(stderr, "bench_generators: no main canvas\n");
        return 2;
    }
    canvas->setCanvasSize(QSizeF(kWidth, kHeight));

    // The holder alone, at the layer's size.
    const auto holder = ISFHolder::createWithFile(shaderPath, QSizeF(kWidth, kHeight));
    if (!holder || holder->scene()->compilerError()) {
        std::fprintf(stderr, "bench_generators: no ISF holder for the shader\n");
        return 2;
    }
    PLThreadLoop renderLoop(0);
    renderLoop.start();
    // Runs `fn` on the rendering thread and answers its time (ms) with glFinish after it.
    auto onRenderThread = [&](const std::function<void()>& fn) {
        std::promise<double> done;
        renderLoop.runLoop()->performBlock([&] {
            const auto t0 = Clock::now();
            fn();
            if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions())
                gl->glFinish();
            done.set_value(benchMsSince(t0));
        });
        return done.get_future().get();
    };
    std::shared_ptr<PLMTLTextureImage> holderOut;
    auto holderFrame = [&] {
        return onRenderThread([&] {
            const auto frame = holder->allocAndRenderFrameSized(QSizeF(kWidth, kHeight), nullptr);
            holderOut = frame ? frame->texture() : nullptr;
        });
    };
    auto canvasPass = [&] { return onRenderThread([&] { canvas->renderCallback(); }); };
    auto textureImage = [&](const std::shared_ptr<PLMTLTextureImage>& t) {
        std::promise<QImage> got;
        renderLoop.runLoop()->performBlock([&] { got.set_value(t ? CreateCGImageRefFromPLMTLTextureImage(t) : QImage()); });
        return got.get_future().get();
    };

    // The layer plays the shader file as the media library hands it out.
    const auto file = PLFileManager::defaultManager()->fileAtPath(shaderPath, PLFile::typeISFGenerator);
    const auto layer = Layer::create();
    if (!file || !layer) {
        std::fprintf(stderr, "bench_generators: no file or no layer\n");
        return 2;
    }
    layer->setLayerName(canvas->generateUniqueLayerName());
    canvas->insertLayers({layer}, 0, nullptr);
    layer->loadFile(file);
    // Until the layer's holder has the shader (the load finishes on the main thread) and the
    // layer shows a frame of its size rendered after that.
    std::shared_ptr<ISFHolder> layerHolder;
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            app.processEvents();
            const auto src = layer->srcController();
            const auto fp = src ? src->filePlayer() : nullptr;
            const auto player = std::dynamic_pointer_cast<MediaPlayerISF>(fp ? fp->currentSource() : nullptr);
            const auto h = player ? player->filterHolder() : nullptr;
            const bool loaded = h && h->scene()->url() == shaderPath && !h->scene()->compilerError();
            canvasPass();
            const auto b = layer->allocAndSafelyGetBuffer();
            if (loaded && b && b->size() == QSizeF(kWidth, kHeight)) {
                layerHolder = h;
                break;
            }
        }
    }
    if (!layerHolder) {
        std::fprintf(stderr, "bench_generators: the layer shows no frame of its ISF source\n");
        return 2;
    }

    for (int i = 0; i < 20; ++i) {   // compiles, pools, pipelines
        canvasPass();
        holderFrame();
        bare.frame(seconds());
    }
    // The same picture on every side at one TIME.
    bool same = true;
    holder->scene()->setFixedTime(kCompareTime);
    layerHolder->scene()->setFixedTime(kCompareTime);
    canvasPass();
    holderFrame();
    bare.frame(kCompareTime);
    const std::vector<unsigned char> barePixels = bare.lastPixels();
    // The canvas blends the opaque layer over its black background: the same picture again.
    const auto canvasTap = canvas->sTap();
    const int canvasDiff =
        worstDifference(textureImage(canvasTap ? canvasTap->allocAndSafelyGetBuffer() : nullptr), barePixels);
    const int layerDiff = worstDifference(textureImage(layer->allocAndSafelyGetBuffer()), barePixels);
    const int holderDiff = worstDifference(textureImage(holderOut), barePixels);
    holder->scene()->setFixedTime(-1);
    layerHolder->scene()->setFixedTime(-1);
    for (const auto& [side, diff] :
         {std::pair{"canvas", canvasDiff}, std::pair{"layer", layerDiff}, std::pair{"holder", holderDiff}})
        if (diff > 3) {
            std::fprintf(stderr, "bench_generators: %s and bare outputs differ by up to %d/255\n", side, diff);
            same = false;
        }

    std::vector<double> ml, mh, mb;
    int stale = 0;   // timed passes whose layer showed no new generator frame
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> l, h, b;
        for (int i = 0; i < passes; ++i) {
            const auto before = layer->allocAndSafelyGetBuffer();
            l.push_back(canvasPass());
            if (layer->allocAndSafelyGetBuffer() == before)
                ++stale;
            h.push_back(holderFrame());
            b.push_back(bare.frame(seconds()));
        }
        ml.push_back(benchMedian(l));
        mh.push_back(benchMedian(h));
        mb.push_back(benchMedian(b));
        std::printf("round %d  layer %.3f  holder %.3f  bare %.3f  layer/bare %.2f\n", r + 1, ml.back(), mh.back(),
                    mb.back(), mb.back() > 0 ? ml.back() / mb.back() : 0.0);
        std::fflush(stdout);
    }
    if (stale > 0) {
        std::fprintf(stderr, "bench_generators: %d of %d timed passes showed no new generator frame\n", stale,
                     passes * rounds);
        same = false;
    }
    const double l = benchMedian(ml), h = benchMedian(mh), b = benchMedian(mb);
    std::printf("median of rounds  layer %.3f (%.1f fps)  holder %.3f  bare %.3f (%.1f fps)  max diff %d/255\n", l,
                l > 0 ? 1000.0 / l : 0.0, h, b, b > 0 ? 1000.0 / b : 0.0, std::max({canvasDiff, layerDiff, holderDiff}));
    std::printf("overhead over bare  holder %.3f  canvas pass beyond the holder %.3f  ms/frame\n", h - b, l - h);
    renderLoop.stopAndWaitUntilDone();
    layer->prepareToBeDeleted();
    holder->prepareToBeDeleted();
    ISFMSLCache::setPrimary(nullptr);
    benchPrintRatio(b > 0 ? l / b : 0.0, "layer pass / bare frame time; at most 1.15 meets the aim");
    return same ? 0 : 1;
}
