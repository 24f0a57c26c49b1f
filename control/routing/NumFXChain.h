#pragma once
// A value-effect chain: the value modifiers (NumFXObject) through which a float receiver's number
// passes before its expression, inversion and scaling. Besides the object chain it keeps two
// flags for the value-effect pass: needsEval (objects or parameters changed since the last
// evaluation) and evalConsistently (an enabled modifier changes with time), and the time since
// the start of its last evaluation (NumFXClock). Made by NumFXChainManager::createChain; holds
// value modifiers only.
//
// Threads: passPtrThruChain runs on the thread that delivered a value or on the "NumFX" queue;
// evalLock_ serialises evaluations (the modifiers' memory is not locked). It is held while the
// modifiers run, so it comes before the locks they take, all leaves: the carrier's value and
// owner locks and the sliders' own. The list lock is held only to copy the list. Edits from any
// thread; loadSnapshot on the main thread (called elsewhere it is queued there and the caller does
// not wait).
// Teardown: the object chain's.
#include "control/chains/ObjectChain.h"
#include "control/routing/NumFXChainProtocol.h"

#include <atomic>
#include <mutex>
#include <vector>

class InspectorPaneProtocol;

class NumFXChain : public ObjectChain, public NumFXChainProtocol {
public:
    using Ptr = std::shared_ptr<NumFXChain>;

    static Ptr create(const std::shared_ptr<ObjectChainManager>& manager);   // null without one
    explicit NumFXChain(std::shared_ptr<ObjectChainManager> manager);        // use create
    ~NumFXChain() override;

    // ---- evaluation
    // Restarts the time since the last evaluation, clears needsEval, then runs every modifier in
    // order on the carrier. Nothing once deleted.
    void passPtrThruChain(NumFXValueCarrier& carrier) override;
    // The same with a carrier or none (no carrier: only the time and the flag).
    void passPtrThruChain(ObjectChainMessage* message) override;
    bool needsEval() const override { return needsEval_.load(); }
    void setNeedsEval(bool v) { needsEval_.store(v); }
    bool evalConsistently() const override { return evalConsistently_.load(); }
    // YES when some modifier is enabled and evaluates consistently.
    void updateEvalConsistently();
    double timeSinceLastEval() const override;

    // ---- the object chain's, answering the receiver's protocol too
    bool hasAtLeastOneEnabledObject() const override { return ObjectChain::hasAtLeastOneEnabledObject(); }
    int count() const override { return ObjectChain::count(); }
    QVariantMap createSnapshot() const override { return ObjectChain::createSnapshot(); }
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override { ObjectChain::setUIItemDescription(description); }
    // Leaves the chain inspector when it is shown there.
    void prepareToBeDeleted() override;

    // ---- inspection: one shared chain inspector shows a chain (found by class name; each
    // entry point forwards to it and ignores a null chain or a missing inspector). Any thread.
    static constexpr const char* kInspectorClassName = "NumFXChainInspector";
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance();
    static void inspectThisObject(const std::shared_ptr<MirxObject>& chain);
    static void inspectThisObjectToo(const std::shared_ptr<MirxObject>& chain);
    static void uninspectThisObject(const std::shared_ptr<MirxObject>& chain);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();
    // Set by the inspector as the chain enters or leaves it.
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected) { inspected_.store(inspected); }

    // Each edit then recomputes evalConsistently and marks the chain needsEval. Only value
    // modifiers join.
    void addObject(const ObjectChainObject::Ptr& object) override;
    void insertObject(const ObjectChainObject::Ptr& object, qsizetype index) override;
    void removeObject(ObjectChainObject* object) override;
    void removeAllObjects() override;
    void prepAndRemoveAllObjects() override;

private:
    void _evaluate(NumFXValueCarrier* carrier);
    void _changed();

    std::atomic<bool> inspected_{false};
    std::atomic<bool> needsEval_{false};
    std::atomic<bool> evalConsistently_{false};
    std::atomic<double> lastEvalStart_;
    std::mutex evalLock_;
    std::vector<ObjectChainObject::Ptr> evalObjects_;   // under evalLock_; kept allocated
};
