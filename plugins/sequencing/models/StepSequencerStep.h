#pragma once
// One step of a step-sequencer track: a value (a position among the track's rows, 0 .. rows),
// whether it is active (an inactive step publishes nothing), whether it is locked (mutation and
// its receiver leave it alone), and a float receiver through which an outside control sets the
// value (value × the track's rows).
//
// Threads: made, snapshotted and torn down on main. value, active and locked are atomics: the
// view and the receiver's thread write them, the control tick ("DSProc") and the render thread
// read them without a lock. The receiver calls in on the thread that delivered the control value;
// the delegate (the track, held weakly) is called with no lock held.
//
// Teardown: prepareToBeDeleted tears the receiver down; afterwards every setter returns early.
#include "control/routing/FloatReceiverDelegateProtocol.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class FloatNodeReceiver;
class OSCNode;
class StepSequencerStep;

// What a step tells and asks its track. Calls come on the thread of the change.
class StepSequencerStepDelegate {
public:
    virtual ~StepSequencerStepDelegate() = default;
    // The receiver's binding or its node's name changed.
    virtual void stepDidChange(StepSequencerStep* step) { (void)step; }
    // The receiver set the value.
    virtual void stepValueDidChange(StepSequencerStep* step) { (void)step; }
    // The track's row count, to scale a received 0..1 value.
    virtual int numberOfRows() const = 0;
    // For the receiver's description: the track's node and the plugin's description.
    virtual std::shared_ptr<OSCNode> trackNode() const { return nullptr; }
    virtual QString uiItemDescription() const { return QString(); }
};

class StepSequencerStep : public FloatReceiverDelegateProtocol, public std::enable_shared_from_this<StepSequencerStep> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<StepSequencerStep>;

    // Value 0, active, unlocked; the receiver follows "/<No Src Chosen>", disabled, no echo.
    static Ptr create();
    explicit StepSequencerStep(Key);
    ~StepSequencerStep() override;
    StepSequencerStep(const StepSequencerStep&) = delete;
    StepSequencerStep& operator=(const StepSequencerStep&) = delete;

    // ---- plain fields (any thread; no notification)
    double value() const { return value_.load(std::memory_order_relaxed); }
    void setValue(double v);   // NaN and infinities are refused
    bool active() const { return active_.load(std::memory_order_relaxed); }
    void setActive(bool v) { active_.store(v, std::memory_order_relaxed); }
    bool locked() const { return locked_.load(std::memory_order_relaxed); }
    void setLocked(bool v) { locked_.store(v, std::memory_order_relaxed); }

    std::shared_ptr<StepSequencerStepDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<StepSequencerStepDelegate>& delegate);
    std::shared_ptr<FloatNodeReceiver> valueReceiver() const { return valueReceiver_; }

    // ---- snapshot: "value" (single precision), "active", "locked", "valueReceiver"
    QVariantMap createSnapshot() const;
    // Each key only when present and of a usable type.
    void loadSnapshot(const QVariantMap& snapshot);

    // The receiver's description becomes "<track's description> -> Track '<node name>' -> Step
    // Value Receiver" when the delegate gives both; the text passed in is not used.
    void setUIItemDescription(const QString& description);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- as the receiver's delegate (on the receiving thread)
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    void generalInit();

    std::atomic<double> value_{0.0};
    std::atomic<bool> active_{true};
    std::atomic<bool> locked_{false};
    std::atomic<bool> deleted_{false};

    mutable std::mutex delegateLock_;   // a leaf
    std::weak_ptr<StepSequencerStepDelegate> delegate_;

    std::shared_ptr<FloatNodeReceiver> valueReceiver_;   // owned
};
