#pragma once
// What the receivers call in subsystems above them; an unset seam answers nothing.
#include "platform/foundation/PLSeam.h"

#include <QVariantMap>

#include <memory>

class NumFXChainProtocol;

namespace RoutingSeams {

// The value-effect chain manager's createChain: a new, empty chain. Called on the thread that
// loads a receiver's snapshot.
inline const PLSeam<std::shared_ptr<NumFXChainProtocol>()> createNumFXChain{"Routing.createNumFXChain"};

// The slider class's _isB7SnapDict: whether a dictionary is a slider snapshot of the older format
// that float receivers convert.
inline const PLSeam<bool(const QVariantMap&)> isB7SliderSnapDict{"Routing.isB7SliderSnapDict"};

} // namespace RoutingSeams
