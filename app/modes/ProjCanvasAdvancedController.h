#pragma once
// The advanced output mode: a free list of output windows (windArray, in table order), each
// showing a rectangle of a named tap fitted into a frame of the global screen space (y up). A
// recalculation puts every enabled window on the display it overlaps most (ties to the lower
// screen number), gives it the transform from its frame back to its source rectangle and picks
// the display that drives rendering. Every edit is one step of the mode's own undo history,
// made of whole snapshots ("windows"), and reaches the window's live copy (the canvas's copy
// with the same uuid) at once. The list lives in the user defaults ("ProjFullscreenAdvWindows")
// and is exchanged as CSV (fifteen fields a line, no header).
//
// Its panel (app/modes/views) observes it through ProjCanvasAdvancedControllerDelegate, held
// weakly. Main thread only; tap notifications from other threads are moved to the main thread.
// windArray and the display lists are reader/writer-locked arrays, walked on copies.
#include "app/modes/PCARectTarget.h"
#include "app/modes/ProjCanvasController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/modes/PCAWindowCSVReader.h"
#include "platform/foundation/PLObserverToken.h"

#include <QByteArray>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class CanvasWindowPtr;
class PLMenuRep;

// What the panel does for the mode. Every call comes on the main thread.
class ProjCanvasAdvancedControllerDelegate {
public:
    virtual ~ProjCanvasAdvancedControllerDelegate() = default;
    virtual void reloadTable() {}
    virtual void reloadAllTapCellViews() {}
    virtual void reloadAllWindowFrameCellViews() {}
    virtual void redrawLayoutView() {}
    // The lock toggle's state changed without the user (leaving the tab locks).
    virtual void lockStateChanged(bool locked) { (void)locked; }
    // The table's selected row; -1 for none.
    virtual qint64 selectedRow() const { return -1; }
};

class ProjCanvasAdvancedController : public ProjCanvasController {
public:
    explicit ProjCanvasAdvancedController(const std::shared_ptr<Canvas>& canvas = {});
    ~ProjCanvasAdvancedController() override;

    // ---- the mode
    void recalculate() override;
    void applicationWillTerminateNotification() override;
    void justDeselectedInTabView() override;
    void pushToPrefs() override;
    void killFullscreenOnMainScreen() override;
    void reloadData() override;
    void updateDisplayView() override;

    CanvasWindowArray& windArray() const { return *windArray_; }

    // ---- snapshots and undo. loadSnapshot takes a map with "windows"; anything else that is
    // not a map (an invalid value: none) changes nothing. It neither reloads nor recalculates.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariant& snapshot);
    void applySnapshot(const QVariantMap& snapshot, const QString& undoActionName);
    // Registers a step that applies `before` under `actionName`, and names it.
    void registerUndo(const QVariantMap& before, const QString& actionName);

    // ---- actions
    void newOutputClicked();
    void deleteOutputClicked();   // the panel's selected row
    void deleteOutputAtRow(qint64 row);
    void lockWindowsUsed(bool locked);
    bool windowsLocked() const { return windowsLocked_; }
    void pullCanvasToModel();
    // The user moved or resized the live window `live` (only while unlocked and selected).
    void userResizedCanvasWindowNotification(const CanvasWindowPtr* live);
    void tapsUpdatedNotification();
    std::shared_ptr<PLMenuRep> allTapsMenuRep() const;
    void setAllTapsMenuRep(const std::shared_ptr<PLMenuRep>& menu);

    // ---- the table's edits: model window, then its live copy; one undo step each.
    std::shared_ptr<CanvasWindowPtr> liveCopyOfWindow(const CanvasWindowPtr& window) const;
    void setWindowEnabled(const std::shared_ptr<CanvasWindowPtr>& window, bool enabled);
    void setWindowSource(const std::shared_ptr<CanvasWindowPtr>& window, const QString& source);
    // Typed text; false (nothing changed) unless it holds four numbers. Values are rounded.
    bool setWindowSourceRectFromText(const std::shared_ptr<CanvasWindowPtr>& window, const QString& text);
    bool setWindowFrameFromText(const std::shared_ptr<CanvasWindowPtr>& window, const QString& text);
    void setWindowSizingMode(const std::shared_ptr<CanvasWindowPtr>& window, qint64 mode);
    void setWindowFlipH(const std::shared_ptr<CanvasWindowPtr>& window, bool flag);
    void setWindowFlipV(const std::shared_ptr<CanvasWindowPtr>& window, bool flag);

    // ---- the rectangle pop-over. Opening on a cell ("PCASourceRect" or "PCAWindowFrame") loads
    // the window's rectangle into rectTarget() with a handler that edits the window and its live
    // copy; `reloadCell` refreshes the cell. Returns what to run when the pop-over closes (one
    // "Output Window Adjust" step, and a recalculation when the frame may have put the window on
    // a display); empty for another identifier (logged).
    PCARectTarget& rectTarget() { return rectTarget_; }
    std::function<void()> openRectEdit(const QString& identifier, const std::shared_ptr<CanvasWindowPtr>& window,
                                       std::function<void()> reloadCell);

    // ---- CSV exchange
    void parseCSVFile(const QString& path);
    // The import of a chosen file: one "Import Output Window CSV" step.
    void importCSVFile(const QString& path);
    QByteArray exportCSVText() const;
    // Stores the paths in the defaults and writes the text atomically; false (alerted) on failure.
    bool exportCSVToFile(const QString& path, const QString& folder);
    // Where the panels start: the last file (import) or its folder (export), else the last
    // folder, else the documents folder.
    QString csvImportStartPath() const;
    QString csvExportStartFolder() const;

    // ---- the panel (held weakly) and the settings window's selected tab
    void setPanelDelegate(const std::shared_ptr<ProjCanvasAdvancedControllerDelegate>& delegate);
    std::shared_ptr<ProjCanvasAdvancedControllerDelegate> panelDelegate() const { return delegate_.lock(); }
    // The settings window's selected tab index; without one the mode counts as selected.
    void setSelectedTabQuery(std::function<int()> query) { selectedTab_ = std::move(query); }
    bool isSelectedTab() const { return !selectedTab_ || selectedTab_() == 2; }

    // The longest field a layout line may hold; a longer one drops its line.
    static constexpr qsizetype kMaxCSVFieldLength = PCAWindowCSVReader::kMaxFieldLength;

protected:
    const char* className() const override { return "ProjCanvasAdvancedController"; }

private:
    // The common edit: snapshot, change on the window and its live copy, one named step.
    void editWindow(const std::shared_ptr<CanvasWindowPtr>& window, const QString& actionName,
                    const std::function<void(CanvasWindowPtr&)>& change);
    void askForUpdate();
    void reloadTable();

    std::shared_ptr<CanvasWindowArray> windArray_;
    bool windowsLocked_ = true;
    std::weak_ptr<ProjCanvasAdvancedControllerDelegate> delegate_;
    std::function<int()> selectedTab_;
    PCARectTarget rectTarget_;
    mutable std::mutex menuLock_;   // allTapsMenuRep_
    std::shared_ptr<PLMenuRep> allTapsMenuRep_;
    PLObserverToken tapsObserver_, tapsInfoObserver_, resizedObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // weak handle for queued work

};
