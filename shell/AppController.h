#pragma once
// The application delegate: made by the launch table (shell/LaunchTable.h), which also runs its
// launch and termination steps. Making it starts the OSC, MIDI and DMX managers; the table then
// starts its control tick, its UI-item render loop, keeps the display awake and restores the
// window positions, and a quarter of a second later the delayed launch opens the handed-over
// file or the starting point. On quit it asks for confirmation.
// Main thread only; the UI-item render tick runs on the render loop's own thread.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "shell/ControlInputLaunch.h"
#include "shell/WindowPositions.h"

class ControlTick;
struct LaunchOptions;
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
    // Stops the control tick and closes the OSC and MIDI managers.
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
    // Edit menu: a focused text field undoes or redoes its typing; otherwise the application's
    // undo history steps back or forth.
    void undoUsed();
    void redoUsed();
    QWidget* workspaceWindow() const { return workspaceWindow_; }
    // Shows the workspace window again (not in installation mode): a layer's tabs moved out of it
    // into a window of their own leave it hidden.
    void showWorkspaceWindow();
    void setWorkspaceWindow(QWidget* window) { workspaceWindow_ = window; }
    QWidget* inspectorWindow() const { return inspectorWindow_; }
    // The workspace inspector's window, placed beside the workspace window.
    QWidget* workspaceInspectorChainWindow() const { return workspaceChainWindow_.get(); }
    void setInspectorWindow(QWidget* window) { inspectorWindow_ = window; }
    // When set, workspace windows refuse moves, resizes, closes and tab drags. Any thread.
    static bool windowLockFlag();
    static void setWindowLockFlag(bool on);

    // ---- Project and files (the application menu's File items and the starting point)
    // What the command line asked: files are handed over as the desktop hands them; options that
    // put layers on the canvas keep the launch from starting a project over them.
    void setLaunchOptions(const LaunchOptions& options);
    // A file handed over by the desktop or the command line. Before launching finished it is
    // kept for the delayed launch (a later one replaces it); then a project (".mirx6", ".mirx5",
    // ".mirx", any case) opens and any other file goes to the end of the first media-bin page.
    // Answers true for every path but an empty one.
    bool application_openFile(const QString& path);
    // The same, but after launch every path is opened as a project.
    bool application_openFileWithoutUI(const QString& path);
    // The starting point (what ShellSeams::openStartingPointWindow is set to): the window, or a
    // new project when the user turned it off; nothing when the command line gave the canvas
    // its layers. Returns once the window is closed.
    void openStartingPointWindow();
    bool closeStartingPointWindowIfModal();
    // Opens a handed-over file after the launch (what ShellSeams::openProject is set to).
    void openProjectFile(const QString& path);
    // File menu. fromMenu: New asks "Warning!" first.
    void newUsed(bool fromMenu);
    void openUsed();
    void openDemo();
    void saveUsed();
    void updateAndSaveUsed();
    void saveAsUsed();
    void updateAndSaveAsUsed();
    void revertUsed();
    void revealCurrentProjectInFinderUsed();
    void fileImportUsed();
    // Window menu.
    void workspaceManagerUsed();
    void inspectorUsed();
    void lockWindowsUsed(bool on);
    void workspaceHLM();
    // The "Open Recent" submenu of the File menu (rebuilt each time it opens), or null.
    QMenu* openRecentMenu() const { return openRecentMenu_; }
    // The demonstration project among the installed data ("mirx/Demo.mirx6"), or empty.
    static QString demoProjectPath();

    // ---- Control input and the control tick
    ControlInputLaunch& controlInput() { return *controlInput_; }
    ControlTick& controlTick() { return *controlTick_; }

    // ---- Launch (steps of the launch table, each with its counterpart at quit)
    static constexpr int kDelayedLaunchMs = 250;
    void startControlTick();
    void stopControlTick();
    // 1/"itemRenderingFPS"; the canvas's thumbnail run loop while it runs.
    void startUIItemRenderLoop();
    void stopUIItemRenderLoop();
    // Installation mode hides both windows; otherwise they go where they were stored.
    void restoreWindowsAtLaunch();
    void saveWindowPositions();
    void keepDisplayAwake();
    void letDisplaySleep();
    // The starting point or the handed-over file; re-armed while a launch compile runs.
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
    // The last step of the termination: stops and joins the file watcher's thread, every movie
    // decode thread and the movie and file-player workers (each waited for a bounded time), so
    // that nothing runs while the statics are destroyed.
    static void stopWorkerThreadsForExit();

private:
    class AddressSpaceDelegate;
    void hardwareLearnFlagChanged();
    // The two windows' places on a first launch: on the first screen, side by side.
    void placeWindowsApart();
    void placeOutputWindowApart();
    // Moves the two windows to their stored positions (place) or only remembers them, so that a
    // window still hidden where it was at termination keeps what was stored.
    void restoreWindowPositions(bool place);
    void restoreOutputMode();
    void ensureLaunchWorkspace();
    void setUpProjectManager();
    void makeApplicationMenu();
    // The Edit menu's Undo and Redo: the history's titles, enabled when there is a step.
    void updateUndoItems();
    void undoOrRedo(bool redo);
    void addFilesToFirstPage(const QStringList& paths);
    bool locked() const;

    bool finishedLaunching_ = false;
    bool quitting_ = false;
    bool editMenuMade_ = false;
    QPointer<QAction> undoAction_;
    QPointer<QAction> redoAction_;
    PLObserverToken undoObserver_;
    QString loadFileOnLaunch_;
    bool launchContentGiven_ = false;
    bool applicationMenuMade_ = false;
    QPointer<QMenu> openRecentMenu_;
    // The two inspector chains' windows: the workspace window (the main window, with the menu bar)
    // and the floating inspector.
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
