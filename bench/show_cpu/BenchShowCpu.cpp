// bench_show_cpu: CPU seconds per wall second that Mirx6 spends playing the two demo movies (the
// H.264 and the Hap test pattern that scripts/run plays, made by scripts/demo-movies) on two
// layers of its 1280 x 720 canvas, shown in its one output window, against mpv playing the same
// two movies, looped, in two 640 x 360 windows (one player per movie, GL output through EGL on
// X11, software decoding) on the same X server in the same run. Both show the same pixels: Mirx6's
// output window is 905 x 509, the area of mpv's two windows, set in the settings of folders of its
// own (no starting-point window either), as mpv is given --no-config. Each side is started whole, left
// to settle, and measured from the kernel's accounting of all its threads (/proc/PID/stat; both
// mpv processes summed) over the same wall seconds, in rounds that alternate which side goes
// first. The last line is the ratio Mirx6 / mpv of the CPU summed over all rounds.
//
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/show_cpu/bench_show_cpu [--mirx PATH]
//         [--mpv PATH] [--seconds 30] [--settle 8] [--rounds 2] [--movies H264 HAP]
// The default Mirx6 is the one of the same build tree (../../Mirx6 from this program).
//
// On the shared 15-core machine at load averages of 40 and more, six alternating runs of each
// binary (--rounds 2 --seconds 20): before layer thumbnails that no cell shows were left out 1.21-1.85
// (median 1.46), after 1.09-1.44 (median 1.33); the two binaries run side by side on their own X
// servers, Mirx6 alone, 0.41-0.63 cores before (median 0.44), 0.35-0.38 after (median 0.375).
// Where Mirx6's time goes then (per thread, /proc): llvmpipe's threads 0.15-0.25 cores, nearly all
// of it the bilinear draw of the canvas into the 905 x 509 window, bound by its texel reads (the
// same draw costs a bare GL program a third of that per frame on a texture it reuses); the decode
// threads 0.09 (H.264 and swscale); the Hap chunk pool 0.045 (its CPU block decode); the display
// link 0.04 (the CPU sum of the two pictures, the top one added, and its upload); the rest 0.04.
// mpv takes 0.30-0.43 for its two windows.
// The ratio has two levels, by the phase of the two movies: both change at 30 pictures a second,
// and when their changes fall on the same display ticks the canvas and the window are drawn 30
// times a second, else on every tick, 60 (the same window pixels a second as mpv's two windows
// then, and twice the canvas work). At load 21-31, one round of 15 s a run, alternating with the
// build before: 0.96 and 0.97 in step, 1.40 out of step, against 1.00 and 1.02 in step and 1.58
// out of step before; Mirx6 alone in step 0.39-0.42 cores against 0.42-0.44 before. What changed:
// the window's picture is drawn without blending (over its opaque black it writes its colour
// times its alpha); with blending on, the software renderer read the window back for every pixel,
// a tenth of the draw. A bare GL program's draw of a 1280 x 720 texture uploaded each frame into
// a 905 x 509 window costs 7.5 ms of CPU a frame with that blend, 6.8 without, 5.7 when the
// texture is also stored in the window's own byte order (BGRA); given that order (a texture made
// from BGRA bytes rather than by immutable storage) our whole show took more, not less (0.42-0.60
// cores), so the textures keep their storage. Before this, a 160 x 90 window against 905 x 509: 0.31
// cores against 0.62, so most of what is left is the window's draw and its swap.
// What the out-of-step level adds, per thread (/proc) with the window's draws and the CPU sums
// counted (uprobes), Mirx6 alone at load 8-17: in step 30 draws and 30 sums a second, 0.39-0.41
// cores (llvmpipe 0.15-0.16, decode and Hap threads 0.11, display link 0.05, Qt's pool 0.04,
// main thread 0.04); out of step 60 and 60, 0.60-0.70 (llvmpipe 0.31-0.38, display link
// 0.08-0.10, the rest the same). So it is the second 30 draws a second, 5.5-6 ms of CPU each,
// and the second 30 composites, 1.3 ms each on the display link (the sum 0.45, its upload 0.4);
// nothing else grows, and neither can be left out without showing a picture late. One JIT'd
// function, the window's fragment shader, is 43% of all samples. A draw costs what a bare GL
// program's does at the same rate: uploading a 1280 x 720 texture and drawing it bilinear into a
// 905 x 509 window, 5.1-5.7 ms of CPU a frame at 30 a second, 5.6-6.3 at 60; the third of before
// was a loop drawing as fast as it could on a texture it reused (3.5-4 ms; 2.3 on one llvmpipe
// thread). In that bare program these change the cost by less than the noise: BGRA storage, the
// shader's premultiply, the window's alpha, depth and stencil, llvmpipe's linear path
// (LP_PERF=no_rast_linear: it is not taken); in Mirx6 LP_NUM_THREADS of 2 or 4 against 12 gives
// llvmpipe 0.29 and 0.32 against 0.33-0.36; nearest sampling halves the draw but changes the
// picture. The swap is an MIT-SHM put, no copy in the process. Now left out: the clear under a
// picture that covers the whole window (0.3 of 3.8 ms a frame in the bare loop). At load 8-17,
// five alternating pairs with the build before (--rounds 2, --seconds 20 or 15): rounds in step
// 0.67-0.89 (median 0.75, Mirx6 0.36-0.43 cores), out of step 1.14-1.51 (median 1.34, 0.63-0.78)
// against out of step 1.01-1.74 (median 1.29, 0.58-0.71) before, whose rounds all but one fell
// out of step; the clear's share is below the spread of these runs (mpv's own cores 0.40-0.61).
// Now the demo show's canvas, two movies added on the CPU, goes up in the window's byte order (a
// texture stored as BGRA) and the output window has no depth or stencil buffer: with both, and
// only then, llvmpipe draws the window on its linear path (its own bilinear fetch of BGRA texels
// into a BGRA window). In a bare GL program drawing a 1280 x 720 texture into a 905 x 509 window
// as fast as it can: 3.2 ms of CPU a draw on that path, 4.0-4.2 off it (LP_PERF=no_rast_linear,
// or the texture stored as RGBA, or a depth buffer). With the window's draws counted, a first
// form of the change: rounds out of step 0.59-0.66 cores against 0.63-0.81 before, in step 0.57
// against 0.63. At load 0.7-6.8, four runs taking turns with the build before (--rounds 2
// --seconds 15 --settle 6): 0.94-1.06 (median 1.04, Mirx6 0.65-0.71 cores) against 1.14-1.22
// (median 1.18, 0.74-0.81); mpv took 0.62-0.71 cores on the machine of those runs.
// On a quieter machine (load 0.5-1.3), five runs of that build: 0.89-1.15 (median 1.00), its rounds
// 0.88-1.28 (Mirx6 0.57-0.78 cores, mpv 0.61-0.67). What is left is the software renderer's own cost
// of a window's draw: a bare GLX program drawing a 1280 x 720 texture (BGRA, bilinear) into a
// 905 x 509 window 60 times a second takes 0.44-0.52 cores (7.3-8.6 ms of CPU a frame; 320 x 180,
// 1.8-3.1 ms), more than all of Mirx6's renderer threads out of step (0.35). Measured and left out:
// the movie pictures' uploads skipped when the CPU sum takes their bytes (Mirx6 0.61-0.65 cores
// against 0.62-0.65, within the phases' spread); the window's picture scaled on the CPU (libyuv's
// bilinear, 0.47 ms) and drawn texel for texel (more: the display link 0.18-0.19 cores against
// 0.07-0.12, the renderer's threads no fewer); the renderer held to 4 threads (with a 320 x 180
// window its threads 0.04 and 0.09 cores in and out of step against 0.07 and 0.14 with 12, but
// the overloaded show's layers need the machine's cores).
#include "bench/common/BenchDemoShow.h"
#include "bench/common/BenchFolders.h"
#include "bench/idle_cpu/BenchProcessCpu.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

BenchProcessCpu::Program mpvPlaying(const QString& mpv, const QString& movie, int x)
{
    return {mpv,
            {QStringLiteral("--no-config"), QStringLiteral("--no-terminal"), QStringLiteral("--vo=gpu"),
             QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--hwdec=no"), QStringLiteral("--loop"),
             QStringLiteral("--geometry=640x360+%1+0").arg(x), movie}};
}

} // namespace

int main(int argc, char** argv)
{
    // Both sides' programs are started with these folders: Mirx6 reads its settings there.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_show_cpu: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QCoreApplication app(argc, argv);
    BenchProcessCpu::RunOptions run;
    run.mirx = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Mirx6")).canonicalFilePath();
    run.seconds = 30.0;
    run.rounds = 2;
    QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    QStringList movies;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (run.take(argv[i], argv[i + 1]))
            continue;
        if (std::strcmp(argv[i], "--mpv") == 0)
            mpv = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--movies") == 0 && i + 2 < argc) {
            movies = {QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2])};
            ++i;
        }
    }
    const QString mirx = run.mirx;
    const double seconds = run.seconds, settle = run.settle;
    const int rounds = run.rounds;
    if (!benchDemoShowReady("bench_show_cpu", mirx, mpv, movies))
        return 2;
    // Beside mpv's windows, of their total area (2 x 640 x 360) at the canvas's shape.
    if (!benchWriteOutputWindowSettings(dir, 0, 400, 905, 509)) {
        std::fprintf(stderr, "bench_show_cpu: Mirx6's settings could not be written\n");
        return 2;
    }

    const QString quitAfter = QString::number(settle + seconds + 20);
    const BenchProcessCpu::Program ours{mirx,
                                        {QStringLiteral("--quit-after"), quitAfter, QStringLiteral("--play"), movies[0],
                                         QStringLiteral("--play"), movies[1]}};
    const QList<BenchProcessCpu::Program> baseline{mpvPlaying(mpv, movies[0], 0), mpvPlaying(mpv, movies[1], 640)};

    std::printf("show CPU, %.0f s after %.0f s to settle, %d rounds: two movies on a 1280 x 720 canvas in one "
                "905 x 509 output window, against mpv in two 640 x 360 windows\n",
                seconds, settle, rounds);
    std::printf("by hand, on the same X server (e.g. xvfb-run -a -s \"-screen 0 1920x1080x24\" bash), each side "
                "alone, its CPU read over %.0f s after %.0f s (utime + stime of /proc/PID/stat, or pidstat -p PID %.0f 1):\n"
                "  baseline: %s &\n            %s &\n  ours:     MIRX_CONFIG_DIR=%s %s\n",
                seconds, settle, seconds, qPrintable(BenchProcessCpu::shellLine(baseline[0])),
                qPrintable(BenchProcessCpu::shellLine(baseline[1])), qPrintable(qEnvironmentVariable("MIRX_CONFIG_DIR")),
                qPrintable(BenchProcessCpu::shellLine(ours)));
    std::fflush(stdout);

    return BenchProcessCpu::alternateRounds({ours}, baseline, "mpv", rounds, settle, seconds, "bench_show_cpu");
}
