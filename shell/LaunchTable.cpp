#include "shell/LaunchTable.h"

#include "analysis/HWUsagePairView.h"
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "io/video-in/LiveInputsFolder.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/SyphonController.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/panels/ProjVideoInputsPane.h"
#include "app/modes/ProjCanvas.h"
#include "app/services/LockScreenController.h"
#include "app/services/PLStatChecker.h"
#include "app/services/TheApplication.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/OutputSeams.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/PLCanvasAudioDevices.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"
#include "browser/MediaBrowser.h"
#include "browser/files/FileBrowser.h"
#include "browser/inspectors/FileInsp.h"
#include "browser/inspectors/FilesTab.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/inspectors/MediaPageInsp.h"
#include "browser/models/BrowserModelsSeams.h"
#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCQueryManager.h"
#include "control/routing/panels/DataSourceDragWin.h"
#include "assets/AssetManager.h"
#include "assets/AssetMgrCompModes.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetSeams.h"
#include "assets/panels/AssetManagerTab.h"
#include "control/routing/panels/RoutingPanelsSetUp.h"
#include "control/routing/panels/SenderPanelsSetUp.h"
#include "hosts/PLGeneratorSourceFolders.h"
#include "media/library/PLAVFFile.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLReceiverFiles.h"
#include "media/library/PLThumbnailCache.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/oscquery/DIZAZQueryThread.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/ProjPluginsPanel.h"
#include "plugins/core/hosting/PLQCPlugin.h"
#include "plugins/core/hosting/PLTDPlugin.h"
#include "plugins/core/hosting/PLVuoPlugin.h"
#include "plugins/core/kinds/CommDisplay.h"
#include "plugins/core/kinds/SyphonOutput.h"
#include "plugins/core/kinds/Performance.h"
#include "plugins/core/kinds/StickyPlugin.h"
#include "plugins/core/statesender/panels/MBStateSenderInsp.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/cues/CuesPlugin.h"
#include "plugins/dmx-fixtures/DMXFixturesPlugin.h"
#include "analysis/plugins/PreviewPlugin.h"
#include "plugins/video-to-dmx/VideoToDMX.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/timecode/TimecodePlugin.h"
#include "plugins/hid/HIDInputPlugin.h"
#include "plugins/wiimote/WiiMote.h"
#include "analysis/plugins/OCR.h"
#include "analysis/plugins/Scopes.h"
#include "analysis/plugins/VideoTracking.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/LFOPlugin.h"
#include "plugins/timing/TwoChannelMixer.h"
#include "io/video-out/models/CaptureInputMovieWriter.h"
#include "io/video-out/VideoCapture.h"
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "plugins/timing/WaveformColorManager.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "project/ProjectFileManager.h"
#include "platform/basics/PLHangWatchdog.h"
#include "platform/foundation/PLPaths.h"
#include "prefs/PLCrashReportWinController.h"
#include "project/presets/ProjPresets.h"
#include "project/presets/panels/ProjPresetsTab.h"
#include "project/relink/FileRelinkingController.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/conversion/ProjConvM5.h"
#include "render/fx/VidFXSetUp.h"
#include "render/layers/CompModeSeams.h"
#include "render/fx/panels/NumFXChainInsp.h"
#include "render/fx/panels/VidFXPanelsSetUp.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSeams.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/ProjLayersPanel.h"
#include "shell/AppController.h"
#include "shell/AppDocuments.h"
#include "shell/AppWindows.h"
#include "shell/DemoProject.h"
#include "shell/FileHandOver.h"
#include "shell/ShellWiring.h"
#include "ui/builder/UIBuilderSetUp.h"
#include "plugins/oscquery/OSCQItemViews.h"
#include "plugins/oscquery/OSCQElementViews.h"
#include "plugins/control-surface/CSElementViews.h"
#include "plugins/control-surface/MultiElementViews.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteGLView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "prefs/M6PrefsWindowController.h"
#include "prefs/models/PrefsAppModels.h"
#include "prefs/models/PrefsMediaFiles.h"
#include "platform/basics/PLThreadLoop.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"
#include "shell/VersionCheck.h"

#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace {
// The preferences window made at launch.
std::unique_ptr<M6PrefsWindowController>& launchPrefsWindow()
{
    static std::unique_ptr<M6PrefsWindowController> window;
    return window;
}
} // namespace

// ---------------------------------------------------------------- the table

LaunchTable::LaunchTable(std::vector<Step> steps)
    : steps_(std::move(steps)), started_(steps_.size(), false), queue_(std::make_unique<QObject>())
{
}

LaunchTable::~LaunchTable() = default;

QStringList LaunchTable::names() const
{
    QStringList out;
    for (const Step& s : steps_)
        out << s.name;
    return out;
}

QStringList LaunchTable::stopOrder() const
{
    QStringList out;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        if (it->stop)
            out << it->name;
    return out;
}

void LaunchTable::run(size_t index)
{
    started_[index] = true;
    if (steps_[index].start)
        steps_[index].start();
}

void LaunchTable::start(const QString& before, const QStringList& leaveOut)
{
    for (; next_ < steps_.size() && steps_[next_].name != before; ++next_) {
        const Step& step = steps_[next_];
        if (leaveOut.contains(step.name))
            continue;
        const size_t index = next_;
        switch (step.when) {
        case When::Now:
            run(index);
            break;
        case When::EventLoopStarted:
            QTimer::singleShot(0, queue_.get(), [this, index] { run(index); });
            break;
        case When::AfterEventLoopDelay:
            // Armed at the loop's first turn, after the queued steps before it.
            QTimer::singleShot(0, queue_.get(), [this, index] {
                QTimer::singleShot(steps_[index].delayMs, queue_.get(), [this, index] { run(index); });
            });
            break;
        }
    }
}

bool LaunchTable::hasStarted(const QString& name) const
{
    for (size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].name == name)
            return started_[i];
    return false;
}

void LaunchTable::stop(const QString& downTo)
{
    queue_ = std::make_unique<QObject>();   // drops what has not run yet
    for (size_t i = steps_.size(); i-- > 0;) {
        if (steps_[i].name == downTo)
            break;
        if (!started_[i])
            continue;
        started_[i] = false;
        if (steps_[i].stop)
            steps_[i].stop();
    }
}

// ---------------------------------------------------------------- the program

namespace {

// The top layer's source, effects and composition tabs in one window of their own.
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

// A demo project that exists is opened instead of the files it was made from.
bool demoExists(const LaunchOptions& o)
{
    return o.demoProject && !AppDocuments::demoProjectPath().isEmpty();
}

QStringList playedFiles(const LaunchOptions& o)
{
    return demoExists(o) ? QStringList() : o.playFiles;
}

} // namespace

ProgramLaunch::ProgramLaunch(LaunchOptions options, ControlInputManagers managers)
    : options_(std::move(options)), managers_(std::move(managers)), table_(std::make_unique<LaunchTable>(steps()))
{
}

ProgramLaunch::~ProgramLaunch()
{
    table_.reset();   // queued steps use the controller
    controller_.reset();
}

std::vector<LaunchTable::Step> ProgramLaunch::steps()
{
    using W = LaunchTable::When;
    auto ctl = [this]() -> AppController& { return *controller_; };
    return {
        // ---- Before the event loop
        // The quit's last stop: a library load that still runs ends the process here, before the
        // display and the statics it uses go; then the OSCQuery layer's thread ends, and the GPU
        // device goes down before the application object closes the display.
        {"generator folders and movie backends", "hosts, media/playback", W::Now,
         [] {
             static std::once_flag once;
             std::call_once(once, [] {
                 // The generator folders before the media library's root first loads.
                 GeneratorSourceFolders::initialize();
                 PLMoviePlayerBackendsSetUp();
             });
         },
         [] {
             PLFileManager::endQueuesOrTheProcess();
             // The OSCQuery servers' and clients' sockets thread, which nothing uses by now.
             DIZAZQueryThread::stopForQuit();
             RenderProperties::shutdownForExit();
         }},
        // The controls of the panels made from here on (the clock settings inspector's) get
        // their items from these seams.
        {"UI items", "ui/items", W::Now, [] { UIItemsSetUp::classSetUp(); }},
        // Every layer, group and the canvas gets the real effect chain, and its views.
        {"video and value effects", "render/fx", W::Now,
         [] {
             VidFXSetUp::initialize();
             VidFXPanelsSetUp::initialize();
             NumFXPanelsSetUp::initialize();
         }},
        // The other asset libraries; the blend pop-ups list the composition-mode library. Every
        // library file is written at quit.
        {"asset libraries", "assets", W::Now,
         [] {
             CompModeSeams::createMenuRepForAssets.set(
                 [](bool) { return AssetMgrCompModes::mainInstance()->createMenuRepForAssets(true); });
             AssetSeams::convertOlderCompModeName.set([](const QString& old) {
                 return ProjConvM5::_convertM5CompMode(old, ProjConvContext::current());
             });
             AssetSeams::convertOlderVidFXSnapshot.set([](QVariantMap fx) {
                 ProjConvM5::_convertM5VidFXObjectSnapshot(fx, ProjConvContext::current());
                 return fx;
             });
             AssetManager::setUp();
         },
         [] {
             AssetMgrVidFX::closeCompilesForQuit();
             AssetManager::saveAll();
         }},
        {"builders' elements", "ui/builder", W::Now, [] { UIBuilderSetUp::classSetUp(); }},
        {"remote item views", "plugins/oscquery", W::Now, [] { registerOSCQItemViews(); }},
        {"multi element views", "plugins/control-surface", W::Now,
         [] {
             registerMultiElementViews();
             // The control surfaces' position and colour items, which inspect themselves when used.
             registerCSElementViews();
         }},
        {"remote element views", "plugins/oscquery", W::Now, [] { registerOSCQElementViews(); }},
        {"plugin kinds", "plugins", W::Now,
         [] {
             CommDisplay::classSetUp();
             SyphonOutput::classSetUp();
             StickyPlugin::classSetUp();
             Performance::classSetUp();
             // The Clock kind, the clock pickers' and quantising players' seams, its inspector.
             ClockPlugin::classSetUp();
             // The curves' theme colours and their editor.
             PLWaveform::initialize();
             WaveformColorManager::mainInstance();
             // The curve inspector, which curves reach through the inspector seams.
             PLWaveformInspector::classSetUp();
             // The LFO kind, ticked after the clocks.
             LFOPlugin::classSetUp();
             // The Two Channel Mixer kind and its options inspector.
             TwoChannelMixer::classSetUp();
             // The Audio Analysis kind, its inspector and the theme editor of its view's colours.
             AudioAnalysisPlugin::classSetUp();
             // The Cue List kind, ticked first among the timed plugins after the clocks.
             CuesPlugin::classSetUp();
             // The OSCQuery Client kind, its write-back after the control surfaces and the names
             // of its item kinds.
             OSCQueryClient::classSetUp();
             // The Control Surface kind and its publish pass, before the OSCQuery clients'.
             ControlSurface::classSetUp();
             // The Step Sequencer kind, ticked after the LFOs; older projects' sequences convert.
             StepSequencer::classSetUp();
             // The Timecode kind, ticked before the cue lists, and its settings inspector.
             TimecodePlugin::classSetUp();
             // The HID Input kind: game pads' elements as "/<plugin>/<element>".
             HIDInputPlugin::classSetUp();
             // The WiiMote kind: a Wii Remote's buttons, motion, pointer and extensions.
             WiiMote::classSetUp();
             // The OCR kind: a tap's text or codes on "/<plugin>/Text" and "/<plugin>/QR".
             OCR::classSetUp();
             // The Video Tracking kind: the tracked person and face on "/<plugin>/Face Detect/...".
             VideoTracking::classSetUp();
             // The Data Looper kind, ticked after the step sequencers.
             DataLooper::classSetUp();
             // The Movie Recorder kind.
             VideoCapture::classSetUp();
             // Capture inputs' movies and stills, with the recorder's writer and names.
             CaptureInputMovieWriter::install();
             // The DMX Fixtures kind, its inspector and its push on every Art-Net send pass.
             DMXFixturesPlugin::classSetUp();
             // The Preview kind, which layers' open-in-Preview buttons make.
             PreviewPlugin::classSetUp();
             // The Scopes kind and its pass on every canvas render.
             Scopes::classSetUp();
             // The Video To DMX kind: a tap sampled into the dedicated DMX outputs at 44 Hz.
             VideoToDMX::classSetUp();
             // A new project gets its Media Bin, whose grid quantises "On Beat" and "On
             // Measure" to the first clock's beat and downbeat sources.
             MediaBrowser::classSetUp();
             BrowserModelsSeams::clockTriggerSource.set([](bool downbeat) -> QString {
                 const auto clock = ClockPlugin::firstClockPluginInstance();
                 if (!clock)
                     return QString();
                 return downbeat ? clock->stringOfDownbeatDataSource()
                                 : QStringLiteral("/%1/Every Beat").arg(clock->pluginName());
             });
             PLPlugin::classSetUp();
         }},
        // The Plugins tab; the new project's plugins are made once the event loop runs.
        {"plugin list", "plugins/core", W::Now,
         [] {
             const auto plugins = ProjPlugins::makeMainInstance();
             WorkspaceInspector::mainInstance()->setTabList(WorkspaceInspector::PluginsTab, ProjPluginsPanel::create(plugins));
         }},
        // The Assets tab, over the libraries made above.
        {"assets tab", "assets/panels", W::Now,
         [] { AssetManagerTab::installOnWorkspaceInspector(*WorkspaceInspector::mainInstance()); }},
        // The Vid In tab over the registry, which lists the capture devices and feeds their taps
        // from the canvas's upkeep; every input stops at quit.
        {"video inputs tab", "io/video-in/panels", W::Now,
         [] {
             ProjVideoInputsPane::installOnWorkspaceInspector(*WorkspaceInspector::mainInstance(), ProjVideoInputs::mainInstance());
         },
         [] {
             ProjVideoInputs::mainInstance()->shutDown();
             // Nothing shared with other programs arrives or leaves during teardown.
             SyphonController::mainController()->shutDown();
             PLTapSend::disableSyphon();
         }},
        // The canvas and every layer read their fades from the list's first frame on.
        {"preset list", "project/presets", W::Now, [] { ProjPresets::mainInstance(); }},
        {"composition-hosting plugins and media bin inspectors", "plugins/core", W::Now,
         [] {
             PLQCPlugin::classSetUp();
             PLVuoPlugin::classSetUp();
             PLTDPlugin::classSetUp();
             MBStateSenderInspector::registerInstance();
             MediaBrowserInspector::registerInstance();
             MediaPageInspector::registerInstance();
         }},
        // In the registry before any window or layer asks for them.
        {"built-in audio devices", "audio", W::Now, [] { PLBuiltInAudioDevicesController::setUp(); },
         [] { PLBuiltInAudioDevicesController::tearDown(); }},
        {"controller class set-up: AdHoc queue and log folder", "shell", W::Now, [] { AppController::initializeClass(); }},
        {"seams", "shell", W::Now, [] { ShellWiring::setSeams(); }},
        {"application object", "app/services", W::Now, [] { TheApplication::initialize(); }},
        // It may write the rendering defaults the canvas reads.
        {"statistics checker", "app/services", W::Now, [] { PLStatChecker::initialize(); }},
        // The canvas's blend pass and tabs come from the layers library.
        {"layers", "render/layers", W::Now,
         [] {
             LayersSetUp::initialize();
             setUpLayerPanels();
         },
         [] { LayerTabPanels::releaseAllForQuit(); }},
        // Its stop comes after every later one: no pass or draw may run once the windows, the
        // layers and the display start to go.
        {"canvas", "app/canvas", W::Now, [] { Canvas::initialize(); },
         [] {
             CanvasOutputs::mainOutputs().stopPassesForQuit();
             // A display keeps the tables it was given after we quit: it gets its own back.
             if (Canvas* canvas = Canvas::mainCanvas())
                 canvas->gammaWave().disable();
         }},
        {"layer list, preset tab and template managers", "render/layers, project", W::Now,
         [] {
             // Made empty, so layers come only after it.
             const auto layers = ProjLayers::makeMainInstance();
             WorkspaceInspector::mainInstance()->setTabList(WorkspaceInspector::LayersTab, ProjLayersPanel::create(layers));
             ProjPresetsTab::installOnWorkspaceInspector(*WorkspaceInspector::mainInstance());
             CanvasSeams::updateLayerThumbs.set([] {
                 if (const auto list = ProjLayers::mainInstance())
                     list->updateLayerThumbs();
             });
             // Before any project opens (the plugin kinds came with the plugin base).
             WorkspaceTemplateManager::global();
             PluginTemplateManager::global();
         }},
        // Making it makes (and so starts) the OSC, MIDI and DMX managers, in this order.
        {"application controller with the OSC, MIDI and DMX managers", "shell, control/input", W::Now,
         [this] {
             controller_ = std::make_unique<AppController>(std::move(managers_));
             controller_->documents().setLaunchOptions(options_);
         },
         [this] { controller_.reset(); }},
        // Before any project: the item views, the receivers' and senders' inspectors, the arrow
        // window of data-source drags and the tabs.
        {"item views, routing panels and tabs", "ui/items/views, control/routing, ui/workspace", W::Now,
         [] {
             UIItemViewsSetUp::setUp();
             RoutingPanelsSetUp::setUp();
             SenderPanels::SenderPanelsSetUp();
             DataSourceDragWin::setUp();
             DragTabViewController::classSetUp();
         }},
        {"control tick", "shell", W::Now, [ctl] { ctl().startControlTick(); }, [ctl] { ctl().stopControlTick(); }},
        // What the OSC, MIDI and DMX preference panes load; at quit the OSCQuery server goes
        // first and the DMX ports before the OSC and MIDI managers close with the controller.
        // The registry of remote OSCQuery servers comes with them, browsing where zero-conf runs.
        {"control input preferences", "control/input", W::Now,
         [ctl] {
             ctl().controlInput().loadPreferences();
             (void)M5OSCQueryManager::mainManager();
         },
         [ctl] {
             M5OSCManager::setOSCQueryServerEnabled(false);
             ctl().controlInput().stopDMX();
         }},
        {"file hand-over", "shell", W::Now,
         [this] {
             FileHandOver::listen([this](const QString& path) {
                 if (controller_)
                     controller_->documents().application_openFile(path);
             });
         }},
        {"main interface", "shell, ui/workspace", W::Now, [ctl] { ctl().loadMainInterface(); },
         [] {
             // The threaded views' draw thread stops before their widgets go with the windows.
             ThreadedCallbackSpriteGLView::stopDrawThread();
             PLPasteboard::_saveToDefaults();
             UserDefaults::standardUserDefaults().synchronize();
         }},
        // The preferences window and with it every pane, which loads, defaults and applies its
        // settings now; kept until quit. A new item rate also paces the UI-item render loop.
        {"preferences window", "prefs", W::Now,
         [] {
             PrefsAppSys::addItemRateApplier([](int fps) {
                 AppController* c = AppController::mainInstance();
                 if (c && c->uiItemRenderLoop() && fps > 0)
                     c->uiItemRenderLoop()->setInterval(1.0 / fps);
             });
             launchPrefsWindow() = std::make_unique<M6PrefsWindowController>();
         },
         [] { launchPrefsWindow().reset(); }},
        // The canvas's mixes ("Main Output" and the one with the other programs' sound) once the
        // Pulse server has answered for the other programs, off main: a server that hangs holds
        // no launch.
        {"canvas audio mixes", "audio", W::Now,
         [] {
             AppController::adHocQueue()->start([] {
                 const auto otherApps = PLRunningAppsAudioCaptureManager::defaultManager().otherAppsDevice();
                 runOnMain([otherApps] {
                     if (Canvas* canvas = Canvas::mainCanvas())
                         PLCanvasAudioDevices::publishForCanvas(canvas->shared_from_this(), otherApps);
                 });
             });
         },
         [] {
             AppController::adHocQueue()->waitForDone(5000);
             PLCanvasAudioDevices::retire();
         }},
        {"layers from the command line", "render/layers", W::Now,
         [this] {
             if (options_.demoLayers)
                 LayersSetUp::addDemoLayers();
             if (const QStringList files = playedFiles(options_); !files.isEmpty())
                 LayersSetUp::addLayersPlayingFiles(files);
         }},
        {"demo project", "shell", W::Now,
         [this, ctl] {
             const QStringList files = playedFiles(options_);
             if (options_.demoProject && !demoExists(options_) && files.isEmpty()) {
                 // Nothing to open or make it from: Mirx makes the demo's movies first.
                 DemoProject::makeDemoMoviesThen([ctl](const QStringList& movies) {
                     if (movies.isEmpty())
                         PLLog("err: demo project: its movies could not be made; scripts/run makes them with ffmpeg");
                     else
                         LayersSetUp::addLayersPlayingFiles(movies);
                     DemoProject::start(ctl(), movies);
                     if (!movies.isEmpty())
                         showTopLayerTabs();
                     ctl().windows().showWorkspaceWindow();
                 });
             } else if (options_.demoProject) {
                 DemoProject::start(ctl(), files);
             }
         },
         [] { DemoProject::stopMakingDemoMovies(); }},
        {"timed quit", "shell", W::Now,
         [this, ctl] {
             if (options_.quitAfter)
                 QTimer::singleShot(int(std::lround(*options_.quitAfter * 1000)), controller_.get(),
                                    [ctl] { ctl().terminateWithoutConfirmation(); });
         }},

        // ---- At the event loop's first turn: launching has finished
        // The file inspector's own file player lists the built-in sources, which must not be read
        // before the canvas and the render properties are up; the loading-progress window
        // follows the media library's queues from launch on.
        {"files tab and relinking window", "browser/inspectors, project/relink", W::EventLoopStarted,
         [] {
             FileRelinkingController::mainInstance();
             FileInspector::mainInstance();
             WorkspaceInspector::mainInstance()->setTabList(WorkspaceInspector::FilesTab, ProjFiles::create());
         }},
        // The new project's plugins, now that every kind has registered its factory and the
        // workspace window is up: the Media Bin's window opens beside it.
        {"new project's plugins", "plugins/core", W::EventLoopStarted,
         [] {
             const auto plugins = ProjPlugins::mainInstance();
             if (plugins && plugins->plugins().isEmpty())
                 plugins->createNewProjectPlugins();
         },
         // Each plugin hears of the quit (the clocks' Link sessions leave, the Wii remotes let go,
         // the scopes' thread ends), then all go while the application object exists.
         [] {
             if (const auto plugins = ProjPlugins::mainInstance())
                 plugins->endForQuit();
         }},
        // The top layer's tabs in a window of their own, so a new performer has its source,
        // effects and composition at hand.
        {"top layer's tabs", "render/layers", W::EventLoopStarted,
         [this, ctl] {
             if (options_.demoLayers || !playedFiles(options_).isEmpty()) {
                 showTopLayerTabs();
                 ctl().windows().showWorkspaceWindow();
             }
         }},
        {"UI-item render thread", "shell", W::EventLoopStarted, [ctl] { ctl().startUIItemRenderLoop(); },
         [ctl] { ctl().stopUIItemRenderLoop(); }},
        {"recent projects", "project", W::EventLoopStarted,
         [] { ProjectFileManager::mainInstance()->applicationDidFinishLaunching(); },
         [] { ProjectFileManager::mainInstance()->applicationWillTerminate(); }},
        // The fullscreen outputs and the handed-over file or the starting point.
        // Once the starting point closed (or the file opened): the version check, once.
        {"version check", "shell", W::EventLoopStarted,
         [ctl] {
             AppController* c = &ctl();
             c->setAfterLaunchOpening([c] { (new VersionCheck(c))->startAfterStartingPoint(); });
         }},
        {"delayed launch", "shell", W::AfterEventLoopDelay, [ctl] { ctl().delayedLaunch(); }, {},
         AppController::kDelayedLaunchMs},
        // The inspectors' refresh timer and the workspace inspector's stored tab.
        {"inspectors", "ui/workspace", W::EventLoopStarted,
         [] { WorkspaceInspector::mainInstance()->applicationDidFinishLaunching(); },
         [] { WorkspaceInspector::mainInstance()->applicationWillTerminate(); }},
        {"window frames", "shell", W::EventLoopStarted, [ctl] { ctl().windows().restoreWindowsAtLaunch(); },
         [ctl] {
             ctl().windows().saveWindowPositions();
             if (ProjCanvas::hasMainInstance())
                 ProjCanvas::mainInstance()->applicationWillTerminate();
         }},
        // Once the layer's window opened, the stored frames moved the windows and the workspace
        // window fits its panels: a plugin window opened on a free spot moves beside them all.
        {"plugin windows apart", "plugins/core", W::EventLoopStarted,
         [] {
             InspectorChainManager::refreshInspectorsNow();
             if (const auto plugins = ProjPlugins::mainInstance())
                 plugins->placeNewWindowsApart();
         }},
        {"display awake", "shell", W::EventLoopStarted, [ctl] { ctl().keepDisplayAwake(); },
         [ctl] { ctl().letDisplaySleep(); }},
        // The hardware usage item in the tray (or a window of its own), and the Usage Graph pane's
        // switch that makes or drops it.
        {"hardware usage item", "analysis", W::EventLoopStarted,
         [ctl] {
             AppController* c = &ctl();
             PrefsUsageGraph::setUsageItemApplier([c](bool on) {
                 c->setHwUsageStatusItem(on ? std::make_unique<HWUsagePairStatusItem>() : nullptr);
             });
             c->showHwUsageStatusItemAtLaunch();
         },
         [ctl] {
             PrefsUsageGraph::setUsageItemApplier({});
             ctl().setHwUsageStatusItem(nullptr);
         }},
        // The stored lock mode once more, which puts its item into the Window menu.
        {"lock screen setting", "app/services", W::EventLoopStarted,
         [] { LockScreenController::setLockScreenEnabled(LockScreenController::lockScreenEnabled()); },
         [] { LockScreenController::dropWindowForQuit(); }},
        // It lists its sources (the built-in generators, the shader folders) from launch on. At
        // quit the thumbnails are kept, then nothing of the library or the players runs on
        // while the statics go.
        {"media library", "media/library", W::EventLoopStarted,
         [] {
             PLFileManager::defaultManager();
             LiveInputsFolder::refresh();
             PLReceiverFolders::observeTaps();
         },
         [] {
             // The players eject and the virtual collections are written; then the library's
             // queues (stopped already where the event loop's end stops them) and icon jobs stop.
             FilePlayer::ejectAllForQuit();
             PLFileCollection::writeVirtualCollectionsForQuit();
             if (!PLFileManager::stopQueuesForQuit())
                 PLLog("err: the media library still runs a load at quit");
             if (!PLAVFFile::stopThumbnailsForQuit())
                 PLLog("err: a movie thumbnail is still being made at quit");
             PLThumbnailCache::global()._save();
             AppController::stopWorkerThreadsForExit();
         }},
        // The report of a crash of the last run, once; stalls of the main thread from now on.
        {"crash reports", "prefs", W::EventLoopStarted,
         [] {
             const QString folder = PLSupportFolder(QStringLiteral("Crash Reports"));
             PLCrashReportWinController::showPendingReport(folder);
             PLHangWatchdog::start(folder);
         },
         [] { PLHangWatchdog::stop(); }},
        // The quit's first stop: the outputs' links (which start as their displays load) end, so
        // that no pass draws while the subsystems go.
        {"output links", "app/outputs", W::EventLoopStarted, {},
         [] { CanvasOutputs::mainOutputs().stopDisplayLinksForQuit(); }},
        {"end-to-end hooks", "shell", W::EventLoopStarted, [] { ShellWiring::applyEndToEndHooks(); }},
        {"termination signal at launch", "shell", W::EventLoopStarted,
         [this, ctl] {
             if (signalledEarly_)
                 ctl().terminateWithoutConfirmation();
         }},
    };
}
