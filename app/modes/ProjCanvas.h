#pragma once
// The canvas output settings: the process-wide owner of the three output modes (tab 0 window,
// tab 1 fullscreen, tab 2 advanced) and of the skip-canvas-render switch. Its display update
// keeps the fullscreen and advanced display lists in step with the attached screens (matched by
// direct display ID, one display per screen), lets each mode that needs it recalculate, and has
// only the selected tab's mode push its copies to the canvas. It also chooses the mode used at
// launch ("selectedFullscreenTab"), remembers the last fullscreen-type tab ("lastOutputModeTab")
// and toggles between it and the last other tab.
//
// The settings window is a view above this model (app/modes/views): it reaches the model through
// this interface and is told of changes through ProjCanvasView, held weakly. Without a view the
// model keeps the selected tab, the window level and the launch checkboxes itself, so the launched
// program behaves the same before the window is made. The window mode is made here; the other two
// modes are handed in with setModeController (a tab without one forwards nothing).
//
// Main thread only, except updateDisplayArrays*, which moves itself to the main thread.
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasOutputs.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>

class Canvas;
class QScreen;
class QTimer;
class ProjCanvasController;
class ProjCanvasWindowController;
class PLUndoManager;

// What the settings window shows of the model. Every call comes on the main thread.
class ProjCanvasView {
public:
    virtual ~ProjCanvasView() = default;
    // Show tab `index` as selected without reporting it back as a user's change.
    virtual void selectTab(int index) = 0;
    // The window's level: 1011 over fullscreen outputs, 3 floating; above 0 it stays on top.
    virtual void windowLevelChanged(int level) = 0;
    // The three use-on-launch checkboxes, tab 0 first.
    virtual void launchButtonsChanged(const std::array<bool, 3>& checked) = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool isWindowVisible() const = 0;
};

class ProjCanvas : public std::enable_shared_from_this<ProjCanvas> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int kTabCount = 3;
    static constexpr int kFullscreenLevel = 1011;   // over the fullscreen outputs
    static constexpr int kFloatingLevel = 3;

    // The singleton, made (with its window mode, which then pushes) on the first call, which must
    // come on the main thread.
    static ProjCanvas* mainInstance();
    // The launch's way to make it early: nothing is pushed until restoreFullscreenState, once the
    // launch has placed its windows. Later calls return the singleton.
    static ProjCanvas* makeMainInstanceForLaunch();
    // Whether the singleton exists, without making it.
    static bool hasMainInstance();

    // ---- Process-wide skip switch (read by the canvas pass and the output views)
    static bool skipCanvasRenderFlag();
    // An unchanged value does nothing; else it is stored, the displays are refreshed and
    // "SkipCanvasRenderFlagChanged" is posted.
    static void setSkipCanvasRenderFlag(bool flag);
    // Every mode recalculates and the selected one pushes, without the fullscreen warning; the
    // class-level one refreshes the singleton, if made.
    static void forceDisplayRefresh();
    void _forceDisplayRefresh();
    // True when some screen holds at least a tenth of the rectangle's area.
    static bool isRectMostlyOnscreen(const QRectF& rect);

    // `canvas` null: the main canvas. Made through mainInstance or create.
    ProjCanvas(Key, const std::shared_ptr<Canvas>& canvas);
    ~ProjCanvas();
    ProjCanvas(const ProjCanvas&) = delete;
    ProjCanvas& operator=(const ProjCanvas&) = delete;
    // A model that is not the singleton (tests). `pushAtCreation` runs the first tab change.
    static std::shared_ptr<ProjCanvas> create(const std::shared_ptr<Canvas>& canvas = {}, bool pushAtCreation = true);

    // ---- Modes
    // Tab 1 (fullscreen) and tab 2 (advanced) take their controllers here; tab 0 keeps its own.
    // The controller's update requests come to this object from then on. Other indexes and tab 0
    // are refused.
    void setModeController(int tabIndex, std::shared_ptr<ProjCanvasController> controller);
    // The controller of a tab; null for an index outside 0..2 or a tab without one.
    std::shared_ptr<ProjCanvasController> controllerForTab(int tabIndex) const;
    std::shared_ptr<ProjCanvasWindowController> windowController() const { return windowController_; }
    std::shared_ptr<ProjCanvasController> fullscreenController() const { return controllerForTab(1); }
    std::shared_ptr<ProjCanvasController> advancedController() const { return controllerForTab(2); }
    // The program quits (the launch table's stop of the window frames): each mode's controller
    // keeps its settings in the defaults (the window's sizing, the fullscreen and advanced outputs).
    void applicationWillTerminate();

    // ---- The view
    void setView(const std::shared_ptr<ProjCanvasView>& view);
    std::shared_ptr<ProjCanvasView> view() const { return view_.lock(); }

    // ---- Display update (any thread; moves itself to the main thread)
    void updateDisplayArrays() { updateDisplayArraysShowingFullscreenWarning(true); }
    void updateDisplayArraysShowingFullscreenWarning(bool showWarning);
    // Makes one display list follow the screens (ProjScreens::screens), under its write lock.
    // Null: logged, nothing else.
    static void updateCountOfArrayOfDisplayPtrs(CanvasDisplayArray* array);
    void updateDisplayView();

    // ---- Tabs
    int selectedTabIndex() const { return selectedTabIndex_; }
    // Selects a tab as the tab view would; an index already selected changes nothing.
    void selectTabViewItemAtIndex(int index);
    // The view reports the user's tab choice.
    void tabViewDidSelectTabViewItem(int index);
    void tabViewUsed();
    int lastSelectedTabIndex() const { return lastSelectedTabIndex_; }
    int lastNonFullscreenTabIndex() const { return lastNonFullscreenTabIndex_; }
    int lastOutputModeTabIndex() const { return lastOutputModeTabIndex_; }
    int windowLevel() const { return windowLevel_; }

    void fullscreenToggle();
    void exitFullscreen();
    void killFullscreenOnMainScreen();
    // Selects the stored launch tab; the first call also makes the first push when creation
    // left it to the launch.
    void restoreFullscreenState();
    // Whether a tab change has pushed a mode yet.
    bool hasPushed() const { return pushed_; }

    // ---- Launch mode
    // A use-on-launch checkbox was clicked; `checked` is its new state.
    void useOnLaunchButtonUsed(bool checked);
    void _updateLaunchButtons();
    const std::array<bool, 3>& launchButtons() const { return launchButtons_; }

    // ---- Window
    void openWindow();
    void closeWindow();
    bool isWindowVisible() const;
    void openSystemSettingsDisplaysClicked();
    void newProject();
    // The undo history of the selected tab's mode; null outside 0..2 or without a controller.
    PLUndoManager* undoManager() const;

private:
    static ProjCanvas* makeMain(bool push);
    void awakeFromNib(bool push);
    void observeScreens();
    void observeScreen(QScreen* screen);
    void adoptController(const std::shared_ptr<ProjCanvasController>& controller);
    void setWindowLevel(int level);

    std::weak_ptr<Canvas> canvas_;
    bool canvasGiven_ = false;
    std::shared_ptr<ProjCanvasWindowController> windowController_;
    std::array<std::shared_ptr<ProjCanvasController>, kTabCount> controllers_;
    std::weak_ptr<ProjCanvasView> view_;

    int selectedTabIndex_ = 0;   // the tab view's selection
    int lastSelectedTabIndex_ = 0;
    int lastNonFullscreenTabIndex_ = 0;
    int lastOutputModeTabIndex_ = 1;
    int windowLevel_ = kFloatingLevel;
    std::array<bool, 3> launchButtons_{true, false, false};
    bool windowVisible_ = false;   // without a view
    bool pushed_ = false;

    PLObserverToken canvasSizeObserver_;
    QPointer<QTimer> screenThrottle_;   // owned (a child of the application); coalesces screen changes
    QList<QMetaObject::Connection> screenConnections_;
};
