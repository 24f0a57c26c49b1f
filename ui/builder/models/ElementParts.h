#pragma once
// What the elements that are built of sliders share: small geometry steps for their layouts and
// the steps they take on all their sliders at once. Any thread.
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <span>

class SliderUIObject;

namespace ElementParts {

using Sliders = std::span<const std::shared_ptr<SliderUIObject>>;
using Keys = std::span<const QString>;   // one snapshot key per slider

// The smallest rectangle of whole coordinates holding the rectangle (origin floored, far edges
// ceiled); a rectangle without area keeps its origin floored and no size.
QRectF integral(const QRectF& rect);
// A rectangle of box coordinates (origin at the lower left of an area `height` high, y up) in
// Qt's widget coordinates (y down) of that area.
QRectF flipped(const QRectF& rect, double height);

// "%1 -> <kind> '%2'" with the owner's description and the key, "%1 -> <kind>" without a key.
QString itemDescription(const QString& description, const QString& key, const QString& kind);
void setDescriptions(Sliders sliders, const QString& text);
void prepareToBeDeleted(Sliders sliders);
// Stops inspecting whichever of them is inspected.
void uninspect(Sliders sliders);

// ---- snapshots: each slider's full snapshot under its key
void addSnapshots(QVariantMap& snapshot, Sliders sliders, Keys keys);
// Loads each present entry into its slider without output; an entry that is not a dictionary is
// skipped with a log line naming `who`.
void loadSnapshots(const QVariantMap& snapshot, Sliders sliders, Keys keys, const char* who);
// The older form: exactly `entries` entries, holding every old key.
bool isOldForm(const QVariantMap& dict, qsizetype entries, Keys oldKeys);
// The older form's sliders, each converted (SliderUIObject::_convertB7SnapDict) under its new key
// when it converts; the other entries go. Nothing for any other form.
std::optional<QVariantMap> convertOldForm(const QVariantMap& dict, qsizetype entries, Keys oldKeys, Keys keys);

} // namespace ElementParts
