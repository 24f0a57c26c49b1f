// bench_outputs: how fast the advanced output mode puts the canvas on 8 output windows over two
// real screens, against 8 bare QOpenGLWindows drawing the same texture rectangles in the same run.
// The canvas is 1920 x 1080; each window is 960 x 540 and shows one quarter of it (source rect in
// canvas pixels), four windows tiling each screen, one mirrored left to right and one upside
// down. Ours is the program's path: the advanced mode is the selected tab of the output settings
// model, its windows are the stored list it loads, its recalculation puts four windows on each
// display and its push opens them; a frame is one tick of each display (the driving display's
// pass publishes the next canvas frame on the main output tap, then each window's view draws the
// tap's frame into its window and swaps). The bare side is 8 QOpenGLWindows of the same sizes at
// the same places, one share group, one program: a frame makes each current, clears it, draws
// the same quarter with the same flip and blend state, and swaps.
// Both sides draw one of the same two 1920 x 1080 textures each frame, alternating (uploaded once
// at set-up: no upload while timed), with swap interval 0 on every window. Only one side's
// windows are shown at a time (the two sit at the same places), so the sides take turns in
// rounds that alternate which goes first; the last line is the ratio of the median frame times,
// ours / bare. Before timing, both screens are read back once per side and must show the same
// pictures. While ours draws, the gamma wave runs on the main screen, updated after every tick as
// the canvas's upkeep does, and its table writes a second are counted (its throttle allows 26.7).
//
// Needs the two-screen X server of bench/outputs/run-two-screens (a dummy-driver Xorg, screens
// side by side at 0,0 and 1920,0); one screen is refused:
//     bench/outputs/run-two-screens build/bench/outputs/bench_outputs [frames per side, default 600]
//                                   [rounds, default 6] [--baseline]
// --baseline runs the bare windows alone (the command is printed first).
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/outputs/CanvasDisplayLink.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "app/outputs/PLRectString.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchGL.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/PLTapSend.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/display/PLGammaDisplay.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWindow>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr int kScreenWidth = 1920;
constexpr int kWindows = 8;
constexpr int kQuarterWidth = kCanvasWidth / 2;
constexpr int kQuarterHeight = kCanvasHeight / 2;
constexpr int kWarmFrames = 30;

// Window i: its tile on its screen and the canvas quarter it shows (columns from the left, rows
// from the top). The second screen shows the quarters in the reverse order.
struct Placement {
    int screen, col, row;
    int quarterCol, quarterRow;
    bool flipH, flipV;
};

Placement placement(int i)
{
    const int tile = i % 4, quarter = i < 4 ? tile : 3 - tile;
    return {i / 4, tile % 2, tile / 2, quarter % 2, quarter / 2, i == 1, i == 6};
}

// Qt's global geometry of window i (y down from the top of the screens).
QRect qtGeometry(const Placement& p)
{
    return QRect(p.screen * kScreenWidth + p.col * kQuarterWidth, p.row * kQuarterHeight, kQuarterWidth, kQuarterHeight);
}

// One of the two canvas frames: a different colour family per quarter, so that a wrong quarter
// or a missing flip shows in the read-back, with fine detail so that sampling is not trivial.
QImage canvasPicture(int variant)
{
    QImage img(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kCanvasHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kCanvasWidth; ++x) {
            const int q = (y >= kQuarterHeight ? 2 : 0) + (x >= kQuarterWidth ? 1 : 0);
            const int u = (x % kQuarterWidth) * 255 / kQuarterWidth, v = (y % kQuarterHeight) * 255 / kQuarterHeight;
            const int fine = ((x >> 3) ^ (y >> 3) ^ variant) & 1 ? 40 : 0;
            const int r = q == 0 ? u : q == 1 ? 255 - fine : q == 2 ? fine : v;
            const int g = q == 0 ? v : q == 1 ? u : q == 2 ? 255 - v : fine;
            const int b = q == 0 ? fine : q == 1 ? v : q == 2 ? u : 255 - u;
            row[x] = qRgba(r, g, b, 255);
        }
    }
    return img;
}

// ---- The bare side

const char* kBareVertex = R"(#version 450 core
uniform vec2 flip;        // -1 mirrors that axis
uniform vec4 quarter;     // texture coordinates of the top-left corner, then the extent
layout(location = 0) out vec2 vTexCoord;
const vec2 corners[4] = vec2[](vec2(-1, 1), vec2(-1, -1), vec2(1, 1), vec2(1, -1));
void main()
{
    vec2 c = corners[gl_VertexID];
    gl_Position = vec4(c * flip, 0.0, 1.0);
    vTexCoord = quarter.xy + vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5) * quarter.zw;
}
)";

const char* kBareFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = texture(tex, vTexCoord);
}
)";

// What the bare windows share: the two frames, the program and a linear sampler, made in a
// context of their own that each window's context shares.
struct BareShared {
    QOffscreenSurface surface;
    QOpenGLContext context;
    GLuint textures[2] = {};
    GLuint program = 0, sampler = 0;
    GLint flipLoc = -1, quarterLoc = -1;

    bool init(const QImage (&pictures)[2])
    {
        QOpenGLFunctions_4_5_Core* gl = benchMakeBareContext(surface, context);
        if (!gl)
            return false;
        gl->glCreateTextures(GL_TEXTURE_2D, 2, textures);
        for (int i = 0; i < 2; ++i) {
            gl->glTextureStorage2D(textures[i], 1, GL_RGBA8, kCanvasWidth, kCanvasHeight);
            gl->glTextureSubImage2D(textures[i], 0, 0, 0, kCanvasWidth, kCanvasHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                                    pictures[i].constBits());
        }
        gl->glCreateSamplers(1, &sampler);
        gl->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        program = benchLinkProgram(gl, kBareVertex, kBareFragment);
        if (!program)
            return false;
        flipLoc = gl->glGetUniformLocation(program, "flip");
        quarterLoc = gl->glGetUniformLocation(program, "quarter");
        gl->glFinish();
        context.doneCurrent();
        return true;
    }
};

class BareWindow : public QOpenGLWindow {
public:
    BareWindow(BareShared& shared, const Placement& p)
        : QOpenGLWindow(&shared.context, QOpenGLWindow::NoPartialUpdate), shared_(shared), placement_(p)
    {
        QSurfaceFormat format = GLScene::defaultPixelFormat();
        format.setSwapInterval(0);
        setFormat(format);
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
        setGeometry(qtGeometry(p));
    }
    // One frame drawn now, outside Qt's update cycle.
    void drawFrame(int frame)
    {
        frame_ = frame;
        makeCurrent();
        paintGL();
        context()->swapBuffers(this);
    }
    bool ready() const { return gl_ != nullptr && isExposed(); }
    int paints() const { return paints_; }

protected:
    void initializeGL() override
    {
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(context());
        if (gl_ && !gl_->initializeOpenGLFunctions())
            gl_ = nullptr;
        if (gl_)
            gl_->glCreateVertexArrays(1, &vao_);   // vertex arrays are not shared
    }
    void paintGL() override
    {
        if (!gl_)
            return;
        const QSize px = size() * devicePixelRatio();
        gl_->glViewport(0, 0, px.width(), px.height());
        gl_->glClearColor(0, 0, 0, 1);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        gl_->glUseProgram(shared_.program);
        gl_->glBindVertexArray(vao_);
        gl_->glUniform2f(shared_.flipLoc, placement_.flipH ? -1.f : 1.f, placement_.flipV ? -1.f : 1.f);
        gl_->glUniform4f(shared_.quarterLoc, placement_.quarterCol * 0.5f, placement_.quarterRow * 0.5f, 0.5f, 0.5f);
        gl_->glBindTextureUnit(0, shared_.textures[frame_ & 1]);
        gl_->glBindSampler(0, shared_.sampler);
        // The same blend as the output views' picture pass.
        gl_->glEnable(GL_BLEND);
        gl_->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl_->glDisable(GL_BLEND);
        ++paints_;
    }

private:
    BareShared& shared_;
    const Placement placement_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    GLuint vao_ = 0;
    int frame_ = 0;
    int paints_ = 0;
};

// ---- Shared helpers

bool waitUntil(QGuiApplication& app, const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        app.processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Both screens as the X server shows them now.
std::vector<QImage> grabScreens()
{
    std::vector<QImage> shots;
    for (QScreen* s : QGuiApplication::screens())
        shots.push_back(s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32));
    return shots;
}

// Share of grid samples whose colours differ by more than a rounding step; 1 when the grabs do
// not match in size.
double differingShare(const std::vector<QImage>& a, const std::vector<QImage>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    int samples = 0, differ = 0;
    for (size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size())
            return 1.0;
        for (int y = 3; y < a[s].height(); y += 7)
            for (int x = 5; x < a[s].width(); x += 11) {
                const QRgb p = a[s].pixel(x, y), q = b[s].pixel(x, y);
                ++samples;
                differ += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                          std::abs(qBlue(p) - qBlue(q)) > 2;
            }
    }
    return samples ? double(differ) / samples : 1.0;
}

// The advanced mode's stored window list: window i at its tile (y-up global points), showing its
// quarter (y-up canvas pixels), stretched (the two are the same size), fixed.
QVariantList storedWindows()
{
    QVariantList list;
    for (int i = 0; i < kWindows; ++i) {
        const Placement p = placement(i);
        const QRectF frame = CanvasScreens::frameForQtGeometry(qtGeometry(p));
        const QRectF source(p.quarterCol * kQuarterWidth, (1 - p.quarterRow) * kQuarterHeight, kQuarterWidth,
                            kQuarterHeight);
        list.append(QVariantMap{{QStringLiteral("dispFrame"), PLRectString::fromRect(frame)},
                                {QStringLiteral("canvSrc"), PLRectString::fromRect(source)},
                                {QStringLiteral("canvSizeMode"), qint64(2)},
                                {QStringLiteral("flipH"), p.flipH},
                                {QStringLiteral("flipV"), p.flipV},
                                {QStringLiteral("resizable"), false},
                                {QStringLiteral("enabled"), true}});
    }
    return list;
}

} // namespace

// The main display's gamma tables, counting the writes the wave makes.
class CountingGammaDisplay : public PLGammaDisplay {
public:
    CountingGammaDisplay(std::unique_ptr<PLGammaDisplay> display, std::atomic<int>& writes)
        : display_(std::move(display)), writes_(writes) {}
    uint32_t gammaSize() const override { return display_->gammaSize(); }
    bool readGamma(float* r, float* g, float* b) override { return display_->readGamma(r, g, b); }
    bool writeGamma(const float* r, const float* g, const float* b) override
    {
        writes_.fetch_add(1);
        return display_->writeGamma(r, g, b);
    }

private:
    std::unique_ptr<PLGammaDisplay> display_;
    std::atomic<int>& writes_;
};

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const int frames = std::clamp(int(args.number(0, 600)), 10, 100000);
    const int rounds = std::clamp(int(args.number(1, 6)), 1, 100);
    const int perRound = std::max(1, frames / rounds);
    QTemporaryDir folders;
    benchPrivateFolders(folders);
    GLScene::installDefaultPixelFormat();
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    if (QGuiApplication::screens().size() < 2) {
        std::fprintf(stderr, "bench_outputs: needs two screens side by side (run it under bench/outputs/run-two-screens)\n");
        return 2;
    }

    const QImage pictures[2] = {canvasPicture(0), canvasPicture(1)};
    BareShared shared;
    if (!shared.init(pictures)) {
        std::fprintf(stderr, "bench_outputs: the bare GL program did not build\n");
        return 2;
    }
    std::vector<std::unique_ptr<BareWindow>> bare;
    for (int i = 0; i < kWindows; ++i)
        bare.push_back(std::make_unique<BareWindow>(shared, placement(i)));
    int bareFrame = 0;
    auto bareTick = [&] {
        const auto t0 = Clock::now();
        for (auto& w : bare)
            w->drawFrame(bareFrame);
        ++bareFrame;
        return benchMsSince(t0);
    };
    auto showBare = [&](bool show) {
        for (auto& w : bare)
            show ? w->show() : w->hide();
        return !show || waitUntil(app, [&] {
            return std::all_of(bare.begin(), bare.end(), [](const auto& w) { return w->ready(); });
        });
    };

    std::printf("advanced output mode, 8 windows of 960 x 540 on two 1920 x 1080 screens (quarters of a 1920 x 1080 "
                "canvas, two flipped), against 8 bare QOpenGLWindows; %d frames per side in %d rounds, swap interval "
                "0, no upload while timed\n",
                perRound * rounds, rounds);
    std::printf("baseline by hand (the bare windows alone): bench/outputs/run-two-screens %s %d %d --baseline\n", argv[0],
                frames, rounds);
    std::fflush(stdout);

    if (args.baselineOnly) {
        if (!showBare(true)) {
            std::fprintf(stderr, "bench_outputs: the bare windows were not shown\n");
            return 2;
        }
        for (int i = 0; i < kWarmFrames; ++i)
            bareTick();
        std::vector<double> b;
        for (int i = 0; i < perRound * rounds; ++i) {
            b.push_back(bareTick());
            app.processEvents();
        }
        const double mb = benchMedian(b);
        std::printf("bare  %.1f fps  (median frame %.3f ms)\n", mb > 0 ? 1000.0 / mb : 0.0, mb);
        return 0;
    }

    // ---- Ours: the canvas, and the advanced mode selected with its stored windows.
    Canvas::setCanvasDefaultSize(QSizeF(kCanvasWidth, kCanvasHeight));
    Canvas::setDisplayDrivenRendererFlag(true);
    CanvasRenderContext::setUp(QSizeF(kCanvasWidth, kCanvasHeight));
    if (!CanvasRenderContext::isSetUp()) {
        std::fprintf(stderr, "bench_outputs: no GL 4.5 core context\n");
        return 2;
    }
    Canvas::initialize();
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas) {
        std::fprintf(stderr, "bench_outputs: no main canvas\n");
        return 2;
    }
    canvas->setCanvasSize(QSizeF(kCanvasWidth, kCanvasHeight));
    std::shared_ptr<PLMTLTextureImage> canvasFrames[2];
    for (int i = 0; i < 2; ++i)
        if (auto pool = PLMTLPool::global())
            canvasFrames[i] = pool->createFromNSBitmapImageRep(pictures[i]);
    if (!canvasFrames[0] || !canvasFrames[1]) {
        std::fprintf(stderr, "bench_outputs: the canvas frames were not made\n");
        return 2;
    }
    // The driving display's pass: the frame the bench names goes out on the main output tap,
    // as a canvas pass publishes its result (the layers' compositing is not what is measured).
    std::atomic<int> oursFrame{0};
    auto render = std::make_shared<CanvasDisplayPtr::CanvasRender>();
    render->renderCallback = [&] { canvas->sTap()->setBuffer(canvasFrames[oursFrame.load() & 1]); };
    render->renderUpkeep = [] {};
    CanvasDisplayPtr::setCanvasRender(render);

    UserDefaults::standardUserDefaults().registerDefaults(
        {{QStringLiteral("ProjFullscreenAdvWindows"), storedWindows()},
         {QStringLiteral("fullscreenAlertString"), true}});   // no warning about covering the main screen
    const std::shared_ptr<ProjCanvas> model = ProjCanvas::create(nullptr, false);
    auto mode = std::make_shared<ProjCanvasAdvancedController>();
    model->setModeController(2, mode);
    model->selectTabViewItemAtIndex(2);

    const auto displays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    std::vector<std::shared_ptr<CanvasWindowPtr>> ours;
    for (const auto& d : displays)
        for (const auto& w : d->windowArray().lockCreateArrayCopy())
            ours.push_back(w);
    if (ours.size() != size_t(kWindows) || displays.size() != 2 ||
        std::any_of(displays.begin(), displays.end(), [](const auto& d) { return d->windowArray().lockCount() != 4; })) {
        std::fprintf(stderr, "bench_outputs: the advanced mode made %d windows on %d displays, not 4 on each of 2\n",
                     int(ours.size()), int(displays.size()));
        return 2;
    }
    // The bench ticks the displays itself, as fast as they go: the links, which keep to the
    // screens' refresh, stop. The windows are opened again with swap interval 0 (the display
    // gives its first window 1, so that a tick waits for at most one vertical blank).
    for (const auto& d : displays)
        if (auto link = d->takeDisplayLink())
            link->stop();
    for (const auto& d : displays) {
        d->justCloseWindows();
        for (const auto& w : d->windowArray().lockCreateArrayCopy()) {
            w->setSwapInterval(0);
            w->openWindow();
        }
    }
    auto oursShown = [&] {
        return std::all_of(ours.begin(), ours.end(), [](const auto& w) {
            return w->windowIsOpen() && w->window() && w->window()->isVisibleOnScreen();
        });
    };
    auto showOurs = [&](bool show) {
        for (const auto& w : ours)
            if (CanvasWindow* win = w->window())
                show ? win->orderFront() : win->orderOut();
        return !show || waitUntil(app, oursShown);
    };
    auto framesDrawn = [&] {
        qint64 n = 0;
        for (const auto& w : ours)
            if (CanvasWindow* win = w->window())
                n += win->canvasView()->tapFramesDrawn();
        return n;
    };

    // One frame of ours: a tick of each display, on a thread of its own as a display link's.
    PLThreadLoop tickLoop(0);
    tickLoop.start();
    std::atomic<int> gammaWrites{0};
    EasterEggGammaWave wave([&gammaWrites](QString* error) -> std::unique_ptr<PLGammaDisplay> {
        auto display = PLGammaDisplay::openMainDisplay(error);
        if (!display)
            return nullptr;
        return std::make_unique<CountingGammaDisplay>(std::move(display), gammaWrites);
    });
    auto oursTick = [&] {
        std::promise<double> done;
        tickLoop.runLoop()->performBlock([&] {
            const auto t0 = Clock::now();
            const auto stamp = PLDisplayLinkTimeStamp::make(
                uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()), 16666667);
            for (const auto& d : displays)
                d->canvasDisplayLinkOutputCallback(stamp);
            wave.update();
            done.set_value(benchMsSince(t0));
        });
        const double ms = done.get_future().get();
        ++oursFrame;
        return ms;
    };

    // Warm both, then compare what the screens show after the same frame.
    if (!showOurs(true)) {
        std::fprintf(stderr, "bench_outputs: the output windows were not shown\n");
        return 2;
    }
    for (int i = 0; i < kWarmFrames; ++i) {
        oursTick();
        app.processEvents();
    }
    const std::vector<QImage> oursShot = grabScreens();
    showOurs(false);
    if (!showBare(true)) {
        std::fprintf(stderr, "bench_outputs: the bare windows were not shown\n");
        return 2;
    }
    for (int i = 0; i < kWarmFrames; ++i) {
        bareTick();
        app.processEvents();
    }
    const std::vector<QImage> bareShot = grabScreens();
    const double differ = differingShare(oursShot, bareShot);
    if (differ > 0.001) {
        std::fprintf(stderr, "bench_outputs: the two sides show different pictures (%.1f%% of samples differ)\n",
                     differ * 100);
        return 2;
    }
    std::printf("pictures: the same on both sides\n");
    std::fflush(stdout);

    // Rounds: each side draws its share with its own windows up; the side that goes first
    // alternates. The first frames after a show are not timed: they redraw every window anyway.
    bool oursUp = false;   // the bare windows are up after the comparison
    auto bringUp = [&](bool oursSide) {
        if (oursSide == oursUp)
            return true;
        if (oursSide ? !(showBare(false) && showOurs(true)) : !(showOurs(false) && showBare(true)))
            return false;
        oursUp = oursSide;
        for (int i = 0; i < 5; ++i)
            oursSide ? oursTick() : bareTick();
        return true;
    };
    std::vector<double> c, b;
    qint64 drawn = 0;
    wave.enable();
    double oursSeconds = 0;
    const int writesBefore = gammaWrites.load();
    for (int r = 0; r < rounds; ++r) {
        for (const bool oursSide : {r % 2 == 1, r % 2 == 0}) {
            if (!bringUp(oursSide)) {
                std::fprintf(stderr, "bench_outputs: the windows were not shown again\n");
                return 2;
            }
            const qint64 drawnBefore = framesDrawn();
            QElapsedTimer roundTime;
            roundTime.start();
            for (int i = 0; i < perRound; ++i) {
                (oursSide ? c : b).push_back(oursSide ? oursTick() : bareTick());
                app.processEvents();
            }
            if (oursSide) {
                drawn += framesDrawn() - drawnBefore;
                oursSeconds += roundTime.nsecsElapsed() / 1e9;
            }
        }
    }
    tickLoop.stopAndWaitUntilDone();
    const bool waveRan = wave.isOn();
    // The bare rounds run between ours; only the writes asked while ours drew count, and the
    // writer may still finish the last one after the timing ends.
    const int writes = gammaWrites.load() - writesBefore;
    wave.disable();

    const double mc = benchMedian(c), mb = benchMedian(b);
    std::printf("ours  %.1f fps  (median frame %.3f ms)\n", mc > 0 ? 1000.0 / mc : 0.0, mc);
    std::printf("bare  %.1f fps  (median frame %.3f ms)\n", mb > 0 ? 1000.0 / mb : 0.0, mb);
    // Every timed tick must have put a new frame on every window, or ours did less work.
    if (drawn != qint64(kWindows) * qint64(c.size()))
        std::printf("note: the output views drew %lld window frames in %d ticks, not %d a tick\n", (long long)drawn,
                    int(c.size()), kWindows);
    if (waveRan)
        std::printf("gamma writes a second while ours drew: %.1f (the throttle allows %.1f)\n",
                    oursSeconds > 0 ? writes / oursSeconds : 0.0, 1.0 / EasterEggGammaWave::kWriteInterval);
    else
        std::printf("gamma wave: off (the main screen has no gamma tables)\n");
    std::fflush(stdout);

    CanvasDisplayPtr::setCanvasRender(nullptr);
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    benchPrintRatio(mb > 0 ? mc / mb : 0.0, "ours / bare, median frame time");
    return 0;
}
