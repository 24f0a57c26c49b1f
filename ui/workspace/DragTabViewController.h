#pragma once
// The base of every controller whose view can be a tab of a drag-tab window (the layer's tab
// controllers among them): a content view (owned; subclasses build it), its minimum and default
// size, a tab title, a tab-select receiver (a BoolNodeReceiver, disabled until bound, that
// selects the tab), and the snapshot of where its tab lives:
//   "RestWin", "RestContent"   YES when restoreWin / restoreContent (absent on load means NO)
//   "lastWinFrameSnap"         the window snapshot of the last window that held it ("tlFrm")
//   "wind", "tbIndx"           the window it is in and its tab position, only when in one
//   "tabSnap"                  the receiver's snapshot, in a window and not at its default
//   "tbSlctd"                  YES, in a window and selected
// Loading restores the placement only when "RestWin" asks for it; content is restored by the
// subclasses only when restoreContent is YES after the base load.
//
// Threads: made, shown, loaded and torn down on main; the title, flags and sizes may be read
// from any thread. The receiver selects the tab through the main thread. Teardown is two-phase:
// prepareToBeDeleted (idempotent) retires the receiver and leaves the window; the destructor
// runs it when it was skipped and deletes the content view.
#include "platform/foundation/MirxObject.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class BoolNodeReceiver;
class DragTabWindow;
class WorkspaceInspector;

class DragTabViewController : public MirxObject, public std::enable_shared_from_this<DragTabViewController> {
public:
    DragTabViewController();
    ~DragTabViewController() override;

    // Class set-up (run early by the application controller); harmless to repeat.
    static void classSetUp();

    QString description() const override;   // "<DTViewCtrlr: %@, %d>"
    virtual bool isADragTabViewController() const { return true; }

    // ---- content
    QWidget* contentView() const { return contentView_.data(); }
    QSizeF minViewSize() const;
    void setMinViewSize(const QSizeF& size);
    QSizeF defaultViewSize() const;
    void setDefaultViewSize(const QSizeF& size);

    // ---- titles ("nil title" at first)
    QString controllerTabTitle() const;
    virtual void setControllerTabTitle(const QString& title);
    virtual QString controllerWindowTitle() const { return controllerTabTitle(); }

    // ---- flags
    bool restoreWin() const { return restoreWin_.load(); }
    void setRestoreWin(bool v) { restoreWin_.store(v); }
    bool restoreContent() const { return restoreContent_.load(); }
    void setRestoreContent(bool v) { restoreContent_.store(v); }
    bool inspectButtonVisibility() const { return inspectButtonVisibility_.load(); }
    bool previewPopoverVisibility() const { return previewPopoverVisibility_.load(); }
    qint32 desiredIndex() const { return desiredIndex_.load(); }
    void setDesiredIndex(qint32 index) { desiredIndex_.store(index); }
    // Ascending desired index: -1, 0 or 1 (a null other orders after).
    int desiredIndexCompare(const DragTabViewController* other) const;
    QVariantMap lastWinFrameSnap() const;
    void setLastWinFrameSnap(const QVariantMap& snap);

    // ---- window
    DragTabWindow* dragTabWindow() const;
    void setDragTabWindow(DragTabWindow* window);   // the window only
    void selectMyWindowTab();
    void openInNewWindow();
    // At a screen point (Qt's coordinates); none centres it on the primary screen.
    void openInNewWindowFromEventCoords(const std::optional<QPointF>& screenPoint = std::nullopt);
    // The frame a new window gets from a screen point: it reaches from the point towards the
    // screen's middle, 50 further inward.
    QRect calculateWindowFrameWithStartingPoint(const QPointF& screenPoint) const;
    // A window opened without a stored frame and not moved since goes to the first free spot
    // beside the windows up now (windows that open after it at launch); false when it stays.
    bool placeWindowApart();
    // The same, only when a window up (a window opened since, an output window) now meets it.
    bool moveOffWindowsUp();
    // Where a new window of `size` first fits in `area`, apart from the windows up that keep their
    // place, the output windows among them (not `self`, dialogs, menus, overlays or a window
    // covering the area).
    static constexpr int kWindowMargin = 24;   // between the windows a new one keeps apart from, and from the screen's edges
    static std::optional<QPoint> freeSpotBesideOpenWindows(const QSize& size, const QRect& area, const QWidget* self);
    // The frames of those windows (outputsOnly: of the output windows alone).
    static QList<QRect> windowFramesUp(const QRect& area, const QWidget* self, bool outputsOnly = false);
    // After the user closed the tab, and after a snapshot took the controller out of its window.
    virtual void postCloseWindowCallback() {}

    std::shared_ptr<BoolNodeReceiver> tabSpriteReceiver() const { return tabSpriteReceiver_; }
    // The receiver's description: "%@ -> Window Tab" with the given text.
    void setTabSpriteReceiverDescription(const QString& description);

    // A DragTabViewControllerInspector started or stopped showing the controller.
    virtual void setInspected(bool inspected) { (void)inspected; }
    // The window's inspect button: the workspace inspector shows the list the controller belongs
    // to, with the controller's object selected there. The base shows the Plugins tab.
    virtual void showInWorkspaceInspector(WorkspaceInspector& inspector);

    // ---- snapshots
    virtual QVariantMap createSnapshot();
    virtual void loadSnapshot(const QVariantMap& snapshot);

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    // Subclasses give the controller its content view (taken over) and set the sizes from it.
    void setContentView(QWidget* view);
    void setInspectButtonVisibility(bool v) { inspectButtonVisibility_.store(v); }
    void setPreviewPopoverVisibility(bool v) { previewPopoverVisibility_.store(v); }

private:
    class ReceiverLink;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> restoreWin_{true};
    std::atomic<bool> restoreContent_{true};
    std::atomic<bool> inspectButtonVisibility_{false};
    std::atomic<bool> previewPopoverVisibility_{false};
    std::atomic<qint32> desiredIndex_{-1};

    mutable std::mutex fieldLock_;   // a leaf: title, sizes, last frame
    QString controllerTabTitle_ = QStringLiteral("nil title");
    QSizeF minViewSize_;
    QSizeF defaultViewSize_;
    QVariantMap lastWinFrameSnap_;
    QRect freeSpotFrame_;   // where the window went without a stored frame; empty once placed otherwise

    QPointer<QWidget> contentView_;           // owned (deleted by the controller)
    QPointer<DragTabWindow> dragTabWindow_;   // main thread; the window sets it
    std::shared_ptr<ReceiverLink> receiverLink_;
    std::shared_ptr<BoolNodeReceiver> tabSpriteReceiver_;
};
