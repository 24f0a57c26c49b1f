// The DMX-universe element over a manager of its own (not started): the menu it lists, the port a
// choice makes and re-targets, data arriving reaching the builder and the channels, the snapshot,
// and the port handed back at teardown.
#include "ui/builder/models/DMXReceiverElement.h"

#include "control/input/M5DMXManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/lighting/tests/ArtNetTestPeer.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// The tests install their own manager through a static setter, so an element made without naming a
// manager still works on this one, and data packets are handed to it directly.
class DMXReceiverElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = M5DMXManager::create(PLLightingSettings{0, 0});
        DMXReceiverElement::setManagerForTests(manager);
    }
    // The setter is static and outlasts the fixture, so null goes back in here to keep one test's
    // manager out of the next.
    void TearDown() override { DMXReceiverElement::setManagerForTests(nullptr); }

    void receive(int subNet, int universe, const QByteArray& bytes)
    {
        // The packet needs a name of its own, because the pointer passed on has to stay valid for
        // the whole call.
        const QByteArray p = ArtNetTestPeer::dmxPacket(subNet, universe, bytes);
        manager->_handleDatagram(reinterpret_cast<const std::uint8_t*>(p.constData()), p.size(), 0x7f000001, 6454);
    }
    // Chooses the menu item of that title as a performer does.
    static void choose(DMXReceiverElement& e, const QString& title)
    {
        // The ASSERT below returns from this helper only: a title that is not in the menu fails
        // the test, yet the test body runs on.
        const auto popUp = e.popUpButton();
        popUp->selectItemWithTitle(title, true);
        ASSERT_EQ(popUp->titleOfSelectedItem(), title);
    }
    // Counts whatever receiving ports the manager lists, whoever made them, so tests compare it
    // with an earlier count instead of a fixed number.
    int receivingPorts() const
    {
        int n = 0;
        for (const auto& p : manager->ports().lockCreateArrayCopy())
            n += p->portMode() == DMXPort::PortModeReceive ? 1 : 0;
        return n;
    }

    M5DMXManager::Ptr manager;
};

TEST_F(DMXReceiverElementTest, MenuListsOffTheDedicatedInputsAndTheFoundNodes)
{
    manager->createNewDedicatedInput();   // 0:0
    // Moved to 2:5, this input should get the tag 2 * 16 + 5 = 37.
    const auto second = manager->createNewDedicatedInput();
    second->setSubNet(2);
    second->setUniverse(5);
    ArtNetWire::PollReply named;
    named.ip = 0x0a000002;
    named.longName = QStringLiteral("Stage Node");
    named.numPorts = 1;
    named.subNet = 1;
    named.portTypes = {ArtNetWire::kPortInputsToNetwork, 0, 0, 0};
    named.swIn[0] = 3;
    manager->_receivedArtNetPollReply(named, 0);

    const auto menu = DMXReceiverElement::menuForManager(*manager);
    struct Row { QString title; qint64 tag; bool separator; };
    const QList<Row> expected = {
        {"Off", -1, false},
        {"", 0, true},
        {"Input Port 1 - Universe: 0:0", 0, false},
        {"Input Port 2 - Universe: 2:5", 2 * 16 + 5, false},
        {"", 0, true},
        {"Stage Node - 10.0.0.2 - Port 6454 - Universe 1:3", 16 + 3, false},
    };
    const auto items = menu->itemArray().lockCreateArrayCopy();
    // An ASSERT, since the loop indexes the items by the expected size.
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        // For separators only the kind is compared; their title and tag in the table are not
        // checked.
        EXPECT_EQ(items[i]->isSeparatorItem(), expected[i].separator);
        if (expected[i].separator)
            continue;
        EXPECT_EQ(items[i]->title(), expected[i].title);
        EXPECT_EQ(items[i]->tag(), expected[i].tag);
    }
}

TEST_F(DMXReceiverElementTest, AChoiceMakesOnePortThatLaterChoicesRetarget)
{
    manager->createNewDedicatedInput();
    // The two inputs need different universes, here 0:0 and 0:7, for the later choices to be a
    // real change of target.
    manager->createNewDedicatedInput()->setUniverse(7);
    const auto builder = UIBuilder::create();
    const auto e = builder->createDMXReceiverElementForKey(QStringLiteral("universe_DMX"));
    ASSERT_TRUE(e);
    EXPECT_FALSE(builder->createDMXReceiverElementForKey(QStringLiteral("universe_DMX"))) << "keys are unique";
    EXPECT_EQ(e->popUpButton()->titleOfSelectedItem(), QStringLiteral("Off"));
    EXPECT_FALSE(e->inputPort());
    EXPECT_TRUE(e->channels().isEmpty());
    // Taken after the dedicated inputs exist and before the first choice, so any later difference
    // is the element's own port.
    const int before = receivingPorts();

    choose(*e, QStringLiteral("Input Port 2 - Universe: 0:7"));
    const auto port = e->inputPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->portMode(), DMXPort::PortModeReceive);
    EXPECT_EQ(port->universe(), 7);
    EXPECT_EQ(receivingPorts(), before + 1);
    // Taking the items also empties the set, which lets the next check see only what the following
    // packet triggers.
    EXPECT_TRUE(builder->takeTriggeredItems().contains(QStringLiteral("universe_DMX")));

    // Data on another universe is not ours; on ours it reaches the builder and the channels.
    receive(0, 8, QByteArray("\x09\x00", 2));
    EXPECT_FALSE(builder->hasTriggeredItems());
    // The length is passed explicitly because the data holds zero bytes, which would end a plain C
    // string after 0xff.
    receive(0, 7, QByteArray("\xff\x00\x33\x00", 4));
    EXPECT_TRUE(builder->takeTriggeredItems().contains(QStringLiteral("universe_DMX")));
    // The list has 512 entries although four bytes came in, and values keep the byte scale: 0xff
    // reads 255 and 0x33 reads 51, not fractions of one.
    const QList<float> ch = e->channels();
    ASSERT_EQ(ch.size(), 512);
    EXPECT_EQ(ch[0], 255.f);
    EXPECT_EQ(ch[1], 0.f);
    EXPECT_EQ(ch[2], 51.f);
    EXPECT_EQ(ch[511], 0.f);
    std::array<std::uint8_t, 512> raw{};
    ASSERT_TRUE(e->readChannels(raw));
    EXPECT_EQ(raw[2], 51);

    // "Off" keeps the port, switched off; another universe re-targets it with cleared bytes.
    choose(*e, QStringLiteral("Off"));
    // The same port object has to survive both Off and the next choice, so it is compared by
    // pointer and not just by its settings.
    EXPECT_EQ(e->inputPort(), port);
    EXPECT_EQ(port->portMode(), DMXPort::PortModeOff);
    EXPECT_TRUE(e->channels().isEmpty());
    EXPECT_FALSE(e->readChannels(raw));
    choose(*e, QStringLiteral("Input Port 1 - Universe: 0:0"));
    EXPECT_EQ(e->inputPort(), port);
    EXPECT_EQ(port->universe(), 0);
    EXPECT_EQ(port->portMode(), DMXPort::PortModeReceive);
    ASSERT_EQ(e->channels().size(), 512);
    EXPECT_EQ(e->channels()[0], 0.f) << "a re-targeted port starts cleared";
    EXPECT_EQ(receivingPorts(), before + 1);

    // Teardown hands the port back to the manager.
    builder->clearInterface();
    // The test still holds the element and the port, so both can be examined after the builder has
    // let go of them.
    EXPECT_TRUE(e->deleted());
    EXPECT_FALSE(e->inputPort());
    EXPECT_TRUE(port->deleted());
    EXPECT_EQ(receivingPorts(), before);
    EXPECT_TRUE(e->channels().isEmpty());
}

TEST_F(DMXReceiverElementTest, SnapshotRestoresTheChoiceAndSetupChangesFollowTheMenu)
{
    manager->createNewDedicatedInput();
    const auto e = DMXReceiverElement::create();
    choose(*e, QStringLiteral("Input Port 1 - Universe: 0:0"));
    const QVariantMap snap = e->createSnapshot();
    EXPECT_TRUE(snap.contains(QStringLiteral("PUB")));

    // The second element starts without a choice and gets its port from the snapshot alone, while
    // the first one stays on the same universe.
    const auto restored = DMXReceiverElement::create();
    restored->loadSnapshot(snap);
    ASSERT_TRUE(restored->inputPort());
    EXPECT_EQ(restored->inputPort()->portMode(), DMXPort::PortModeReceive);
    receive(0, 0, QByteArray("\x80\x00", 2));
    // value(0) gives 0 for an empty list, so a missing port fails the comparison instead of
    // reading out of range.
    EXPECT_EQ(restored->channels().value(0), 128.f);
    // A setup change that leaves the chosen universe alone (another input added) keeps the bytes.
    manager->createNewDedicatedInput()->setUniverse(5);
    // The checks follow directly, so they count on the observers having finished when post
    // returns.
    NotificationCenter::defaultCenter().post(QStringLiteral("PLDMXSetupChangedNotification"));
    EXPECT_EQ(restored->popUpButton()->titleOfSelectedItem(), QStringLiteral("Input Port 1 - Universe: 0:0"));
    EXPECT_EQ(restored->channels().value(0), 128.f) << "an unchanged universe is not blanked";

    // The dedicated input going away: its item leaves the menu, and the element follows the
    // pop-up's new selection (the port is re-targeted or switched off, never left stale).
    manager->deletePort(manager->dedicatedInputs().lockObjectAtIndex(0));
    EXPECT_NE(restored->popUpButton()->titleOfSelectedItem(), QStringLiteral("Input Port 1 - Universe: 0:0"));
    const auto item = restored->popUpButton()->selectedItem();
    // Which item becomes selected is left open. With no selection, or with Off and its tag of -1,
    // the port has to be off.
    if (!item || item->tag() < 0) {
        EXPECT_EQ(restored->inputPort()->portMode(), DMXPort::PortModeOff);
    }

    // These elements belong to no builder, so the test tears them down itself.
    e->prepareToBeDeleted();
    restored->prepareToBeDeleted();
    EXPECT_TRUE(restored->createSnapshot().isEmpty());
}

} // namespace
