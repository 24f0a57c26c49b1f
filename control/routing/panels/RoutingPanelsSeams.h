#pragma once
// What the receiver inspectors call in the value-effect chain inspector, which sits beside them;
// an unset seam does nothing.
#include "platform/foundation/PLSeam.h"

#include <memory>

class NumFXChainProtocol;

namespace RoutingPanelsSeams {

// Main thread: shows the chain in the value-effect chain inspector, editable and out of the
// workspace, after the asset inspectors and the value-effect asset references have let go of
// what they show; the inspector chains are resized when the inspector joined or left one.
inline const PLSeam<void(const std::shared_ptr<NumFXChainProtocol>& chain)> editNumFXChain{"RoutingPanels.editNumFXChain"};

} // namespace RoutingPanelsSeams
