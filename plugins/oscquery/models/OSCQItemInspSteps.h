#pragma once
// How a remote item is inspected, the same for every kind: the item keeps an inner UI object
// (inspected through its own class) and is itself shown by the kind's inspector, found by name.
// Inspecting one item first takes every remote item of every client out of their inspectors
// (the owner's uninspectOSCQClientItems); the item follows its inner object's inspection both
// ways. Without a registered inspector the flag alone is kept.
//
// Threads: main (inspection), the flag is atomic.
#include <atomic>
#include <memory>

class InspectorPaneProtocol;
class MirxObject;
class OSCQRemoteItemOwner;
class PLUIObject;

class OSCQItemInspSteps {
public:
    explicit OSCQItemInspSteps(const char* inspectorName) : inspectorName_(inspectorName) {}

    bool inspected() const { return inspected_.load(); }
    std::shared_ptr<InspectorPaneProtocol> inspector() const;
    // Stores the flag; off also uninspects the inner object.
    void setInspected(bool inspected, PLUIObject& inner);
    // `too`: beside what the inspectors show (inspectThisObjectToo).
    void inspect(bool too, const std::shared_ptr<MirxObject>& item, PLUIObject& inner,
                 const std::shared_ptr<OSCQRemoteItemOwner>& owner);
    // `item` may be null (teardown from a destructor): the flag is then cleared directly.
    void uninspect(const std::shared_ptr<MirxObject>& item, PLUIObject& inner);
    // The inner object's inspection changed.
    void innerDidChange(const std::shared_ptr<MirxObject>& item, PLUIObject& inner);

private:
    const char* const inspectorName_;
    std::atomic<bool> inspected_{false};
};
