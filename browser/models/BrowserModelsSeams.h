#pragma once
// Calls of the clip grid's model into folders above it (docs/layers.md).
#include "platform/foundation/PLSeam.h"

#include <QString>

namespace BrowserModelsSeams {
// The first clock plugin's source address for "On Measure" (downbeat true: its downbeat data
// source) or "On Beat" ("/<clock name>/Every Beat"); null without a clock plugin.
inline const PLSeam<QString(bool downbeat)> clockTriggerSource{"MediaBrowserTriggerViewModel.clockTriggerSource"};
}
