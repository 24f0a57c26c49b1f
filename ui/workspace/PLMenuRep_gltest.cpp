/*
 * Builds menu models, converts them to Qt menus and checks both directions: what the system menu
 * carries, and how a triggered entry gets back to its target. The first test reads the converted
 * entries by index, so the order in which the model is filled matters, then deletes them to check
 * ownership. The second counts deliveries in a Receiver while its action and then its last strong
 * reference are taken away.
 */
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <thread>

namespace {

struct Receiver : MirxObject {
    int hits = 0;
    QAction* lastSystemItem = nullptr;
    QVariant lastObject;
};

PLMenuAction recordingAction()
{
    return [](const std::shared_ptr<MirxObject>& target, const PLMenuSender& sender) {
        auto* r = dynamic_cast<Receiver*>(target.get());
        // ASSERT returns from the lambda alone: a target of another type records a failure and is
        // not dereferenced, but the calling test runs on.
        ASSERT_NE(r, nullptr);
        ++r->hits;
        r->lastSystemItem = sender.systemItem;
        r->lastObject = sender.systemItem ? sender.systemItem->data() : QVariant();
    };
}

} // namespace

TEST(PLMenuRepConversion, SystemMenuCarriesTheModel)
{
    auto delegate = std::make_shared<MirxObject>();
    auto model = PLMenuRep::create();
    model->setAutoenablesItems(false);
    model->setDelegate(delegate);

    model->addItem(std::make_shared<PLMenuItemRep>());   // untitled
    auto full = PLMenuItemRep::createWithTitle(QStringLiteral("Rock & Roll"), QStringLiteral("tap one"));
    full->setTag(5);
    full->setState(1);
    full->setToolTip(QStringLiteral("a tip"));
    full->setEnabled(false);
    full->setKeyEquivalent(QStringLiteral("s"));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    full->setImage(icon);
    model->addItem(full);
    model->addSeparatorItem();
    auto group = PLMenuItemRep::createWithTitle(QStringLiteral("Group"));
    auto sub = PLMenuRep::create(QStringLiteral("Group menu"));
    sub->addItemWithTitle(QStringLiteral("Inner"))->setState(0);
    group->setSubmenu(sub);
    model->addItem(group);
    model->addItem(PLMenuItemRep::createSearchItem());   // no handler: left out
    auto search = PLMenuItemRep::createSearchItem();
    search->setTitle(QStringLiteral("ignored title"));
    search->setSearchHandler([](PLMenuItemSearch*, const QString&) {});
    model->addItem(search);

    QMenu* menu = PLSystemMenus::createNSMenuFromMe(*model);
    ASSERT_NE(menu, nullptr);
    // The model was created without a title, and the converter puts this text in place of a null
    // one.
    EXPECT_EQ(menu->title(), QStringLiteral("ASDF"));
    EXPECT_EQ(menu->property("PLAutoenablesItems"), QVariant(false));
    EXPECT_EQ(PLSystemMenus::delegateOfMenu(menu), delegate);

    const QList<QAction*> actions = menu->actions();
    // Six items went in. The search item without a handler makes no action, so the one with a
    // handler, added sixth, is found at index 4.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("nil"));
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_FALSE(actions[0]->isCheckable());

    QAction* f = actions[1];
    // The converter doubles the ampersand, giving "Rock && Roll", because Qt would read a single
    // one as a mnemonic mark; titleOfSystemItem has to give the single one back.
    EXPECT_EQ(PLMenuItemRep::titleOfSystemItem(f), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(f->data(), QVariant(QStringLiteral("tap one")));
    EXPECT_EQ(f->property("PLTag").toLongLong(), 5);
    EXPECT_TRUE(f->isCheckable());
    EXPECT_TRUE(f->isChecked());
    EXPECT_EQ(f->toolTip(), QStringLiteral("a tip"));
    EXPECT_FALSE(f->isEnabled());
    // A lower-case "s" becomes Ctrl+S; an upper-case "S" would ask for Ctrl+Shift+S.
    EXPECT_EQ(f->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_FALSE(f->icon().isNull());

    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[2]->text().isEmpty()) << "an untitled separator shows no text";

    QPointer<QMenu> groupMenu = actions[3]->menu();
    ASSERT_TRUE(groupMenu);
    EXPECT_EQ(groupMenu->title(), QStringLiteral("Group"));   // Qt titles a submenu by its item
    EXPECT_EQ(groupMenu->parent(), menu);
    ASSERT_EQ(groupMenu->actions().size(), 1);
    EXPECT_EQ(groupMenu->actions()[0]->text(), QStringLiteral("Inner"));

    auto* searchItem = qobject_cast<PLMenuItemSearch*>(actions[4]);
    ASSERT_NE(searchItem, nullptr);
    EXPECT_EQ(searchItem->text(), QStringLiteral("Search"));

    // A QPointer turns null when its object dies, so it can be tested after the delete.
    // QMenu::addAction takes no ownership; the converter's setParent call is what ties the item to
    // the menu.
    QPointer<QAction> kept = f;
    delete menu;   // takes its items and submenus with it
    EXPECT_FALSE(kept);
    EXPECT_FALSE(groupMenu);

    // A lone system item owns its submenu.
    QAction* lone = PLSystemMenus::createNSMenuItemFromMe(*group);
    ASSERT_NE(lone, nullptr);
    QPointer<QMenu> loneMenu = lone->menu();
    ASSERT_TRUE(loneMenu);
    // No outer menu has adopted this submenu, so only the converter's connection to the item's
    // destroyed signal can delete it.
    delete lone;
    EXPECT_FALSE(loneMenu);

    // Off the main thread nothing is made.
    QMenu* offMain = reinterpret_cast<QMenu*>(1);
    // Starts non-null, as offMain does, so a null afterwards must come from the call. The dummy
    // address is never dereferenced.
    QAction* offMainItem = reinterpret_cast<QAction*>(1);
    std::thread t([&] {
        offMain = PLSystemMenus::createNSMenuFromMe(*model);
        offMainItem = PLSystemMenus::createNSMenuItemFromMe(*full);
    });
    // Joining first makes the thread's writes visible and lets the results be read without a race.
    t.join();
    EXPECT_EQ(offMain, nullptr);
    EXPECT_EQ(offMainItem, nullptr);
}

TEST(PLMenuRepConversion, AChoiceReachesOnlyALiveTarget)
{
    auto target = std::make_shared<Receiver>();
    auto model = PLMenuRep::create(QStringLiteral("Taps"));
    auto item = PLMenuItemRep::createWithTitle(QStringLiteral("one"), QStringLiteral("/tap/one"));
    item->setTarget(target);
    item->setAction(recordingAction());
    auto inner = PLMenuItemRep::createWithTitle(QStringLiteral("two"), QStringLiteral("/tap/two"));
    inner->setTarget(target);
    inner->setAction(recordingAction());
    auto group = PLMenuItemRep::createWithTitle(QStringLiteral("group"));
    group->setSubmenu(PLMenuRep::create());
    group->submenu()->addItem(inner);
    model->addItem(item);
    model->addItem(group);

    std::unique_ptr<QMenu> menu(PLSystemMenus::createNSMenuFromMe(*model));
    ASSERT_TRUE(menu);
    QAction* one = menu->actions().at(0);
    QAction* two = menu->actions().at(1)->menu()->actions().at(0);

    // trigger() emits the same signal as a click and delivers before it returns, so the count can
    // be read at once.
    one->trigger();
    EXPECT_EQ(target->hits, 1);
    EXPECT_EQ(target->lastSystemItem, one);   // the system item is the sender
    EXPECT_EQ(target->lastObject, QVariant(QStringLiteral("/tap/one")));
    two->trigger();
    EXPECT_EQ(target->hits, 2);
    EXPECT_EQ(target->lastObject, QVariant(QStringLiteral("/tap/two")));

    // Clearing the system item's target or action stops delivery.
    PLMenuItemRep::setSystemItemAction(two, nullptr);
    // The target is still alive here, so the missing action alone must stop the delivery, which
    // needs both.
    two->trigger();
    EXPECT_EQ(target->hits, 2);

    std::weak_ptr<Receiver> watch = target;
    target.reset();
    // Shows that neither the model nor the system items keep the target alive: the test held the
    // last strong reference.
    ASSERT_TRUE(watch.expired());
    one->trigger();   // the target is gone: nothing happens
    EXPECT_EQ(PLMenuItemRep::systemItemTarget(one), nullptr);
}
