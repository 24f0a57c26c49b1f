// bench_hap_playback: frames per second of 1920x1080 Hap, Hap Alpha and Hap Q movies (4 snappy
// chunks each) taken to a frame drawn into a 1920x1080 canvas texture. Ours: a real layer
// playing the movie (file player, movie source player, the FFmpeg backend's decode thread and
// Hap video output), every frame drawn into the canvas by canvas passes, on a clock that moves on
// a frame once the frame before is drawn (bench/movie_decode/BenchLayerMovie.h). The output takes
// the road the driver is given: on a software rasterizer the chunks unpacked and decoded to RGBA
// together on the Hap pool, a packet ahead (one picture's blocks decode while the next packet's
// chunks unpack), into a texture made on memory the CPU maps (else uploaded as plain pixels),
// else the compressed blocks uploaded
// (with the YCoCg pass for Hap Q). The other road is run too and printed for comparison. The
// baseline: FFmpeg's own Hap decoder opened with thread_count 0 (as the ffmpeg tool opens it),
// kept open from pass to pass, decoding to RGBA on a thread of its own, each picture uploaded beside the decoding, and drawn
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
// decode-ahead and that one alternately, 3 runs each, 5 passes of 90 frames. At load 10-14: the
// worst ratio 0.51 before, 0.74 then (0.64-0.78), Hap the worst each time; Hap Alpha 0.96-1.10,
// Hap Q 1.07-1.24. At load 36-54: 0.49 before, 0.69 then.
//
// What a frame waits for on this road (timestamps on the decode thread, at load 6-12): the
// decode thread's own chain, one packet after another: making the frame (which walked the snappy
// data through, 0.09-0.12 ms, on top of unpacking it later), the wait for the held picture's decode,
// and the upload of the picture before (0.58-0.66 ms, a plain copy of 8 MB into a texture of the
// pool's, cold in the cache where the baseline copies into one texture it keeps); the canvas side
// slept on each frame, so it was never the bound. The decode ahead (0.5-0.7 ms: unpacking the four
// chunks, then the blocks in rows over the pool) ran beside the upload, so a faster block kernel
// only shortened a wait of 0.05 ms there: its gain shows as CPU a frame, which counts where the
// machine has no core to spare. So now the kernels of all three formats decode with byte shuffles
// (DXT1 1.9 -> 0.6 ms a 1920x1080 picture on one core, DXT5 2.6 -> 0.8, Hap Q 5.4 -> 1.5) and the
// snappy data is checked as it unpacks on the decode-ahead thread, not walked first on the decode
// thread. This build and the one before alternately, 4 runs each, at load 4-13: the worst ratio
// 0.71 before (0.69-0.89), 0.93 now (0.86-1.09); by format, medians before -> now, Hap 0.71 ->
// 1.04, Hap Alpha 0.89 -> 0.93, Hap Q 1.21 -> 1.57; CPU ms a frame Hap 5.3-5.7 -> 3.4-3.8 (FFmpeg
// 3.1-3.4), Hap Alpha 4.9-5.6 -> 4.0-4.2 (FFmpeg 4.9-5.1), Hap Q 7.4-7.9 -> 4.0-4.1 (FFmpeg
// 11.6-13.0). The compressed road (run for comparison) is unchanged: Hap and Hap Alpha 1.38-1.75,
// Hap Q 0.74-0.82. Hap Alpha stays short of 1.0 though it spends less CPU a frame than FFmpeg:
// its frames still come at the pace of the decode thread's chain (the upload above, and reading
// packets twice Hap's size), where the baseline's drawing thread only uploads; not split further.
//
// Since: the chain is bound by memory traffic more than by any one step. A 1920x1080 picture is
// 8 MB written where its bytes stay with the image (one of up to 16 recycled pictures, cold), read
// by the upload and written again into a pool texture (cold too), beside the next picture's decode:
// some 32 MB a frame at 1,500 frames a second, where the baseline's picture and its one texture
// fit in the 32 MB L3. So the block kernels now write a picture of 1 MB or more with streaming
// stores (its lines are no longer read in before they are written). This build and the one before
// alternately at load 6-25, 7 runs and 6: the worst ratio, medians, 1.00 before (0.92-1.17), 1.12
// now (0.97-1.28); CPU ms a frame Hap 2.6-3.6 -> 2.1-2.5, Hap Alpha 3.2-4.0 -> 2.6-3.1, Hap Q
// 3.3-4.0 -> 3.3-3.7 (FFmpeg 2.8-3.1, 4.3-5.1, 10.8-12.0). Tried and not kept, at load 6-13:
// the upload moved onto a queue of its own with its own GL context, run as soon as the decode
// ended while the rows were warm (4 pairs, worst 0.81-0.96 against 0.91-1.09: the texture stays
// cold, and a hop between threads is added); decoding into the output's two reused buffers in
// place of the kept pictures (2 pairs, Hap Alpha 1.20-1.30 against 0.88-0.94), faster but it drops
// the bytes the canvas blends two pictures with on the CPU.
//
// Once decoding was that fast, a pass took under 0.12 s and the passes' seeks to frame 0 came as
// close together as a performer's when scratching: the third such seek opened a scratch, which
// did not land on frame 0 within a second, and the bench stopped ("a hap pass failed", frame 1
// shown). The bench's layer now has scratching on rapid seeks turned off (LayerMovie::load). On
// the quiet machine then, three runs: 0.98, 1.04, 1.13 (Hap 0.98-1.18, Hap Alpha 1.04-1.17, Hap Q
// 1.50-1.67; CPU ms a frame ours 2.3-2.5 / 2.9-3.0 / 3.4-3.7, FFmpeg 2.8-2.9 / 4.3-4.7 / 10.8-11.0).
//
// Timed again on the decode thread (Hap, load 1-2): a packet's call took 0.50-0.55 ms, 0.43-0.45
// of it the upload of the picture before, 0.045 taking the held picture (a round trip through the
// decode-ahead queue's thread, to be sure of a decode the call before had already waited for) and
// 0.015-0.04 waiting for this packet's decode. The round trip is gone (the call waits on the
// decode's own flag, already set). This build and the one before alternately, 5 pairs at load
// 3.5-10, medians: ours Hap 1,880 -> 2,072 fps, Hap Alpha 1,743 -> 1,879, Hap Q 1,614 -> 1,791;
// the worst ratio 1.04 before (0.85-1.07), 1.07 now (0.92-1.19). What is left is the upload, a
// copy of 8 MB between two places cold in the cache (the picture, one of the dozen frames the
// player keeps decoded ahead, and a pool texture as old): 0.42 ms for such a copy in a program of
// its own, 0.15 where both stay in the cache, as the baseline's one picture and one texture do.
// So on the quiet machine, where FFmpeg's side runs up to 2,380 fps (1,500-2,250 at load 4-10),
// Hap's ratio goes under 1.0 in some runs.
//
// Then the baseline's decoding was kept open from pass to pass (BaselineDecoding in
// bench/movie_decode/BenchMovieBaseline.h), as our movie stays loaded. Each pass had opened a
// decoder of its own, whose frame threads' pictures (about twenty of 8 MB, zeroed as they are
// made) were faulted in inside the timed frames: 80% of the process's page faults, more or fewer
// by what the heap had been given back before, so that FFmpeg's side ran at levels our side's own
// allocations set (ours writing into mapped textures, below, took its Hap Alpha from 1,420-1,680
// fps to 810-1,030, with 390,000 page faults more a run). Kept open it runs at the ffmpeg tool's
// steady pace (the tool decodes 900 frames of Hap at 3,000 fps, Hap Alpha 2,400, Hap Q 1,180):
// Hap 2,590-3,100 fps, Hap Alpha 2,320-2,700, Hap Q 880-1,290. Against it ours as it was: Hap
// 0.69-0.78, Hap Alpha 0.67-0.71, Hap Q 1.4-1.8; the ratios above were measured against a
// baseline slowed by its own openings.
// Then two changes. On the software renderer the picture decodes into the texels of a texture
// made on memory the CPU maps (PLMappedTextures): nothing goes up, where the upload took the
// decode thread 0.43 ms a frame. And a packet's chunks unpack, then its blocks decode, on one of
// two decode-ahead threads in turn, so that one picture's blocks decode while the next packet's
// chunks unpack: with the upload gone those two halves were the whole frame (unpacking 0.16-0.2
// ms on four cores, the blocks 0.22-0.25 ms, bound by the 8 MB written: this machine writes 8 MB
// in 0.2 ms or more on any number of threads). The call still returns once its chunks have
// unpacked, so a corrupt packet is refused in its own call. Two runs at load 4-8: ours Hap
// 3,470-3,590 fps, Hap Alpha 2,650-2,780, Hap Q 2,420-2,480; CPU ms a frame 2.0-2.1, 2.6-3.0,
// 3.4; the worst ratio 1.13-1.14. Where textures cannot be mapped (no Vulkan device of the
// driver's, or the mapped ones all held), ours runs as before (Hap 1,850-2,130 fps), the upload
// of the picture before going beside this packet's decode.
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
