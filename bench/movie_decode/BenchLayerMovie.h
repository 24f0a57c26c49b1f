#pragma once
// A real layer on the main canvas playing a movie through its file player, the movie source
// player and the FFmpeg backend, as fast as the road takes it: the backends run on a clock the
// bench holds still and moves on by one frame each time the canvas has drawn the frame before,
// so that every frame is decoded, uploaded and drawn, none is skipped, and the decode thread
// works ahead as in playback. The transport's own clock stays the monotonic one; the bench clock
// lies on the same time line, only ahead of it.
#include "bench/common/BenchFolders.h"
#include "app/canvas/Canvas.h"
#include "bench/movie_decode/BenchMovieBaseline.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "control/routing/PLTapSend.h"
#include "media/library/PLFFmpegLog.h"
#include "media/library/PLFileManager.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/FilePlayer.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "platform/basics/PLTime.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace benchrig {


// Runs `work` on a thread of its own (the render loop's part) while this one, the main thread,
// keeps its event loop turning for the players' queued calls.
inline void onRenderThread(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    t.join();
}

class LayerMovie {
public:
    // Main thread, once: the backends on the bench clock, the layers and the main canvas at
    // `width` x `height`, one layer of that size on it.
    bool setUp(int width, int height)
    {
        PLFFmpegLogInstall();
        const PLMoviePlayerBackendClasses classes = PLMoviePlayerBackendClassesMake({[] { return now(); }});
        auto& registry = PLMoviePlayerBackendRegistry::global();
        for (const PLMoviePlayerBackendClass& c : classes.candidates)
            registry.registerCandidate(c);
        registry.setFallback(classes.fallback);
        LayersSetUp::initialize();
        Canvas::initialize();
        canvas_ = Canvas::mainCanvas();
        if (!canvas_)
            return false;
        canvas_->setCanvasSize(QSizeF(width, height));
        layer_ = Layer::create();
        if (!layer_)
            return false;
        layer_->setLayerName(QStringLiteral("Movie"));
        canvas_->insertLayers({layer_}, 0, nullptr);
        const auto src = layer_->srcController();
        player_ = src ? src->filePlayer() : nullptr;
        if (!player_)
            return false;
        player_->setPlayerSize(QSizeF(width, height));
        return true;
    }
    void tearDown()
    {
        if (canvas_)
            canvas_->deleteAllLayers();
        if (layer_)
            layer_->prepareToBeDeleted();
        layer_.reset();
        player_.reset();
        holder_.reset();
    }

    // Main thread: loads the movie through the layer and waits until its player has it, paused;
    // false after 20 s.
    bool load(const QString& path)
    {
        const auto file = PLFileManager::defaultManager()->fileAtPath(path);
        if (!file)
            return false;
        layer_->loadFile(file);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            const auto movie = std::dynamic_pointer_cast<MediaPlayerAVF>(player_->srcAVF());
            if (player_->settledFile() == file && !player_->busy() && player_->sourceLoadingCount() == 0 && movie
                && movie->currentFile() == file && !movie->isLoading() && movie->playerHolder()) {
                holder_ = movie->playerHolder();
                holder_->setRate(0);
                // Passes start with a seek, under 0.12 s apart where decoding is fast: seeks that
                // close together are a performer scratching, which the bench is not.
                holder_->player()->setAutoScratchOnRapidSeeks(false);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Render thread: the movie's first `frames` frames played from the start, each drawn into the
    // canvas by canvas passes (and waited for) before the clock moves on to the next. Frames
    // per second; 0 when a frame did not show within a second.
    double play(int frames, double fps)
    {
        fps_ = fps;
        benchSeconds().store(0);
        holder_->setRate(0);
        holder_->seekToTime(0.5 / fps);
        if (!passesUntilShown(0))
            return 0;
        const double t0 = PLHostTimeSecondsNow();
        benchSeconds().store(t0);
        holder_->setRate(1);
        // Timed from frame 1, the first from the frame threads once they have filled, as the
        // baseline is timed from its first picture, which comes after its threads have filled.
        std::chrono::steady_clock::time_point start;
        bool ok = true;
        for (int n = 1; n < frames && ok; ++n) {
            benchSeconds().store(t0 + n / fps);
            ok = passesUntilShown(n);
            if (n == 1)
                start = std::chrono::steady_clock::now();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Stopped on the bench clock before it goes back to the monotonic one, which lies seconds
        // behind it: a playing transport would jump back with it to a time near the next pass's
        // start, and that pass's seek would then be a move of a frame or so.
        holder_->setRate(0);
        benchSeconds().store(0);
        return ok && frames > 2 ? (frames - 2) / s : 0;
    }

private:
    static std::atomic<double>& benchSeconds()
    {
        static std::atomic<double> s{0};
        return s;
    }
    // The bench clock while it is held, else the monotonic one.
    static double now()
    {
        const double s = benchSeconds().load();
        return s > 0 ? s : PLHostTimeSecondsNow();
    }

    // Canvas passes, the display stamped at the bench clock, until the layer shows frame `n`;
    // then one pixel of the canvas read back, which waits for the pass's GL work.
    bool passesUntilShown(int n)
    {
        double last = -1;
        const bool ok = passesUntil([this, n, &last](double shown) { last = shown; return std::lround(shown * fps_) == n; });
        if (!ok)
            std::fprintf(stderr, "frame %d did not show within a second (the layer showed frame %ld)\n", n,
                         last < 0 ? -1L : long(std::lround(last * fps_)));
        return ok;
    }

public:
    // Main thread, after load: the movie source player of the layer.
    std::shared_ptr<MediaPlayerAVF> moviePlayer() const
    {
        return player_ ? std::dynamic_pointer_cast<MediaPlayerAVF>(player_->srcAVF()) : nullptr;
    }
    // Render thread: passes as passesUntilShown does, until `shown` holds of the layer's frame time.
    bool passesUntil(const std::function<bool(double)>& shown)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(std::llround(now() * 1e9)), 16666667));
            canvas_->renderCallback();
            canvas_->renderUpkeep();
            const auto out = layer_->allocAndSafelyGetBuffer();
            if (out && shown(out->time())) {
                const auto tap = canvas_->sTap();
                const auto drawn = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
                if (!drawn)
                    return false;
                // The wait for the pass's GL work comes first, as the baseline's read of its
                // framebuffer waits: a texture read that waits holds the share group's texture
                // lock meanwhile, and the decode thread's uploads would queue behind it.
                PLGLContextGuard context;
                if (const auto fence = drawn->texture()->writeFence(); context && fence)
                    fence->waitCPU(1.0);
                unsigned char px[4];
                return drawn->texture()->getBytes(px, 4, QRect(0, 0, 1, 1));
            }
            // Far oftener than any display asks, without the polling taking a core from the decoders.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    Canvas* canvas_ = nullptr;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<FilePlayer> player_;
    std::shared_ptr<PLMoviePlayerHolder> holder_;
    double fps_ = 30;
};

// Both roads over one movie, pass by pass after a warm-up pass of each: the layer playing it
// (not with `baselineOnly`) and ffmpegPass, which draws its picture as a quad only where `quad`
// says our road draws a pass over it (else the canvas shows the uploaded picture itself, and so
// does the baseline: each side does the same work). The medians in frames per second (ours 1 with
// `baselineOnly`), and of the process's CPU milliseconds a frame on each road (all its threads:
// where the machine has no core to spare, the road that works more a frame goes slower); false,
// and the failure printed, when a pass failed.
struct Medians {
    double ours = 0, theirs = 0;
    double oursCpuMs = 0, theirsCpuMs = 0;
};
inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
inline bool alternate(LayerMovie& layer, const QString& path, const char* name, int frames, int passes,
                      bool baselineOnly, bool quad, Medians* medians)
{
    if (!baselineOnly && !layer.load(path)) {
        std::fprintf(stderr, "the layer could not load %s\n", qPrintable(path));
        return false;
    }
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (int i = -1; i < passes; ++i) {
        int theirFrames = 0;
        double o = 1;
        const double cpu0 = processCpuSeconds();
        if (!baselineOnly)
            onRenderThread([&] { o = layer.play(frames, 30); });
        const double cpu1 = processCpuSeconds();
        const double t = ffmpegPass(path, &theirFrames, quad);
        const double cpu2 = processCpuSeconds();
        if (o <= 0 || t <= 0 || theirFrames != frames) {
            std::fprintf(stderr, "a %s pass failed (ours %.1f fps, ffmpeg %d frames)\n", name, o, theirFrames);
            return false;
        }
        if (i >= 0) {
            ours.push_back(o);
            theirs.push_back(t);
            oursCpu.push_back((cpu1 - cpu0) * 1000 / frames);
            theirsCpu.push_back((cpu2 - cpu1) * 1000 / frames);
        }
    }
    *medians = {median(ours), median(theirs), median(oursCpu), median(theirsCpu)};
    return true;
}

} // namespace benchrig
