#include "control/routing/ControlSurfaceDS.h"

#include "control/routing/RoutingSeams.h"

namespace ControlSurfaceDS {

std::shared_ptr<SerialQueue> queue()
{
    static const std::shared_ptr<SerialQueue> q = std::make_shared<SerialQueue>(QStringLiteral("ControlSurfaceDS"));
    return q;
}

void setUpClass()
{
    RoutingSeams::controlSurfaceDSQueue.set([] { return queue(); });
}

} // namespace ControlSurfaceDS
