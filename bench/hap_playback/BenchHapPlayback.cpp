// bench_hap_playback: frames per second of 1920x1080 Hap, Hap Alpha and Hap Q movies (4 snappy
// chunks each) taken to a frame drawn into a 1920x1080 canvas texture. Ours: a real layer
// playing the movie (file player, movie source player, the FFmpeg backend's decode thread and
// Hap video output), every frame drawn into the canvas by canvas passes, on a clock that moves on
// a frame once the frame before is drawn (bench/movie_decode/BenchLayerMovie.h). The output takes
// the road the driver is given: on a software rasterizer the chunks unpacked and decoded to RGBA
// together on the Hap pool, a packet ahead (the next picture decodes while this one goes up), and
// uploaded as plain pixels, else the compressed blocks uploaded
// (with the YCoCg pass for Hap Q). The other road is run too and printed for comparison. The
// baseline: FFmpeg's own Hap decoder opened with thread_count 0 (as the ffmpeg tool opens it)
// decoding to RGBA on a thread of its own, each picture uploaded beside the decoding, and drawn
// as one quad into a 1920x1080 texture on the road where ours draws a pass over it (the
// compressed blocks); where ours shows the uploaded RGBA itself, so does the baseline. Both
// read one pixel back after each frame, which waits for its GL work. The two sides alternate
// pass by pass so that machine load hits both alike; medians are printed per format and road,
// with the process's CPU milliseconds a frame on each side, and the last line is the worst
// ratio of the driver's road, ours / FFmpeg in frames per second. Aim: 1.5 or more on the
// compressed road (a GPU renderer), where ours skips the block decode FFmpeg does; on the RGBA
// road (a software rasterizer) both sides decode the blocks on the CPU and upload the same RGBA
// bytes, the same work, so 1.0 is the aim there.
//
// Measured on llvmpipe (the RGBA road), 15 cores shared with other work, the build before the
// decode-ahead and this one alternately, 3 runs each, 5 passes of 90 frames. At load 10-14: the
// worst ratio 0.51 before (0.50-0.51), 0.74 now (0.64-0.78), Hap the worst each time (ours
// 450-1192 fps where it made 694-773, FFmpeg 700-1618); Hap Alpha 0.96-1.10 now (0.61-0.75
// before), Hap Q 1.07-1.24 (0.86-1.04). At load 36-54: 0.49 before, 0.69 now. Decoding ahead hides
// the upload; what each Hap frame still waits for is its block decode on the pool: the process
// spends 5.5 ms of CPU a frame against FFmpeg's 3.0, most of the difference in the DXT1 kernel
// (perf: twice the samples of FFmpeg's).
//
//     xvfb-run -a build/bench/hap_playback/bench_hap_playback [passes, default 5] [frames, default 90]
//     xvfb-run -a build/bench/hap_playback/bench_hap_playback --baseline [passes] [frames]
// The second makes the same movies and runs only the baseline.
#include "bench/common/BenchArgs.h"
#include "bench/movie_decode/BenchLayerMovie.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace benchrig;

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;
    const int passes = std::clamp(int(args.number(0, 5)), 1, 1000), frames = std::clamp(int(args.number(1, 90)), 2, 10000);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_hap_playback: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    LayerMovie layer;
    if (!baselineOnly && !layer.setUp(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_hap_playback: no canvas or layer (needs an X server with GL 4.5 core)\n");
        return 2;
    }
    std::printf("baseline by hand (FFmpeg decoding, uploading and drawing the same movies alone): xvfb-run -a %s "
                "--baseline %d %d\n",
                argv[0], passes, frames);
    const bool driverOnCPU = PLMTLHapDecoderFrame::decodesOnCPU();
    const char* roadName[2] = {"compressed blocks uploaded", "decoded to RGBA on the CPU"};
    double worst = 1e9;
    for (const char* format : {"hap", "hap_alpha", "hap_q"}) {
        const QString path = dir.filePath(QStringLiteral("%1.mov").arg(format));
        if (!runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", QString::number(frames),
                        "-c:v", "hap", "-format", format, "-chunks", "4", "-compressor", "snappy", path})) {
            std::fprintf(stderr, "bench_hap_playback: the ffmpeg tool could not make %s\n", qPrintable(path));
            return 2;
        }
        Medians speed;
        if (!alternate(layer, path, format, frames, passes, baselineOnly, !driverOnCPU, &speed))
            return 1;
        const double o = speed.ours, t = speed.theirs;
        if (baselineOnly) {
            std::printf("%-9s 1920x1080, %d frames: ffmpeg %.1f fps decoded to RGBA, uploaded and drawn\n", format,
                        frames, t);
            continue;
        }
        std::printf("%-9s 1920x1080, %d frames: ours %.1f fps through a layer to the canvas (%s), ffmpeg %.1f fps "
                    "decoded to RGBA, uploaded and drawn, ratio %.2f; CPU ms a frame ours %.1f, ffmpeg %.1f\n",
                    format, frames, o, roadName[driverOnCPU], t, o / t, speed.oursCpuMs, speed.theirsCpuMs);
        worst = std::min(worst, o / t);
        // The other road, from a copy of the movie so that the layer loads it afresh.
        const QString copy = dir.filePath(QStringLiteral("%1-other-road.mov").arg(format));
        Medians other;
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(!driverOnCPU);
        const bool ok = QFile::copy(path, copy) && alternate(layer, copy, format, frames, passes, false, driverOnCPU, &other);
        PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::nullopt);
        // Only for comparison: a pass of it that fails (the Hap Q pass's first build on a loaded
        // software rasterizer may take longer than a frame may) does not end the bench.
        if (!ok) {
            std::printf("%-9s the other road (%s): a pass failed\n", format, roadName[!driverOnCPU]);
            continue;
        }
        std::printf("%-9s the other road (%s): ours %.1f fps, ffmpeg %.1f fps, ratio %.2f; CPU ms a frame ours %.1f, "
                    "ffmpeg %.1f\n",
                    format, roadName[!driverOnCPU], other.ours, other.theirs, other.ours / other.theirs,
                    other.oursCpuMs, other.theirsCpuMs);
    }
    if (!baselineOnly)
        benchPrintRatio(worst, driverOnCPU ? "worst of hap, hap_alpha and hap_q on the driver's road (RGBA); ours / ffmpeg "
                                             "in frames per second, aim 1.0 or more"
                                           : "worst of hap, hap_alpha and hap_q on the driver's road (compressed blocks); "
                                             "ours / ffmpeg in frames per second, aim 1.5 or more");
    layer.tearDown();
    return 0;
}
