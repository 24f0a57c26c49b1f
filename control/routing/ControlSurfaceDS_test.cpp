#include "control/routing/ControlSurfaceDS.h"

#include "control/routing/RoutingSeams.h"

#include <gtest/gtest.h>

#include <QStringList>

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

    // The publish pass as the value-effect pass queues it: surfaces first, then the clients.
    QStringList order;
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), [&] { order << "clients"; });
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), [&] { order << "surfaces"; });
    q->sync([] { RoutingSeams::publishCallback.runEach({QStringLiteral("ControlSurface"), QStringLiteral("OSCQueryClient")}); });
    EXPECT_EQ(order, QStringList({"surfaces", "clients"}));
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), {});
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), {});
    RoutingSeams::controlSurfaceDSQueue.reset();
}

} // namespace
