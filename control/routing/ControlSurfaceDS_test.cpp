#include "control/routing/ControlSurfaceDS.h"

#include "control/routing/NumFXChainManager.h"
#include "control/routing/RoutingSeams.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

namespace {

TEST(ControlSurfaceDSTest, SetUpAnswersTheValueEffectPassWithOneQueue)
{
    EXPECT_FALSE(RoutingSeams::controlSurfaceDSQueue().has_value());
    ControlSurfaceDS::setUpClass();
    ControlSurfaceDS::setUpClass();
    const std::shared_ptr<SerialQueue> q = RoutingSeams::controlSurfaceDSQueue().value_or(nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q, ControlSurfaceDS::queue());
    EXPECT_EQ(q->label(), "ControlSurfaceDS");

    // A value-effect pass publishes on that queue: surfaces first, then the clients, whatever
    // order they registered in.
    QStringList order;
    std::optional<bool> onQueue;
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), [&] { order << "clients"; });
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), [&, q] {
        order << "surfaces";
        onQueue = q->isCurrent();
    });
    NumFXChainManager::initialize();
    NumFXChainManager::evalMainManager();
    q->sync([] {});
    EXPECT_EQ(order, QStringList({"surfaces", "clients"}));
    EXPECT_EQ(onQueue, std::optional<bool>(true)) << "the publish pass runs on the surfaces' queue";
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), {});
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), {});
    RoutingSeams::controlSurfaceDSQueue.reset();
}

} // namespace
