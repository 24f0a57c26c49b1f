// bench_timecode_follow: a real layer's movie (1920x1080 H.264, 25 fps) following a Timecode
// plugin's 25 fps timecode: each pass feeds the timecode frame by frame, as the control tick
// delivers it, and runs canvas passes until the layer shows exactly that frame, each shown frame
// waited for by one pixel read back, as bench_movie_decode's layer road does. The baseline is
// that bench's FFmpeg road on the same file, alternating pass by pass, doing what ours does with
// the picture: decode, swscale to RGBA, upload, read one pixel back; where our road uploads planes
// and converts them in a pass (a GPU renderer), the baseline draws its picture as a quad instead.
// Printed: the medians in frames per second, how many frames the first new picture after each
// value lies from the timecode's frame (median, worst), and last the ratio ours / FFmpeg (aim
// 0.95 or more). The baseline's decoder stays open from pass to pass, as our movie stays loaded
// (BenchMovieBaseline.h); against it, ours before H.264 pictures were converted into mapped
// textures (bench/movie_decode's header) 0.90 and 0.94, after 1.24 and 1.39 (load 4-8).
//
//     xvfb-run -a build/bench/timecode_follow/bench_timecode_follow [passes, default 5] [seconds of timecode a pass, default 12]
#include "bench/common/BenchArgs.h"
#include "bench/movie_decode/BenchLayerMovie.h"
#include "control/routing/TimeSourceSeams.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "platform/foundation/PLExitWork.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace benchrig;

namespace {

constexpr double kFps = 25;
const QString kPlugin = QStringLiteral("BenchTC");

// One pass: the timecode frame by frame, each value held until the layer shows its very frame;
// frames per second, and the offsets (frames) of the first new picture shown after each value,
// from the second value on (the first places the movie).
double followPass(LayerMovie& layer, MediaPlayerAVF& movie, int frames, std::vector<double>* offsets)
{
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) {
        movie.timeCodeClockReceiverTimeUpdated(movie.timeSource().get(), n / kFps);
        bool first = n > 0;
        if (!layer.passesUntil([&](double t) {
                const long shown = std::lround(t * kFps);
                if (first && shown != n - 1) {
                    offsets->push_back(double(shown - n));
                    first = false;
                }
                return shown == n;
            }))
            return 0;
    }
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const int passes = std::clamp(int(args.number(0, 5)), 1, 1000);
    const int frames = std::clamp(int(args.number(1, 12) * kFps), 25, 25 * 600);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_timecode_follow: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    TimecodePluginSeams::timecodePluginNames.set([] { return QStringList{kPlugin}; });
    TimecodePluginSeams::timecodeFPSNamed.set([](const QString&) -> std::optional<double> { return kFps; });
    LayerMovie layer;
    if (!layer.setUp(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_timecode_follow: no canvas or layer (needs an X server with GL 4.5 core)\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("h264_1080.mov"));
    if (!runFFmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-frames:v", QString::number(frames + 50),
                               "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", path})) {
        std::fprintf(stderr, "bench_timecode_follow: the ffmpeg tool could not make %s\n", qPrintable(path));
        return 2;
    }
    if (!layer.load(path)) {
        std::fprintf(stderr, "bench_timecode_follow: the layer could not load %s\n", qPrintable(path));
        return 1;
    }
    const auto movie = layer.moviePlayer();
    if (!movie)
        return 1;
    // As a performer sets it up: the plugin in the clock picker, then Quantize on.
    movie->playPauseButton()->setIntValue(0, true);
    movie->clockPluginsChanged();
    movie->clockPickerButton()->selectItemWithTitle(kPlugin, true);
    movie->quantizedPlaybackButton()->setIntValue(1, true);
    if (!movie->timecodeFollowing()) {
        std::fprintf(stderr, "bench_timecode_follow: the movie does not follow the timecode\n");
        return 1;
    }

    // The canvas shows the sole layer's picture itself, with no pass over it, where the picture
    // went up as RGBA; where it went up as planes a pass converts it, as the baseline's quad.
    const bool quad = PLAVFNativeVideoOutput::convertsOnGPU();
    std::vector<double> ours, theirs, offsets;
    for (int i = -1; i < passes; ++i) {
        std::vector<double> passOffsets;
        double o = 0;
        movie->quantizeSyncButtonUsed();   // relocks: each pass starts at frame 0 with no speed history
        onRenderThread([&] { o = followPass(layer, *movie, frames, &passOffsets); });
        int theirFrames = 0;
        const double t = ffmpegPass(path, &theirFrames, quad);
        if (o <= 0 || t <= 0) {
            std::fprintf(stderr, "a pass failed (ours %.1f fps, ffmpeg %.1f fps)\n", o, t);
            return 1;
        }
        if (i >= 0) {
            ours.push_back(o);
            theirs.push_back(t);
            offsets.insert(offsets.end(), passOffsets.begin(), passOffsets.end());
        }
    }
    const double o = median(ours), t = median(theirs);
    const double worst = offsets.empty() ? 0 : *std::max_element(offsets.begin(), offsets.end());
    std::printf("h264 1920x1080, %d frames of 25 fps timecode a pass: ours %.1f fps following through a layer to the "
                "canvas, ffmpeg %.1f fps decoded, uploaded and shown\n",
                frames, o, t);
    std::printf("first new picture after each value, frames from the timecode's: median %.0f, worst %.0f\n", median(offsets),
                worst);
    layer.tearDown();
    TimecodePluginSeams::timecodePluginNames.reset();
    TimecodePluginSeams::timecodeFPSNamed.reset();
    benchPrintRatio(o / t, "ours / ffmpeg in frames per second, aim 0.95 or more");
    return 0;
}
