// Prints, per capture format at 1920x1080, the CPU a frame (all the process's threads, llvmpipe's
// too) and the wall time a frame of the capture path: the frame made a BGRA texture on the
// background queue by the road the driver takes (copied to a pooled buffer and unpacked by the
// GPU kernel; on a software driver unpacked on the CPU and uploaded a strip at a time),
// waited for; against sws_scale converting the same frame to RGBA with as many threads as
// llvmpipe renders with and uploading it as a plain application would (glTexSubImage2D into
// one RGBA8 texture, waited for with glFinish), so both sides end with the frame in a texture.
// Then the first screen captured as a live input at 60 Hz for 20 s (the second number) against
// `ffmpeg -f x11grab -framerate 60` grabbing the same screen as long, CPU a frame, twice: once with
// nothing drawing on the screen (ours grabs it once and hands the same picture on each tick,
// reading it again only after X reports drawing; x11grab reads it every tick), and once with a
// window over the whole screen filled with a new colour at 60 Hz, so both sides read every frame.
// Ours ends with each frame in an RGBA texture, so ffmpeg makes each frame R, G, B bytes in that
// order too (`-pix_fmt rgb0`, its own fast byte shuffle; it leaves the pad as X gave it, where we
// set alpha, and uploads nothing). x11grab handing X's bytes on untouched, in an order our
// textures do not hold, is printed beside it but is not the ratio.
// The drawing runs on a thread of this process whose own CPU is taken off ours. The last line
// is "ratio: X", the worst of ours / theirs in CPU a frame (aim 1.0 or less, 8 ms a frame).
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "io/video-in/DisplayInput.h"
#include "platform/capture/PLCaptureBackend.h"
#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/SwizzleMTLScene.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLFunctions_4_5_Core>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// llvmpipe renders with LP_NUM_THREADS threads, else one a CPU.
int llvmpipeThreads()
{
    if (const char* n = std::getenv("LP_NUM_THREADS"); n && std::atoi(n) > 0)
        return std::atoi(n);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct Format {
    const char* name;
    uint32_t code;
    AVPixelFormat av;
};

// A moving picture's planes, as a camera delivers them.
struct Frame {
    std::vector<uint8_t> bytes[3];
    PLCapturedFrame f;
};

Frame makeFrame(const Format& fmt, int i)
{
    Frame fr;
    PLCapturedFrame& f = fr.f;
    f.pixelFormat = fmt.code;
    f.width = W;
    f.height = H;
    const auto fill = [&](int plane, size_t rowBytes, size_t rows) {
        fr.bytes[plane].resize(rowBytes * rows);
        for (size_t y = 0; y < rows; ++y)
            for (size_t x = 0; x < rowBytes; ++x)
                fr.bytes[plane][y * rowBytes + x] = uint8_t(x + y * 3 + size_t(i) * 7 + size_t(plane) * 50);
        f.planes[plane] = fr.bytes[plane].data();
        f.bytesPerRow[plane] = rowBytes;
        f.planeHeight[plane] = rows;
    };
    if (fmt.av == AV_PIX_FMT_NV12) {
        f.planeCount = 2;
        fill(0, W, H);
        fill(1, W, H / 2);
    } else if (fmt.av == AV_PIX_FMT_YUV420P) {
        f.planeCount = 3;
        fill(0, W, H);
        fill(1, W / 2, H / 2);
        fill(2, W / 2, H / 2);
    } else {
        f.planeCount = 1;
        fill(0, size_t(W) * 2, H);
    }
    return fr;
}

struct Result {
    double cpuMs = 0, wallMs = 0;
};

Result ours(SwizzleCapturedFrameConverter& converter, PLMTLPool& pool, const std::vector<Frame>& frames, int count)
{
    const auto queue = RenderProperties::global().bgCmdQueue();
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const PLCapturedFrame& f = frames[size_t(i) % frames.size()].f;
        std::shared_ptr<PLMTLBuffer> buffer;
        QString why;
        const auto texture = pool.bgra8TexSized(QSizeF(W, H));
        const auto cb = queue->commandBuffer();
        if (!texture || !cb || !converter.convert(pool, f, texture, cb.get(), &buffer, &why)) {
            std::fprintf(stderr, "bench_live_capture: %s\n", qPrintable(why));
            return {};
        }
        cb->commit();
        cb->waitUntilCompleted();
    }
    return {(cpuSeconds() - cpu0) * 1000 / count, benchMsSince(t0) / count};
}

Result swsBaseline(const Format& fmt, const std::vector<Frame>& frames, int count, int threads)
{
    SwsContext* ctx = sws_alloc_context();
    av_opt_set_int(ctx, "srcw", W, 0);
    av_opt_set_int(ctx, "srch", H, 0);
    av_opt_set_int(ctx, "src_format", fmt.av, 0);
    av_opt_set_int(ctx, "dstw", W, 0);
    av_opt_set_int(ctx, "dsth", H, 0);
    av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(ctx, "sws_flags", SWS_POINT, 0);
    av_opt_set_int(ctx, "threads", threads, 0);
    if (sws_init_context(ctx, nullptr, nullptr) < 0) {
        sws_freeContext(ctx);
        return {};
    }
    PLGLContextGuard guard;
    if (!guard) {
        sws_freeContext(ctx);
        return {};
    }
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    GLuint texture = 0;
    gl->glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl->glTextureStorage2D(texture, 1, GL_RGBA8, W, H);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint8_t> out(size_t(W) * H * 4);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {W * 4, 0, 0, 0};
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const PLCapturedFrame& f = frames[size_t(i) % frames.size()].f;
        const uint8_t* src[4] = {f.planes[0], f.planes[1], f.planes[2], nullptr};
        const int srcStride[4] = {int(f.bytesPerRow[0]), int(f.bytesPerRow[1]), int(f.bytesPerRow[2]), 0};
        sws_scale(ctx, src, srcStride, 0, H, dst, dstStride);
        gl->glTextureSubImage2D(texture, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl->glFinish();
    }
    const Result r{(cpuSeconds() - cpu0) * 1000 / count, benchMsSince(t0) / count};
    const bool failed = gl->glGetError() != GL_NO_ERROR;
    gl->glDeleteTextures(1, &texture);
    sws_freeContext(ctx);
    return failed ? Result{} : r;
}

double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A window over the whole screen, filled with a new colour 60 times a second from a thread of its
// own, so that every tick of a capture has a changed screen to read. The X server does the
// filling; the thread's own CPU (the requests) is counted so that it can be taken off ours.
class ScreenPainter {
public:
    ScreenPainter() : thread_([this] { paint(); }) {}
    ~ScreenPainter()
    {
        stop_ = true;
        thread_.join();
    }
    bool painting() const { return painted_.load() > 0; }
    double cpuSeconds() const { return double(cpuNs_.load()) / 1e9; }

private:
    void paint()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, uint16_t(screen->width_in_pixels),
                          uint16_t(screen->height_in_pixels), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, w, 0, nullptr);
        const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
        clockid_t own;
        pthread_getcpuclockid(pthread_self(), &own);
        for (uint32_t i = 1; !stop_; ++i) {
            const uint32_t colour = (i * 0x2f1d3bu) & 0xffffffu;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            xcb_poly_fill_rectangle(c, w, gc, 1, &all);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));   // drawn before the next
            ++painted_;
            timespec t{};
            clock_gettime(own, &t);
            cpuNs_ = int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        xcb_destroy_window(c, w);
        xcb_disconnect(c);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> painted_{0};
    std::atomic<int64_t> cpuNs_{0};
    std::thread thread_;
};

// The screen as a live input for `seconds`: CPU ms a frame and frames a second published.
Result ourScreen(double seconds, double* fps, const ScreenPainter* painter)
{
    const auto input = DisplayInput::create(0);
    if (!input)
        return {};
    input->setVideoDisplayRefreshRate(60);
    input->start();
    const int before = input->framesPublished();
    const double cpu0 = cpuSeconds() - (painter ? painter->cpuSeconds() : 0);
    QElapsedTimer t;
    t.start();
    // The main thread sleeps in its event loop meanwhile, as the application's would.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const int frames = input->framesPublished() - before;
    const double cpu = cpuSeconds() - (painter ? painter->cpuSeconds() : 0) - cpu0;
    const double wall = double(t.elapsed()) / 1000;
    input->stop();
    input->prepareToBeDeleted();
    if (frames <= 0)
        return {};
    *fps = frames / wall;
    return {cpu * 1000 / frames, wall * 1000 / frames};
}

// ffmpeg grabbing the screen as long; with `rgb`, each frame made R, G, B, pad bytes.
Result ffmpegScreen(double seconds, double* fps, bool rgb)
{
    const QString display = qEnvironmentVariable("DISPLAY", QStringLiteral(":0"));
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                     QStringLiteral("-framerate"), QStringLiteral("60"), QStringLiteral("-video_size"),
                     QStringLiteral("%1x%2").arg(W).arg(H), QStringLiteral("-i"), display, QStringLiteral("-t"),
                     QString::number(seconds)};
    if (rgb)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("rgb0");
    args << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-") << QStringLiteral("-progress") << QStringLiteral("pipe:1");
    const double cpu0 = childCpuSeconds();
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(int(seconds * 1000) + 30000) || p.exitCode() != 0)
        return {};
    const double cpu = childCpuSeconds() - cpu0;
    const auto frames = QRegularExpression(QStringLiteral("frame=(\\d+)")).globalMatch(QString::fromLatin1(p.readAllStandardOutput()));
    int last = 0;
    for (auto it = frames; it.hasNext();)
        last = it.next().captured(1).toInt();
    if (last <= 0)
        return {};
    *fps = last / seconds;
    return {cpu * 1000 / last, seconds * 1000 / last};
}

} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const int count = std::clamp(int(args.number(0, 120)), 10, 100000);
    GLScene::installDefaultPixelFormat();
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const auto device = PLMTLDevice::createSystemDefaultDevice();
    if (!device) {
        std::fprintf(stderr, "bench_live_capture: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    RenderProperties::global().configureWithDevice(device);
    auto pool = std::make_shared<PLMTLPool>(device);
    PLMTLPool::setGlobal(pool);
    SwizzleCapturedFrameConverter converter(device);
    const int threads = llvmpipeThreads();
    const Format formats[] = {{"UYVY", kPLPixelFormatUYVY, AV_PIX_FMT_UYVY422},
                              {"YUYV", kPLPixelFormatYUYV, AV_PIX_FMT_YUYV422},
                              {"NV12", kPLPixelFormatNV12Video, AV_PIX_FMT_NV12},
                              {"I420", kPLPixelFormatI420, AV_PIX_FMT_YUV420P}};
    std::printf("capture path (%s) vs sws_scale (%d threads), %d x %d, %d frames each: CPU ms a frame, wall ms a frame\n",
                converter.unpacksOnCPU() ? "CPU unpack, upload" : "copy, GPU unpack", threads, W, H, count);
    double worst = 0;
    for (const Format& fmt : formats) {
        std::vector<Frame> frames;
        for (int i = 0; i < 4; ++i)
            frames.push_back(makeFrame(fmt, i));
        ours(converter, *pool, frames, 5);   // warm: pool, pipeline
        swsBaseline(fmt, frames, 2, threads);
        // Three rounds, the side that goes first alternating, so a drifting machine weighs on both.
        std::vector<double> ac, aw, bc, bw;
        for (int r = 0; r < 3; ++r) {
            Result a, b;
            if (r % 2) {
                b = swsBaseline(fmt, frames, count, threads);
                a = ours(converter, *pool, frames, count);
            } else {
                a = ours(converter, *pool, frames, count);
                b = swsBaseline(fmt, frames, count, threads);
            }
            ac.push_back(a.cpuMs), aw.push_back(a.wallMs), bc.push_back(b.cpuMs), bw.push_back(b.wallMs);
        }
        const Result a{benchMedian(ac), benchMedian(aw)};
        const Result b{benchMedian(bc), benchMedian(bw)};
        if (a.cpuMs <= 0 || b.cpuMs <= 0) {
            std::fprintf(stderr, "bench_live_capture: %s could not be converted\n", fmt.name);
            return 2;
        }
        const double ratio = a.cpuMs / b.cpuMs;
        worst = std::max(worst, ratio);
        std::printf("%s  ours %.2f cpu %.2f wall  sws_scale %.2f cpu %.2f wall  ratio %.2f\n", fmt.name, a.cpuMs, a.wallMs,
                    b.cpuMs, b.wallMs, ratio);
    }
    const double seconds = std::clamp(args.number(1, 20), 1.0, 600.0);
    for (const bool drawn : {false, true}) {
        std::unique_ptr<ScreenPainter> painter;
        if (drawn) {
            painter = std::make_unique<ScreenPainter>();
            for (int i = 0; i < 200 && !painter->painting(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!painter->painting()) {
                std::fprintf(stderr, "bench_live_capture: nothing could be drawn on the screen\n");
                return 2;
            }
        }
        // Two halves, each side first once.
        double ourFps = 0, theirFps = 0, fps = 0;
        Result a, b;
        bool lost = false;
        for (int r = 0; r < 2; ++r) {
            const auto mine = [&] {
                const Result x = ourScreen(seconds / 2, &fps, painter.get());
                lost = lost || x.cpuMs <= 0;
                a.cpuMs += x.cpuMs / 2, a.wallMs += x.wallMs / 2, ourFps += fps / 2;
            };
            const auto theirs = [&] {
                const Result x = ffmpegScreen(seconds / 2, &fps, true);
                lost = lost || x.cpuMs <= 0;
                b.cpuMs += x.cpuMs / 2, b.wallMs += x.wallMs / 2, theirFps += fps / 2;
            };
            if (r % 2)
                theirs(), mine();
            else
                mine(), theirs();
        }
        if (lost || a.cpuMs <= 0 || b.cpuMs <= 0) {
            std::fprintf(stderr, "bench_live_capture: the screen could not be captured (ours %.2f, ffmpeg %.2f)\n", a.cpuMs,
                         b.cpuMs);
            return 2;
        }
        // For the record only: X's bytes as they come, half as long.
        double rawFps = 0;
        const Result raw = ffmpegScreen(seconds / 2, &rawFps, false);
        const double ratio = a.cpuMs / b.cpuMs;
        worst = std::max(worst, ratio);
        std::printf("screen %d x %d %s at 60 Hz, %.0f s  ours %.2f cpu (%.1f fps)  x11grab to RGB %.2f cpu (%.1f fps)  ratio %.2f"
                    "  (x11grab untouched %.2f cpu, %.1f fps)\n",
                    W, H, drawn ? "drawn every tick" : "still", seconds, a.cpuMs, ourFps, b.cpuMs, theirFps, ratio, raw.cpuMs,
                    rawFps);
    }
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
