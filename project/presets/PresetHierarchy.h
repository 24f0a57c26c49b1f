#pragma once
// The preset tree under the list: the top-level array, each preset's sub-presets below it, and
// the walks and moves over them (lookup by name, display order, structure snapshots). It keeps no
// undo and tells no view; the list does both around these steps.
//
// Threads: lookups on any thread (each array is copied under its own lock); moves on main.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class PLMasterPreset;

class PresetHierarchy {
public:
    using PresetPtr = std::shared_ptr<PLMasterPreset>;
    using PresetArray = MutLockArray<PresetPtr>;

    PresetArray& topLevel() { return topLevel_; }
    const PresetArray& topLevel() const { return topLevel_; }

    // Pre-order, depth first under `inPreset` (the top level for null); null for a null name.
    PresetPtr findNamed(const QString& name, const PresetPtr& inPreset = nullptr) const;
    // Every preset, each before its sub-presets.
    QList<PresetPtr> allInDisplayOrder() const;
    // The sub-presets of `parent`, or the top level for null.
    PresetArray* listOf(const PresetPtr& parent);
    void removeFromItsList(const PresetPtr& preset);
    // The deepest last preset under `preset` (the top level for null).
    PresetPtr lastIn(const PresetPtr& preset) const;

    // {"prsts": [each top-level preset's structure snapshot]}.
    QVariantMap structureSnapshot() const;
    // Moves the presets the snapshot names, in its order, into `toGroup` (the top level for null)
    // and their sub-presets below them; unknown names are skipped, and no preset goes below itself.
    void restoreOrderFromStructureSnapshot(const QVariantMap& snapshot, const PresetPtr& toGroup);

    static void retire(const QList<PresetPtr>& presets);

private:
    PresetArray topLevel_;
};
