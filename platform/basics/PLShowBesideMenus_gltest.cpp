/*
 * Opens real pop-up menus and counts how often the callback handed to PLShowBesideMenus runs; the
 * windows are never shown, serving only as the waiter's parent. Events are run by hand, because a
 * menu's Hide only queues the look for a further menu, so the counts are checked after turn().
 */
#include "platform/basics/PLShowBesideMenus.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

void turn()
{
    // One pass may do no more than run the queued look; the others leave room for what it sets
    // off.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

std::unique_ptr<QMenu> openMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("a"));
    menu->popup(QPoint(20, 20));
    return menu;
}

} // namespace

TEST(PLShowBesideMenus, ShowsAtOnceWithNoMenuAndOnceTheMenuHasClosedWithOne)
{
    QWidget window;
    int shown = 0;
    PLShowBesideMenus(&window, [&] { ++shown; });
    EXPECT_EQ(shown, 1);

    auto menu = openMenu();
    ASSERT_EQ(QApplication::activePopupWidget(), menu.get());
    PLShowBesideMenus(&window, [&] { ++shown; });
    turn();
    EXPECT_EQ(shown, 1) << "shown while the menu is open";
    // A later call replaces the waiting one: one show, the last asked for.
    int last = 0;
    PLShowBesideMenus(&window, [&] { last = 1; });
    menu->hide();
    turn();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(last, 1);
    turn();
    EXPECT_EQ(last, 1);
}

TEST(PLShowBesideMenus, AMenuThatOpensAsTheFirstClosesIsWaitedForToo)
{
    QWidget window;
    int shown = 0;
    auto first = openMenu();
    PLShowBesideMenus(&window, [&] { ++shown; });
    first->hide();
    // Opened before any event runs, so the look queued by the first menu's Hide finds this one and
    // waits on.
    auto second = openMenu();   // the first one's choice opened another
    turn();
    EXPECT_EQ(shown, 0);
    second.reset();   // gone without a hide of its own
    turn();
    EXPECT_EQ(shown, 1);
}

TEST(PLShowBesideMenus, NothingShowsOnceCancelledOrOnceTheWindowWent)
{
    struct Case {
        const char* what;
        bool cancel;
    };
    for (const Case c : {Case{"cancelled", true}, Case{"window gone", false}}) {
        SCOPED_TRACE(c.what);
        auto window = std::make_unique<QWidget>();
        int shown = 0;
        auto menu = openMenu();
        PLShowBesideMenus(window.get(), [&] { ++shown; });
        if (c.cancel)
            PLCancelShowBesideMenus(window.get());
        else
            window.reset();
        // The callback would be set off from here, but cancelling emptied it, and destroying the
        // window took the waiter, its child.
        menu->hide();
        turn();
        EXPECT_EQ(shown, 0);
        if (window) {
            // A show asked for after the cancel runs as usual.
            PLShowBesideMenus(window.get(), [&] { ++shown; });
            // No turn() is needed: with no menu open and the cancelled waiter unnamed, the call
            // itself runs the show.
            EXPECT_EQ(shown, 1);
        }
    }
}
