// Trigger-to-first-frame latency: from a movie player's load call to the first frame the display
// side pulls (videoFrameForHostTime, asked every half millisecond as a display link would at a
// far higher rate), for 1920x1080 movies in Hap, Hap Q and H.264. Each load uses a fresh player
// with the backends set up as at launch; the median, lowest and highest of the loads are printed,
// with FFmpeg's own time (in this process: open, read the stream info, decode the first picture,
// no upload) on the same file as the outside baseline.
//     xvfb-run -a build/bench/movie_latency/bench_movie_latency [loads, default 9] [--baseline]
// --baseline times FFmpeg alone on the same movies (the command is printed first).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFFmpegFirstFrame.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/RenderProperties.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Stats {
    double median = 0, low = 0, high = 0;
};

Stats statsOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {};
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {median, ms.front(), ms.back()};
}

// Milliseconds from the load call to the first frame pulled; negative on failure.
double triggerToFirstFrame(const QString& path)
{
    auto player = PLMoviePlayer::create();
    std::atomic<bool> failed{false};
    QElapsedTimer timer;
    timer.start();
    player->loadURL(path, [&](const std::optional<PLError>& e) {
        if (e)
            failed = true;
    });
    while (!failed && timer.elapsed() < 10000) {
        const auto stamp = PLDisplayLinkTimeStamp::make(PLPlaybackClock::hostTimeNow(), 16666667);
        if (player->videoFrameForHostTime(stamp))
            return timer.nsecsElapsed() / 1e6;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    auto device = PLMTLDevice::createSystemDefaultDevice();
    if (!device || !RenderProperties::global().configureWithDevice(device)) {
        std::fprintf(stderr, "bench_movie_latency: no GL 4.5 core context (needs an X server)\n");
        return 1;
    }
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(device));
    PLMoviePlayerBackendsSetUp();

    QTemporaryDir dir;
    struct Movie {
        const char* name;
        QStringList codec;
        QString path;
    };
    std::vector<Movie> movies = {
        {"hap", {"-c:v", "hap", "-format", "hap"}, dir.filePath("hap_1080.mov")},
        {"hap_q", {"-c:v", "hap", "-format", "hap_q"}, dir.filePath("hapq_1080.mov")},
        {"h264", {"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"},
         dir.filePath("h264_1080.mp4")},
    };
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // FFmpeg's first frame alone, as run by hand
    const int loads = std::max(1, int(args.number(0, 9)));
    for (Movie& m : movies) {
        if (!runFFmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", "60"} + m.codec
                       + QStringList{m.path})) {
            std::fprintf(stderr, "bench_movie_latency: the ffmpeg tool could not make %s\n", qPrintable(m.path));
            return 1;
        }
    }
    std::printf("trigger to first frame, 1920x1080, %d loads each (%s)\n", loads,
                qPrintable(RenderProperties::global().device()->name()));
    std::printf("baseline by hand (FFmpeg's open, stream info and first picture alone, on the same movies): "
                "xvfb-run -a %s --baseline %d\n", argv[0], loads);
    std::fflush(stdout);
    if (baselineOnly) {
        for (const Movie& m : movies) {
            benchFFmpegFirstFrame(m.path);   // warm: file cache
            std::vector<double> theirs;
            for (int i = 0; i < loads; ++i)
                theirs.push_back(benchFFmpegFirstFrame(m.path));
            if (std::any_of(theirs.begin(), theirs.end(), [](double t) { return t < 0; })) {
                std::fprintf(stderr, "bench_movie_latency: FFmpeg could not decode %s\n", qPrintable(m.path));
                return 1;
            }
            const Stats b = statsOf(theirs);
            std::printf("%-6s ffmpeg first frame median %6.1f ms (%.1f-%.1f)\n", m.name, b.median, b.low, b.high);
        }
        return 0;
    }
    double worst = 0.0;
    for (const Movie& m : movies) {
        triggerToFirstFrame(m.path);   // warm: file cache, shader programs, pools
        std::vector<double> ours, theirs;
        for (int i = 0; i < loads; ++i) {
            const double t = triggerToFirstFrame(m.path);
            if (t < 0) {
                std::fprintf(stderr, "bench_movie_latency: no frame of %s\n", qPrintable(m.path));
                return 1;
            }
            ours.push_back(t);
            const double f = benchFFmpegFirstFrame(m.path);
            if (f < 0) {
                std::fprintf(stderr, "bench_movie_latency: FFmpeg could not decode %s\n", qPrintable(m.path));
                return 1;
            }
            theirs.push_back(f);
        }
        const Stats a = statsOf(ours), b = statsOf(theirs);
        std::printf("%-6s ours median %6.1f ms (%.1f-%.1f), ffmpeg first frame median %6.1f ms (%.1f-%.1f), "
                    "ratio %.2fx\n",
                    m.name, a.median, a.low, a.high, b.median, b.low, b.high, a.median / b.median);
        worst = std::max(worst, a.median / b.median);
    }
    benchPrintRatio(worst, "the slowest kind against FFmpeg's first frame");
    return 0;
}
