#pragma once
// What the effect chain asks of its views above this folder; the effect panels' set-up
// (VidFXPanelsSetUp) sets each. Unset, the chain does no view work. Main thread, except
// chainDestroyed.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ObjectChain;
class VidFXChain;

namespace VidFXSeams {

// A chain was destroyed (any thread): the views kept for chains that are gone go, on main.
inline const PLSeam<void()> chainDestroyed{"VidFX.chainDestroyed"};
// The chain's view follows its membership and re-fits (coalesced, the chain may be of any kind).
inline const PLSeam<void(const std::shared_ptr<ObjectChain>& chain)> scheduleRefit{"VidFX.scheduleRefit"};
// The chain's inspected flag changed: while inspected, dragging its effects out copies them.
inline const PLSeam<void(const std::shared_ptr<VidFXChain>& chain)> inspectedChanged{"VidFX.inspectedChanged"};

} // namespace VidFXSeams
