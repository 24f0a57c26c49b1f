#pragma once
// The application delegate and the skeleton of start-up and shutdown: its set-up brings up the
// application-wide services and the canvas; when launching has finished it starts the UI-item
// render loop, keeps the display awake and restores the window positions; a quarter of a second
// later the delayed launch opens the handed-over file or the starting point. On quit it asks
// for confirmation and on termination saves what must not be lost.
// Main thread only; the UI-item render tick runs on the render loop's own thread.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "shell/ControlInputLaunch.h"
#include "shell/WindowPositions.h"

class ControlTick;
class PLThreadLoop;
class ProjCanvasWindowController;
class QThreadPool;
class ScreenSaverInhibitor;
class UserDefaults;

class AppController : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Cancel, Now };

    // With the application's OSC, MIDI and DMX managers, or with the ones given (tests).
    AppController();
    explicit AppController(ControlInputManagers managers);
    // Stops the control tick and closes the OSC and MIDI managers: the process's last step.
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The controller, or null before it is made.
    static AppController* mainInstance();
    // Class set-up, once: the "AdHoc" queue, the "Mirx6" log folder (20 logs), the version line.
    static void initializeClass();
    // Concurrent queue for short background jobs; never released. Any thread.
    static QThreadPool* adHocQueue();

    // ---- Interface
    // Makes the stand-in workspace window and applies the interface settings.
    void loadMainInterface();
    // Edit menu: a focused text field copies or pastes its text; otherwise the first inspector
    // of the inspector chain copies or pastes its first inspected object.
    void copyUsed();
    void pasteUsed();
    void pasteLocalUsed();
    QWidget* workspaceWindow() const { return workspaceWindow_; }
    void setWorkspaceWindow(QWidget* window) { workspaceWindow_ = window; }
    QWidget* inspectorWindow() const { return inspectorWindow_; }
    // The workspace inspector's window, placed beside the workspace window.
    QWidget* workspaceInspectorChainWindow() const { return workspaceChainWindow_.get(); }
    void setInspectorWindow(QWidget* window) { inspectorWindow_ = window; }
    // When set, workspace windows refuse moves, resizes, closes and tab drags. Any thread.
    static bool windowLockFlag();
    static void setWindowLockFlag(bool on);

    // ---- Control input and the control tick
    ControlInputLaunch& controlInput() { return *controlInput_; }
    ControlTick& controlTick() { return *controlTick_; }

    // ---- Launch
    void applicationDidFinishLaunchingNotification();
    void delayedLaunch();
    // The window output mode, made by the delayed launch when no starting point restores the
    // output mode; kept for the process. Null before.
    ProjCanvasWindowController* windowOutputController() const { return windowOutputController_.get(); }
    bool finishedLaunching() const { return finishedLaunching_; }
    // A file handed over before launching finished; opened by the delayed launch.
    QString loadFileOnLaunch() const { return loadFileOnLaunch_; }
    void setLoadFileOnLaunch(const QString& path) { loadFileOnLaunch_ = path; }
    // The UI-item render loop (null before launch finished); others perform work on its run
    // loop and change its period.
    PLThreadLoop* uiItemRenderLoop() const { return uiItemRenderLoop_.get(); }
    // 1/"itemRenderingFPS" (the rate held to 1...30 per second), 0.05 s when unset or unusable.
    static double uiItemRenderPeriod(const UserDefaults& defaults);
    void _renderAllUIItems();

    // ---- Quit
    TerminateReply applicationShouldTerminate();
    // The Quit item and the main window's close button: quits when the confirmation allows;
    // answers whether the quit goes ahead (also when it already does).
    bool requestQuit();
    // Quits through the normal termination, without asking (timed smoke runs).
    void terminateWithoutConfirmation();
    void applicationWillTerminateNotification();
    // The last step of the termination: stops and joins the file watcher's thread, every movie
    // decode thread and the movie and file-player workers (each waited for a bounded time), so
    // that nothing runs while the statics are destroyed.
    static void stopWorkerThreadsForExit();

private:
    class AddressSpaceDelegate;
    void hardwareLearnFlagChanged();
    // Moves the two windows to their stored positions (place) or only remembers them, so that a
    // window still hidden where it was at termination keeps what was stored.
    void restoreWindowPositions(bool place);
    void placeWorkspaceBesideMainWindow();
    void saveWindowPositions();
    void restoreOutputMode();

    bool finishedLaunching_ = false;
    bool quitting_ = false;
    bool terminated_ = false;
    bool editMenuMade_ = false;
    QString loadFileOnLaunch_;
    std::unique_ptr<QWidget> standInWindow_;
    // The two inspector chains' windows: the workspace inspector's and the floating one.
    std::unique_ptr<QWidget> workspaceChainWindow_;
    std::unique_ptr<QWidget> inspectorChainWindow_;
    QPointer<QWidget> workspaceWindow_;
    QPointer<QWidget> inspectorWindow_;
    std::shared_ptr<AddressSpaceDelegate> addressSpaceDelegate_;
    PLObserverToken hardwareLearnObserver_;
    ScreenSaverInhibitor* screenSaver_ = nullptr;   // child of this
    std::unique_ptr<ProjCanvasWindowController> windowOutputController_;
    std::unique_ptr<PLThreadLoop> uiItemRenderLoop_;   // stopped first in the destructor
    std::unique_ptr<ControlInputLaunch> controlInput_;
    std::unique_ptr<ControlTick> controlTick_;
    // What each stored window (by its defaults key) was restored to at launch.
    QHash<QString, WindowPositions::Restored> restored_;
};
