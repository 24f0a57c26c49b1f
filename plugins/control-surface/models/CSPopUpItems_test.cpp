/*
 * Checks the pop-up button and the pop-up element against a fake owner named CSP, whose items get
 * nodes under /CSP and /OSCQUERY/CSP. Each test changes a key, form, entry list or snapshot, then
 * reads the effect back from the nodes, the variable dictionaries and the owner's records of used
 * items and published messages. The nodes live in shared address spaces, so items are collected in
 * a list and torn down after each test.
 */
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include "control/input/M5OSCManager.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {
// A missing address gives null, which is how the tests show that a rename, a change of form or a
// teardown removed a node.
OSCNode::Ptr appNode(const QString& address)
{
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
}

class CSPopUpItemsTest : public ::testing::Test {
protected:
    std::shared_ptr<CSFakeOwner> owner = std::make_shared<CSFakeOwner>(QStringLiteral("CSP"));
    QList<std::shared_ptr<UIBuilderItem>> made;

    // Runs even when an ASSERT ended the test early. The element test tears its element down
    // itself, so prepareToBeDeleted must bear a second call here.
    void TearDown() override
    {
        for (const auto& i : made)
            i->prepareToBeDeleted();
    }
    // Entries Red, Green Light, Blue with Blue selected.
    std::shared_ptr<CSPopUpButton> pick(const QString& key = QStringLiteral("pick"))
    {
        auto p = CSPopUpButton::create();
        p->setCs(owner);
        p->setKey(key);
        for (const char* t : {"Red", "Green Light", "Blue"})
            p->popUp()->addItemWithTitle(QString::fromLatin1(t));
        // Index 2 is Blue, the source of the 2 and 2.0 the publish test expects.
        p->popUp()->selectItemAtIndex(2, false);
        made.append(p);
        return p;
    }
    // Plays the part of an OSCQuery client: the message goes through the address space to the
    // item's own node, not straight to a method of the item. The item needs its owner and key
    // first, as the address is read from that node.
    void write(const std::shared_ptr<ControlSurfaceItem>& item, const OSCValue::Ptr& value)
    {
        auto msg = OSCMessage::createWithAddress(item->oscqNode()->fullName());
        msg->addValue(value);
        M5OSCManager::oscQueryAddressSpace()->dispatchMessage(msg);
    }
};
} // namespace

TEST_F(CSPopUpItemsTest, PublishFormsSendAndWriteTheirVariables)
{
    auto p = pick();
    const auto send = appNode("/CSP/pick");
    ASSERT_NE(send, nullptr);

    // Each form publishes into a fresh dictionary, so comparing the whole of it also shows that no
    // name of another form was written.
    CSVariableDict d0;
    p->publishValAndOutputToVariableDict(d0);
    EXPECT_EQ(send->lastReceivedValue()->type(), OSCValInt);
    EXPECT_EQ(send->lastReceivedValue()->intValue(), 2);
    EXPECT_EQ(d0, (CSVariableDict{{"pick", 2.0}}));
    EXPECT_EQ(p->expressionVariableNames(), QStringList{"pick"});
    EXPECT_TRUE(p->popUp()->dsDragSourceSnapshotsDict().contains("IndexNodeReceiver"));

    // Form 1 keeps the same send node but makes it a container with one boolean child per entry.
    // The pointer taken at the start therefore stays good for the later checks.
    p->setPublishTypeDS(1);
    EXPECT_EQ(send->nodeType(), CSNodeContainer);
    ASSERT_EQ(p->subNodes().size(), 3);
    CSVariableDict d1;
    p->publishValAndOutputToVariableDict(d1);
    EXPECT_FALSE(appNode("/CSP/pick/Red")->lastReceivedValue()->boolValue());
    EXPECT_FALSE(appNode("/CSP/pick/Green Light")->lastReceivedValue()->boolValue());
    EXPECT_TRUE(appNode("/CSP/pick/Blue")->lastReceivedValue()->boolValue());
    // The node address keeps the space of "Green Light", while the variable name has an underscore
    // in its place: pick_Green_Light.
    EXPECT_EQ(d1, (CSVariableDict{{"pick_Red", 0.0}, {"pick_Green_Light", 0.0}, {"pick_Blue", 1.0}}));
    EXPECT_EQ(p->expressionVariableNames(), (QStringList{"pick_Red", "pick_Green_Light", "pick_Blue"}));
    EXPECT_TRUE(p->popUp()->dsDragSourceSnapshotsDict().isEmpty());
    // A new entry gets its node.
    p->popUp()->addItemWithTitle("Gold");
    EXPECT_NE(appNode("/CSP/pick/Gold"), nullptr);

    // Leaving form 1 must take the children away again and turn the container back into a value
    // node.
    p->setPublishTypeDS(2);
    EXPECT_EQ(appNode("/CSP/pick/Red"), nullptr);
    EXPECT_EQ(send->nodeType(), CSNodeNumber);
    CSVariableDict d2;
    p->publishValAndOutputToVariableDict(d2);
    EXPECT_EQ(send->lastReceivedValue()->stringValue(), "Blue");
    // In the title form the text goes out on the node only; no variable is written for it.
    EXPECT_TRUE(d2.isEmpty());
    EXPECT_TRUE(p->popUp()->dsDragSourceSnapshotsDict().contains("StringNodeReceiver"));

    // Sending off: no names, but a rebuilt dictionary still holds the per-entry booleans.
    p->setPublishTypeDS(1);
    p->setSendEnabled(false);
    EXPECT_TRUE(p->expressionVariableNames().isEmpty());
    CSVariableDict full;
    p->addValueToVariableDict(full);
    EXPECT_EQ(full.value("pick_Blue"), 1.0);
    // The default of -1 tells a missing variable from a false one: Gold has to be present with 0.
    EXPECT_EQ(full.value("pick_Gold", -1), 0.0);
}

TEST_F(CSPopUpItemsTest, OSCQueryNodeFollowsEntriesAndTakesIndexesAndTitles)
{
    auto p = pick();
    const auto q = p->oscqNode();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->fullName(), "/OSCQUERY/CSP/pick");
    EXPECT_EQ(q->typeTagString(), "i");
    // The top of the range is the last index, not the count: three entries give 2, four give 3,
    // and an empty list gives 0 instead of -1.
    EXPECT_EQ(q->range().first().toMap().value(kPLOSCQ_OptAttr_Range_Max).toLongLong(), 2);
    p->popUp()->addItemWithTitle("Gold");
    EXPECT_EQ(q->range().first().toMap().value(kPLOSCQ_OptAttr_Range_Max).toLongLong(), 3);
    p->popUp()->removeAllItems();
    EXPECT_EQ(q->range().first().toMap().value(kPLOSCQ_OptAttr_Range_Max).toLongLong(), 0);
    for (const char* t : {"Red", "Green Light", "Blue"})
        p->popUp()->addItemWithTitle(QString::fromLatin1(t));

    struct Case {
        OSCValue::Ptr value;
        QString selected;   // after the write, starting from "Red"
    } cases[] = {
        {OSCValue::createWithString("Green Light"), "Green Light"},
        {OSCValue::createWithInt(1), "Green Light"},
        {OSCValue::createWithLongLong(2), "Blue"},
        {OSCValue::createWithDouble(2.0), "Blue"},
        {OSCValue::createWithBool(true), "Red"},   // other types are ignored
        {OSCValue::createWithFloat(std::numeric_limits<float>::quiet_NaN()), "Red"},
    };
    // Every case starts from Red, so an expected "Red" means that the write was ignored. The
    // records are cleared after that reset, so the count covers the write alone: one use when
    // accepted, none when ignored.
    for (const auto& c : cases) {
        p->popUp()->selectItemAtIndex(0, false);
        owner->used.clear();
        write(p, c.value);
        EXPECT_EQ(p->indexString(), c.selected) << c.selected.toStdString();
        EXPECT_EQ(owner->used.size(), c.selected == "Red" ? 0 : 1);
    }

    // The OSCQuery form changes on the node already held in q: it becomes a string node whose
    // range lists the titles.
    p->setPublishTypeOSCQ(1);
    EXPECT_EQ(q->nodeType(), CSNodeString);
    EXPECT_EQ(q->range().first().toMap().value(kPLOSCQ_OptAttr_Range_Vals).toStringList(), (QStringList{"Red", "Green Light", "Blue"}));
    EXPECT_EQ(p->createOSCQValueMessage()->value()->stringValue(), p->indexString());

    PLLogCapture log;
    EXPECT_FALSE(p->isReceiverPathSafe("/CSP/pick/Red"));
    // The guard compares whole path parts: "/CSP/picked" begins with the same letters as
    // "/CSP/pick" but is not below it.
    EXPECT_TRUE(p->isReceiverPathSafe("/CSP/picked"));
    // The model's own receivers (navigation and entries) ask the item too.
    ASSERT_NE(p->popUp()->indexReceiver(), nullptr);
    EXPECT_FALSE(p->popUp()->receiverIsPathSafe(p->popUp()->indexReceiver().get(), "/CSP/pick"));
    // Of the three questions asked, the two refused ones are logged; the accepted path leaves no
    // line.
    EXPECT_EQ(log.count("-[CSPopUpButton isReceiver:pathSafe:forPopUpButton:]"), 2);
}

TEST_F(CSPopUpItemsTest, SnapshotRestoresEntriesFormsAndSending)
{
    auto p = pick();
    p->setPublishTypeDS(2);
    p->setPublishTypeOSCQ(1);
    const auto snap = p->createSnapshot();
    EXPECT_EQ(snap.value("itemNames").toStringList(), (QStringList{"Red", "Green Light", "Blue"}));

    auto t = CSPopUpButton::create();
    made.append(t);
    t->setCs(owner);
    t->setKey("copy");
    t->popUp()->addItemWithTitle("Old");
    // Other names than those of the source show that the entries come from the snapshot and
    // replace "Old".
    QVariantMap s = snap;
    s.insert("itemNames", QVariantList{"A", "B", "C"});
    t->loadSnapshot(s);
    EXPECT_EQ(t->popUp()->topLevelTitles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(t->publishTypeDS(), 2);
    EXPECT_EQ(t->publishTypeOSCQ(), 1);
    EXPECT_TRUE(t->sendEnabled());

    // Without "sendEnabled" sending goes off; wrong kinds read as absent.
    s.remove("sendEnabled");
    // A plain string is no list, so A, B and C stay. "two" is no number, and there the form does
    // not stay at 2 but falls back to 0.
    s.insert("itemNames", QStringLiteral("A,B"));
    s.insert("pubType", QStringLiteral("two"));
    t->loadSnapshot(s);
    EXPECT_FALSE(t->sendEnabled());
    EXPECT_EQ(t->sendNode(), nullptr);
    EXPECT_TRUE(t->expressionVariableNames().isEmpty());
    EXPECT_EQ(t->popUp()->topLevelTitles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(t->publishTypeDS(), 0);
}

TEST_F(CSPopUpItemsTest, ElementPassesToItsButtonAndKeepsItsLabel)
{
    auto e = CSPopUpElement::create(QRectF(0, 0, 100, 27));
    made.append(e);
    e->setCs(owner);
    e->setKey("choice");
    EXPECT_EQ(e->title(), "choice");
    const auto b = e->popUpButton();
    EXPECT_EQ(b->parentElement(), e);
    // The send node found under the element's key is the button's; the element only hands its key
    // on.
    EXPECT_EQ(appNode("/CSP/choice"), b->sendNode());
    EXPECT_EQ(e->oscqNode(), b->oscqNode());
    EXPECT_EQ(b->frameSize(), e->contentFrame().size());

    b->popUp()->addItemWithTitle("One");
    b->popUp()->addItemWithTitle("Two");
    owner->used.clear();
    b->popUp()->selectItemAtIndex(1, true);   // a pick reports the element
    ASSERT_EQ(owner->used.size(), 1);
    EXPECT_EQ(owner->used.first().get(), static_cast<UIBuilderItem*>(e.get()));
    EXPECT_EQ(owner->published.last()->value()->intValue(), 1);
    CSVariableDict d;
    e->publishValAndOutputToVariableDict(d);
    EXPECT_EQ(d.value("choice"), 1.0);

    e->setUseLabel(true);
    e->setLabel("Scene");
    // With the label in use a new key renames the button's node but leaves the title alone; with
    // it off, the title follows the key.
    e->setKey("choice2");
    EXPECT_EQ(e->title(), "Scene");
    EXPECT_EQ(b->sendNode()->fullName(), "/CSP/choice2");
    e->setUseLabel(false);
    e->setKey("choice3");
    EXPECT_EQ(e->title(), "choice3");

    // Sizes with a side not above 0 are refused.
    const QSizeF before = e->frameSize();
    e->setFrameSize(QSizeF(0, 40));
    e->setFrameSize(QSizeF(50, -1));
    EXPECT_EQ(e->frameSize(), before);
    e->setFrameSize(QSizeF(200, 40));
    EXPECT_EQ(b->frameSize(), e->contentFrame().size());

    // A snapshot without "PUB" leaves the entries.
    QVariantMap snap = e->createSnapshot();
    ASSERT_TRUE(snap.contains("PUB"));
    // "PUB" holds the button's part of the snapshot. Without it the entry added afterwards must
    // survive the load, hence three titles.
    snap.remove("PUB");
    b->popUp()->addItemWithTitle("Three");
    e->loadSnapshot(snap);
    EXPECT_EQ(b->popUp()->topLevelTitles().size(), 3);

    e->prepareToBeDeleted();
    EXPECT_EQ(appNode("/CSP/choice3"), nullptr);
    // The capture starts after the teardown, so the line it finds comes from the call on the
    // deleted element.
    PLLogCapture log;
    EXPECT_FALSE(e->sendEnabled());
    EXPECT_TRUE(log.has("err -[CSPopUpElement sendEnabled]"));
}
