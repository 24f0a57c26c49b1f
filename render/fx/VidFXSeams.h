#pragma once
// What the effect chain asks of its views above this folder; the effect panels' set-up
// (VidFXPanelsSetUp) sets each. Unset, the chain does no view work. Main thread.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ObjectChain;
class QObject;
class QWidget;
class VidFXChain;

namespace VidFXSeams {

// The stacked view of a chain: the widget shown and the same view as the object the chain
// deletes on main when it goes.
struct ChainView {
    QWidget* widget = nullptr;
    QObject* object = nullptr;
};
inline const PLSeam<ChainView(const std::shared_ptr<VidFXChain>& chain)> makeChainView{"VidFX.makeChainView"};
// The chain's view follows its membership and re-fits (coalesced, the chain may be of any kind).
inline const PLSeam<void(const std::shared_ptr<ObjectChain>& chain)> scheduleRefit{"VidFX.scheduleRefit"};
// The chain's inspected flag changed: while inspected, dragging its effects out copies them.
inline const PLSeam<void(const std::shared_ptr<VidFXChain>& chain)> inspectedChanged{"VidFX.inspectedChanged"};

} // namespace VidFXSeams
