#pragma once
// What the senders call in the inspector framework above them; unset, no sender is shown anywhere.
// Any thread.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <memory>

class SenderPaneProtocol;

namespace SenderSeams {

// The one shared inspector of a sender kind, by its class name ("MIDISenderInspector",
// "OSCSenderInspector", "DMXSenderInspector"); null when there is none.
inline const PLSeam<std::shared_ptr<SenderPaneProtocol>(const QString& inspectorClassName)> inspectorInstance{
    "Sender.inspectorInstance"};

} // namespace SenderSeams
