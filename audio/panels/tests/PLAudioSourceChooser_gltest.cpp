// The audio source chooser: its pop-up shows the registry's input menu and the receiver's choice,
// a choice in the pop-up switches the receiver and records the device among the recent inputs,
// and the search item filters the open menu.
#include "audio/panels/PLAudioSourceChooser.h"

#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "audio/tests/InputMenuDevices.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Gives each test two registered microphones, an empty list of recent inputs, and a chooser that
// is not yet connected to its pop-up.
struct Chooser : ::testing::Test {
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();   // pop-ups show their menu models as they are
        // The recent inputs live in the user defaults, which outlast a test, so they are cleared
        // both before and after.
        clearRecents();
        micA = InputMenuDevices::registered({"Mic A", "mic-a"});
        micB = InputMenuDevices::registered({"Mic B", "mic-b"});
        popUp = std::make_unique<PLPopUpButton>();
        chooser = PLAudioSourceChooser::create();
    }
    void TearDown() override
    {
        // The chooser is torn down while its pop-up and the devices still exist, which lets it put
        // the receiver on no device first.
        chooser->prepareToBeDeleted();
        chooser.reset();
        popUp.reset();
        InputMenuDevices::unregisterAll();
        clearRecents();
    }
    static void clearRecents()
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(PLAudioInputRecents::kDefaultsKey);
    }
    static QStringList recentNames()
    {
        QStringList out;
        for (const QVariant& v : PLAudioInputRecents::recentInputs())
            out << v.toMap().value(QStringLiteral("name")).toString();
        return out;
    }
    void connect()
    {
        // The show options only store a flag and rebuild nothing, so a test sets them before
        // calling this; the menu is built here.
        chooser->setDevicesPUB(popUp.get());
        chooser->awakeFromNib();
    }
    // Both lookups go to the current menu on each call, because a rebuild can replace the items
    // found earlier.
    std::shared_ptr<PLMenuItemRep> item(qint64 tag) const { return popUp->buttonMenuRep()->hierItemWithTag(tag); }
    std::shared_ptr<PLMenuItemRep> deviceItem(const char* uid) const
    {
        // Device items share one tag, so they are told apart by their represented object, the UID.
        return popUp->buttonMenuRep()->hierItemWithRepresentedObject(QString::fromUtf8(uid));
    }
    void choose(const std::shared_ptr<PLMenuItemRep>& chosen)
    {
        ASSERT_TRUE(chosen);
        // Passing true makes the selection run the pop-up's action, as a user's choice would; the
        // receiver changes through that action.
        popUp->selectItem(chosen, true);
        // The recents notification (queued on main) rebuilds the menu.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    }
    std::shared_ptr<PLAudioSourceReceiver> receiver() const { return chooser->audioSourceReceiver(); }

    std::shared_ptr<FakeAudioDevice> micA, micB;
    std::unique_ptr<PLPopUpButton> popUp;
    std::shared_ptr<PLAudioSourceChooser> chooser;
};

TEST_F(Chooser, ChoicesSwitchTheReceiver)
{
    chooser->setShowSourceAudioOption(true);
    // The card is made but not registered by the test; it is known to the receiver only as its
    // source audio device.
    const auto card = InputMenuDevices::make(InputMenuDevices::Entry{"Card", "card"});
    receiver()->setSourceAudioDevice(card);
    connect();
    const auto top = popUp->buttonMenuRep()->itemAtIndex(0);
    ASSERT_TRUE(top && top->isSearchItem());
    EXPECT_EQ(top->tag(), PLAudioDeviceMenus::SearchTag);
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("No Audio"));

    // The rows run in order on one chooser, so each starts from the state the previous row left
    // behind.
    struct Step {
        const char* what;
        qint64 tag;            // of the item chosen (a device item by uid when set)
        const char* uid;
        qint64 mode;           // the receiver's afterwards
        const char* device;    // its device's name, or none
        QStringList recents;
        const char* selected;  // the pop-up's title afterwards
    };
    // For real choices the mode afterwards equals the item's tag: 2 for a device, 100 for source
    // audio, 0 for no audio. Source audio has a device but adds no recent input, since only device
    // items are recorded. The rows with negative tags leave mode, device and title as they were.
    const Step steps[] = {
        {"a device", 2, "mic-a", 2, "Mic A", {"Mic A"}, "Mic A"},
        {"source audio", 100, nullptr, 100, "Card", {"Mic A"}, "Source Audio"},
        {"another device", 2, "mic-b", 2, "Mic B", {"Mic B", "Mic A"}, "Mic B"},
        {"the search item chooses nothing", -5, nullptr, 2, "Mic B", {"Mic B", "Mic A"}, "Mic B"},
        {"a clear chosen by code clears nothing", -4, nullptr, 2, "Mic B", {"Mic B", "Mic A"}, "Mic B"},
        {"no audio", 0, nullptr, 0, nullptr, {"Mic B", "Mic A"}, "No Audio"},
    };
    for (const Step& s : steps) {
        const auto chosen = s.uid ? deviceItem(s.uid) : item(s.tag);
        // Checked here as well as in choose, because a failed ASSERT there returns only from
        // choose and the loop would go on.
        ASSERT_TRUE(chosen) << s.what;
        choose(chosen);
        EXPECT_EQ(receiver()->deviceMode(), s.mode) << s.what;
        const auto device = receiver()->audioDevice();
        EXPECT_EQ(device ? device->MirxName() : QString(), s.device ? QString::fromUtf8(s.device) : QString()) << s.what;
        EXPECT_EQ(recentNames().join(","), s.recents.join(",")) << s.what;
        EXPECT_EQ(popUp->titleOfSelectedItem(), QString::fromUtf8(s.selected)) << s.what;
    }
}

// The list is emptied between the two choices, so an entry afterwards could come only from the
// second one. There the device before and the device chosen are both micA, and nothing is
// recorded.
TEST_F(Chooser, ChoosingTheDeviceInUseRecordsNothing)
{
    connect();
    choose(deviceItem("mic-a"));
    clearRecents();
    choose(deviceItem("mic-a"));
    EXPECT_TRUE(recentNames().isEmpty());
    EXPECT_EQ(receiver()->audioDevice(), micA);
}

TEST_F(Chooser, SelectionShowsTheReceiversChoice)
{
    struct Case {
        const char* what;
        bool showSource;
        bool showNone;
        qint64 mode;
        const char* selected;
    };
    // In the second case the item with tag 100 is absent, so the selection falls back to the title
    // of the source device, micB, which is also registered and has its own item.
    const Case cases[] = {
        {"source audio shown", true, true, 100, "Source Audio"},
        {"source audio hidden: the device's title", false, true, 100, "Mic B"},
        {"no device", false, true, 0, "No Audio"},
    };
    for (const Case& c : cases) {
        // Each case gets its own pop-up and chooser, so no selection carries over from the one
        // before.
        auto pop = std::make_unique<PLPopUpButton>();
        auto ch = PLAudioSourceChooser::create();
        ch->setShowSourceAudioOption(c.showSource);
        ch->setShowNoDeviceOption(c.showNone);
        ch->audioSourceReceiver()->setSourceAudioDevice(micB);
        ch->audioSourceReceiver()->switchToDeviceMode(c.mode);
        ch->setDevicesPUB(pop.get());
        ch->awakeFromNib();
        EXPECT_EQ(pop->buttonMenuRep()->hierItemWithTag(100) != nullptr, c.showSource) << c.what;
        EXPECT_EQ(pop->titleOfSelectedItem(), QString::fromUtf8(c.selected)) << c.what;
        ch->prepareToBeDeleted();
    }
}

TEST_F(Chooser, ToolTipSetBeforeThePopUpIsApplied)
{
    chooser->setShowSourceAudioOption(true);
    // There is no pop-up yet, so the text is only stored; connect then builds the menu and gives
    // it to the new item.
    chooser->setSourceAudioToolTip(QStringLiteral("The card's own sound"));
    connect();
    EXPECT_EQ(item(100)->toolTip(), QStringLiteral("The card's own sound"));
    // This time the item exists and the call is made on the main thread, so the new text can be
    // checked at once without waiting.
    chooser->setSourceAudioToolTip(QStringLiteral("changed"));
    EXPECT_EQ(item(100)->toolTip(), QStringLiteral("changed"));
}

TEST_F(Chooser, SnapshotRestoresTheChoiceAndTeardownLeavesNoDevice)
{
    connect();
    choose(deviceItem("mic-b"));
    const QVariantMap snapshot = chooser->createSnapshot();
    EXPECT_TRUE(snapshot.contains(QStringLiteral("rxr")));

    PLPopUpButton other;
    auto restored = PLAudioSourceChooser::create();
    restored->setDevicesPUB(&other);
    // awakeFromNib is not called here: loadSnapshot fills the menu itself, after the receiver has
    // been restored.
    restored->loadSnapshot(snapshot);
    EXPECT_EQ(restored->audioSourceReceiver()->deviceMode(), 2);
    EXPECT_EQ(restored->audioSourceReceiver()->audioDevice(), micB);
    EXPECT_EQ(other.titleOfSelectedItem(), QStringLiteral("Mic B"));

    // Held separately to look at the receiver itself after teardown, which must leave it with mode
    // 0 and no device.
    const auto rx = restored->audioSourceReceiver();
    restored->prepareToBeDeleted();
    EXPECT_TRUE(restored->deleted());
    EXPECT_EQ(rx->deviceMode(), 0);
    EXPECT_EQ(rx->audioDevice(), nullptr);
}

TEST_F(Chooser, DeviceListAndRecentsChangesRebuildTheMenu)
{
    connect();
    auto micC = InputMenuDevices::make(InputMenuDevices::Entry{"Mic C", "mic-c"});
    // The device is added from another thread and the thread joined, so the rebuild has to travel
    // to main; the wait lets the event loop run it.
    std::thread([&] { PLAudioManager::defaultManager().addInputDevice(micC, false); }).join();
    ASSERT_TRUE(PLWaitFor([&] { return deviceItem("mic-c") != nullptr; }));

    PLAudioInputRecents::noteInputDeviceChosen(micC);
    // SetUp emptied the recent inputs, so the header can appear only through a rebuild that
    // follows the device just noted.
    ASSERT_TRUE(PLWaitFor([&] { return item(PLAudioDeviceMenus::RecentsHeaderTag) != nullptr; }));
}

TEST_F(Chooser, AnOpenMenuIsRebuiltOnlyOnceClosed)
{
    connect();
    popUp->resize(120, 20);
    popUp->show();
    popUp->showMenu();
    ASSERT_TRUE(popUp->isTrackingMenu());
    int runs = 0;
    std::thread([&] { PLAudioInputPopUps::rebuildInputMenuOfPopUp(popUp.get(), [&runs] { ++runs; }); }).join();
    // The wait is long enough to show that the rebuild is held back by the open menu and not
    // merely queued for a later turn; runs must still be 0.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(runs, 0);
    popUp->shownMenu()->close();
    ASSERT_TRUE(PLWaitFor([&] { return runs == 1; }));
}

// The titles of the live menu's entries after the search field and its separator.
QStringList resultTitles(QMenu* live)
{
    QStringList out;
    const QList<QAction*> actions = live->actions();
    // Starts at index 2 to pass the search field and its separator. A separator is written as "-"
    // and a disabled entry gets a trailing "!", so "No matching sources!" means a disabled entry
    // titled "No matching sources".
    for (int i = 2; i < actions.size(); ++i)
        out << (actions[i]->isSeparator() ? QStringLiteral("-")
                                          : PLMenuItemRep::titleOfSystemItem(actions[i]) + (actions[i]->isEnabled() ? "" : "!"));
    return out;
}

TEST_F(Chooser, SearchFiltersTheOpenMenu)
{
    // Two entries therefore carry the same device, yet a search for "mic b" must list it once.
    PLAudioInputRecents::noteInputDeviceChosen(micB);   // Mic B is both recent and in its group
    connect();
    // A menu made straight from the model, without showing the pop-up; the test owns it and calls
    // its search handler directly.
    std::unique_ptr<QMenu> live(PLSystemMenus::createNSMenuFromMe(*popUp->buttonMenuRep()));
    ASSERT_TRUE(live);
    auto* search = qobject_cast<PLMenuItemSearch*>(live->actions().value(0));
    ASSERT_TRUE(search);
    // Taken before any search, as the list that an empty search text has to bring back.
    const QStringList everything = resultTitles(live.get());

    struct Case {
        const char* text;
        QStringList titles;
    };
    // The searches follow one another on the same live menu, so a wider text must also restore
    // entries that an earlier one removed, as the empty text does after "recent".
    const Case cases[] = {
        {"mic b", {"Mic B"}},
        {"mic", {"Mic A", "Mic B"}},
        {"zzz", {"No matching sources!"}},
        {"recent", {"No matching sources!"}},   // the header and "Clear Recent Sources" choose nothing
        {"", everything},
        {"no aud", {"No Audio"}},
    };
    for (const Case& c : cases) {
        search->searchHandler()(search, QString::fromUtf8(c.text));
        EXPECT_EQ(resultTitles(live.get()), c.titles) << c.text;
    }

    // A result chosen in the filtered menu is chosen in the pop-up.
    search->searchHandler()(search, QStringLiteral("mic a"));
    // Index 2 is the first result, after the search field and the separator.
    live->actions().value(2)->trigger();
    EXPECT_EQ(receiver()->audioDevice(), micA);
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("Mic A"));
}

} // namespace

namespace {

TEST_F(Chooser, ClearRecentSourcesClickedInTheMenuClears)
{
    PLAudioInputRecents::noteInputDeviceChosen(micA);
    connect();
    // Chosen through the pop-up, so it joins the recent inputs next to micA and also becomes the
    // receiver's device.
    choose(deviceItem("mic-b"));
    ASSERT_EQ(recentNames().size(), 2);
    popUp->resize(120, 20);
    popUp->show();
    popUp->showMenu();
    QMenu* shown = popUp->shownMenu();
    ASSERT_TRUE(shown);
    QAction* clear = nullptr;
    for (QAction* a : shown->actions())
        if (a->property("PLTag").toLongLong() == PLAudioDeviceMenus::ClearRecentsTag)
            clear = a;
    ASSERT_TRUE(clear);
    // Triggering the action in the shown menu does clear the list, whereas selecting the same item
    // by code, as in ChoicesSwitchTheReceiver, does not.
    clear->trigger();
    EXPECT_TRUE(recentNames().isEmpty());
    EXPECT_EQ(receiver()->audioDevice(), micB);   // the choice stays
    // The rebuild that drops the item comes later on the main thread, so it is waited for; the
    // selection must survive it.
    ASSERT_TRUE(PLWaitFor([&] { return item(PLAudioDeviceMenus::ClearRecentsTag) == nullptr; }));
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("Mic B"));
}

// Unlike SearchFiltersTheOpenMenu, this works on the menu the pop-up itself shows, so the choice
// must also be recorded and end the menu tracking.
TEST_F(Chooser, SearchingTheShownMenuChoosesAResult)
{
    connect();
    popUp->resize(120, 20);
    popUp->show();
    popUp->showMenu();
    QMenu* shown = popUp->shownMenu();
    ASSERT_TRUE(shown);
    auto* search = qobject_cast<PLMenuItemSearch*>(shown->actions().value(0));
    ASSERT_TRUE(search);
    search->searchHandler()(search, QStringLiteral("mic a"));
    ASSERT_EQ(resultTitles(shown), QStringList{"Mic A"});
    shown->actions().value(2)->trigger();
    EXPECT_EQ(receiver()->audioDevice(), micA);
    EXPECT_EQ(recentNames(), QStringList{"Mic A"});
    // trigger() by itself does not close a QMenu, so the end of tracking has to come from the
    // pop-up's side and is waited for.
    ASSERT_TRUE(PLWaitFor([&] { return !popUp->isTrackingMenu(); }));
}

} // namespace
