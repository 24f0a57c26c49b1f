#pragma once
// The control conversions the beta-7 rules share: each takes the older entry as it is stored
// (any value) and answers the current snapshot, or nothing when the entry does not convert (not
// a dictionary, or without the keys its kind needs). They call the item kinds' own conversions.
// Any thread.
#include "project/conversion/ProjConvContext.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace ProjConvB7Items {

// The dictionary under `key` (empty when absent or not one).
QVariantMap map(const QVariantMap& dict, const char* key);
// The entry under `key` read as a bool; false when absent.
bool flag(const QVariantMap& dict, const char* key);

std::optional<QVariantMap> button(const QVariant& old);
std::optional<QVariantMap> slider(const QVariant& old);
std::optional<QVariantMap> receiver(const QVariant& old);
// A pop-up selecting the name; nothing for a null name.
std::optional<QVariantMap> popup(const QString& name);
// Never nothing: a missing entry gives a local-preset snapshot without stored presets.
QVariantMap localPreset(const QVariant& old);
// Rewrites the "snap" of each stored preset in a local-preset snapshot's "prsts"; entries that
// are not dictionaries with a dictionary "snap" are left as they are.
void convertStoredPresetSnaps(QVariantMap& localPresetSnap, const std::function<void(QVariantMap& snap)>& convert);
std::optional<QVariantMap> tapName(const QVariant& title);

// Inserts `value` under `key` when there is one.
void insertIf(QVariantMap& dict, const QString& key, const std::optional<QVariantMap>& value);

// {"wide", "high", "RestWin", "RestContent", "RndInt"} of the canvas defaults.
QVariantMap groupController(const ProjConvContext& ctx);

// A loop-mode pop-up from up to three old buttons: {key, title, selects-when-1, first?}.
struct LoopButton {
    const char* oldKey;
    const char* title;
};
// The first button's value other than 1 resets the choice to "Loop"; the others only select.
std::optional<QVariantMap> loopModePopUp(const QVariantMap& old, const LoopButton (&buttons)[3]);

} // namespace ProjConvB7Items
