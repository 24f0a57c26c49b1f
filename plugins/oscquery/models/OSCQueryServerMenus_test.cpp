/*
 * Checks both menu builders on a registry of its own, first while it is empty and then with two
 * fake remotes listed.
 */
#include "plugins/oscquery/models/OSCQueryServerMenus.h"

#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <gtest/gtest.h>

namespace {

TEST(OSCQueryServerMenusTest, OneItemPerListedServerAndNoneWhenEmpty)
{
    // The scheduler drops the work it is given, so nothing delayed runs during this test.
    const auto registry = M5OSCQueryManager::create({[] { return QStringList{"127.0.0.1"}; }, [] { return 3546; }},
                                                    [](double, std::function<void()>) {});
    EXPECT_EQ(OSCQueryServerMenus::createMenuRepOfServersFullNames(*registry), nullptr);
    const auto empty = OSCQueryServerMenus::createMenuRepOfServers(*registry);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->numberOfItems(), 0);

    QList<std::shared_ptr<FakeRemote>> remotes;
    // Added as zeta, then Alpha, while the checks below expect Alpha first: menu order is list
    // order, not order of adding.
    for (const char* name : {"zeta", "Alpha"}) {
        auto r = std::make_shared<FakeRemote>();
        r->bonjour = name;
        r->answer("/", QJsonObject{{"FULL_PATH", "/"}});
        registry->addRemote(r);
        remotes << r;
    }
    // Servers are listed some time after addRemote, so the menus are built only once both are
    // there.
    ASSERT_TRUE(PLWaitFor([&] { return registry->servers().size() == 2; }));

    const auto byName = OSCQueryServerMenus::createMenuRepOfServers(*registry);
    const auto byFullName = OSCQueryServerMenus::createMenuRepOfServersFullNames(*registry);
    ASSERT_NE(byFullName, nullptr);
    EXPECT_EQ(byName->title(), "ASDF");
    EXPECT_FALSE(byName->autoenablesItems());
    ASSERT_EQ(byName->numberOfItems(), 2);
    EXPECT_EQ(byName->itemAtIndex(0)->title(), "synth");
    // The short title lacks the bonjour name, so the represented full name is what identifies the
    // server.
    EXPECT_EQ(byName->itemAtIndex(0)->representedObject(), "Alpha-synth");
    EXPECT_EQ(byFullName->itemAtIndex(0)->title(), "Alpha-synth");
    EXPECT_EQ(byFullName->itemAtIndex(1)->title(), "zeta-synth");
    EXPECT_EQ(byFullName->itemAtIndex(1)->representedObject(), "zeta-synth");
}

} // namespace
