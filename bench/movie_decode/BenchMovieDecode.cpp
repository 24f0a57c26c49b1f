// bench_movie_decode: frames per second of 1920x1080 movies (H.264 and ProRes 422 10-bit) taken to
// a drawn frame. Ours: a real layer playing the movie (file player, movie source player, the
// FFmpeg backend's decode thread and native video output: FFmpeg's frame threads, then the
// conversion and upload the renderer is fastest at), every frame drawn into the 1920x1080 canvas
// by canvas passes, on a clock that moves on a frame once the frame before is drawn
// (BenchLayerMovie.h). The baseline: FFmpeg in this process as the ffmpeg tool runs it, the
// decoder opened with thread_count 0 on a thread of its own, each picture made RGBA there by
// swscale with slice threads and uploaded while the next ones decode; drawn as one quad into a
// 1920x1080 texture where ours converts planes in a pass (a GPU renderer), else shown as uploaded,
// as the canvas shows our sole layer's RGBA picture. Both read one pixel back
// after each frame, which waits for its GL work. The two roads alternate pass by pass so that
// machine load hits both alike; medians are printed per codec, and the last line is the worse
// ratio, ours / FFmpeg in frames per second (above 1 is faster than FFmpeg; the aim is 0.95 or
// more).
//
// Measured on llvmpipe, 15 cores shared with other work (load 18-65), the build before the decode
// thread's shorter waits on a fast clock and this one alternately, 11 runs each of 5 passes: the
// worse ratio 0.84 before (median; 0.70-1.13), 0.90 now (0.75-1.16), ProRes mostly the worse. On
// a loaded machine the decode thread never waits (the decoder is the slower end); its serial
// part is the conversion (ProRes on swscale's slice threads, 2-5 ms a picture here) and the
// upload (0.45 ms), which FFmpeg's road overlaps and ours does not yet.
//
// Then on the quiet machine (load 3-8), the build before ProRes pictures were converted a picture
// ahead on a queue of their own and this one, alternately, 3 pairs of 5 passes: ProRes ours 735
// fps before (median; 732-745), 898 now (877-985), ratio 0.75 before (0.72-0.81), 1.06 now
// (0.99-1.15; FFmpeg's side itself ran 782-1022). H.264, whose road did not change: ours
// 1004-1042 fps in both builds, FFmpeg 1149-1420, ratio 0.71-0.91. Profiled (timestamps on the
// decode thread) an H.264 picture costs the decode thread 0.93 ms to convert and upload (one
// thread, band by band), 0.24 ms in send and receive, 0.05 ms reading; the bench's passes show
// each frame after 3-4 tries, so the decoder is the slower end. Yet neither moving the 8-bit
// conversion and upload to such a queue (0.63-0.72), nor swscale's slice threads for it (on the
// decode thread, or on the queue: 0.59-0.69), nor choosing between the two by their times
// (0.67-0.69) was faster there than the band road (0.70-0.74): another thread beside FFmpeg's
// frame threads takes its core from them. Under load (20-29) the decoders are the slower end on
// both sides and the ratios scatter by 0.3 from run to run.
//
// Looked at again with timestamps (load 3-16, the same road): while a pass plays the H.264 decode
// thread never waits, and each frame shows 0.1-0.6 ms after the decode thread kept it, so the
// decoder works at most a frame ahead of the clock and its thread is the slower end. A picture
// costs it 0.44-0.54 ms converting (swscale's SIMD converter, one thread, band by band), 0.25-0.33
// ms uploading the bands while they are in the cache, 0.12-0.15 ms in send and receive and 0.03
// ms reading: 0.77-0.9 ms a frame. Our first picture from the frame threads (frame 1) shows 21-23
// ms after the clock starts (28-37 ms at load 13), as they fill after the key frame decoder's
// picture: about 9% of a quiet pass. FFmpeg's side starts its clock at its first picture, after
// its own fill, so that time falls on our side only; past it ours ran about 1100 fps against
// FFmpeg's 1290-1480 (0.74-0.85). Three runs of 5 passes at load 14-16: ours 597-938 fps, FFmpeg
// 648-1014, ratio 0.92-1.00; at load 3-9 earlier 0.68-1.34, FFmpeg's side itself 704-1481 fps
// and 0.68-0.79 wherever it ran above 1250.
// Each of these cost the decode thread as much or more a picture (convert and upload, against the
// band road's 0.69-0.87 ms in the same runs), and none went in:
// - the bands converted on "NativeConvertAhead" while the decode thread uploads each one done:
//   0.76-0.86 ms (1.30-1.61 at load 13, band road 0.93-1.0);
// - the lower half converted and uploaded on that queue with a converter and GL context of its
//   own beside the decode thread's upper half: 0.69-0.83, the upper half alone 0.51-0.60; 4 pairs
//   alternately at load 8-11, ours 922-1122 fps with it and 887-1045 without; Mesa copies an
//   upload under the share group's texture lock, so the two threads' uploads (and every other
//   movie's) take turns;
// - the whole picture on swscale's slice threads on the decode thread: with 4 threads 0.27-0.44
//   converting but 0.47-0.50 uploading the picture from memory, with 15 (FFmpeg's count for
//   these cores) 1.30-1.37 converting; bands on slice threads (2-4 threads, 128-256 rows) 1.06-1.25;
// - 8-bit pictures converted a picture ahead as ProRes ones are: 0.64-0.78 uploading alone, the
//   wait for the queue in send and receive 0.44-0.88, CPU a frame 6.6 ms against 5.5;
// - the planes converted by a pass on the renderer (as on a GPU): 3.6-5.0 ms, 44 ms of CPU a frame;
// - one band-sized buffer, reused, in place of the picture's bytes: uploads of 0.45-0.49 ms;
// - 6, 8 or 11 frame threads in place of FFmpeg's 16: no change beyond the scatter.
//
// Since then ours is timed from frame 1, as the baseline is from its first picture: both clocks
// start once the decoder's threads have filled, where ours counted its fill and FFmpeg's did not
// (LayerMovie::play; hap_playback shares it). At load 10 (other work running): H.264 1.01-1.09,
// ProRes 0.95-1.12; on the quiet machine, three runs: H.264 0.81-0.85 (ours 1206-1226 fps, FFmpeg
// 1434-1491), ProRes 1.04-1.10.
//
// Then the pictures each pass passed over showed where a part of it went: at a movie's end the
// pictures a frame-threaded decoder holds (one a thread) all come out with the end of the stream,
// and those past the few frames the decoder reads ahead for were dropped, then decoded again from
// the last key frame after a seek back as the playhead reached them: about 30 H.264 pictures a
// pass decoded twice, on our side only. They are kept now as far as the cache keeps frames ahead
// (PLAVFPlayerItem::decodeNext). The build before and this one alternately, 11 pairs of 5 passes
// at load 6-20 (the machine was not quiet in that time): H.264 ours 1084 fps before (median;
// 671-1232), 1262 now (819-1385), CPU a frame 4.8-5.2 ms before and 4.4-4.7 now; ratio 1.16
// before (1.01-1.28), 1.34 now (1.01-1.58); ProRes ours 732 fps before (435-970), 802 now
// (596-863), ratio 1.15 and 1.23, within the scatter. One run at load 4: ours 1406 fps H.264, 1030
// ProRes. The quiet machine's ratios are to be measured again.
// Tried on top of it and dropped: 8-bit pictures held back by two, each converted and uploaded
// band by band on one of two "NativeConvertAhead" queues in turn, the decode thread left with
// FFmpeg's send and receive. 3 runs alternately with the end's pictures kept alone (load 7-13):
// ours 894-965 fps against 940-1313, CPU a frame 5.4 ms against 4.5. A picture took its queue
// 1.1-1.4 ms (converting 0.41-0.5, uploading 0.45-0.6: the queues' uploads take turns at Mesa's
// texture lock), and the decode thread still spent 0.8 ms a picture: 0.36-0.5 waiting for the
// queues, 0.15-0.36 in send (0.12-0.15 without them).
// Nor does a mapped pixel buffer help: in a program of its own, a 1920x1080 RGBA picture written
// into a persistently mapped buffer (0.21-0.23 ms) goes up from it in 0.34-0.36 ms, a copy made at
// once in the call as from user memory, where written and uploaded band by band it takes 0.27-0.29
// and 0.22-0.29 ms (medians of 60, three runs at load 7); and on a software renderer the kept
// bytes the canvas may blend would still be written besides.
//
// Then 8-bit 4:2:0 and 4:2:2 pictures were made RGBA by libyuv (its "ARGB" rows with the planes'
// U and V exchanged and its tables for that order, which write R, G, B, A): a 1920x1080 picture in
// 0.28-0.32 ms against swscale's 0.39-0.44 (one thread, band by band, 58 frames of this movie).
// Its video-range tables fell up to 15 levels short on saturated blues (the blue coefficient
// capped at 2.0, where BT.709's is 2.112 and BT.601's 2.017); with it put back libyuv is within a
// level of the exact conversion for BT.601 and BT.709, video and full range, and swscale within 3
// (its green's rounding), so the two differ by up to 3 levels on this movie's frames (4 on a
// sweep of every chroma pair), in 0.02% of the bytes. swscale keeps odd sizes (it interpolates
// chroma there), two-plane pictures, 4:4:4 and deeper samples. The build before and this one
// alternately, 17 pairs of 5 passes at load 1.3-13 (other work started meanwhile): H.264 ours
// 1259 fps before (median; 951-1402), 1395 now (1069-1651), ratio 1.22 before (0.93-1.72), 1.34
// now (1.02-1.77; FFmpeg's side 608-1494), CPU a frame 4.6 ms in both; ProRes, whose road did not
// change, 824 and 756 fps, ratio 1.21 in both. The first pair, at load 1.3-1.7: ours 1287 fps
// before and 1463 now, FFmpeg 1288 and 1435, ratio 1.00 and 1.02. With 14 pairs more at load
// 5-14, all 31: H.264 ours 1191 fps before (951-1402), 1360 now (995-1651), ratio 1.21 and 1.28,
// the worse ratio 1.11 and 1.13. Then on a quieter machine, 12 pairs at load 2-8: H.264 ours
// 1255 fps before (998-1316), 1308 now (1108-1519), FFmpeg 1421 and 1426, ratio 0.89 before
// (0.76-1.46), 0.97 now (0.84-1.14); the worse ratio per run 0.89 before, 0.97 now (0.84-1.01,
// at or above 0.95 in 8 of the 12 runs); ProRes 1.05 and 1.04.
//
// Then the decode thread took a ProRes picture converted ahead on the conversion's own flag, not
// after a round trip through the queue's thread (the same went for Hap pictures decoded ahead,
// 45 us a picture there). 5 pairs alternately at load 3-5: ProRes ours 1123 fps before (median;
// 1115-1131), 1147 now (1126-1169), ratio 1.11 and 1.13; H.264, whose road did not change,
// 1.02-1.15 in both.
//
// Then the baseline's decoding was kept open from pass to pass over a file, as our movie stays
// loaded (BaselineDecoding in BenchMovieBaseline.h): each pass had opened a decoder of its own,
// whose frame threads' pictures were zeroed and faulted in inside the timed frames, at a cost
// that depended on what the heap had been given back before (bench/hap_playback's header).
// Against it, ours as it was: H.264 1.03, 0.91 and 0.91 (three runs, load 4-8), ProRes
// 1.06-1.16. Then on the software renderer an 8-bit picture is converted straight into the texels
// of a texture made on memory the CPU maps (PLMappedTextures), and a deeper one converted ahead
// likewise: the upload, 0.25-0.45 ms of the decode thread's a picture, is gone, and the bytes the
// canvas may blend are those texels. Two runs at load 4-8: H.264 ours 1,931-2,095 fps, FFmpeg
// 1,294-1,526, ratio 1.37-1.49; ProRes ours 948-993 fps against 854-899, 1.10-1.11.
//
//     xvfb-run -a build/bench/movie_decode/bench_movie_decode [passes, default 5]
//     xvfb-run -a build/bench/movie_decode/bench_movie_decode --baseline [passes]
// The second makes the same movies and runs only the baseline.
#include "bench/common/BenchArgs.h"
#include "bench/movie_decode/BenchLayerMovie.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace benchrig;

namespace {

struct Movie {
    const char* name;
    QStringList encode;
    int frames;
};

const Movie kMovies[] = {
    {"h264", {"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"}, 240},
    {"prores", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"}, 120},
};

bool makeMovie(const Movie& m, const QString& path)
{
    return runFFmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
                                 QString::number(m.frames)}
                     + m.encode + QStringList{path});
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;
    const int passes = std::clamp(int(args.number(0, 5)), 1, 1000);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_movie_decode: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    LayerMovie layer;
    if (!baselineOnly && !layer.setUp(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_movie_decode: no canvas or layer (needs an X server with GL 4.5 core)\n");
        return 2;
    }
    std::printf("baseline by hand (FFmpeg decoding, uploading and drawing the same movies alone): xvfb-run -a %s "
                "--baseline %d\n",
                argv[0], passes);
    double worst = 1e9;
    for (const Movie& m : kMovies) {
        const QString path = dir.filePath(QStringLiteral("%1_1080.mov").arg(m.name));
        if (!makeMovie(m, path)) {
            std::fprintf(stderr, "bench_movie_decode: the ffmpeg tool could not make %s\n", qPrintable(path));
            return 2;
        }
        Medians speed;
        if (!alternate(layer, path, m.name, m.frames, passes, baselineOnly, PLAVFNativeVideoOutput::convertsOnGPU(), &speed))
            return 1;
        const double o = speed.ours, t = speed.theirs;
        if (baselineOnly) {
            std::printf("%-6s 1920x1080, %d frames: ffmpeg %.1f fps decoded, uploaded and drawn\n", m.name, m.frames, t);
            continue;
        }
        std::printf("%-6s 1920x1080, %d frames: ours %.1f fps through a layer to the canvas, ffmpeg %.1f fps "
                    "decoded, uploaded and drawn, ratio %.2f; CPU a frame (all threads): ours %.1f ms, ffmpeg %.1f ms\n",
                    m.name, m.frames, o, t, o / t, speed.oursCpuMs, speed.theirsCpuMs);
        worst = std::min(worst, o / t);
    }
    if (!baselineOnly) {
        std::printf("renderer %s; 8-bit 4:2:0 pictures %s\n", qPrintable(RenderProperties::global().device()->name()),
                    PLAVFNativeVideoOutput::convertsOnGPU() ? "go up as planes and are converted on the GPU"
                                                            : "are converted on the CPU and go up as RGBA");
        benchPrintRatio(worst, "worse of h264 and prores; ours / ffmpeg in frames per second, aim 0.95 or more");
    }
    layer.tearDown();
    return 0;
}
