#pragma once
// What the output views call in subsystems above them. Display-link threads.
#include "platform/foundation/PLSeam.h"

#include <memory>

class CanvasWindowCompositor;

namespace OutputSeams {

// The layers subsystem's blend pass for a view's direct path (canvas pass switched off, the
// window showing the main output); unset, views keep reading their tap.
inline const PLSeam<std::shared_ptr<CanvasWindowCompositor>()> makeWindowCompositor{"Output.makeWindowCompositor"};

} // namespace OutputSeams
