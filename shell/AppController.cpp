#include "shell/AppController.h"

#include "MirxVersion.h"
#include "app/canvas/Canvas.h"
#include "plugins/core/ProjPlugins.h"
#include "app/canvas/CanvasSeams.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "shell/ControlTick.h"
#include "shell/LaunchOptions.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "project/MyDocument.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"
#include "project/StartingPointWindow.h"
#include "project/templates/windows/TemplateWindowController.h"
#include "shell/ShellSeams.h"
#include "control/routing/panels/WorkspaceDSOutlineViewCtrlr.h"
#include "shell/ScreenSaverInhibitor.h"
#include "shell/WindowPositions.h"
#include "shell/WorkspaceWindow.h"
#include "app/services/ModalVisibility.h"
#include "app/services/TheApplication.h"
#include "platform/basics/PLLogger.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "control/routing/PLNodeReceiver.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/FilePlayer.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/UIItemViewSeams.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace {

const QString kInstallationMode = QStringLiteral("installationMode");
const QString kWorkspaceWindowKey = QStringLiteral("workspaceInspectorWindow");
constexpr int kEnsureWorkspaceMs = 1000;   // after the starting point's deferred open has run
const QString kInspectorWindowKey = QStringLiteral("inspectorWindow");
constexpr double kDefaultUIItemPeriod = 0.05;
constexpr int kWindowMargin = 24;

std::atomic<AppController*> gMainInstance{nullptr};
std::atomic<bool> gWindowLock{false};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

double firstScreenHeight()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// Where windows may go, the first screen first.
QList<QRect> screenAreas()
{
    QList<QRect> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out.append(s->availableGeometry());
    return out;
}

// Moves a window so that it shows on a screen (frame coordinates, as move takes them).
void keepOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QPoint onScreen = WindowPositions::ontoNearestScreen(frame, screenAreas());
    if (onScreen != frame.topLeft())
        window->move(onScreen);
}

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

bool AppController::windowLockFlag()
{
    return gWindowLock.load();
}

void AppController::setWindowLockFlag(bool on)
{
    gWindowLock.store(on);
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
    loadFileOnLaunch_.clear();

    addressSpaceDelegate_ = std::make_shared<AddressSpaceDelegate>();
    OSCAddressSpace::mainAddressSpace()->setDelegate(addressSpaceDelegate_);

    // The OSC, MIDI and DMX managers, made (and so started) in this order.
    if (!managers.osc && !managers.midi && !managers.dmx)
        managers = ControlInputManagers::application();
    controlInput_ = std::make_unique<ControlInputLaunch>(std::move(managers));

    // Posted on any thread; the menu is touched on the main thread only, and the token's removal
    // in the destructor stops a call still queued.
    hardwareLearnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("HardwareLearnFlagChangedNotification"), nullptr,
        [this](const PLNotification&) { hardwareLearnFlagChanged(); }));
}

AppController::~AppController()
{
    stopUIItemRenderLoop();
    stopControlTick();
    controlInput_->closeForExit();
    UIItemViewSeams::killFullscreenOnMainScreen.set(nullptr);   // it calls this controller
    hardwareLearnObserver_.reset();
    undoObserver_.reset();   // it touches the Edit menu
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
    if (!workspaceChainWindow_) {
        // The workspace window is the main window: the workspace inspector under the menu bar.
        workspaceChainWindow_ = std::make_unique<WorkspaceWindow>([this] { return requestQuit(); });
        workspaceChainWindow_->setWindowTitle(ProjectFileManager::mainInstance()->projectTitle());
        workspaceWindow_ = workspaceChainWindow_.get();
        inspectorChainWindow_ = std::make_unique<QWidget>();
        inspectorChainWindow_->setWindowTitle(QStringLiteral("Inspector"));
        inspectorChainWindow_->resize(340, 300);
        inspectorWindow_ = inspectorChainWindow_.get();
    }
    if (auto* main = qobject_cast<QMainWindow*>(workspaceChainWindow_.get()); main && !editMenuMade_) {
        editMenuMade_ = true;
        QMenu* edit = main->menuBar()->addMenu(QStringLiteral("Edit"));
        undoAction_ = edit->addAction(QStringLiteral("Undo"));
        undoAction_->setShortcut(QKeySequence::Undo);
        connect(undoAction_, &QAction::triggered, this, [this] { undoUsed(); });
        redoAction_ = edit->addAction(QStringLiteral("Redo"));
        redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        connect(redoAction_, &QAction::triggered, this, [this] { redoUsed(); });
        // The one history belongs to the whole application: its keys work in every window. Text
        // fields take these keys for their own undo before a shortcut sees them.
        for (QAction* a : {undoAction_.data(), redoAction_.data()})
            a->setShortcutContext(Qt::ApplicationShortcut);
        edit->addSeparator();
        // The floor of an expression being edited moves without telling the history.
        connect(edit, &QMenu::aboutToShow, this, [this] { updateUndoItems(); });
        undoObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
            PLUndoManager::DidChangeNotification, nullptr, [this](const PLNotification&) { updateUndoItems(); }));
        updateUndoItems();
        QAction* copy = edit->addAction(QStringLiteral("Copy"));
        copy->setShortcut(QKeySequence::Copy);
        connect(copy, &QAction::triggered, this, [this] { copyUsed(); });
        QAction* paste = edit->addAction(QStringLiteral("Paste"));
        paste->setShortcut(QKeySequence::Paste);
        connect(paste, &QAction::triggered, this, [this] { pasteUsed(); });
        QAction* pasteLocal = edit->addAction(QStringLiteral("Paste Local"));
        connect(pasteLocal, &QAction::triggered, this, [this] { pasteLocalUsed(); });
    }
    setUpProjectManager();
    makeApplicationMenu();
    InspectorChainManager::mainManager().awakeFromNib(inspectorChainWindow_.get(), workspaceChainWindow_.get());
    // The modular windows read the lock through their seam, and give the keys they do not use to
    // the UI-item key router.
    WindowsSeams::windowLockFlag.set([] { return AppController::windowLockFlag(); });
    WindowsSeams::keyPressed.set([](QKeyEvent* event) { PLUIObjectControl::keyPressed(event); });
    UIItemViewSeams::killFullscreenOnMainScreen.set([this] {
        if (windowOutputController_)
            windowOutputController_->killFullscreenOnMainScreen();
    });
    // The item views' render lists, one per kind, walked by the UI-item render loop.
    for (const QString& kind : UIItemRenderPass::kindNames())
        ShellSeams::uiItemRenderer.set(kind, [kind] { UIItemRenderPass::renderKind(kind); });
    if (defaults().hasKey(QStringLiteral("windowLock"))) {
        setWindowLockFlag(defaults().boolForKey(QStringLiteral("windowLock")));
        NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawWindowsNotification"));
        NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawInspectorsNotification"));
    }
    placeWindowsApart();
    // An installation keeps its windows hidden from the start.
    if (!defaults().boolForKey(kInstallationMode)) {
        workspaceChainWindow_->show();
    }
}

// Where the windows open before any stored frame moves them: inside the first screen, the
// workspace window near its top-left corner and the inspector window beside it, not over it.
void AppController::placeWindowsApart()
{
    const QRect area = screenAreas().value(0);
    if (area.isEmpty() || !workspaceWindow_)
        return;
    workspaceWindow_->move(area.topLeft() + QPoint(kWindowMargin, kWindowMargin));
    if (inspectorWindow_) {
        // The workspace panel may still widen its window: beside the wider of the two.
        const QRect ws = workspaceWindow_->frameGeometry();
        const QWidget* panel = WorkspaceInspector::mainInstance()->inspectorView();
        const int width = std::max(ws.width(), panel ? panel->width() + ws.width() - workspaceWindow_->width() : 0);
        // Already at that width, so that the windows opening next are placed beside it.
        if (width > ws.width())
            workspaceWindow_->resize(workspaceWindow_->width() + width - ws.width(), workspaceWindow_->height());
        inspectorWindow_->move(ws.left() + width + kWindowMargin, ws.top());
        keepOnScreen(inspectorWindow_);
    }
}

// A first output window opens beside the windows already up, not over them.
void AppController::placeOutputWindowApart()
{
    const auto window = windowOutputController_ ? windowOutputController_->window() : nullptr;
    const QRect area = screenAreas().value(0);
    if (!window || area.isEmpty())
        return;
    QRectF frame = window->displayFrame();   // y grows upward from the first screen's bottom
    const auto at = DragTabViewController::freeSpotBesideOpenWindows(frame.size().toSize(), area, nullptr);
    if (!at)
        return;
    frame.moveTopLeft(QPointF(at->x(), firstScreenHeight() - at->y() - frame.height()));
    window->setDisplayFrame(frame);
}

// ---------------------------------------------------------------- edit menu

namespace {

// The text field or editor that has the focus, if any.
QWidget* focusedTextWidget()
{
    QWidget* w = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    return nullptr;
}

std::shared_ptr<InspectorObject> firstInspectorOfChain()
{
    const auto& chain = InspectorChainManager::mainManager().inspectorChain();
    if (!chain)
        return nullptr;
    const auto objects = chain->objects();
    return objects.isEmpty() ? nullptr : std::dynamic_pointer_cast<InspectorObject>(objects.first());
}

} // namespace

namespace {

PLUndoManager* applicationUndoManager()
{
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

// A title for a menu item: an ampersand in a step's name is no mnemonic.
QString menuText(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void AppController::updateUndoItems()
{
    PLUndoManager* undo = applicationUndoManager();
    if (undoAction_) {
        undoAction_->setText(menuText(undo ? undo->undoMenuItemTitle() : QStringLiteral("Undo")));
        undoAction_->setEnabled(undo && undo->canUndo());
    }
    if (redoAction_) {
        redoAction_->setText(menuText(undo ? undo->redoMenuItemTitle() : QStringLiteral("Redo")));
        redoAction_->setEnabled(undo && undo->canRedo());
    }
}

void AppController::undoUsed()
{
    undoOrRedo(false);
}

void AppController::redoUsed()
{
    undoOrRedo(true);
}

void AppController::undoOrRedo(bool redo)
{
    // A focused text field keeps its own typing history.
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, redo ? "redo" : "undo");
        return;
    }
    if (PLUndoManager* undo = applicationUndoManager())
        redo ? undo->redo() : undo->undo();
    updateUndoItems();
}

void AppController::copyUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, "copy");
        return;
    }
    if (const auto inspector = firstInspectorOfChain())
        inspector->copyFirstInspectedObject();
}

void AppController::pasteUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, "paste");
        return;
    }
    if (const auto inspector = firstInspectorOfChain())
        inspector->pasteFirstInspectedObject();
}

void AppController::pasteLocalUsed()
{
    if (QWidget* text = focusedTextWidget()) {
        QMetaObject::invokeMethod(text, "paste");
        return;
    }
    if (const auto inspector = firstInspectorOfChain())
        inspector->pasteLocalFirstInspectedObject();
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

void AppController::restoreWindowsAtLaunch()
{
    if (defaults().boolForKey(kInstallationMode)) {
        if (inspectorWindow_)
            inspectorWindow_->hide();
        if (workspaceWindow_)
            workspaceWindow_->hide();
        // Hidden and never placed, they keep the positions stored before.
        restoreWindowPositions(false);
    } else {
        // Placed now that the workspace window has its launch size; stored frames win.
        placeWindowsApart();
        restoreWindowPositions(true);
    }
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

void AppController::delayedLaunch()
{
    if (ShellSeams::launchCompileInProgress().value_or(false)) {
        QTimer::singleShot(kDelayedLaunchMs, this, &AppController::delayedLaunch);
        return;
    }
    if (finishedLaunching_)
        return;
    finishedLaunching_ = true;

    if (!loadFileOnLaunch_.isEmpty()) {
        // The starting point runs without asking (a new project and the output mode) and the
        // user's choice comes back afterwards.
        const QString key = QStringLiteral("showStartingPointWindow");
        QVariant shown = defaults().objectForKey(key);
        if (!shown.isValid()) {
            shown = qint64(1);
            defaults().setObject(shown, key);
        }
        defaults().setInteger(0, key);
        if (!ShellSeams::openStartingPointWindow())
            restoreOutputMode();
        defaults().setObject(shown, key);
        defaults().synchronize();
        if (!MyDocument::isProjectType(QFileInfo(loadFileOnLaunch_).suffix()) && QFileInfo(loadFileOnLaunch_).suffix().compare(QLatin1String("mirx"), Qt::CaseInsensitive) != 0)
            addFilesToFirstPage({loadFileOnLaunch_});
        else if (!ShellSeams::openProject(loadFileOnLaunch_))
            PLLog("ERR: %s - nothing can open %s in this build", __func__, qPrintable(loadFileOnLaunch_));
    } else if (!ShellSeams::openStartingPointWindow()) {
        restoreOutputMode();
    }
}

// Without a starting point, the window output mode shows the canvas in its output window.
void AppController::restoreOutputMode()
{
    if (!windowOutputController_) {
        windowOutputController_ = std::make_unique<ProjCanvasWindowController>();
        if (!windowOutputController_->hasStoredFrame())
            placeOutputWindowApart();
    }
    windowOutputController_->recalculate();
    windowOutputController_->pushDisplaysToCanvas();
}

void AppController::_renderAllUIItems()
{
    ShellSeams::uiItemRenderer.runEach(ShellSeams::uiItemRendererOrder());
    if (Canvas* canvas = Canvas::mainCanvas())
        canvas->setRenderLayerThumbsNextPass(true);
}

void AppController::restoreWindowPositions(bool place)
{
    const double screenHeight = firstScreenHeight();
    const std::pair<const QString*, QWidget*> windows[] = {{&kWorkspaceWindowKey, workspaceWindow_},
                                                           {&kInspectorWindowKey, inspectorWindow_}};
    for (const auto& [key, window] : windows) {
        const QString text = defaults().stringForKey(*key);
        if (!window || text.isNull())
            continue;
        const std::optional<QRectF> stored = PLRectString::toRect(text);
        if (!stored) {
            PLLog("ERR: %s - unusable window position \"%s\" under %s", __func__, qPrintable(text), qPrintable(*key));
            continue;
        }
        if (place) {
            window->move(WindowPositions::restoredTopLeft(*stored, screenHeight));
            // A frame stored on a screen that is gone comes onto one that is there.
            keepOnScreen(window);
        }
        restored_.insert(*key, WindowPositions::Restored{*stored, window->pos()});
    }
}

void AppController::hardwareLearnFlagChanged()
{
    auto* window = qobject_cast<QMainWindow*>(workspaceWindow_.data());
    if (!window)
        return;
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu() || top->text() != QLatin1String("Workspace"))
            continue;
        for (QAction* item : top->menu()->actions())
            if (item->text() == QLatin1String("Hardware Learn Toggle"))
                item->setChecked(TheApplication::hardwareLearnFlag());
    }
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

void AppController::saveWindowPositions()
{
    const double screenHeight = firstScreenHeight();
    const std::pair<const QString*, QWidget*> windows[] = {{&kWorkspaceWindowKey, workspaceWindow_},
                                                           {&kInspectorWindowKey, inspectorWindow_}};
    for (const auto& [key, window] : windows) {
        // A window this build does not have keeps the position saved by one that had it.
        if (!window)
            continue;
        const auto restored = restored_.constFind(*key);
        // A window never shown may have no size yet: what it would show at.
        const QSize size = window->size().isEmpty() ? window->sizeHint() : window->size();
        const QRectF stored = WindowPositions::frameToStore(
            window->frameGeometry(), window->isVisible(), window->pos(), screenHeight,
            restored == restored_.constEnd() ? std::nullopt : std::optional<WindowPositions::Restored>(*restored), size);
        // A window that never had a size has no frame worth keeping.
        if (stored.width() < 1 || stored.height() < 1)
            continue;
        defaults().setObject(PLRectString::fromRect(stored), *key);
    }
    defaults().synchronize();
}

// ---------------------------------------------------------------- project and files

namespace {

const QString kCloseWarningTitle = QStringLiteral("Warning!");
const QString kCloseWarning = QStringLiteral("This will close the current project.  Are you sure you want to continue?");

bool isProjectFile(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return MyDocument::isProjectType(ext) || ext.compare(QLatin1String("mirx"), Qt::CaseInsensitive) == 0;
}

bool userConfirmsClosingTheProject()
{
    return PLRunAlertPanel(kCloseWarningTitle, kCloseWarning, QStringLiteral("Yes"), QString(), QStringLiteral("No")) == 1000;
}

} // namespace

bool AppController::locked() const
{
    return TheApplication::isLockScreenActive();
}

void AppController::setUpProjectManager()
{
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    // What the launch wiring set wins; the rest is the application's.
    ProjectFileManager::Parts parts = manager->parts();
    // The workspace window and the workspace panel's title both show the project's name.
    if (!parts.setProjectTitle)
        parts.setProjectTitle = [](const QString& title) {
            AppController* c = AppController::mainInstance();
            if (c && c->workspaceChainWindow_)
                c->workspaceChainWindow_->setWindowTitle(title);
            if (const auto workspace = WorkspaceInspector::mainInstance(); workspace && workspace->objectView())
                workspace->objectView()->setRightJustifiedTitle(title);
        };
    ProjectParts::fillUnset(parts, ProjectParts::application());
    manager->setParts(std::move(parts));
}

void AppController::makeApplicationMenu()
{
    auto* main = qobject_cast<QMainWindow*>(workspaceChainWindow_.get());
    if (!main || applicationMenuMade_)
        return;
    applicationMenuMade_ = true;
    QMenuBar* bar = main->menuBar();
    QMenu* file = nullptr;
    for (QAction* top : bar->actions())
        if (top->menu() && top->text() == QLatin1String("File"))
            file = top->menu();
    if (!file)
        file = bar->addMenu(QStringLiteral("File"));
    // The project items go before the Quit item the window made.
    QAction* before = file->actions().value(0);
    auto add = [&](const QString& title, const QKeySequence& keys, auto fn) {
        auto* a = new QAction(title, file);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // The one application menu: its keys work in every window, as Quit's do.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, this, fn);
        file->insertAction(before, a);
        return a;
    };
    add(QStringLiteral("New Project"), QKeySequence::New, [this] { newUsed(true); });
    add(QStringLiteral("Open…"), QKeySequence::Open, [this] { openUsed(); });
    openRecentMenu_ = new QMenu(QStringLiteral("Open Recent"), file);
    file->insertMenu(before, openRecentMenu_);
    connect(openRecentMenu_, &QMenu::aboutToShow, this,
            [this] { ProjectFileManager::mainInstance()->populateOpenRecentMenu(openRecentMenu_); });
    ProjectFileManager::mainInstance()->populateOpenRecentMenu(openRecentMenu_);
    add(QStringLiteral("Open Demo Project"), QKeySequence(), [this] { openDemo(); });
    auto* fromTemplate = new QMenu(QStringLiteral("New Project from Template"), file);
    file->insertMenu(before, fromTemplate);
    file->insertSeparator(before);
    add(QStringLiteral("Save"), QKeySequence::Save, [this] { saveUsed(); });
    add(QStringLiteral("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { saveAsUsed(); });
    add(QStringLiteral("Update Preset and Save"), QKeySequence(), [this] { updateAndSaveUsed(); });
    add(QStringLiteral("Update Preset and Save As…"), QKeySequence(), [this] { updateAndSaveAsUsed(); });
    add(QStringLiteral("Revert to Saved"), QKeySequence(), [this] { revertUsed(); });
    add(QStringLiteral("Reveal Project in File Manager"), QKeySequence(), [this] { revealCurrentProjectInFinderUsed(); });
    file->insertSeparator(before);
    add(QStringLiteral("Import Files…"), QKeySequence(), [this] { fileImportUsed(); });
    file->insertSeparator(before);

    QMenu* workspace = bar->addMenu(QStringLiteral("Workspace"));
    QAction* learn = workspace->addAction(QStringLiteral("Hardware Learn Toggle"));
    learn->setCheckable(true);
    learn->setChecked(TheApplication::hardwareLearnFlag());
    connect(learn, &QAction::triggered, this, [this] { workspaceHLM(); });

    // The Templates menu and the File menu's templates follow the template folders.
    QMenu* templates = bar->addMenu(QStringLiteral("Templates"));
    TemplateWindowController* templateWindow = TemplateWindowController::global();
    TemplateWCAllTemplatesController::MenuHosts hosts;
    hosts.mainMenuTemplatesMenu = templates;
    hosts.mainMenuTemplatesMenuDisabledLoadItem = templateWindow->addFixedTemplatesMenuItems(templates);
    hosts.fileMenuTemplatesSubmenu = fromTemplate;
    templateWindow->setMenuHosts(hosts);
    templateWindow->updateAllRelevantMenus();

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    connect(window->addAction(QStringLiteral("Workspace")), &QAction::triggered, this, [this] { workspaceManagerUsed(); });
    connect(window->addAction(QStringLiteral("Inspector")), &QAction::triggered, this, [this] { inspectorUsed(); });
    WorkspaceDSOutlineViewCtrlr* dataSources = WorkspaceDSOutlineViewCtrlr::mainController();
    dataSources->installMenuItem(window);
    dataSources->setShowInspector([this] {
        if (inspectorWindow_ && !inspectorWindow_->isVisible())
            inspectorUsed();
    });
    QAction* lock = window->addAction(QStringLiteral("Lock Windows"));
    lock->setCheckable(true);
    lock->setChecked(windowLockFlag());
    connect(lock, &QAction::toggled, this, [this](bool on) { lockWindowsUsed(on); });
}

void AppController::setLaunchOptions(const LaunchOptions& options)
{
    launchContentGiven_ = options.givesLaunchContent();
    for (const QString& path : options.openFiles) {
        if (finishedLaunching_) {
            application_openFile(path);
            continue;
        }
        // A project handed over wins; media files wait for the first page.
        if (isProjectFile(path) || loadFileOnLaunch_.isEmpty() || !isProjectFile(loadFileOnLaunch_))
            loadFileOnLaunch_ = QFileInfo(path).absoluteFilePath();
    }
}

bool AppController::application_openFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!finishedLaunching_) {
        loadFileOnLaunch_ = path;
        return true;
    }
    if (locked())
        return true;
    if (isProjectFile(path))
        ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
    else
        addFilesToFirstPage({path});
    return true;
}

bool AppController::application_openFileWithoutUI(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!finishedLaunching_) {
        loadFileOnLaunch_ = path;
        return true;
    }
    if (!locked())
        ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
    return true;
}

void AppController::openProjectFile(const QString& path)
{
    ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
}

void AppController::addFilesToFirstPage(const QStringList& paths)
{
    const auto pages = PLPageController::defaultController();
    const auto page = pages ? pages->firstPage() : nullptr;
    if (!page || paths.isEmpty())
        return;
    page->copyFilesAtPaths(paths, page->contentsCount());
}

void AppController::openStartingPointWindow()
{
    // Layers the command line put on the canvas are the launch's content: no project replaces them.
    if (launchContentGiven_) {
        restoreOutputMode();
        return;
    }
    StartingPointWindow::Actions actions;
    actions.newProject = [this] { newUsed(false); };
    actions.restoreOutputMode = [this] { restoreOutputMode(); };
    actions.workspaceTemplates = [] { return TemplateWindowController::global()->startingPointTemplates(); };
    actions.applyWorkspaceTemplate = [](const QVariant& item) {
        TemplateWindowController::global()->workspaceTemplateItemChosen(item.toUrl());
    };
    StartingPointWindow::openStartingPointWindow(*ProjectFileManager::mainInstance(), actions);
    ensureLaunchWorkspace();
}

void AppController::showWorkspaceWindow()
{
    if (workspaceWindow_ && !defaults().boolForKey(kInstallationMode))
        workspaceWindow_->show();
}

// Whatever the starting point's choice came to (an Open cancelled, a file that did not open,
// "don't show again"), the launch does not end on an empty workspace: a new project then.
void AppController::ensureLaunchWorkspace()
{
    QTimer::singleShot(kEnsureWorkspaceMs, this, [this] {
        if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
            ensureLaunchWorkspace();   // a panel or an alert of the choice is still up
            return;
        }
        Canvas* canvas = Canvas::mainCanvas();
        const bool noLayers = !canvas || !canvas->layerArray() || canvas->layerArray()->lockCreateArrayCopy().isEmpty();
        const auto plugins = ProjPlugins::mainInstance();
        const bool noPlugins = !plugins || plugins->plugins().isEmpty();
        if (noLayers && noPlugins && ProjectFileManager::mainInstance()->pathToOpenProject().isEmpty())
            newUsed(false);
    });
}

bool AppController::closeStartingPointWindowIfModal()
{
    return StartingPointWindow::closeStartingPointWindowIfModal();
}

void AppController::newUsed(bool fromMenu)
{
    if (locked())
        return;
    if (fromMenu && !userConfirmsClosingTheProject())
        return;
    ProjectFileManager::mainInstance()->newProject();
}

void AppController::openUsed()
{
    if (locked() || !userConfirmsClosingTheProject())
        return;
    ProjectFileManager::mainInstance()->open();
}

QString AppController::demoProjectPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mirx/Demo.mirx6"));
}

void AppController::openDemo()
{
    if (locked())
        return;
    const QString demo = demoProjectPath();
    if (!demo.isEmpty())
        ProjectFileManager::mainInstance()->_openProject(demo, std::nullopt, true);
}

void AppController::saveUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->save();
}

void AppController::saveAsUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->saveAs();
}

namespace {

// The first half of update-and-save: false, and nothing done, when there is no preset list to update.
bool updateSelectedPreset(ProjectFileManager* manager)
{
    if (!manager->parts().updateSelectedPreset)
        return false;
    manager->parts().updateSelectedPreset();
    return true;
}

} // namespace

void AppController::updateAndSaveUsed()
{
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    if (!locked() && updateSelectedPreset(manager))
        manager->save();
}

void AppController::updateAndSaveAsUsed()
{
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    if (!locked() && updateSelectedPreset(manager))
        manager->saveAs();
}

void AppController::revertUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->revert();
}

void AppController::revealCurrentProjectInFinderUsed()
{
    if (locked())
        return;
    if (!ProjectFileManager::mainInstance()->revealProjectInFinder() && !PLWillFullscreenHideAModal())
        PLRunAlertPanel(QStringLiteral("No Open Project"),
                        QStringLiteral("There is no project to reveal in the Finder. Try saving the current project."),
                        QStringLiteral("Ok"));
}

void AppController::fileImportUsed()
{
    if (locked())
        return;
    const QString stored = defaults().stringForKey(QStringLiteral("lastImportLocation"));
    const QString start = stored.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : stored;
    QFileDialog dialog(nullptr, QStringLiteral("Import Files"), start);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setToolTip(QStringLiteral("Select files to add to the first page"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    addFilesToFirstPage(dialog.selectedFiles());
}

void AppController::workspaceManagerUsed()
{
    if (locked() || !workspaceChainWindow_)
        return;
    QWidget* w = workspaceChainWindow_.get();
    auto& chains = InspectorChainManager::mainManager();
    // The window holds the only menu bar: the command folds its workspace away and keeps the
    // bar up, and a second choice unfolds it.
    if (w->isVisible() && chains.workspaceChainShown()) {
        chains.setWorkspaceChainShown(false);
        return;
    }
    chains.setWorkspaceChainShown(true);
    w->show();
    w->raise();
    w->activateWindow();
    keepOnScreen(w);
}

void AppController::inspectorUsed()
{
    if (locked() || !inspectorWindow_)
        return;
    QWidget* w = inspectorWindow_;
    if (w->isVisible()) {
        InspectorChainManager::mainManager().setInspectorChainWindowClosedAutomatically(false);
        w->hide();
        return;
    }
    w->show();
    w->raise();
    w->activateWindow();
    keepOnScreen(w);
}

void AppController::lockWindowsUsed(bool on)
{
    if (locked())
        return;
    setWindowLockFlag(on);
    defaults().setBool(on, QStringLiteral("windowLock"));
    defaults().synchronize();
    NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawWindowsNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawInspectorsNotification"));
}

void AppController::workspaceHLM()
{
    if (!locked())
        TheApplication::setHardwareLearnFlag(!TheApplication::hardwareLearnFlag());
}
