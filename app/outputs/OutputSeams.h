#pragma once
// What the output views and windows call in subsystems above them, and where tests put their own
// screens.
#include "platform/foundation/PLSeam.h"

#include <QtGlobal>

#include <memory>

class CanvasWindowCompositor;
class QKeyEvent;

namespace OutputSeams {

// The layers subsystem's blend pass for a view's direct path (canvas pass switched off, the
// window showing the main output); unset, views keep reading their tap.
// Display-link threads.
inline const PLSeam<std::shared_ptr<CanvasWindowCompositor>()> makeWindowCompositor{"Output.makeWindowCompositor"};

// The UI items' class-wide key handler, for the keys an output window receives; it tells key-down
// from key-up by the event's type. Unset, the keys go nowhere. Main thread.
inline const PLSeam<void(QKeyEvent* event)> outputWindowKey{"Output.outputWindowKey"};

} // namespace OutputSeams
