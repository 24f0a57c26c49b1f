// bench_composite: how long one canvas pass takes with N real layers (N = 1, 4, 8) at 1280 x 720,
// each playing its own full-size generated picture, in mixed blend modes and opacities, against
// a bare GL 4.5 program doing the same blends in the same run: N full-size textures drawn into
// one FBO texture, each by GL's blend stage where it can express the mode over the opaque
// background (SourceOver, Addition, Multiply, Screen), else by the blend function's own GLSL
// reading what is below after a texture barrier; then glFinish. The canvas pass is the real one (Canvas::renderCallback: the
// layers' render passes, the Compositor with its blend scene, the tap, housekeeping), each
// followed by glFinish like the bare one. The two alternate pass by pass so that machine load
// hits both alike; medians are printed per N, and the last line is the ratio at 8 layers.
//
// The blend scene variant follows the Compositor's own choice (the user default
// "forceCompModeWorkaround", else the render device's name); `--scene primary` or
// `--scene fallback` registers that default for this run only.
//
//     xvfb-run -a build/bench/composite/bench_composite [passes per N, default 200] [--scene primary|fallback]
//                                                     [--baseline]
// --baseline runs the bare GL program alone (the command is printed first). Every timed pass
// follows a new layer frame, so that the canvas blends anew as with movies playing.
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchGL.h"
#include "bench/common/BenchTiming.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/blend/MSLCompScene.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Compositor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayersSetUp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kMaxLayers = 8;

struct LayerLook {
    PLGeneratedPictureFile::Pattern pattern;
    QColor color;
    const char* mode;
    double opacity;
};
// Bottom first.
const LayerLook kLooks[kMaxLayers] = {
    {PLGeneratedPictureFile::bars, QColor(200, 200, 200), "SourceOver", 1.0},
    {PLGeneratedPictureFile::gradient, QColor(40, 90, 255), "Addition", 0.7},
    {PLGeneratedPictureFile::checker, QColor(255, 120, 0), "Multiply", 0.8},
    {PLGeneratedPictureFile::gradient, QColor(0, 255, 120), "Screen", 0.6},
    {PLGeneratedPictureFile::bars, QColor(255, 0, 200), "Overlay", 0.5},
    {PLGeneratedPictureFile::checker, QColor(90, 90, 255), "Difference", 0.4},
    {PLGeneratedPictureFile::solid, QColor(255, 255, 0), "Lighten", 0.3},
    {PLGeneratedPictureFile::gradient, QColor(255, 40, 40), "Addition", 0.9},
};

// The same blends in plain GL: one FBO, one program per mode built from the blend scene's own
// fragment source, a full-size quad per layer, a texture barrier before each.
class BareGL {
public:
    bool init(const std::vector<QImage>& pictures)
    {
        gl_ = benchMakeBareContext(surface_, ctx_);
        if (!gl_)
            return false;
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &target_);
        gl_->glTextureStorage2D(target_, 1, GL_RGBA8, kWidth, kHeight);
        gl_->glCreateFramebuffers(1, &fbo_);
        gl_->glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, target_, 0);
        for (const QImage& p : pictures) {
            const QImage rgba = p.convertToFormat(QImage::Format_RGBA8888);
            GLuint t = 0;
            gl_->glCreateTextures(GL_TEXTURE_2D, 1, &t);
            gl_->glTextureStorage2D(t, 1, GL_RGBA8, rgba.width(), rgba.height());
            gl_->glTextureSubImage2D(t, 0, 0, 0, rgba.width(), rgba.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
            gl_->glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl_->glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            textures_.push_back(t);
        }
        gl_->glCreateVertexArrays(1, &vao_);
        gl_->glCreateBuffers(1, &quadUbo_);
        gl_->glCreateBuffers(1, &paramsUbo_);
        // Corners in clip space and texel coordinates, strip order, as the blend scene passes them.
        const float quad[32] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1,
                                0, float(kHeight), 1, 0, 0, 0, 1, 0, float(kWidth), float(kHeight), 1, 0,
                                float(kWidth), 0, 1, 0};
        gl_->glNamedBufferData(quadUbo_, sizeof quad, quad, GL_STATIC_DRAW);
        for (const LayerLook& look : kLooks) {
            Draw d;
            const QByteArray mode(look.mode);
            if (mode == "SourceOver") {
                d.factors = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
            } else if (mode == "Addition") {
                d.factors = {GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE};
            } else if (mode == "Multiply") {
                d.factors = {GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_ONE};
                d.output = "vec4(mix(vec3(1.0), s.rgb, s.a), 1.0)";
            } else if (mode == "Screen") {
                d.factors = {GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE};
                d.output = "vec4(s.rgb * s.a, 1.0)";
            } else {
                d.blendStage = false;
            }
            d.program = program(d.blendStage ? blendStageFragment(d.output)
                                             : MSLCompScene::stepFragmentSource(QString::fromLatin1(look.mode)));
            if (!d.program)
                return false;
            draws_.push_back(d);
        }
        return true;
    }
    double pass(int layers)
    {
        ctx_.makeCurrent(&surface_);
        const auto t0 = Clock::now();
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glViewport(0, 0, kWidth, kHeight);
        gl_->glClearColor(0, 0, 0, 1);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        gl_->glBindVertexArray(vao_);
        gl_->glBindBufferBase(GL_UNIFORM_BUFFER, 0, quadUbo_);
        gl_->glBindTextureUnit(1, target_);
        for (int i = 0; i < layers; ++i) {
            const float params[8] = {float(kLooks[i].opacity), 0, 0, 0, 0.5f, 0.5f, kWidth - 0.5f, kHeight - 0.5f};
            gl_->glNamedBufferData(paramsUbo_, sizeof params, params, GL_STREAM_DRAW);
            gl_->glBindBufferBase(GL_UNIFORM_BUFFER, 16, paramsUbo_);
            const Draw& d = draws_[size_t(i)];
            gl_->glUseProgram(d.program);
            gl_->glBindTextureUnit(0, textures_[size_t(i)]);
            if (d.blendStage) {
                gl_->glEnable(GL_BLEND);
                gl_->glBlendFuncSeparate(d.factors[0], d.factors[1], d.factors[2], d.factors[3]);
            } else {
                gl_->glDisable(GL_BLEND);
                gl_->glTextureBarrier();
            }
            gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl_->glDisable(GL_BLEND);
        gl_->glFinish();
        return benchMsSince(t0);
    }

private:
    struct Draw {
        bool blendStage = true;
        std::array<GLenum, 4> factors{};
        const char* output = "s";
        GLuint program = 0;
    };
    static QByteArray blendStageFragment(const char* output)
    {
        return QByteArray(R"(#version 450 core
layout(std140, binding = 16) uniform Params { vec4 params; vec4 clampRect; };
layout(binding = 0) uniform sampler2D srcTex;
layout(location = 0) noperspective in vec3 vTcq;
layout(location = 0) out vec4 fragColor;
void main()
{
    vec2 tc = clamp(vTcq.xy / vTcq.z, clampRect.xy, clampRect.zw);
    vec4 s = textureLod(srcTex, tc / vec2(textureSize(srcTex, 0)), 0.0);
    s.a *= params.x;
    fragColor = )") + output + ";\n}\n";
    }
    GLuint program(const QByteArray& fragment)
    {
        static const char* vs = R"(#version 450 core
layout(std140, binding = 0) uniform MSLCompStepQuad { vec4 pos[4]; vec4 tcq[4]; };
layout(location = 0) noperspective out vec3 vTcq;
void main()
{
    vTcq = tcq[gl_VertexID].xyz;
    gl_Position = vec4(pos[gl_VertexID].xy, 0.0, 1.0);
}
)";
        const QByteArray fsSource = fragment;
        const char* fs = fsSource.constData();
        return benchLinkProgram(gl_, vs, fs);
    }

    QOffscreenSurface surface_;
    QOpenGLContext ctx_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    GLuint target_ = 0, fbo_ = 0, vao_ = 0, quadUbo_ = 0, paramsUbo_ = 0;
    std::vector<GLuint> textures_;
    std::vector<Draw> draws_;
};
} // namespace

int main(int argc, char** argv)
{
    int passes = 200;
    const char* scene = nullptr;
    bool baselineOnly = false;   // the bare program alone, as run by hand
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            scene = argv[++i];
        else if (std::strcmp(argv[i], "--baseline") == 0)
            baselineOnly = true;
        else
            passes = std::clamp(std::atoi(argv[i]), 10, 100000);
    }
    GLScene::installDefaultPixelFormat();
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    if (scene)
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("forceCompModeWorkaround"), std::strcmp(scene, "fallback") == 0}});

    Canvas::setCanvasDefaultSize(QSizeF(kWidth, kHeight));
    Canvas::setDisplayDrivenRendererFlag(true);   // the pass alone; the display runs the upkeep
    CanvasRenderContext::setUp(QSizeF(kWidth, kHeight));
    if (!CanvasRenderContext::isSetUp()) {
        std::fprintf(stderr, "bench_composite: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    LayersSetUp::initialize();
    Canvas::initialize();
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas) {
        std::fprintf(stderr, "bench_composite: no main canvas\n");
        return 2;
    }
    canvas->setCanvasSize(QSizeF(kWidth, kHeight));

    std::vector<QImage> pictures;
    for (const LayerLook& look : kLooks)
        pictures.push_back(PLGeneratedPictureFile::create(look.pattern, look.color, QStringLiteral("bench"))
                               ->render(QSize(kWidth, kHeight)));
    BareGL bare;
    if (!bare.init(pictures)) {
        std::fprintf(stderr, "bench_composite: the bare GL program did not build\n");
        return 2;
    }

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

    // Layers are added bottom first: each new one goes on top.
    std::vector<std::shared_ptr<Layer>> layers;
    auto addLayer = [&](const LayerLook& look) {
        auto layer = Layer::create();
        if (!layer)
            return false;
        layer->setLayerName(canvas->generateUniqueLayerName());
        canvas->insertLayers({layer}, 0, nullptr);
        layer->loadFile(PLGeneratedPictureFile::create(look.pattern, look.color, QStringLiteral("bench")));
        layer->setValue(look.opacity, QStringLiteral("compOpacity"));
        if (auto comp = layer->compController())
            if (auto compositee = comp->compositee())
                compositee->setGLSLCompName(QString::fromLatin1(look.mode));
        layers.push_back(layer);
        return true;
    };
    // Until every layer shows a frame of the canvas size (loads finish on the main thread).
    auto waitForFrames = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            app.processEvents();
            canvasPass();
            app.processEvents();
            bool all = true;
            for (const auto& l : layers) {
                const auto b = l->allocAndSafelyGetBuffer();
                all = all && b && b->size() == QSizeF(kWidth, kHeight);
            }
            if (all)
                return true;
        }
        return false;
    };

    const bool fallback = Compositor().usesFallbackCompScene();   // the same choice as the canvas's
    std::printf("canvas pass of N layers vs bare GL, %d x %d, %d passes per N, blend scene %s, medians (ms)\n", kWidth,
                kHeight, passes, fallback ? "fallback" : "primary");
    std::printf("baseline by hand (the bare GL program alone): xvfb-run -a %s --baseline %d\n", argv[0], passes);
    std::fflush(stdout);
    if (baselineOnly) {
        renderLoop.stopAndWaitUntilDone();
        for (int n : {1, 4, 8}) {
            for (int i = 0; i < 20; ++i)
                bare.pass(n);
            std::vector<double> b;
            for (int i = 0; i < passes; ++i)
                b.push_back(bare.pass(n));
            std::printf("N=%d  bare %.3f\n", n, benchMedian(b));
            std::fflush(stdout);
        }
        return 0;
    }
    double ratio8 = 0.0;
    for (int n : {1, 4, 8}) {
        while (int(layers.size()) < n)
            if (!addLayer(kLooks[layers.size()]))
                return 2;
        if (!waitForFrames()) {
            std::fprintf(stderr, "bench_composite: the layers show no frames\n");
            return 2;
        }
        for (int i = 0; i < 20; ++i) {   // warm caches, pools and pipelines
            canvasPass();
            bare.pass(n);
        }
        std::vector<double> c, b;
        for (int i = 0; i < passes; ++i) {
            // Each pass blends anew, as with layers playing movies: none may show the last one again.
            Compositor::noteNewLayerFrame();
            c.push_back(canvasPass());
            b.push_back(bare.pass(n));
        }
        const double mc = benchMedian(c), mb = benchMedian(b);
        const double ratio = mb > 0 ? mc / mb : 0.0;
        if (n == kMaxLayers)
            ratio8 = ratio;
        std::printf("N=%d  canvas %.3f  bare %.3f  ratio %.2f\n", n, mc, mb, ratio);
        std::fflush(stdout);
    }
    renderLoop.stopAndWaitUntilDone();
    for (const auto& l : layers)
        l->prepareToBeDeleted();
    benchPrintRatio(ratio8);
    return 0;
}
