#pragma once
// What the receivers call in subsystems above them; an unset seam answers nothing.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class NodeReceiverPaneProtocol;
class NumFXChainProtocol;
class NumFXCurve;
class NumFXSlider;
class SerialQueue;
struct NumFXSliderSettings;

namespace RoutingSeams {

// The value-effect chain manager's createChain: a new, empty chain. Called on the thread that
// loads a receiver's snapshot.
inline const PLSeam<std::shared_ptr<NumFXChainProtocol>()> createNumFXChain{"Routing.createNumFXChain"};

// The slider class's _isB7SnapDict: whether a dictionary is a slider snapshot of the older format
// that float receivers convert.
inline const PLSeam<bool(const QVariantMap&)> isB7SliderSnapDict{"Routing.isB7SliderSnapDict"};

// The one shared inspector pane of a receiver kind, by its class name ("BoolNodeReceiverInspector",
// "FloatNodeReceiverInspector", "StringNodeReceiverInspector", "ColorNodeReceiverInspector"); null
// when there is none. Any thread.
inline const PLSeam<std::shared_ptr<NodeReceiverPaneProtocol>(const QString& inspectorClassName)>
    receiverInspectorInstance{"Routing.receiverInspectorInstance"};

// A value modifier's parameter slider, made by the slider items; unset, the modifier makes the
// plain model (NumFXSliderModel). Called where the modifier is made.
inline const PLSeam<std::shared_ptr<NumFXSlider>(const NumFXSliderSettings&)> createNumFXSlider{"Routing.createNumFXSlider"};
// The lookup-curve modifier's curve, made by the curve model; unset, straight segments
// (NumFXLinearCurve).
inline const PLSeam<std::shared_ptr<NumFXCurve>()> createNumFXCurve{"Routing.createNumFXCurve"};

// Steps of the value-effect pass on the "NumFX" queue (NumFXChainManager::evalCallback), skipped
// while a preset is restored: the built-in data sources publish the pointer on "/Mouse/X" and
// "/Mouse/Y"; then every live slider item advances its smoothing and its soft-takeover glide.
inline const PLSeam<void()> builtInDSProc{"Routing.builtInDSProc"};
inline const PLSeam<void()> evalSliderItems{"Routing.evalSliderItems"};
// After every pass, also while a preset is restored (once ControlSurfaceDS is set up): one job on
// the "ControlSurfaceDS" queue that runs the publish callbacks named "ControlSurface", then
// "OSCQueryClient".
inline const PLNamedSeam<void()> publishCallback{"Routing.publishCallback"};

} // namespace RoutingSeams
