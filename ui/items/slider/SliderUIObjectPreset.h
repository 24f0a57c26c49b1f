#pragma once
// A slider's preset: the base preset plus update flags that choose which parts of the slider a
// recall restores (1 mode and value, 2 senders, 4 marks and mark receivers, 8 receivers and
// soft-takeover arming, 16 envelope, 32 nudges). The whole local snapshot is always stored; the
// flags act only at recall. Snapshot key "prstUpdFl4" (when not 63); the older keys "prstUpdFl3",
// "prstUpdFl2" and "prstUpdFl" are read on load.
// Threads: as PLUIObjectPreset; the flags are atomic.
#include "ui/items/PLUIObjectPreset.h"

class SliderUIObject;

class SliderUIObjectPreset : public PLUIObjectPreset {
public:
    static constexpr qint32 kAllParts = 63;
    static constexpr const char* kInspectorName = "SliderPresetInspector";

    static std::shared_ptr<SliderUIObjectPreset> createWithObject(const std::shared_ptr<SliderUIObject>& slider);
    ~SliderUIObjectPreset() override;

    // The flags a preset dictionary of any generation stands for (63 without a flag key).
    static qint32 updateFlagsFromSnapshot(const QVariantMap& snapshot);

    qint32 presetUpdateFlag() const { return presetUpdateFlag_.load(); }
    void setPresetUpdateFlag(qint32 flags);

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    void setSnap(const std::optional<QVariantMap>& snap) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    // The one slider-preset inspector (registered by ui/items/views); null when there is none.
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance();
    std::shared_ptr<InspectorPaneProtocol> presetInspector() const override { return inspectorInstance(); }

    // ---- inspector texts from the stored snapshot (null without one)
    std::optional<QString> envStringForInspector() const;
    std::optional<QString> marksStringForInspector() const;
    std::optional<QString> nudgesStringForInspector() const;

protected:
    explicit SliderUIObjectPreset(const std::shared_ptr<PLUIObject>& slider);

private:
    void refreshInspectorIfInspected() const;
    std::atomic<qint32> presetUpdateFlag_{kAllParts};
};
