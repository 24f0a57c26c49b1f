#pragma once
// The registry of inspectors: every class-wide inspector registers here, and a refresh tick on
// main (started with the first registration when an application runs) refreshes each one whose
// needs-refresh flag is set. inspectorRenderCallback (from the canvas's render upkeep) only flags
// the inspectors that show live content; it never touches widgets.
//
// Threads: registerInspectorObject and inspectorRenderCallback from any thread; the tick and
// refreshInspectorsNow on main. registryLock_ is a leaf: the list is copied before refreshing.
#include "ui/workspace/InspObject.h"

#include <QList>

#include <memory>
#include <mutex>

class QTimer;

class InspectorChainManager {
public:
    static InspectorChainManager& mainManager();

    // Adds the inspector once (null is ignored).
    static void registerInspectorObject(const std::shared_ptr<InspectorObject>& inspector);
    static QList<std::shared_ptr<InspectorObject>> registeredInspectors();
    // Main thread: refreshes every registered inspector that needs it now.
    static void refreshInspectorsNow();
    // Any thread: flags the registered inspectors for a refresh on the next tick.
    static void inspectorRenderCallback();
    // Ask every inspector to lay out again on the next tick.
    static void resizeChainViews();
    static void recalculateChainViews();

    // Tests: forget every registration.
    static void _resetForTests();

private:
    InspectorChainManager() = default;
    void _startTimerIfNeeded();

    mutable std::mutex registryLock_;
    QList<std::shared_ptr<InspectorObject>> inspectors_;
    QTimer* timer_ = nullptr;   // main thread; lives with the application
};
