#pragma once
// One trigger row of a clip grid: a bool receiver that also names the layer its clip goes to
// (none: the grid's target layer) and can restrict a MIDI learn to note addresses, so that a learn
// on a pad controller skips its knobs.
//
// A learn keeps toggle-on-input off: the grid acts on the values of its rows only, so a row the
// learn switched to toggle mode would stop triggering.
//
// Threads: as BoolNodeReceiver. layerName is guarded by its own leaf lock; detectNotesOnly is
// atomic.
#include "control/routing/BoolNodeReceiver.h"

#include <atomic>
#include <mutex>

class MBTriggerReceiver : public BoolNodeReceiver {
public:
    using Ptr = std::shared_ptr<MBTriggerReceiver>;

    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    explicit MBTriggerReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);   // use createWithSrc

    QString description() const override;

    // Null for none.
    QString layerName() const;
    void setLayerName(const QString& name);
    bool detectNotesOnly() const { return detectNotesOnly_.load(); }

    void startMIDIDetectNotesOnly();
    void startMIDIDetect();

    void midiDetectNotification(const std::shared_ptr<OSCNode>& node) override;
    void oscDetectNotification(const std::shared_ptr<OSCNode>& node) override;

    // The base snapshot plus "layerName" when one is set.
    QVariantMap createSnapshot() const override;
    // The base keys first; "layerName" when it is a string, an absent key keeps the name.
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;

    static const QString kLayerNameKey;   // "layerName"

private:
    mutable std::mutex layerNameLock_;
    QString layerName_;
    std::atomic<bool> detectNotesOnly_{false};
};
