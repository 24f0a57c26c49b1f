/*
 * Drives the value-effect pass before and after set-up and records in order which publish
 * callbacks ran. The steps depend on each other: the flag is process-wide and is not lowered
 * again, so the "too early" check has to come first.
 */
#include "control/routing/ControlSurfaceDS.h"

#include "control/routing/NumFXChainManager.h"
#include "control/routing/RoutingSeams.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

namespace {

TEST(ControlSurfaceDSTest, SetUpAnswersTheValueEffectPassWithOneQueue)
{
    // Before any surface or client is set up, a pass queues nothing.
    QStringList order;
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), [&] { order << "too early"; });
    NumFXChainManager::initialize();
    EXPECT_FALSE(ControlSurfaceDS::isSetUp());
    NumFXChainManager::evalMainManager();
    // An empty sync on a serial queue returns only after the work queued earlier, so a callback
    // queued by the pass would have run by now.
    ControlSurfaceDS::queue()->sync([] {});
    EXPECT_TRUE(order.isEmpty());

    ControlSurfaceDS::setUpClass();
    ControlSurfaceDS::setUpClass();
    EXPECT_TRUE(ControlSurfaceDS::isSetUp());
    const std::shared_ptr<SerialQueue> q = ControlSurfaceDS::queue();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->label(), "ControlSurfaceDS");

    // A value-effect pass publishes on that queue: surfaces first, then the clients, whatever
    // order they registered in.
    std::optional<bool> onQueue;
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), [&] { order << "clients"; });
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), [&, q] {
        order << "surfaces";
        onQueue = q->isCurrent();
    });
    NumFXChainManager::evalMainManager();
    q->sync([] {});
    EXPECT_EQ(order, QStringList({"surfaces", "clients"}));
    // An unset value would mean that the callback never ran, false that it ran on another queue.
    EXPECT_EQ(onQueue, std::optional<bool>(true)) << "the publish pass runs on the surfaces' queue";
    // The callbacks hold references to this test's locals, so they are replaced before those go
    // out of scope.
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), {});
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), {});
}

} // namespace
