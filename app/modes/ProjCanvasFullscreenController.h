#pragma once
// The fullscreen output mode. The user keeps one or more window models; each names the screens it
// spans and a sizing mode, and the canvas is fitted once into the union of those screens' frames,
// so a model over two side-by-side screens spreads one canvas across both, each screen showing its
// own part (mirrored per screen when asked). recalculate() turns the models into the mode's
// displays, one window per used screen; a screen claimed by an earlier model is skipped by later
// ones, and a model naming an absent screen keeps its settings for when the screen returns.
//
// The models persist in the user defaults ("ProjFullscreenModelSnaps"; older installations'
// "ProjFullscreenSizingMode" and "ProjFullscreenFullscreenFlags" are read once when it is absent).
// Edits are applied through a 0.15 s throttle. Esc frees the main screen (killFullscreenOnMainScreen),
// undoable through the mode's own undo manager.
//
// Its tables and layout view live in a panel above this folder, which it reaches only through
// ProjCanvasFullscreenControllerDelegate, held weakly; the panel asks it for rows and models.
// Main thread only; calls that reload the panel move themselves there. The object lock guards the
// model list while the recalculation and the table operations read it; modelWindows is also a
// reader/writer-locked array (lock order: object lock, then the array's lock).
#include "app/modes/PCFWinModel.h"
#include "app/modes/ProjCanvasController.h"
#include "platform/basics/MutLockArray.h"

#include <memory>
#include <mutex>

// What the display cells call when the user changed a display model.
class ProjCanvasFullscreenDisplayTableCellViewDelegate {
public:
    virtual ~ProjCanvasFullscreenDisplayTableCellViewDelegate() = default;
    virtual void currentlySelectedDisplayModelUpdated(const std::shared_ptr<PCFDisplayModel>& model) = 0;
};

// The panel that shows the mode: its two tables and its layout view.
class ProjCanvasFullscreenControllerDelegate {
public:
    virtual ~ProjCanvasFullscreenControllerDelegate() = default;
    // Reload the window table, keep row lastSelectedRow selected, fire no selection action.
    virtual void reloadWindowTableView() = 0;
    // Reload the display table and redraw the layout view.
    virtual void reloadDisplayTableView() = 0;
    // Refresh the cells on screen without reloading.
    virtual void reloadVisibleDisplayCells() = 0;
    virtual void reloadVisibleWindowCells() = 0;
    virtual void setFullscreenViewNeedsDisplay() = 0;
    // The window table's selected row; -1 when none.
    virtual qint64 selectedWindowRow() const = 0;
};

using PCFWinModelArray = MutLockArray<std::shared_ptr<PCFWinModel>>;

class ProjCanvasFullscreenController : public ProjCanvasController,
                                       public ProjCanvasFullscreenDisplayTableCellViewDelegate {
public:
    explicit ProjCanvasFullscreenController(const std::shared_ptr<Canvas>& canvas = {});
    ~ProjCanvasFullscreenController() override;

    void recalculate() override;
    void pushToPrefs() override;
    void applicationWillTerminateNotification() override;
    void killFullscreenOnMainScreen() override;
    void reloadData() override;
    void updateDisplayView() override;

    // Apply the models soon, coalescing bursts; the underscored one applies them now.
    void pushModelWindowsToWindows();
    void _pushModelWindowsToWindows();
    bool isFullscreenOnMainScreen() const;
    void _setMainScreenEnabled(bool enabled, const QList<std::shared_ptr<PCFWinModel>>& winModels);

    // The panel's add and remove buttons.
    void newClicked();
    void deleteClicked();

    std::shared_ptr<PCFWinModel> currentlySelectedFullscreenWindowModel() const;
    void currentlySelectedDisplayModelUpdated(const std::shared_ptr<PCFDisplayModel>& model) override;

    PCFWinModelArray& modelWindows() const { return *modelWindows_; }
    qint64 lastSelectedRow() const { return lastSelectedRow_; }
    void setLastSelectedRow(qint64 row) { lastSelectedRow_ = row; }
    bool ignoreTableSelectionChangeActions() const { return ignoreTableSelectionChangeActions_; }
    void setIgnoreTableSelectionChangeActions(bool flag) { ignoreTableSelectionChangeActions_ = flag; }

    // ---- What the panel's tables ask (main thread)
    qint64 numberOfRowsInWindowTable() const;
    qint64 numberOfRowsInDisplayTable() const;
    // Null outside the list.
    std::shared_ptr<PCFWinModel> windowModelForRow(qint64 row) const;
    // The selected model's display model of that index, or a new disabled one carrying it.
    std::shared_ptr<PCFDisplayModel> displayModelForRow(qint64 row) const;
    // The window table's selection changed to `row` (-1 none); ignored while it is reloaded by code.
    void windowTableSelectionDidChange(qint64 row);
    void reloadWindowTableView();
    void reloadDisplayTableView();
    // The canvas's current size, where the layout view places it.
    QSizeF canvasSize() const;
    // Where the divider between the two tables may sit: at least 73, at most height - 9 - 180.
    static double constrainSplitPosition(double proposed, double splitViewHeight);

    // Held weakly: the panel goes first.
    void setDelegate(const std::weak_ptr<ProjCanvasFullscreenControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<ProjCanvasFullscreenControllerDelegate> delegate() const { return delegate_.lock(); }

protected:
    const char* className() const override { return "ProjCanvasFullscreenController"; }

private:
    void loadModels();
    std::shared_ptr<PCFWinModel> newDefaultWindowModel() const;

    std::shared_ptr<PCFWinModelArray> modelWindows_;
    mutable std::recursive_mutex objectLock_;   // first; then modelWindows_'s lock
    qint64 lastSelectedRow_ = 0;
    bool ignoreTableSelectionChangeActions_ = false;
    std::weak_ptr<ProjCanvasFullscreenControllerDelegate> delegate_;
    // Throttled and undo blocks outlive nothing: they hold this weakly.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
