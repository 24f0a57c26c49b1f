#pragma once
// The one shared inspector pane of a receiver kind, as the receivers see it. The inspector
// framework builds the panes and sets each on its kind's slot; until then the inspection entry
// points do nothing and refresh requests go nowhere.
//
// Threads: setNeedsRefresh and updateLevelViewImmediately from any thread (the pane redraws on the
// main thread); the inspection entry points from the main thread. The slot: any thread.
#include <memory>
#include <mutex>

class PLNodeReceiver;

class NodeReceiverInspectorProtocol {
public:
    virtual ~NodeReceiverInspectorProtocol() = default;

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

// A kind's shared inspector and the class-level inspection operations, forwarded to it.
class NodeReceiverInspectorSlot {
public:
    std::shared_ptr<NodeReceiverInspectorProtocol> inspectorInstance() const
    {
        std::lock_guard g(lock_);
        return inspector_;
    }
    void setInspectorInstance(std::shared_ptr<NodeReceiverInspectorProtocol> inspector)
    {
        std::lock_guard g(lock_);
        inspector_.swap(inspector);
    }

    // Null receivers are ignored.
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) const
    {
        if (auto i = r ? inspectorInstance() : nullptr)
            i->inspectThisObject(r);
    }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) const
    {
        if (auto i = r ? inspectorInstance() : nullptr)
            i->inspectThisObjectToo(r);
    }
    void uninspectThisObject(PLNodeReceiver* r) const
    {
        if (auto i = r ? inspectorInstance() : nullptr)
            i->uninspectThisObject(r);
    }
    void uninspectAll() const
    {
        if (auto i = inspectorInstance())
            i->uninspectAll();
    }
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const
    {
        auto i = inspectorInstance();
        return i ? i->firstInspectedObject() : nullptr;
    }
    void setNeedsRefresh() const
    {
        if (auto i = inspectorInstance())
            i->setNeedsRefresh(true);
    }
    void updateLevelViewImmediately(double value) const
    {
        if (auto i = inspectorInstance())
            i->updateLevelViewImmediately(value);
    }

private:
    mutable std::mutex lock_;   // a leaf: never held while the inspector runs
    std::shared_ptr<NodeReceiverInspectorProtocol> inspector_;
};
