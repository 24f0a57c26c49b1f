#pragma once
// The application delegate: made by the launch table (shell/LaunchTable.h), which also runs its
// launch and termination steps. Making it starts the OSC, MIDI and DMX managers; the table then
// starts its control tick, its UI-item render loop, keeps the display awake and restores the
// window positions, and a quarter of a second later the delayed launch opens the handed-over
// file or the starting point. On quit it asks for confirmation. Its windows (AppWindows), its
// project and files (AppDocuments) and its menus (AppMenus) are classes of their own.
// Main thread only; the UI-item render tick runs on the render loop's own thread.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "shell/ControlInputLaunch.h"

class AppDocuments;
class AppMenus;
class AppWindows;
class ControlTick;
class HWUsagePairStatusItem;
class LaunchOpening;
struct LaunchOptions;
class PLThreadLoop;
class ProjCanvas;
class ProjCanvasWindow;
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

    AppWindows& windows() { return *windows_; }
    AppDocuments& documents() { return *documents_; }
    AppMenus& menus() { return *menus_; }
    // Makes the two windows and the menus, wires the inspector chains to them and shows the
    // workspace window.
    void loadMainInterface();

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
    void keepDisplayAwake();
    void letDisplaySleep();
    // The hardware-usage item in the tray (or its window); replacing it or setting none removes
    // the one held from the desktop.
    void setHwUsageStatusItem(std::unique_ptr<HWUsagePairStatusItem> item);
    HWUsagePairStatusItem* hwUsageStatusItem() const { return hwUsageStatusItem_.get(); }
    // At the end of launching: the item, when "showHWUsageMenuBarItem" is absent or true.
    void showHwUsageStatusItemAtLaunch();
    // The starting point or the handed-over file; re-armed while a launch compile runs.
    void delayedLaunch();
    // What runs once the delayed launch has opened the starting point or the file (the version
    // check).
    void setAfterLaunchOpening(std::function<void()> next) { afterLaunchOpening_ = std::move(next); }
    // What the delayed launch opens: the documents, or what is given (null: the documents again).
    void setLaunchOpening(LaunchOpening* opening);
    // The output mode chosen for launch ("selectedFullscreenTab"), once the starting point is
    // done or skipped.
    void restoreOutputMode();
    // The output settings, made with the main interface (or by the first restore); nothing shows
    // on the outputs before the first restore. Kept for the process.
    ProjCanvas& projCanvas();
    // The window output mode; null before the output settings are made.
    ProjCanvasWindowController* windowOutputController() const;
    // The output settings window (Window menu "Output Setup…"); null before the main interface.
    ProjCanvasWindow* canvasSettingsWindow() const;
    // The Window menu's two output items.
    void fullscreenUsed();
    void fullscreenToggleUsed();
    // The Workspace menu's "OSCQuery Browser": opens the browser window, or closes it while it
    // shows; nothing under the lock screen.
    void workspaceShowOSCQueryBrowser();
    // The Help menu's "Report a Bug": the bug reporter's panel, unless the lock screen is up.
    void helpReportBug();
    bool finishedLaunching() const { return finishedLaunching_; }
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

    bool finishedLaunching_ = false;
    bool quitting_ = false;
    std::unique_ptr<AppWindows> windows_;
    std::unique_ptr<AppDocuments> documents_;
    std::unique_ptr<AppMenus> menus_;
    LaunchOpening* launchOpening_ = nullptr;   // the documents when null
    std::function<void()> afterLaunchOpening_;
    std::shared_ptr<AddressSpaceDelegate> addressSpaceDelegate_;
    ScreenSaverInhibitor* screenSaver_ = nullptr;   // child of this
    QPointer<ProjCanvasWindow> canvasSettingsWindow_;   // owned; deleted with the controller
    std::unique_ptr<PLThreadLoop> uiItemRenderLoop_;   // stopped first in the destructor
    std::unique_ptr<ControlInputLaunch> controlInput_;
    std::unique_ptr<ControlTick> controlTick_;
    std::unique_ptr<HWUsagePairStatusItem> hwUsageStatusItem_;
};
