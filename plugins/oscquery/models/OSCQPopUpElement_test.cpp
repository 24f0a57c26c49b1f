/*
 * Tests the remote pop-up element against a recording owner and recorded local nodes. Each test
 * builds an element with a key and a menu, then drives it through remote messages, menu selections
 * or navigation receivers. It then checks the selected item, the messages on the send nodes, the
 * values written for the remote side and how often the owner was told of a use.
 */
#include "plugins/oscquery/models/OSCQPopUpElement.h"

#include "control/routing/BoolNodeReceiver.h"
#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"

namespace {
class OSCQPopUpTest : public OSCQItemsTest {
protected:
    // Sets the owner before the key, so that the binding made by setKey already has one, and fills
    // the menu last.
    std::shared_ptr<OSCQPopUpElement> element(const QString& key, const QList<std::pair<QString, OSCValue::Ptr>>& items,
                                              const OSCValue::Ptr& current)
    {
        auto e = OSCQPopUpElement::create(QRectF(0, 0, 200, 27));
        e->setCs(owner);
        e->setKey(key);
        e->setMenuValues(items, current);
        return e;
    }
    static QList<std::pair<QString, OSCValue::Ptr>> waves()
    {
        return {{"Saw", OSCValue::createWithString("saw")},
                {"Square", OSCValue::createWithString("square")},
                {"Sine", OSCValue::createWithString("sine")}};
    }
    // Both ends are included. Carried values differ from indexes on purpose: in steps(1, 4) the
    // value 3 sits at index 2, so a mix-up of the two shows.
    static QList<std::pair<QString, OSCValue::Ptr>> steps(int from, int to)
    {
        QList<std::pair<QString, OSCValue::Ptr>> list;
        for (int i = from; i <= to; ++i)
            list.append({QString::number(i), OSCValue::createWithInt(i)});
        return list;
    }
    // Gives the received values in order of arrival, so comparing with a one-element list also
    // proves that just one message came.
    static QList<bool> bools(const std::shared_ptr<MessageRecorder>& r)
    {
        QList<bool> out;
        for (const auto& m : r->got)
            out << m->value()->boolValue();
        return out;
    }
};
} // namespace

// With publish type 1 the send node becomes a group with one bool child per menu item, named by
// the item's title. The key "/synth/wave_0" is address "/synth/wave" plus value index 0, which is
// why the listener is on the address without the suffix.
TEST_F(OSCQPopUpTest, OneBoolNodePerItemWhilePublishTypeIsOne)
{
    auto e = element("/synth/wave_0", waves(), OSCValue::createWithString("square"));
    EXPECT_EQ(e->indexString(), "Square");
    EXPECT_EQ(e->title(), "/synth/wave_0");
    EXPECT_EQ(listens(), QStringList({"/synth/wave"}));
    const auto button = e->popUpButton();
    button->setPublishType(1);
    EXPECT_EQ(e->sendNode()->nodeType(), OSCQItemNodeGroup);
    ASSERT_EQ(button->subNodes().size(), 3);
    const auto saw = record("/OSCQ Client/synth/wave_0/Saw");
    const auto square = record("/OSCQ Client/synth/wave_0/Square");
    const auto sine = record("/OSCQ Client/synth/wave_0/Sine");
    e->publishVal();
    EXPECT_EQ(bools(saw), QList<bool>({false}));
    EXPECT_EQ(bools(square), QList<bool>({true}));
    EXPECT_EQ(bools(sine), QList<bool>({false}));
    EXPECT_TRUE(button->popUpObject()->dsDragSourceSnapshotsDict().isEmpty()) << "no offers for per-item nodes";

    // Changing the menu must rebuild the children: three nodes named after the old titles give way
    // to two for the new ones.
    e->setMenuValues({{"Tri", OSCValue::createWithString("tri")}, {"Noise", OSCValue::createWithString("noise")}}, nullptr);
    EXPECT_EQ(node("/OSCQ Client/synth/wave_0/Saw"), nullptr);
    EXPECT_NE(node("/OSCQ Client/synth/wave_0/Tri"), nullptr);
    EXPECT_NE(node("/OSCQ Client/synth/wave_0/Noise"), nullptr);
    EXPECT_EQ(button->subNodes().size(), 2);

    // Leaving type 1 removes the children and turns the group back into a single node. The drag
    // offers follow the type: float and index receivers for 0, the string receiver for 2.
    button->setPublishType(0);
    EXPECT_EQ(node("/OSCQ Client/synth/wave_0/Tri"), nullptr);
    EXPECT_TRUE(button->subNodes().isEmpty());
    EXPECT_EQ(e->sendNode()->nodeType(), OSCQItemNodeSingle);
    EXPECT_EQ(button->popUpObject()->dsDragSourceSnapshotsDict().keys(), QStringList({"FloatNodeReceiver", "IndexNodeReceiver"}));
    button->setPublishType(2);
    EXPECT_EQ(button->popUpObject()->dsDragSourceSnapshotsDict().keys(), QStringList({"StringNodeReceiver"}));
    EXPECT_NE(e->sendNode(), nullptr);
}

// "Sine" is the third item, so type 0 publishes the int 2, while type 2 publishes the title "Sine"
// and not the carried "sine".
TEST_F(OSCQPopUpTest, PublishesIndexOrTitleAndNothingWithoutASelection)
{
    auto e = element("/synth/wave_0", waves(), OSCValue::createWithString("sine"));
    const auto sent = record("/OSCQ Client/synth/wave_0");
    e->publishVal();
    e->popUpButton()->setPublishType(2);
    e->publishVal();
    ASSERT_EQ(sent->got.size(), 2);
    EXPECT_EQ(sent->got[0]->value()->type(), OSCValInt);
    EXPECT_EQ(sent->got[0]->value()->intValue(), 2);
    EXPECT_EQ(sent->got[1]->value()->stringValue(), "Sine");

    // No item carries this value, so the selection is cleared; the next publish must add nothing
    // to the two messages already recorded.
    e->popUpButton()->popUpObject()->selectItemWithRepresentedObject(OSCValue::createWithString("none of them"), false);
    EXPECT_EQ(e->indexNumber(), -1);
    e->publishVal();
    EXPECT_EQ(sent->got.size(), 2);
    auto nv = nodeValue("s", QJsonArray{"kept"});
    e->writeRemoteValue(*nv, 0);
    EXPECT_EQ(nv->currentValForIndex(0)->stringValue(), "kept") << "no selection writes nothing";
}

// An incoming 3 picks the item that carries 3, at index 2; taken as an index it would have picked
// "4". What is published afterwards is the index 2, not the carried value.
TEST_F(OSCQPopUpTest, IncomingValuesSelectByCarriedValueWithoutOutput)
{
    auto e = element("/synth/steps_0", steps(1, 4), OSCValue::createWithInt(1));
    const auto sent = record("/OSCQ Client/synth/steps_0");
    e->receiveRemoteMessage(message({OSCValue::createWithInt(3)}));
    EXPECT_EQ(e->indexString(), "3") << "the item carrying 3, not the fourth item";
    EXPECT_EQ(owner->usedCount(), 0);
    ASSERT_EQ(sent->got.size(), 1) << "published after the incoming value";
    EXPECT_EQ(sent->got[0]->value()->intValue(), 2);

    e->receiveRemoteMessage(message({OSCValue::createWithFloat(4.0f)}));
    EXPECT_EQ(e->indexString(), "4") << "numbers match by value";
    // An ignored type leaves the selection alone, whereas the unmatched number 99 below clears it.
    e->receiveRemoteMessage(message({OSCValue::createWithBool(true)}));
    EXPECT_EQ(e->indexString(), "4") << "bools are ignored";
    e->receiveRemoteMessage(message({OSCValue::createWithInt(99)}));
    EXPECT_EQ(e->indexNumber(), -1) << "a value no item carries selects none";

    auto strings = element("/synth/wave_0", waves(), nullptr);
    strings->receiveRemoteMessage(message({OSCValue::createWithString("square")}));
    EXPECT_EQ(strings->indexString(), "Square");
}

// In steps(10, 25) the value 12 is at index 2. The remote side gets the carried 12 as a float, not
// the index.
TEST_F(OSCQPopUpTest, WritesTheChosenValueConvertedAndReportsUserChoices)
{
    auto e = element("/synth/steps_0", steps(10, 25), OSCValue::createWithInt(12));
    auto nv = nodeValue("f", QJsonArray{0});
    e->writeRemoteValue(*nv, 0);
    EXPECT_EQ(nv->valTypeForIndex(0), OSCValFloat);
    EXPECT_EQ(nv->currentValForIndex(0)->floatValue(), 12.0f);
    // Filling the menu and writing the value are not uses, so the count is still zero before the
    // selection with output.
    EXPECT_EQ(owner->usedCount(), 0);
    e->popUpButton()->popUpObject()->selectItemAtIndex(5, true);
    ASSERT_EQ(owner->usedCount(), 1);
    // Compared as UIBuilderItem pointers, because with several base classes the addresses of the
    // bases can differ; the owner must be given the element and not the button.
    EXPECT_EQ(owner->used[0].get(), static_cast<UIBuilderItem*>(e.get()));
}

TEST_F(OSCQPopUpTest, NavigationReceiversStepTheMenuAndAskTheGuard)
{
    auto e = element("/synth/wave_0", waves(), OSCValue::createWithString("saw"));
    const auto popUp = e->popUpButton()->popUpObject();
    const auto nav = popUp->navigation();
    ASSERT_NE(nav, nullptr);
    ASSERT_NE(popUp->moveDownReceiver(), nullptr);
    ASSERT_NE(popUp->indexReceiver(), nullptr);
    ASSERT_NE(popUp->itemNameReceiver(), nullptr);
    // One step down from "Saw" at index 0 lands on "Square"; the float 2 sent further down is a
    // zero-based index and lands on "Sine".
    nav->boolReceiverValueReceived(popUp->moveDownReceiver().get(), true);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Square");
    EXPECT_EQ(owner->usedCount(), 1) << "a step is a user choice: written back";
    nav->floatReceiverValueReceived(popUp->indexReceiver().get(), 2);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Sine");
    EXPECT_EQ(owner->usedCount(), 2);

    EXPECT_FALSE(nav->boolReceiverIsPathSafe(popUp->moveDownReceiver().get(), "/OSCQ Client/synth/wave_0"))
        << "a receiver on the item's own send node would loop";
    EXPECT_FALSE(nav->floatReceiverIsPathSafe(popUp->indexReceiver().get(), "/OSCQ Client/synth/wave_0"));
    EXPECT_TRUE(nav->stringReceiverIsPathSafe(popUp->itemNameReceiver().get(), "/elsewhere/name"));

    // They are kept with the item.
    popUp->moveDownReceiver()->setSrcString("/osc/next");
    auto copy = element("/synth/wave_1", waves(), nullptr);
    // The copy has a key of its own, so the receiver's source path it shows can only have come
    // from the snapshot.
    copy->loadSnapshot(e->createSnapshot());
    EXPECT_EQ(copy->popUpButton()->popUpObject()->moveDownReceiver()->srcString(), "/osc/next");
    e->prepareToBeDeleted();
    copy->prepareToBeDeleted();
}

TEST_F(OSCQPopUpTest, SnapshotCarriesThePublishTypeUnderTheButton)
{
    auto e = element("/synth/wave_0", waves(), OSCValue::createWithString("saw"));
    e->popUpButton()->setPublishType(2);
    const QVariantMap snap = e->createSnapshot();
    ASSERT_TRUE(snap.value("PUB").canConvert<QVariantMap>());
    EXPECT_EQ(snap.value("PUB").toMap().value("pubType"), 2);

    auto copy = element("/synth/wave_1", waves(), nullptr);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->publishType(), 2);
    QVariantMap without = snap;
    QVariantMap pub = without.value("PUB").toMap();
    pub.remove("pubType");
    // toMap returned a copy, so the shortened map has to be put back for the removal to count.
    without.insert("PUB", pub);
    // The copy still has type 2 from the first load; a snapshot without the entry must reset it to
    // 0 and not keep the old type.
    copy->loadSnapshot(without);
    EXPECT_EQ(copy->publishType(), 0);
}

// Deletion must remove the local node and end the listening on the remote address, after which the
// getters answer false, 0 and an empty map.
TEST_F(OSCQPopUpTest, DeletionTakesNodesAndStreamAlong)
{
    auto e = element("/synth/wave_0", waves(), nullptr);
    e->popUpButton()->setPublishType(1);
    e->prepareToBeDeleted();
    EXPECT_EQ(node("/OSCQ Client/synth/wave_0"), nullptr);
    EXPECT_EQ(ignores(), QStringList({"/synth/wave"}));
    EXPECT_FALSE(e->sendEnabled());
    EXPECT_EQ(e->publishType(), 0);
    EXPECT_TRUE(e->createSnapshot().isEmpty());
}
