// bench_bin_trigger: a media-bin page of 1920x1080 counter movies, half H.264 and half Hap, made
// by the ffmpeg tool at run time (a few frames each, so the set stays small).
//   Thumbnails: from the page's load step (the paths become clips, their movies load and draw
//   their icons on the thumbnail queue) to every clip's icon, against the ffmpeg tool run once
//   per file with "-ss 0.5 -frames:v 1" on the same files.
//   Trigger: the page is preloaded (its first "MaxFilePreloadPerPage" movie clips cached, the
//   rest loaded) and shown in a media bin's grid model; each clip in turn goes down the bin's
//   trigger road (triggerFile with retrigger, ending in Layer::loadFile) to a real layer and is
//   timed to the first frame the layer hands out, canvas passes running as the render loop runs
//   them; the medians of the preloaded clips and of the rest, against FFmpeg opening the same
//   file, seeking to its start and decoding the first picture, timed right before each of ours.
// The last line is the worst of the three ratios (ours / FFmpeg in time; aims: preloaded 0.5,
// the rest 1.2).
//     xvfb-run -a build/bench/bin_trigger/bench_bin_trigger [clips, default 64]
//     xvfb-run -a build/bench/bin_trigger/bench_bin_trigger --baseline [clips]
// A short run gives fewer clips; --baseline times FFmpeg alone on the same movies.
#include "app/canvas/Canvas.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFFmpegFirstFrame.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLFFmpegLog.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/PLExitWork.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool runTool(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Turns the event loop until `done` holds; false after `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// A user of the page that wants it preloaded, as the media bin does with its preload option.
class PreloadDemand : public PLFileDelegateProtocol {
public:
    qint64 statusForFile(PLFile*) override { return PLFile::statusCached; }
};

// One layer on the main canvas and its file player.
struct Rig {
    Canvas* canvas = nullptr;
    std::shared_ptr<Layer> layer;
    std::shared_ptr<FilePlayer> player;
    std::shared_ptr<MediaBrowserTriggerViewModel> bin;   // the media bin's grid: its trigger road

    bool setUp()
    {
        LayersSetUp::initialize();
        Canvas::initialize();
        canvas = Canvas::mainCanvas();
        if (!canvas)
            return false;
        canvas->setCanvasSize(QSizeF(1920, 1080));
        layer = Layer::create();
        if (!layer)
            return false;
        layer->setLayerName(QStringLiteral("Bin"));
        canvas->insertLayers({layer}, 0, nullptr);
        const auto src = layer->srcController();
        player = src ? src->filePlayer() : nullptr;
        return player != nullptr;
    }
    // Canvas passes on a thread of their own (the render loop's part) until `shown` holds, this
    // thread turning the event loop meanwhile; false after `seconds`.
    bool passesUntil(const std::function<bool()>& shown, double seconds)
    {
        std::atomic<bool> done{false}, ok{false};
        std::thread render([&] {
            const auto until = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
            while (Clock::now() < until) {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
                setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
                canvas->renderCallback();
                canvas->renderUpkeep();
                if (shown()) {
                    ok = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        render.join();
        return ok;
    }
    // Milliseconds from the trigger to the first frame of the clip the layer hands out; negative
    // when none came within 10 s.
    double trigger(const PLFilePtr& clip)
    {
        layer->loadFile(nullptr);
        waitFor([&] { return !player->settledFile() && !player->busy(); }, 5);
        const void* before = layer->allocAndSafelyGetBuffer().get();
        const auto t0 = Clock::now();
        bin->triggerFile(clip, true);
        const bool shown = passesUntil(
            [&] {
                if (player->settledFile() != clip || player->busy())
                    return false;
                const auto out = layer->allocAndSafelyGetBuffer();
                return out && out.get() != before;
            },
            10);
        return shown ? msSince(t0) : -1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const int clips = std::clamp(int(args.number(0, 64)), 2, 512);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_bin_trigger: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        const bool hap = i % 2;
        const QString path = dir.filePath(QStringLiteral("counter%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(hap ? "mov" : "mp4"));
        const QStringList codec = hap ? QStringList{"-c:v", "hap", "-format", "hap"}
                                      : QStringList{"-c:v", "libx264", "-preset", "veryfast", "-g", "10", "-pix_fmt", "yuv420p"};
        if (!runTool(QStringList{"-f", "lavfi", "-i",
                                 QStringLiteral("testsrc2=size=1920x1080:rate=30,drawtext=text=%1:fontsize=200").arg(i),
                                 "-frames:v", "20"}
                     + codec + QStringList{path})
            && !runTool(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", "20"} + codec
                        + QStringList{path})) {
            std::fprintf(stderr, "bench_bin_trigger: the ffmpeg tool could not make %s\n", qPrintable(path));
            return 2;
        }
        paths << path;
    }
    std::printf("baseline by hand (FFmpeg's open, seek and first picture, and the ffmpeg tool's thumbnails, on the "
                "same movies): xvfb-run -a %s --baseline %d\n",
                argv[0], clips);

    // FFmpeg's side, each file warm in the file cache first.
    std::vector<double> theirFirst;
    double theirThumbs = 0;
    for (const QString& p : paths) {
        benchFFmpegFirstFrame(p, true);
        const double t = benchFFmpegFirstFrame(p, true);
        if (t < 0) {
            std::fprintf(stderr, "bench_bin_trigger: FFmpeg could not decode %s\n", qPrintable(p));
            return 1;
        }
        theirFirst.push_back(t);
        const auto t0 = Clock::now();
        if (!runTool({"-ss", "0.5", "-i", p, "-frames:v", "1", dir.filePath("thumb.jpg")})) {
            std::fprintf(stderr, "bench_bin_trigger: the ffmpeg tool made no thumbnail of %s\n", qPrintable(p));
            return 1;
        }
        theirThumbs += msSince(t0);
    }
    const double theirMedian = medianOf(theirFirst);
    if (args.baselineOnly) {
        std::printf("%d clips: ffmpeg first frame median %.1f ms; ffmpeg tool thumbnails %.0f ms in all\n", clips,
                    theirMedian, theirThumbs);
        return 0;
    }

    PLFFmpegLogInstall();
    Rig rig;
    if (!rig.setUp()) {
        std::fprintf(stderr, "bench_bin_trigger: no canvas or layer (needs an X server with GL 4.5 core)\n");
        return 2;
    }
    PLMoviePlayerBackendsSetUp();
    MediaLibrarySeams::makeMoviePlayerHolder.set(
        []() -> std::shared_ptr<PLPreloadedMovieHolder> { return PLMoviePlayerHolder::create(); });

    // Thumbnails: the page's load step to every clip's icon.
    auto list = PLPageController::defaultController();
    if (!list) {
        std::fprintf(stderr, "bench_bin_trigger: no page list\n");
        return 1;
    }
    const auto page = list->firstPage();
    const auto t0 = Clock::now();
    page->copyFilesAtPaths(paths, 0);
    if (!waitFor([&] { return page->contentsCount() == clips; }, 120)) {
        std::fprintf(stderr, "bench_bin_trigger: the page made %lld of %d clips\n", page->contentsCount(), clips);
        return 1;
    }
    const PLFileArray grid = page->contents();
    PLFileArray media;
    for (const PLFilePtr& c : grid)
        if (auto clip = std::dynamic_pointer_cast<PLFileClip>(c))
            media << clip->mediaFile();
    if (media.size() != clips || !waitFor([&] {
            return std::all_of(media.begin(), media.end(), [](const PLFilePtr& m) { return m && m->hasIcon(); });
        }, 300)) {
        std::fprintf(stderr, "bench_bin_trigger: not every clip drew its thumbnail\n");
        return 1;
    }
    const double ourThumbs = msSince(t0);

    // Preload the page as the bin does and wait for its preloaded movies.
    const qint64 limit = PLMediaPage::kDefaultMaxPreload;
    auto demand = std::make_shared<PreloadDemand>();
    page->addDelegate(demand);
    const int preloaded = int(std::min<qint64>(limit, clips));
    if (!waitFor([&] {
            return std::count_if(media.begin(), media.begin() + preloaded,
                                 [](const PLFilePtr& m) { return m->status() == PLFile::statusCached; })
                   == preloaded;
        }, 300)) {
        std::fprintf(stderr, "bench_bin_trigger: the page's first %d movies were not preloaded\n", preloaded);
        return 1;
    }

    rig.bin = MediaBrowserTriggerViewModel::create();
    rig.bin->setPageController(list);
    rig.bin->setCurrentDirectoryFile(page);
    rig.bin->updateLayerItems();
    rig.bin->setCurrentLayer(rig.layer);
    rig.trigger(grid.last());   // warm: shader programs, pools
    // FFmpeg's first picture of each clip's movie is timed right before ours of the same clip, so
    // both sides see the machine in the same state.
    std::vector<double> oursPre, oursRest, theirAlternated;
    for (int i = 0; i < clips; ++i) {
        const QString moviePath = media[i] ? media[i]->filePath() : paths.value(i);
        const double theirs = benchFFmpegFirstFrame(moviePath, true);
        const double t = rig.trigger(grid[i]);
        if (t < 0 || theirs < 0) {
            std::fprintf(stderr, "bench_bin_trigger: no frame of clip %d\n", i);
            return 1;
        }
        theirAlternated.push_back(theirs);
        (i < preloaded ? oursPre : oursRest).push_back(t);
    }
    const double pre = medianOf(oursPre), rest = medianOf(oursRest);
    const double theirTurns = medianOf(theirAlternated);
    const double rPre = pre / theirTurns, rRest = oursRest.empty() ? 0 : rest / theirTurns;
    const double rThumbs = ourThumbs / theirThumbs;
    std::printf("%d clips of 1920x1080 H.264 and Hap; ffmpeg first frame median %.1f ms (%.1f ms alone before)\n",
                clips, theirTurns, theirMedian);
    std::printf("preloaded (%zu): trigger to first frame median %.1f ms, ratio %.2f (aim 0.5 or less)\n", oursPre.size(),
                pre, rPre);
    if (!oursRest.empty())
        std::printf("the rest (%zu): trigger to first frame median %.1f ms, ratio %.2f (aim 1.2 or less)\n",
                    oursRest.size(), rest, rRest);
    std::printf("thumbnails: ours %.0f ms for all, the ffmpeg tool %.0f ms, ratio %.2f\n", ourThumbs, theirThumbs, rThumbs);
    rig.layer->loadFile(nullptr);
    benchPrintRatio(std::max({rPre, rRest, rThumbs}), "the worst of preloaded, the rest and thumbnails; ours / ffmpeg in time");
    return 0;
}
