/*
 * Converts a tap menu to a QMenu and checks that each entry still yields the name of its tap, then
 * tries the lookup on a bare QAction and on null.
 */
#include "ui/workspace/PLSystemMenus.h"
#include "control/routing/PLTapMenus.h"

#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

TEST(PLTapMenusWidgets, SystemItemsOfATapMenuNameTheirTaps)
{
    const auto menu = CreateMenuRepForTaps(
        {std::make_shared<PLTapMenuEntry>("    Layer 2", "Layer 2", 2, "Layers", QImage(), "second"),
         std::make_shared<PLTapMenuEntry>("cam & mic", "cam & mic", 64, "Cameras", QImage(), QString())},
        1, false, 0);
    std::unique_ptr<QMenu> shown(PLSystemMenus::createNSMenuFromMe(*menu));
    ASSERT_TRUE(shown);
    const QList<QAction*> actions = shown->actions();
    ASSERT_EQ(actions.size(), 3);   // layer, separator, camera
    // The entry was given both an indented and a plain string; the plain one must come back.
    EXPECT_EQ(TapNameForMenuItem(actions[0]), QStringLiteral("Layer 2"));
    EXPECT_EQ(TapNameForMenuItem(actions[2]), QStringLiteral("cam & mic"));

    QAction titled(QStringLiteral("just &this"));
    // QAction::toolTip() would fall back to the text without its ampersand, "just this", so the
    // expected value differs from that default.
    EXPECT_EQ(TapNameForMenuItem(&titled), QStringLiteral("just &this"));   // no tip of its own: the title
    titled.setToolTip(QStringLiteral("tap"));
    EXPECT_EQ(TapNameForMenuItem(&titled), QStringLiteral("tap"));
    EXPECT_TRUE(TapNameForMenuItem(static_cast<const QAction*>(nullptr)).isNull());
}
