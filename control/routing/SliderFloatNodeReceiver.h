#pragma once
// The float receiver of slider items, with a target that says what of the slider a received
// number drives: 0 its value, 1 the lower bound of its envelope, 2 the upper bound; the slider
// ignores any other target. A non-zero target and scaling into the envelope exclude each other
// when set through the setters; a snapshot restores both as stored.
//
// Threads: as the float receiver. The target is one atomic word, read by the slider on the
// receiving thread and written from the main thread or a loading snapshot.
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/SliderFloatReceiverDelegateProtocol.h"

class SliderFloatNodeReceiver : public FloatNodeReceiver {
public:
    using Ptr = std::shared_ptr<SliderFloatNodeReceiver>;

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit SliderFloatNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc

    virtual bool isSliderFloatNodeReceiver() const { return true; }

    std::int64_t delegateTarget() const { return delegateTarget_.load(); }
    void setDelegateTarget(std::int64_t target);
    void setScaleFlag(bool v) override;

    QVariantMap createSnapshot() const override;
    // Restores the target (0 when the snapshot has none) on either path, with or without output.
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

private:
    void _tellTargetChanged();

    std::atomic<std::int64_t> delegateTarget_{0};
};
