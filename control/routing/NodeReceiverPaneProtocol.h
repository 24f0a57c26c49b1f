#pragma once
// What a receiver kind's one shared inspector pane does for the receivers: the receivers reach it
// through RoutingSeams::receiverInspectorInstance, by the pane's class name. Inspecting calls the
// receiver's setInspected.
//
// Threads: setNeedsRefresh and updateLevelViewImmediately from any thread (the pane redraws on the
// main thread); the rest from the main thread.
#include "control/routing/ClassPaneAccess.h"

#include <memory>

class PLNodeReceiver;

class NodeReceiverPaneProtocol {
public:
    virtual ~NodeReceiverPaneProtocol() = default;

    // Each tells the receivers it adds or drops setInspected.
    virtual void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& receiver) = 0;
    virtual void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& receiver) = 0;
    // Non-owning: also called by a receiver being torn down.
    virtual void uninspectThisObject(PLNodeReceiver* receiver) = 0;
    virtual void uninspectAll() = 0;
    virtual std::shared_ptr<PLNodeReceiver> firstInspectedObject() const = 0;

    virtual void setNeedsRefresh(bool needsRefresh) = 0;
    // The input level of the bool pane, set with every raw input while inspected.
    virtual void updateLevelViewImmediately(double value) { (void)value; }
};

// The class-level entry points of a receiver kind.
template <class Kind>
using NodeReceiverClassPanes = ClassPaneAccess<Kind, NodeReceiverPaneProtocol>;
