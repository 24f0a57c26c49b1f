// bench_idle_cpu: CPU seconds per wall second that Mirx6 spends showing its demo project with
// nothing changing (Mirx6 --demo-project: two layers of stills, the top one inverted at half
// opacity, its 1280 x 720 canvas in one output window of 320 x 240), against a bare GL program
// that does the same visible work in the same run: renders a frame of the canvas size (cleared)
// and presents it scaled into a window of the output window's size, both at the screen's refresh
// rate, as Mirx does by default (the canvas pass is driven by the display link of the window's
// screen). The run has folders of its own (settings, data, caches): the demo project is made
// there once from two stills by the launch that makes it (--play), before any round, and every
// round opens it as a performer's `Mirx6 --demo-project` does, with the output window's frame and
// no starting-point window set in its settings. Each program is started as its own process, left
// to settle, and measured from the kernel's accounting of all its threads (/proc/PID/stat) over
// the same number of wall seconds, in rounds that alternate which program goes first (so a change
// of the machine's load falls on both alike). The last line is the ratio Mirx6 / bare of the CPU
// summed over all rounds.
//
//     xvfb-run -a build/bench/idle_cpu/bench_idle_cpu [--mirx PATH] [--seconds 15] [--settle 8]
//                                                   [--rounds 3] [--window 320x240] [--canvas-fps N]
// --canvas-fps gives the bare program a canvas rate of its own, for a Mirx whose canvas pass runs
// on its render thread (canvas settings) instead of the display link.
// The default Mirx6 is the one of the same build tree (../../Mirx6 from this program).
//
// On the shared 15-core machine under load, three alternating runs of each binary (--rounds 2):
// ratio 0.60-0.77 (Mirx6 0.117-0.127 cores) while the layer list's thumbnails were drawn twenty
// times a second though nothing changed, 0.20-0.27 (Mirx6 0.043-0.048 cores) since an atlas that
// would repeat the last is left out. Where the rest goes (perf over 30 s): the display link's tick
// at the screen's rate (a pass that composites nothing, the windows drawing nothing), about 0.007
// cores; the control tick and the value-effect evaluation it starts, once a pass, on their queues,
// about 0.009; the main thread's event loop and timers, about 0.007; the sweeper of released
// pointers, about 0.007; the UI-item render loop at 20 a second, 0.003; the JACK, Pulse and Art-Net
// threads looking for their servers and sending, 0.003; most of it waking and sleeping
// (finish_task_switch is a third of all samples). With the clear under a picture that covers the
// output window left out, at load 8-17, three alternating pairs (--rounds 2): 0.16-0.18 (Mirx6
// 0.032-0.049 cores) against 0.15-0.20 (0.031-0.055) before: nothing is drawn while nothing
// changes, so the clear was not part of it.
#include "bench/common/BenchFolders.h"
#include "bench/idle_cpu/BenchProcessCpu.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/GLScene.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

// The bare program: one window, one context, a canvas-size FBO cleared at the canvas rate and
// blitted into the window (letterboxed, linear) at the screen's rate.
int runBare(int width, int height, double canvasFPS)
{
    GLScene::installDefaultPixelFormat();
    int argc = 1;
    char name[] = "bench_idle_cpu_bare";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(GLScene::defaultPixelFormat());
    window.resize(width, height);
    window.show();
    QOpenGLContext ctx;
    ctx.setFormat(GLScene::defaultPixelFormat());
    if (!ctx.create() || !ctx.makeCurrent(&window))
        return 2;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(&ctx);
    if (!gl)
        return 2;
    gl->initializeOpenGLFunctions();
    GLuint tex = 0, fbo = 0;
    gl->glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    gl->glTextureStorage2D(tex, 1, GL_RGBA8, kCanvasWidth, kCanvasHeight);
    gl->glCreateFramebuffers(1, &fbo);
    gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex, 0);

    const double rate = window.screen() && window.screen()->refreshRate() > 1 ? window.screen()->refreshRate() : 60.0;
    const double canvasRate = canvasFPS > 0 ? canvasFPS : rate;
    QElapsedTimer clock;
    clock.start();
    double nextCanvas = 0.0;
    // Presents on deadlines a period apart (as the display link ticks), so the rate is the
    // display's and not the nearest whole number of milliseconds.
    double nextPresent = 0.0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double start = double(clock.nsecsElapsed()) / 1e9;
        if (window.isExposed() && ctx.makeCurrent(&window)) {
            if (start >= nextCanvas) {   // the canvas pass: a new empty frame
                nextCanvas = std::max(nextCanvas + 1.0 / canvasRate, start - 1.0 / canvasRate);
                const GLfloat black[4] = {0, 0, 0, 1};
                gl->glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
            }
            // The window shows the canvas fitted into it.
            const int w = window.width() * int(window.devicePixelRatio()), h = window.height() * int(window.devicePixelRatio());
            const double s = std::min(double(w) / kCanvasWidth, double(h) / kCanvasHeight);
            const int dw = int(kCanvasWidth * s), dh = int(kCanvasHeight * s);
            const GLfloat gray[4] = {0, 0, 0, 1};
            gl->glClearNamedFramebufferfv(0, GL_COLOR, 0, gray);
            gl->glBlitNamedFramebuffer(fbo, 0, 0, 0, kCanvasWidth, kCanvasHeight, (w - dw) / 2, (h - dh) / 2,
                                       (w - dw) / 2 + dw, (h - dh) / 2 + dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            ctx.swapBuffers(&window);
        }
        const double now = double(clock.nsecsElapsed()) / 1e9;
        nextPresent += 1.0 / rate;
        if (nextPresent < now)   // overran: keep the phase, skip the deadlines gone
            nextPresent += std::ceil((now - nextPresent) * rate) / rate;
        timer.start(int(std::max(0.0, std::round((nextPresent - now) * 1000.0))));
    });
    timer.start(0);
    return app.exec();
}

// The demo project of the run's data folder, made once from two stills by a launch that plays
// them; false when it did not appear.
bool makeDemoProject(const QString& mirx, const QString& dir, const QString& demoPath)
{
    QStringList play;
    for (const auto& [name, colour] : {std::pair{"top.png", QColor(200, 60, 30)}, std::pair{"bottom.png", QColor(30, 90, 200)}}) {
        QImage still(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
        still.fill(colour);
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (!still.save(path))
            return false;
        play << QStringLiteral("--play") << path;
    }
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.setStandardOutputFile(QProcess::nullDevice());
    maker.start(mirx, QStringList{QStringLiteral("--demo-project"), QStringLiteral("--quit-after"), QStringLiteral("60")} + play);
    if (!maker.waitForStarted(10000))
        return false;
    for (int i = 0; i < 600 && !QFileInfo::exists(demoPath) && maker.state() == QProcess::Running; ++i)
        QThread::msleep(100);
    QThread::msleep(500);   // the write has ended
    maker.terminate();
    if (!maker.waitForFinished(15000)) {
        maker.kill();
        maker.waitForFinished(5000);
    }
    return QFileInfo(demoPath).size() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--bare") == 0)
        return runBare(std::clamp(std::atoi(argv[2]), 16, 8192), std::clamp(std::atoi(argv[3]), 16, 8192),
                       std::clamp(std::atof(argv[4]), 0.0, 1000.0));

    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    benchPrivateFolders(folders);
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    BenchProcessCpu::RunOptions run;
    run.mirx = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Mirx6")).canonicalFilePath();
    int width = 320, height = 240;   // the output window's default frame
    double canvasFPS = 0.0;          // 0: the display's rate
    for (int i = 1; i + 1 < argc; i += 2) {
        if (run.take(argv[i], argv[i + 1]))
            continue;
        if (std::strcmp(argv[i], "--window") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--canvas-fps") == 0)
            canvasFPS = std::clamp(std::atof(argv[i + 1]), 0.0, 1000.0);
    }
    const QString mirx = run.mirx;
    const double seconds = run.seconds, settle = run.settle;
    const int rounds = run.rounds;
    if (mirx.isEmpty() || !QFileInfo(mirx).isExecutable()) {
        std::fprintf(stderr, "bench_idle_cpu: no Mirx6 (give --mirx PATH)\n");
        return 2;
    }
    const QString configDir = qEnvironmentVariable("MIRX_CONFIG_DIR");
    const QString demoPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/mirx/Demo.mirx6");
    if (!benchWriteOutputWindowSettingsIn(configDir, 0, 0, width, height) || !makeDemoProject(mirx, folders.path(), demoPath)) {
        std::fprintf(stderr, "bench_idle_cpu: could not make the demo project in %s\n", qPrintable(folders.path()));
        return 2;
    }
    std::printf("idle CPU of the demo project, %.0f s after %.0f s to settle; canvas %d x %d at %s, window %d x %d\n",
                seconds, settle,
                kCanvasWidth, kCanvasHeight,
                canvasFPS > 0 ? qPrintable(QString::number(canvasFPS) + QStringLiteral("/s")) : "the display's rate",
                width, height);
    std::fflush(stdout);
    const QString quitAfter = QString::number(settle + seconds + 20);
    const BenchProcessCpu::Program ours{mirx, {QStringLiteral("--demo-project"), QStringLiteral("--quit-after"), quitAfter}};
    const BenchProcessCpu::Program bare{QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--bare"), QString::number(width), QString::number(height),
                                         QString::number(canvasFPS)}};
    std::printf("by hand, on the same X server, each alone, its CPU read over %.0f s after %.0f s (ours with "
                "MIRX_CONFIG_DIR, MIRX_SUPPORT_DIR and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME below %s):\n"
                "  baseline: %s\n  ours:     %s\n",
                seconds, settle, qPrintable(folders.path()), qPrintable(BenchProcessCpu::shellLine(bare)), qPrintable(BenchProcessCpu::shellLine(ours)));
    std::fflush(stdout);
    return BenchProcessCpu::alternateRounds({ours}, {bare}, "bare", rounds, settle, seconds, "bench_idle_cpu");
}
