#pragma once
// The one manager of the two inspector chains: the floating "inspector chain" (one panel per
// inspector that inspects something) and the "workspace chain" (the workspace inspector and the
// inspectors routed there), plus the registry of every inspector. A 0.1 s tick on main refreshes
// the inspectors marked for it (which join or leave their chain), relays out the chain views on
// request and fits each window to its chain (keeping its top edge, never reaching below the
// screen: a taller chain scrolls); the floating window opens by itself when its chain gains
// inspectors, until the user hid it. The canvas's render upkeep calls the render callback,
// paced here to 20 a second, which reaches only the inspectors of the workspace chain.
//
// Threads: registerInspectorObject, recalculateChainViews, resizeChainViews from any thread; the
// render callback on the render thread (it touches only the pacer, the woken flag and a copy of
// the workspace chain's items); everything else on main. The registry's reader/writer lock is
// held (read) while the tick refreshes, so a registration waits for the end of a pass.
#include "app/pacing/PLFPSAdapt.h"
#include "control/chains/ObjectChainManager.h"
#include "platform/basics/MutLockArray.h"
#include "ui/workspace/InspObject.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QScrollArea;
class QTimer;

// A chain's view: its inspectors' panels stacked from the top in chain order, as wide as the
// widest and as high as all of them. It sits in a scroll area of its window, which scrolls it when
// the stack is taller than the screen leaves room for.
class InspChainView : public QWidget {
public:
    explicit InspChainView(QWidget* parent = nullptr);
    // Adds the panel without relayout.
    void addPanel(QWidget* panel);
    void removePanel(QWidget* panel);
    // Takes in the chain's panels (dropping the others), stacks them and answers the fitted size.
    QSize stackPanels(const ObjectChain& chain);
    QList<QWidget*> panels() const;
};

class InspectorChainManager : public ObjectChainManager {
public:
    static constexpr double kRefreshInterval = 0.1;
    static constexpr double kRenderCallbackFPS = 20.0;

    // The one manager (made on first use; it lives with the process).
    static InspectorChainManager& mainManager();
    static std::shared_ptr<InspectorChainManager> mainInstance();

    // Appends a non-null inspector to the registry (a second registration of one is ignored).
    static void registerInspectorObject(const std::shared_ptr<InspectorObject>& inspector);
    static QList<std::shared_ptr<InspectorObject>> registeredInspectors();
    // The registered inspector whose className() is that, or null.
    static std::shared_ptr<InspectorObject> inspectorNamed(const QString& className);
    // Answers InspectionSeams (ui/workspace/models) from this manager; the first registration
    // does it too.
    static void installInspectionSeams();
    // Main thread. Append to a chain and add the panel to its view, without relayout; false for
    // null or before the chains exist.
    static bool quietlyAddInspectorToChain(const std::shared_ptr<InspectorObject>& inspector);
    static bool quietlyAddInspectorToWorkspaceChain(const std::shared_ptr<InspectorObject>& inspector);
    // Main thread. Out of its chain, panel taken out of the chain view.
    static void quietlyRemoveInspectorFromItsChain(const std::shared_ptr<InspectorObject>& inspector);
    // Any thread: a flag for the next tick.
    static void recalculateChainViews();
    static void resizeChainViews();
    // Render thread: the main manager's paced callback.
    static void inspectorRenderCallback();
    // Main thread: one tick now.
    static void refreshInspectorsNow() { mainManager().refreshTimerProc(); }

    // Main thread, once: builds the chains into the windows (either may be null), sets the canvas
    // seam and ends woken up. Installation mode keeps the floating window from opening itself.
    void awakeFromNib(QWidget* inspectorWindow, QWidget* workspaceWindow);
    // Schedules the 0.1 s tick on main (from any thread, waiting for it); a second start does
    // nothing.
    void start();
    bool started() const { return timer_ != nullptr; }
    void refreshTimerProc();
    void renderCallback();
    void chainSizeChanged(ObjectChain* chain) override;

    const ObjectChain::Ptr& inspectorChain() const { return inspectorChain_; }
    const ObjectChain::Ptr& workspaceChain() const { return workspaceChain_; }
    InspChainView* chainView(const ObjectChain* chain) const;
    // The scroll area around the chain's view, below the window's menu bar.
    QScrollArea* chainScrollArea(const ObjectChain* chain) const;
    QWidget* inspectorChainWindow() const { return inspectorChainWindow_.data(); }
    void setInspectorChainWindow(QWidget* window) { inspectorChainWindow_ = window; }
    QWidget* workspaceChainWindow() const { return workspaceChainWindow_.data(); }
    void setWorkspaceChainWindow(QWidget* window) { workspaceChainWindow_ = window; }
    // Folds the workspace chain away (or back), its window refitted: the window itself stays up,
    // as it may hold the application's menu bar.
    void setWorkspaceChainShown(bool shown);
    bool workspaceChainShown() const;
    bool needToRecalculateChains() const { return needToRecalculate_.load(); }
    void setNeedToRecalculateChains(bool needs) { needToRecalculate_.store(needs); }
    bool needToResizeChains() const { return needToResize_.load(); }
    void setNeedToResizeChains(bool needs) { needToResize_.store(needs); }
    bool inspectorChainWindowClosedAutomatically() const { return closedAutomatically_.load(); }
    void setInspectorChainWindowClosedAutomatically(bool closed) { closedAutomatically_.store(closed); }
    bool finishedWakingUp() const { return finishedWakingUp_.load(); }
    // Main thread. The floating window stands where the app put it (the launch, a free spot), or
    // where the performer or a stored frame did (byApp false): only a window the app placed moves
    // aside when it grows over another window. The window manager's moves right after a
    // placement keep it the app's.
    void noteInspectorWindowPlaced(bool byApp);
    bool inspectorWindowWhereAppPutIt() const;

    // Tests: the pacer's clock, and a fresh manager state (registry emptied, chains dropped).
    void _setClockForTests(PLSecondsClock clock);
    static void _resetForTests();

    InspectorChainManager();   // use mainManager

private:
    ObjectChain::Ptr _chainFor(bool workspace) const;
    void _updateChainViewSize(const ObjectChain::Ptr& chain);
    void _recalculateObjectLocations(const ObjectChain::Ptr& chain);
    // Where the floating window's grown content rect goes (fitted's corner) and how high its
    // content may be from there: apart from the windows it would newly cover when the app placed
    // it and a free spot has room, else no lower than above the output windows it would newly
    // cover.
    int _placeGrowingInspectorWindow(QWidget* window, const QRect& old, QRect& fitted);

    static MutLockArray<std::shared_ptr<InspectorObject>>& _registry();

    ObjectChain::Ptr inspectorChain_;   // set before finishedWakingUp_, then fixed
    ObjectChain::Ptr workspaceChain_;
    QPointer<InspChainView> inspectorChainView_;
    QPointer<InspChainView> workspaceChainView_;
    QPointer<QScrollArea> inspectorChainScroll_;
    QPointer<QScrollArea> workspaceChainScroll_;
    QTimer* timer_ = nullptr;
    std::shared_ptr<PLFPSAdapt> throttler_;
    std::atomic<bool> needToRecalculate_{true};
    std::atomic<bool> needToResize_{true};
    std::atomic<bool> closedAutomatically_{true};
    std::atomic<bool> finishedWakingUp_{false};
    QPointer<QWidget> inspectorChainWindow_;
    QPointer<QWidget> workspaceChainWindow_;
    std::optional<QPoint> appPlacedAt_;
    QElapsedTimer appPlacedTime_;
};
