#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QSignalBlocker>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

void spinFor(int ms)
{
    PLWaitFor([] { return false; }, std::chrono::milliseconds(ms));
}

void type(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

struct Calls {
    int count = 0;
    QString last;
    PLMenuItemSearch* item = nullptr;
};

} // namespace

TEST(PLMenuItemSearch, NeedsAHandlerAndLaysOutItsField)
{
    EXPECT_EQ(PLMenuItemSearch::createWithSearchHandler(nullptr), nullptr);

    std::unique_ptr<PLMenuItemSearch> item(
        PLMenuItemSearch::createWithSearchHandler([](PLMenuItemSearch*, const QString&) {}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->lastSearchString(), QStringLiteral(""));
    EXPECT_EQ(item->checkSearchStringTimer(), nullptr);
    NSMenuItemSearchView* view = item->searchView();
    ASSERT_NE(view, nullptr);
    view->resize(200, 26);
    view->layout()->activate();
    EXPECT_EQ(item->searchField()->geometry(), QRect(10, 1, 180, 24));
}

// Opens a real popup menu, which grabs the X server's pointer and keyboard: it is the only test
// that does, since a second program holding a popup at the same time would close this one.
TEST(PLMenuItemSearch, HandsEachNewTextOnceWhileTheMenuIsOpen)
{
    Calls calls;
    auto model = PLMenuRep::create(QStringLiteral("Fonts"));
    auto search = PLMenuItemRep::createSearchItem();
    search->setSearchHandler([&calls](PLMenuItemSearch* item, const QString& text) {
        ++calls.count;
        calls.last = text;
        calls.item = item;
    });
    model->addItem(search);
    model->addSeparatorItem();
    model->addItemWithTitle(QStringLiteral("Helvetica"));

    std::unique_ptr<QMenu> menu(PLSystemMenus::createNSMenuFromMe(*model));
    ASSERT_TRUE(menu);
    auto* item = qobject_cast<PLMenuItemSearch*>(menu->actions().at(0));
    ASSERT_NE(item, nullptr);

    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(PLWaitFor([&] { return item->checkSearchStringTimer() != nullptr; })) << "the menu never opened";
    QLineEdit* field = item->searchField();

    // Typing, then a pause: one call; the poll that follows does not repeat it.
    type(field, QStringLiteral("hel"));
    ASSERT_TRUE(PLWaitFor([&] { return calls.count == 1; }));
    EXPECT_EQ(calls.last, QStringLiteral("hel"));
    EXPECT_EQ(calls.item, item);
    spinFor(1500);
    EXPECT_EQ(calls.count, 1);

    // A text only the poll can see (the field's own report is silenced) still arrives.
    {
        const QSignalBlocker quiet(field);
        field->setText(QStringLiteral("polled"));
    }
    ASSERT_TRUE(PLWaitFor([&] { return calls.count == 2; }));
    EXPECT_EQ(calls.last, QStringLiteral("polled"));

    // Deleting the text reports the empty text.
    field->clear();
    ASSERT_TRUE(PLWaitFor([&] { return calls.count == 3; }));
    EXPECT_EQ(calls.last, QStringLiteral(""));

    // Closing stops the poll and empties the field; after reopening the same text counts again.
    type(field, QStringLiteral("hel"));
    ASSERT_TRUE(PLWaitFor([&] { return calls.count == 4; }));
    menu->hide();
    ASSERT_TRUE(PLWaitFor([&] { return item->checkSearchStringTimer() == nullptr; }));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(item->lastSearchString(), QStringLiteral(""));

    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(PLWaitFor([&] { return item->checkSearchStringTimer() != nullptr; }));
    type(field, QStringLiteral("hel"));
    ASSERT_TRUE(PLWaitFor([&] { return calls.count == 5; }));
    EXPECT_EQ(calls.last, QStringLiteral("hel"));
    menu->hide();
}
