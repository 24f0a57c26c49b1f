#pragma once
// The base of the output modes. A mode keeps its own display list (CanvasDisplayPtr objects with
// their windows), rebuilds it in recalculate() from its settings, and pushes copies of it to the
// canvas's live outputs, so that later edits never touch the live displays. The push warns once
// before a fullscreen output covers the main screen (and the interface with it).
// Main thread only; the display list is lock-guarded because the canvas side may read it.
#include "app/outputs/CanvasOutputs.h"
#include "platform/foundation/MirxObject.h"

#include <QMetaObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Canvas;
class PLUndoManager;
class UserDefaults;

class ProjCanvasController : public MirxObject {
public:
    // `canvas` null means the main canvas (looked up when needed).
    explicit ProjCanvasController(const std::shared_ptr<Canvas>& canvas = {});
    ~ProjCanvasController() override;
    ProjCanvasController(const ProjCanvasController&) = delete;
    ProjCanvasController& operator=(const ProjCanvasController&) = delete;

    // Rebuilds the display list from the mode's settings; every mode provides its own.
    virtual void recalculate();
    virtual void applicationWillTerminateNotification();
    void pushDisplaysToCanvas();
    void pushDisplaysToCanvasShowingFullscreenWarning(bool showWarning);
    virtual void justSelectedInTabView() {}
    virtual void justDeselectedInTabView() {}
    virtual void pushToPrefs() {}
    virtual void killFullscreenOnMainScreen() {}
    // The settings window's display update: reload the mode's tables (the fullscreen mode's) and
    // redraw its layout view. The mode forwards to its panel, if one is shown.
    virtual void reloadData() {}
    virtual void updateDisplayView() {}

    CanvasDisplayArray& displayArray() const { return *displayArray_; }
    bool needsRecalc() const { return needsRecalc_.load(); }
    void setNeedsRecalc(bool flag) { needsRecalc_.store(flag); }
    bool needsToLoadDefaults() const { return needsToLoadDefaults_.load(); }
    void setNeedsToLoadDefaults(bool flag) { needsToLoadDefaults_.store(flag); }
    std::shared_ptr<PLUndoManager> undoManager() const;
    void setUndoManager(const std::shared_ptr<PLUndoManager>& manager);

    // What a mode calls after a change of its settings, with or without the fullscreen
    // warning. Until the settings window decides which mode pushes, this mode recalculates
    // when needed and pushes itself; a handler replaces that.
    using UpdateHandler = std::function<void(ProjCanvasController* mode, bool showWarning)>;
    void setUpdateDisplayArraysHandler(UpdateHandler handler) { updateHandler_ = std::move(handler); }
    void updateDisplayArraysShowingFullscreenWarning(bool showWarning);
    void updateDisplayArrays() { updateDisplayArraysShowingFullscreenWarning(true); }

    QString description() const override;

protected:
    // The canvas of this mode; null when it is gone (or not made yet).
    std::shared_ptr<Canvas> canvas() const;
    virtual const char* className() const { return "ProjCanvasController"; }
    static UserDefaults& defaults();

private:
    std::weak_ptr<Canvas> canvas_;
    bool canvasGiven_ = false;
    std::shared_ptr<CanvasDisplayArray> displayArray_;
    std::atomic<bool> needsRecalc_{true};
    std::atomic<bool> needsToLoadDefaults_{true};
    std::shared_ptr<PLUndoManager> undoManager_;
    UpdateHandler updateHandler_;
};
