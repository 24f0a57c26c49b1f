// Mirx6: the program's entry.
//   Mirx6 --version            prints "Mirx <version>" and exits (no display needed)
//   Mirx6 --quit-after SECONDS quits through the normal termination after that time, without
//                              asking (smoke runs)
//   Mirx6 --demo-layers        starts with two layers of generated pictures on the canvas
//   Mirx6 --play FILE          starts with a layer playing FILE (repeat for more layers, the
//                              first on top)
#include "MirxVersion.h"
#include "shell/AppController.h"
#include "shell/TestHooks.h"
#include "app/services/TheApplication.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/MediaLibrarySeams.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "platform/gpu/GLScene.h"
#include "render/fx/VidFXSetUp.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayersSetUp.h"
#include "app/canvas/Canvas.h"
#include "ui/workspace/DragTabWindow.h"

#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr double kMaxQuitAfterSeconds = 7 * 24 * 3600.0;

struct Options {
    bool version = false;
    bool demoLayers = false;
    QStringList playFiles;
    std::optional<double> quitAfter;
    bool bad = false;
};

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            o.version = true;
        } else if (std::strcmp(argv[i], "--demo-layers") == 0) {
            o.demoLayers = true;
        } else if (std::strcmp(argv[i], "--play") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "Mirx6: --play needs a file\n");
                o.bad = true;
                break;
            }
            o.playFiles.append(QString::fromLocal8Bit(argv[++i]));
        } else if (std::strcmp(argv[i], "--quit-after") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "Mirx6: --quit-after needs a number of seconds\n");
                o.bad = true;
                break;
            }
            char* end = nullptr;
            const double s = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !std::isfinite(s) || s < 0 || s > kMaxQuitAfterSeconds) {
                std::fprintf(stderr, "Mirx6: --quit-after takes seconds from 0 to %.0f, not \"%s\"\n",
                             kMaxQuitAfterSeconds, argv[i]);
                o.bad = true;
                break;
            }
            o.quitAfter = s;
        }
    }
    return o;
}

} // namespace

namespace {

void showTopLayerTabs()
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return;
    const auto nodes = canvas->layerArray()->lockCreateArrayCopy();
    const auto layer = nodes.isEmpty() ? nullptr : std::dynamic_pointer_cast<Layer>(nodes.first());
    if (!layer)
        return;
    const std::shared_ptr<DragTabViewController> tabs[] = {layer->srcController(), layer->fxController(),
                                                          layer->compController()};
    DragTabWindow* window = nullptr;
    DragTabViewController* first = nullptr;
    for (const auto& tab : tabs) {
        if (!tab)
            continue;
        if (!window) {
            tab->openInNewWindow();
            window = tab->dragTabWindow();
            first = tab.get();
        } else {
            window->addController(tab);
        }
    }
    if (window && first)
        window->selectController(first);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.bad)
        return 2;
    if (options.version) {
        std::printf("Mirx %s\n", MIRX_VERSION_STRING);
        return 0;
    }
    // Every GL context shares one pixel format and one share group: set before the application.
    GLScene::installDefaultPixelFormat();
    QCoreApplication::setApplicationName(QStringLiteral("Mirx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRX_VERSION_STRING));

    TheApplication app(argc, argv);
    // The generator source folders, before the media library's root first loads.
    GeneratorSourceFolders::initialize();
    PLMoviePlayerBackendsSetUp();
    // Every layer, group and the canvas gets the real effect chain.
    VidFXSetUp::initialize();
    // Movie files keep a preloaded holder of their own (opened on their asset).
    MediaLibrarySeams::makeMoviePlayerHolder.set(
        []() -> std::shared_ptr<PLPreloadedMovieHolder> { return PLMoviePlayerHolder::create(); });
    AppController controller;
    controller.loadMainInterface();
    if (options.demoLayers)
        LayersSetUp::addDemoLayers();
    if (!options.playFiles.isEmpty())
        LayersSetUp::addLayersPlayingFiles(options.playFiles);
    // Until the layer list comes, the top layer's tabs open in a window of their own, so a new
    // performer has its source, effects and composition at hand.
    if (options.demoLayers || !options.playFiles.isEmpty())
        QTimer::singleShot(0, &controller, [] { showTopLayerTabs(); });
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunchingNotification);
    QTimer::singleShot(0, &controller, [] { TestHooks::applyAtLaunch(); });   // test-only: nothing unless MIRX_TEST_HOOKS=1 (tests/e2e)
    if (options.quitAfter)
        QTimer::singleShot(int(std::lround(*options.quitAfter * 1000)), &controller,
                           &AppController::terminateWithoutConfirmation);
    return app.exec();
}
