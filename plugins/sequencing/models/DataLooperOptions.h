#pragma once
// The options record of a data looper, the inspector's target, without the inspector: which
// looper it belongs to, whether it is inspected, and the inspector's arithmetic (the threshold
// field, the default mode presets of new strips). The inspector (plugins/sequencing) shows it.
// Main thread.
#include "plugins/sequencing/models/DataLooperEngine.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

class DataLooperOptions {
public:
    explicit DataLooperOptions(const std::weak_ptr<DataLooperEngine>& plugin = {}) : plugin_(plugin) {}

    std::shared_ptr<DataLooperEngine> plugin() const { return plugin_.lock(); }
    void setPlugin(const std::weak_ptr<DataLooperEngine>& plugin) { plugin_ = plugin; }
    bool inspected() const { return inspected_; }
    // True when the flag changed (the caller then has the inspector inspect or let go of it).
    bool setInspected(bool inspected);
    // The looper's local-preset snapshot; nothing without a looper.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // The threshold field's text read as a math expression and clamped to 0..1; empty text is 0.
    // None for text that is no number (the field then shows the old value again).
    static std::optional<double> truncateThresholdFromText(const QString& text);
    // The five default-preset boxes, in order: Solo, Play, Rec(New), Rec(Add), Rec(Over).
    static constexpr int kPresetBoxes = 5;
    using PresetBoxes = std::array<bool, kPresetBoxes>;
    // "selectedItemName" "Play" and a preset per ticked box: ("Solo", "Solo"), ("Play", "Play"),
    // ("R.New", "Rec(New)"), ("R.Add", "Rec(Add)"), ("R.Over", "Rec(Over)").
    static QVariantMap modePUBSnapForBoxes(const PresetBoxes& boxes);
    // Which boxes a snapshot's presets tick.
    static PresetBoxes boxesForModePUBSnap(const QVariantMap& snapshot);

private:
    std::weak_ptr<DataLooperEngine> plugin_;
    bool inspected_ = false;
};
