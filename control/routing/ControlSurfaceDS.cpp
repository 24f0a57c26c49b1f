/*
 * Makes one shared serial queue on first use and keeps a set-up flag that, once raised, stays
 * raised.
 */
#include "control/routing/ControlSurfaceDS.h"

#include <atomic>

namespace ControlSurfaceDS {

std::shared_ptr<SerialQueue> queue()
{
    static const std::shared_ptr<SerialQueue> q = std::make_shared<SerialQueue>(QStringLiteral("ControlSurfaceDS"));
    return q;
}

namespace {
std::atomic<bool> setUp{false};
} // namespace

void setUpClass()
{
    queue();
    setUp.store(true);
}

bool isSetUp() { return setUp.load(); }

} // namespace ControlSurfaceDS
