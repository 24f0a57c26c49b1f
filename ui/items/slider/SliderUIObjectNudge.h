#pragma once
// A step of a slider's value by a fixed amount in range units, fired by its own bool receiver.
// The slider owns its nudges in order; a nudge holds its slider weakly.
// Snapshot: the trigger receiver's snapshot (empty when it is in its default state) plus "nval".
// Threads: the receiver calls in on its delivering thread; amount and flag are atomic.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"

#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class SliderUIObject;

class SliderUIObjectNudge : public MirxObject,
                            public BoolReceiverDelegateProtocol,
                            public std::enable_shared_from_this<SliderUIObjectNudge> {
public:
    // Null, with a log line, without a slider; a non-finite amount is stored as 0.
    static std::shared_ptr<SliderUIObjectNudge> createWithSlider(const std::shared_ptr<SliderUIObject>& slider, double amount);
    ~SliderUIObjectNudge() override;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    std::shared_ptr<SliderUIObject> slider() const;
    std::shared_ptr<BoolNodeReceiver> nodeReceiver() const;
    double nudgeAmount() const { return nudgeAmount_.load(); }
    void setNudgeAmount(double amount);   // non-finite amounts are ignored
    void setUIItemDescription(const QString& itemDescription);

    QVariantMap createSnapshot() const;
    void addSnapshotToArray(QVariantList& array) const { array.append(createSnapshot()); }
    // Only "nval": the receiver goes back to its default; else the whole dictionary is its.
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- trigger receiver callbacks
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    SliderUIObjectNudge(const std::shared_ptr<SliderUIObject>& slider, double amount);
    void fire();
    void updated();

    std::atomic<bool> deleted_{false};
    std::atomic<double> nudgeAmount_{0.0};
    mutable std::mutex lock_;   // a leaf: the two references
    std::weak_ptr<SliderUIObject> slider_;
    std::shared_ptr<BoolNodeReceiver> nodeReceiver_;
};
