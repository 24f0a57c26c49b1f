/*
 * Drives real clicks on buttons whose target views are shown, and checks through vc() which
 * popover is open and through listingText() what it lists. Closing takes effect within the call,
 * so the expectations follow directly without running an event loop.
 */
#include "control/routing/panels/CSEIVarButton.h"

#include "control/routing/panels/CSEIVarViewController.h"

#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Inspector {
    // Declared before the button, whose initialiser takes its address; as the parent, it also
    // deletes the button.
    QWidget view;
    CSEIVarButton* button = CSEIVarButton::create(&view);
    Inspector()
    {
        view.resize(200, 100);
        view.show();
        button->setPopoverTargetView(&view);
    }
};

} // namespace

TEST(CSEIVarButton, SetUp)
{
    Inspector i;
    EXPECT_EQ(i.button->geometry(), QRect(0, 0, 24, 15));
    EXPECT_EQ(i.button->text(), QStringLiteral("Show Variables"));
    EXPECT_EQ(i.button->popoverTargetViewEdge(), CSEIVarButton::kEdgeMaxX);
    // No controller exists until the first click.
    EXPECT_EQ(i.button->vc(), nullptr);
    EXPECT_TRUE(CSEIVarButton::liveButtons().contains(QPointer<CSEIVarButton>(i.button)));
    EXPECT_TRUE(i.button->description().startsWith(QStringLiteral("<CSEIVarButton 0x")));
}

TEST(CSEIVarButton, ClicksOpenAndCloseAndOnlyOnePopoverIsOpen)
{
    Inspector a, b;
    // The names pos_x and pos_y are in both lists, so the listing must show them once, marked and
    // ahead of the plain name a.
    a.button->setItemVariableNames({QStringLiteral("slider1")}, {QStringLiteral("a"), QStringLiteral("pos_x"), QStringLiteral("pos_y")},
                                   {QStringLiteral("pos_x"), QStringLiteral("pos_y")});
    a.button->click();
    ASSERT_TRUE(a.button->vc());
    EXPECT_TRUE(a.button->vc()->isPopoverOpen());
    EXPECT_EQ(a.button->vc()->listingText(),
              QStringLiteral("UI Items:\n    slider1\nExpressions:\n    pos_x  \u2B05\uFE0E  (This Expression)\n"
                             "    pos_y  \u2B05\uFE0E  (This Expression)\n    a"));
    // Lists changed while open reach the open popover at once.
    a.button->setItemVariableNames(QStringList{QStringLiteral("knob")});
    EXPECT_TRUE(a.button->vc()->listingText().startsWith(QStringLiteral("UI Items:\n    knob\n")));

    b.button->click();
    // The click on b emptied a's controller pointer at once, although the object itself is deleted
    // later.
    EXPECT_EQ(a.button->vc(), nullptr);
    ASSERT_TRUE(b.button->vc());
    EXPECT_TRUE(b.button->vc()->isPopoverOpen());

    // A click on an open button closes it; the next opens a fresh popover with the current lists.
    b.button->click();
    EXPECT_EQ(b.button->vc(), nullptr);
    a.button->click();
    ASSERT_TRUE(a.button->vc());
    // The name was set on the earlier popover, so finding it here shows that the button kept the
    // list for the new controller.
    EXPECT_TRUE(a.button->vc()->listingText().contains(QStringLiteral("knob")));
    // Closed by itself (a click elsewhere): the button forgets it.
    a.button->vc()->close();
    EXPECT_EQ(a.button->vc(), nullptr);
}

TEST(CSEIVarButton, WithoutATargetViewNothingOpensButOthersClose)
{
    Inspector a;
    // Has no target view, so its click gets as far as closing the others and then stops.
    CSEIVarButton lone;
    a.button->click();
    ASSERT_TRUE(a.button->vc());
    lone.click();
    EXPECT_EQ(lone.vc(), nullptr);
    EXPECT_EQ(a.button->vc(), nullptr);
    EXPECT_FALSE(lone.closePopover());
}
