// Mirx6: the program's entry.
//   Mirx6 --help               prints the options and exits (no display needed; see LaunchOptions)
//   Mirx6 --version            prints "Mirx <version>" and exits (no display needed)
//   Mirx6 --quit-after SECONDS quits through the normal termination after that time, without
//                              asking (smoke runs)
//   Mirx6 --demo-layers        starts with two layers of generated pictures on the canvas
//   Mirx6 --demo-project       opens the demo project (made from the --play files at first, or
//                              from two counter movies Mirx makes itself)
//   Mirx6 --play FILE          starts with a layer playing FILE (repeat for more layers, the
//                              first on top)
//   Mirx6 FILE...              opens a project (the desktop entry's road), or adds media files
//                              to the first page of the media bin
// SIGTERM, SIGINT and SIGHUP quit through the normal termination, without asking.
#include "MirxVersion.h"
#include "shell/AppController.h"
#include "shell/DemoProject.h"
#include "shell/FileHandOver.h"
#include "shell/LaunchOptions.h"
#include "shell/ShellWiring.h"
#include "shell/TerminationSignals.h"
#include "app/panels/TheApplicationObject.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/PLCanvasAudioDevices.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/GLScene.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayersSetUp.h"
#include "app/canvas/Canvas.h"
#include "media/library/PLFileManager.h"
#include "ui/workspace/DragTabWindow.h"

#include <QStringList>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>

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
    const std::shared_ptr<DragTabViewController> tabs[] = {LayerTabPanels::panelFor(layer->srcController()),
                                                          LayerTabPanels::panelFor(layer->fxController()),
                                                          LayerTabPanels::panelFor(layer->compController())};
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
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << PLNativeFileName::decode(argv[i]);   // file names that are no UTF-8 stay openable
    const LaunchOptions::Parsed parsed = LaunchOptions::parse(arguments);
    if (parsed.exitCode) {
        std::fputs(parsed.out.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.err.toLocal8Bit().constData(), stderr);
        return *parsed.exitCode;
    }
    const LaunchOptions& options = parsed.options;
    // Every GL context shares one pixel format and one share group: set before the application.
    GLScene::installDefaultPixelFormat();
    QCoreApplication::setApplicationName(QStringLiteral("Mirx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRX_VERSION_STRING));

    TheApplicationObject app(argc, argv);
    // A file opened from the desktop while Mirx runs goes to the running one.
    if (FileHandOver::handToRunningInstance(options.openFiles))
        return 0;
    // A termination signal quits as a timed quit does, without asking; one that arrives while
    // the controller is still being made quits as soon as the event loop runs.
    bool signalledEarly = false;
    TerminationSignals termination([&signalledEarly](int sig) {
        PLLog("\t\tsignal %d: quitting", sig);
        AppController* c = AppController::mainInstance();
        if (c && QThread::currentThread()->loopLevel() > 0)
            c->terminateWithoutConfirmation();
        else
            signalledEarly = true;
    });
    ShellWiring::setUpSubsystems();
    // The audio devices are in the registry before any window or layer asks for them.
    PLBuiltInAudioDevicesController::setUp();
    AppController controller;
    controller.setLaunchOptions(options);
    FileHandOver::listen([&controller](const QString& path) { controller.application_openFile(path); });
    controller.loadMainInterface();
    // The canvas's mixes ("Main Output" and the one with the other programs' sound) once the Pulse
    // server has answered for the other programs, off main: a server that hangs holds no launch.
    AppController::adHocQueue()->start([] {
        const auto otherApps = PLRunningAppsAudioCaptureManager::defaultManager().otherAppsDevice();
        runOnMain([otherApps] {
            if (Canvas* canvas = Canvas::mainCanvas())
                PLCanvasAudioDevices::publishForCanvas(canvas->shared_from_this(), otherApps);
        });
    });
    // A demo project that exists is opened instead of the files it was made from.
    const bool demoExists = options.demoProject && !AppController::demoProjectPath().isEmpty();
    const QStringList playFiles = demoExists ? QStringList() : options.playFiles;
    if (options.demoLayers)
        LayersSetUp::addDemoLayers();
    if (!playFiles.isEmpty())
        LayersSetUp::addLayersPlayingFiles(playFiles);
    if (options.demoProject && !demoExists && playFiles.isEmpty()) {
        // Nothing to open or make it from: Mirx makes the demo's movies first.
        DemoProject::makeDemoMoviesThen([&controller](const QStringList& movies) {
            if (movies.isEmpty())
                PLLog("err: demo project: its movies could not be made; scripts/run makes them with ffmpeg");
            else
                LayersSetUp::addLayersPlayingFiles(movies);
            DemoProject::start(controller, movies);
            if (!movies.isEmpty())
                showTopLayerTabs();
            controller.showWorkspaceWindow();
        });
    } else if (options.demoProject) {
        DemoProject::start(controller, playFiles);
    }
    // The top layer's tabs open in a window of their own, so a new performer has its source,
    // effects and composition at hand.
    if (options.demoLayers || !playFiles.isEmpty())
        QTimer::singleShot(0, &controller, [&controller] {
            showTopLayerTabs();
            controller.showWorkspaceWindow();
        });
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunchingNotification);
    // The media library lists its sources (the built-in generators, the shader folders) from launch on.
    QTimer::singleShot(0, &controller, [] { PLFileManager::defaultManager(); });
    QTimer::singleShot(0, &controller, [] { ShellWiring::applyEndToEndHooks(); });   // only in Mirx6-test (tests/e2e)
    if (options.quitAfter)
        QTimer::singleShot(int(std::lround(*options.quitAfter * 1000)), &controller,
                           &AppController::terminateWithoutConfirmation);
    QTimer::singleShot(0, &controller, [&] {
        if (signalledEarly)
            controller.terminateWithoutConfirmation();
    });
    const int status = app.exec();
    DemoProject::stopMakingDemoMovies();
    AppController::adHocQueue()->waitForDone(5000);
    PLCanvasAudioDevices::retire();
    PLBuiltInAudioDevicesController::tearDown();
    return status;
}
