#pragma once
// The older projects' step-sequencer state (one local-preset dictionary: "drawAsBars",
// "interpolatingVals", "numberMeasures", "numberRows", "speedSlider", "stepValues", every key
// optional) as the current {"transportControls": T, "sequencerController": C}. Counts from the file
// are capped (StepSequencerTypes) and logged; values that are not numbers are left out. Pure; any
// thread.
#include <QVariantMap>

#include <optional>

namespace StepSequencerB7 {
std::optional<QVariantMap> convertLocalPresetSnapDict(const QVariantMap& old);
} // namespace StepSequencerB7
