#pragma once
// The serial queue "ControlSurfaceDS", on which the value-effect pass queues the publish passes
// of the control surfaces and then of the OSCQuery clients (RoutingSeams::publishCallback), so
// that the two never run at once and never hold up the value-effect queue. The value-effect pass
// queues them only once setUpClass has run: the control-surface and OSCQuery-client classes call
// it at their own set-up. Any thread.
#include "platform/foundation/SerialQueue.h"

#include <memory>

namespace ControlSurfaceDS {

void setUpClass();
// Whether setUpClass has run.
bool isSetUp();
// The queue; made on first use.
std::shared_ptr<SerialQueue> queue();

} // namespace ControlSurfaceDS
