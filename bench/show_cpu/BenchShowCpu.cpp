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
