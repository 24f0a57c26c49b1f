#pragma once
// The one registry of LTC receivers: exactly one per (device name, channel), shared by every user
// of that pair, pruned when unused, and decoded all together once per control tick.
// Threads: receiverForInputDeviceNamed and pruneReceivers on main (any thread but an audio one);
// processBufferQueues on the control tick (first thing of the timecode tick).
#include "platform/basics/MutLockArray.h"

#include <QString>

#include <cstdint>
#include <memory>

class LTCReceiver;

class LTCGlobalController {
public:
    static LTCGlobalController& global();

    // Null for a null name or a channel below 0; otherwise the pair's receiver, made when missing.
    std::shared_ptr<LTCReceiver> receiverForInputDeviceNamed(const QString& name, int32_t channel);
    // Every receiver without a delegate is torn down and let go.
    void pruneReceivers();
    // Control tick: each receiver decodes what it queued, in list order.
    void processBufferQueues();
    void processBufferQueues(double now);

    qsizetype receiverCount() const { return ltcReceivers_.lockCount(); }
    QList<std::shared_ptr<LTCReceiver>> receivers() const { return ltcReceivers_.lockCreateArrayCopy(); }

private:
    LTCGlobalController() = default;
    MutLockArray<std::shared_ptr<LTCReceiver>> ltcReceivers_;
};
