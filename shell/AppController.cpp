#include "shell/AppController.h"

#include "MirxVersion.h"
#include "analysis/HWUsagePairView.h"
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/modes/views/ProjCanvasSetUp.h"
#include "app/modes/views/ProjCanvasWindow.h"
#include "app/services/ModalVisibility.h"
#include "app/services/TheApplication.h"
#include "control/routing/PLNodeReceiver.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/FilePlayer.h"
#include "platform/basics/PLLogger.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/oscquery/OSCQueryBrowserController.h"
#include "prefs/PLBugReporter.h"
#include "project/MyDocument.h"
#include "project/ProjectFileManager.h"
#include "shell/AppDocuments.h"
#include "shell/AppMenus.h"
#include "shell/AppWindows.h"
#include "shell/ControlTick.h"
#include "shell/ScreenSaverInhibitor.h"
#include "shell/ShellSeams.h"
#include "ui/builder/PositionUI.h"
#include "ui/builder/RectangleUI.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/UIItemViewSeams.h"
#include "ui/items/views/ColorUIView.h"
#include "ui/items/views/ColorWheelView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace {

const QString kInstallationMode = QStringLiteral("installationMode");
constexpr double kDefaultUIItemPeriod = 0.05;

std::atomic<AppController*> gMainInstance{nullptr};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

} // namespace

// Receives the address space's rename reports on the editing thread.
class AppController::AddressSpaceDelegate : public OSCAddressSpaceDelegateProtocol {
public:
    void nodeRenamed(const std::shared_ptr<OSCNode>& node) override { PLNodeReceiver::checkForBrokenLinksToNode(node); }
};

// ---------------------------------------------------------------- class level

void AppController::initializeClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        (void)adHocQueue();
        // Lives until the process exits; its destruction flushes the last lines to the file.
        static std::unique_ptr<PLLogger> logger = std::make_unique<PLLogger>(QStringLiteral("Mirx6"), 20);
        logger->redirectLogs();
        PLLog("\t\tMirx version %s", MIRX_VERSION_STRING);
    });
}

QThreadPool* AppController::adHocQueue()
{
    static QThreadPool* queue = [] {
        auto* q = new QThreadPool;
        q->setObjectName(QStringLiteral("AdHoc"));
        return q;
    }();
    return queue;
}

AppController* AppController::mainInstance()
{
    return gMainInstance.load();
}

double AppController::uiItemRenderPeriod(const UserDefaults& d)
{
    const QVariant v = d.objectForKey(QStringLiteral("itemRenderingFPS"));
    const int type = v.metaType().id();
    if (type != QMetaType::LongLong && type != QMetaType::Double)
        return kDefaultUIItemPeriod;
    const double fps = v.toDouble();
    if (!std::isfinite(fps) || fps <= 0)
        return kDefaultUIItemPeriod;
    return 1.0 / std::clamp(fps, 1.0, 30.0);
}

// ---------------------------------------------------------------- set-up

AppController::AppController() : AppController(ControlInputManagers{}) {}

AppController::AppController(ControlInputManagers managers)
{
    gMainInstance.store(this);
    finishedLaunching_ = false;
    windows_ = std::make_unique<AppWindows>();
    documents_ = std::make_unique<AppDocuments>(*this, *windows_);

    addressSpaceDelegate_ = std::make_shared<AddressSpaceDelegate>();
    OSCAddressSpace::mainAddressSpace()->setDelegate(addressSpaceDelegate_);

    // The OSC, MIDI and DMX managers, made (and so started) in this order.
    if (!managers.osc && !managers.midi && !managers.dmx)
        managers = ControlInputManagers::application();
    controlInput_ = std::make_unique<ControlInputLaunch>(std::move(managers));

    menus_ = std::make_unique<AppMenus>(*documents_, *windows_);
}

AppController::~AppController()
{
    stopUIItemRenderLoop();
    stopControlTick();
    controlInput_->closeForExit();
    UIItemViewSeams::killFullscreenOnMainScreen.set(nullptr);   // it calls this controller
    menus_.reset();
    delete canvasSettingsWindow_.data();
    const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
    if (space->delegate() == addressSpaceDelegate_)
        space->setDelegate({});
    AppController* self = this;
    gMainInstance.compare_exchange_strong(self, nullptr);
}

void AppController::loadMainInterface()
{
    PLLog("%s ", "-[AppController awakeFromNib]");
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    windows_->make(ProjectFileManager::mainInstance()->projectTitle(), [this] { return requestQuit(); });
    menus_->makeEditMenu();
    documents_->setUpProjectManager();
    menus_->makeApplicationMenu();
    InspectorChainManager::mainManager().awakeFromNib(windows_->inspectorChainWindow(),
                                                      windows_->workspaceInspectorChainWindow());
    // The modular windows read the lock through their seam.
    WindowsSeams::windowLockFlag.set([] { return AppWindows::windowLockFlag(); });
    UIItemViewSeams::killFullscreenOnMainScreen.set([] {
        if (ProjCanvas::hasMainInstance())
            ProjCanvas::mainInstance()->killFullscreenOnMainScreen();
    });
    windows_->applyStoredWindowLock();
    windows_->placeWindowsApart();
    if (!canvasSettingsWindow_)
        canvasSettingsWindow_ = ProjCanvasSetUp::makeWindow(projCanvas());
    windows_->showAtLaunch();
}

// ---------------------------------------------------------------- launch

void AppController::startControlTick()
{
    if (!controlTick_)
        controlTick_ = std::make_unique<ControlTick>();
}

void AppController::stopControlTick()
{
    controlTick_.reset();
}

void AppController::startUIItemRenderLoop()
{
    if (uiItemRenderLoop_)
        return;
    uiItemRenderLoop_ = std::make_unique<PLThreadLoop>(uiItemRenderPeriod(defaults()), [this] { _renderAllUIItems(); });
    uiItemRenderLoop_->start();
    // The canvas cuts its thumbnail atlases up on this loop's thread.
    CanvasSeams::uiItemRunLoop.set([loop = std::weak_ptr<PLRunLoop>(uiItemRenderLoop_->runLoop())] { return loop.lock(); });
}

void AppController::stopUIItemRenderLoop()
{
    CanvasSeams::uiItemRunLoop.reset();   // before its loop goes
    uiItemRenderLoop_.reset();
}

void AppController::keepDisplayAwake()
{
    if (!screenSaver_) {
        screenSaver_ = new ScreenSaverInhibitor(this);
        screenSaver_->inhibit(QStringLiteral("Mirx"), QStringLiteral("Mirx is running."));
    }
}

void AppController::letDisplaySleep()
{
    if (screenSaver_)
        screenSaver_->release();
}

void AppController::setHwUsageStatusItem(std::unique_ptr<HWUsagePairStatusItem> item)
{
    // The old item leaves the desktop before the new one takes its place.
    hwUsageStatusItem_.reset();
    hwUsageStatusItem_ = std::move(item);
}

void AppController::showHwUsageStatusItemAtLaunch()
{
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("showHWUsageMenuBarItem");
    if (!d.hasKey(key) || d.boolForKey(key))
        setHwUsageStatusItem(std::make_unique<HWUsagePairStatusItem>());
}

void AppController::setLaunchOpening(LaunchOpening* opening)
{
    launchOpening_ = opening;
}

void AppController::delayedLaunch()
{
    if (ShellSeams::launchCompileInProgress().value_or(false)) {
        // Polled: a compile tells no one when it ends, and the launch waits for it by this re-arm.
        QTimer::singleShot(kDelayedLaunchMs, this, &AppController::delayedLaunch);
        return;
    }
    if (finishedLaunching_)
        return;
    finishedLaunching_ = true;

    LaunchOpening& open = launchOpening_ ? *launchOpening_ : *documents_;
    const QString file = documents_->loadFileOnLaunch();
    if (!file.isEmpty()) {
        // The starting point runs without asking (a new project and the output mode) and the
        // user's choice comes back afterwards.
        const QString key = QStringLiteral("showStartingPointWindow");
        QVariant shown = defaults().objectForKey(key);
        if (!shown.isValid()) {
            shown = qint64(1);
            defaults().setObject(shown, key);
        }
        defaults().setInteger(0, key);
        open.openStartingPointWindow();
        defaults().setObject(shown, key);
        defaults().synchronize();
        if (!AppDocuments::isProjectFile(file))
            documents_->addFilesToFirstPage({file});
        else
            open.openProjectFile(file);
    } else {
        open.openStartingPointWindow();
    }
    if (afterLaunchOpening_)
        afterLaunchOpening_();
}

void AppController::restoreOutputMode()
{
    ProjCanvas& settings = projCanvas();
    // The first push shows the output window: beside the windows the launch has opened by now.
    const bool first = !settings.hasPushed();
    if (first)
        if (const auto windowMode = settings.windowController(); windowMode && !windowMode->hasStoredFrame())
            AppWindows::placeOutputWindowApart(*windowMode);
    settings.restoreFullscreenState();
    // An output window with a stored frame opens there, after the launch put its new windows on
    // free spots: one left over it would hide the show, and a project saved now would keep it
    // over the output at every open.
    if (first) {
        AppWindows::moveNewWindowsOffWindowsUp();
        AppWindows::keepLaunchPlacedOutputOffWindows([this] { return windowOutputController(); });
    }
}

ProjCanvas& AppController::projCanvas()
{
    return *ProjCanvas::makeMainInstanceForLaunch();
}

ProjCanvasWindowController* AppController::windowOutputController() const
{
    return ProjCanvas::hasMainInstance() ? ProjCanvas::mainInstance()->windowController().get() : nullptr;
}

ProjCanvasWindow* AppController::canvasSettingsWindow() const { return canvasSettingsWindow_.data(); }

void AppController::fullscreenUsed()
{
    if (TheApplication::isLockScreenActive())
        return;
    ProjCanvas& settings = projCanvas();
    if (settings.isWindowVisible())
        settings.closeWindow();
    else
        settings.openWindow();
}

void AppController::helpReportBug()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { helpReportBug(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (TheApplication::isLockScreenActive())
        return;
    PLBugReporter::shared()->beginBugReport();
}

void AppController::workspaceShowOSCQueryBrowser()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { workspaceShowOSCQueryBrowser(); }, Qt::QueuedConnection);
        return;
    }
    if (TheApplication::isLockScreenActive())
        return;
    OSCQueryBrowserController* browser = OSCQueryBrowserController::mainController();
    if (browser->displaying())
        browser->endDisplaying();
    else
        browser->beginDisplaying();
}

void AppController::fullscreenToggleUsed()
{
    if (TheApplication::isLockScreenActive())
        return;
    projCanvas().fullscreenToggle();
}

// Render thread: every UI-item kind in its order, then the colour items, the wheels and the
// builders' pads.
void AppController::_renderAllUIItems()
{
    for (int kind = 0; kind < UIItemRenderPass::KindCount; ++kind)
        UIItemRenderPass::renderKind(UIItemRenderPass::Kind(kind));
    ColorWheelView::_renderAllWheels();
    ColorUIView::_renderAllColorUIs();
    PositionUI::renderAll();
    RectangleUI::renderAll();
    if (Canvas* canvas = Canvas::mainCanvas())
        canvas->setRenderLayerThumbsNextPass(true);
}

// ---------------------------------------------------------------- quit

AppController::TerminateReply AppController::applicationShouldTerminate()
{
    if (defaults().boolForKey(kInstallationMode))
        return TerminateReply::Now;
    if (PLWillFullscreenHideAModal())
        return TerminateReply::Cancel;
    // A clean project still asks: a stray Ctrl+Q would black out a running show. It only no
    // longer claims changes that a save already kept.
    const bool unsaved = ProjectFileManager::mainInstance()->hasUnsavedChanges();
    const int answer = PLRunAlertPanel(QStringLiteral("Hang on a second...."),
                                       unsaved ? QStringLiteral("Are you sure you want to quit? Unsaved changes will be lost!")
                                               : QStringLiteral("Are you sure you want to quit?"),
                                       QStringLiteral("Nope"), QString(), QStringLiteral("Yep"));
    if (answer == 1000)
        return TerminateReply::Cancel;
    PLLog("Mirx ready to quit at %s",
          qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))));
    return TerminateReply::Now;
}

bool AppController::requestQuit()
{
    if (quitting_)
        return true;
    if (applicationShouldTerminate() != TerminateReply::Now)
        return false;
    terminateWithoutConfirmation();
    return true;
}

void AppController::terminateWithoutConfirmation()
{
    quitting_ = true;
    // exit() rather than quit(): quit() first closes every window, and the main window's close
    // is itself a quit request.
    QCoreApplication::exit(0);
}

namespace {
// Long enough for a teardown or load under way to end; a hung one does not hold the exit longer.
constexpr double kExitWaitSeconds = 3.0;
}

void AppController::stopWorkerThreadsForExit()
{
    // Before any static is destroyed: the file watcher calls into the library and the players,
    // the decode threads into the GPU and the log, the teardowns into the backends.
    PLKQueueCenter::stopMainCenterForExit();
    PLAVFPlayerItem::stopAllForExit();
    if (!PLAVFPlayerBackend::waitForWorkersForExit(kExitWaitSeconds))
        PLLog("err: movie backend threads still run at exit");
    if (!PLMoviePlayer::waitForBackendRetiresForExit(kExitWaitSeconds))
        PLLog("err: movie backend teardowns still run at exit");
    if (!FilePlayer::waitForWorkForExit(kExitWaitSeconds))
        PLLog("err: file player loads still run at exit");
}
