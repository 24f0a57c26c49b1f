/*
 * Drives sliders and buttons through the shared address spaces and checks what comes out: node
 * addresses, types and ranges, published values, expression variables and snapshots. Items are
 * made by the fixture's helpers, which give them a fake owner named CSA or CSB; that name is the
 * first part of the send address. A client write is imitated by dispatching a message into the
 * OSCQuery space, and the owner's used, triggered and published lists show how the item answered.
 * The fixture tears its items down after the test, since the address spaces outlive it.
 */
#include "plugins/control-surface/models/CSButton.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include "control/input/M5OSCManager.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
OSCNode::Ptr appNode(const QString& address)
{
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
}
OSCNode::Ptr oscqNode(const QString& address)
{
    return M5OSCManager::oscQueryAddressSpace()->findNodeForAddress(address);
}
// Sends one value to the item's OSCQuery node by address, the way a client's write arrives. The
// ASSERT leaves just this helper, not the calling test, when the node is missing.
void writeFromClient(const std::shared_ptr<ControlSurfaceItem>& item, const OSCValue::Ptr& value)
{
    const auto node = item->oscqNode();
    ASSERT_NE(node, nullptr);
    auto msg = OSCMessage::createWithAddress(node->fullName());
    msg->addValue(value);
    M5OSCManager::oscQueryAddressSpace()->dispatchMessage(msg);
}
QVariantMap rangeOf(const OSCNode& node)
{
    const auto r = node.range();
    return r.isEmpty() ? QVariantMap() : r.first().toMap();
}

class CSControlItemsTest : public ::testing::Test {
protected:
    std::shared_ptr<CSFakeOwner> owner = std::make_shared<CSFakeOwner>(QStringLiteral("CSA"));
    std::shared_ptr<CSFakeOwner> other = std::make_shared<CSFakeOwner>(QStringLiteral("CSB"));
    QList<std::shared_ptr<CSControlItem>> made;

    // An item the test has already torn down is passed again; CSControlItem's prepareToBeDeleted
    // returns at once for it.
    void TearDown() override
    {
        for (const auto& i : made)
            i->prepareToBeDeleted();
    }
    // The owner goes in before the key, because setKey builds the node addresses from both: key
    // fader under CSA gives /CSA/fader. The range bounds are the real values that the normalised 0
    // and 1 stand for.
    std::shared_ptr<CSSlider> slider(const QString& key, double minRange = 0, double maxRange = 1)
    {
        auto s = CSSlider::create();
        s->setCs(owner);
        s->slider()->setMinRange(minRange);
        s->slider()->setMaxRange(maxRange);
        s->slider()->setSliderName(key);
        s->setKey(key);
        made.append(s);
        return s;
    }
    // Type 0 is momentary and type 1 a toggle. Passing another owner puts the button on a second
    // surface.
    std::shared_ptr<CSButton> button(const QString& key, qint64 type, const std::shared_ptr<CSFakeOwner>& on = nullptr)
    {
        auto b = CSButton::create();
        b->setCs(on ? on : owner);
        b->setButtonType(type);
        b->setTitle(key);
        b->setKey(key);
        made.append(b);
        return b;
    }
};
} // namespace

TEST_F(CSControlItemsTest, SliderNodesPublishAndVariables)
{
    auto s = slider("fader", 0, 10);
    const auto send = appNode("/CSA/fader");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(s->sendNode(), send);
    EXPECT_EQ(send->nodeType(), CSNodeNumber);
    const auto q = oscqNode("/OSCQUERY/CSA/fader");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(s->oscqNode(), q);
    EXPECT_EQ(q->nodeType(), CSNodeNumber);
    EXPECT_EQ(q->typeTagString(), "f");
    EXPECT_EQ(q->oscDescription(), "Slider fader");
    // The slider runs from 0 to 10, yet the range ends at 1 because OSCQuery values start out
    // normalised.
    EXPECT_EQ(rangeOf(*q).value(kPLOSCQ_OptAttr_Range_Max).toDouble(), 1.0);
    EXPECT_EQ(s->expressionVariableNames(), QStringList{"fader"});
    EXPECT_TRUE(s->slider()->dsDragSourceSnapshotsDict().contains("FloatNodeReceiver"));

    s->slider()->setDoubleValue(0.25, false);
    // The two calls differ while the node is normalised: the publish pass writes 0 + 0.25 * 10 =
    // 2.5 to the variable, the full rebuild writes the 0.25 that the node carries.
    CSVariableDict dict;
    s->publishValAndOutputToVariableDict(dict);
    EXPECT_FLOAT_EQ(send->lastReceivedValue()->calculateDoubleValue(), 0.25);
    EXPECT_DOUBLE_EQ(dict.value("fader"), 2.5);   // the value in range, whatever the node carries
    CSVariableDict full;
    s->addValueToVariableDict(full);
    EXPECT_DOUBLE_EQ(full.value("fader"), 0.25);

    // With normalisation off the node itself carries 2.5, so both ways of filling the variables
    // agree.
    s->setPublishNormalizedDS(false);
    s->publishValAndOutputToVariableDict(dict);
    EXPECT_FLOAT_EQ(send->lastReceivedValue()->calculateDoubleValue(), 2.5);
    s->addValueToVariableDict(full);
    EXPECT_DOUBLE_EQ(full.value("fader"), 2.5);

    // The OSCQuery range follows the normalisation switch and the slider's range.
    s->setPublishNormalizedOSCQ(false);
    s->slider()->setMinRange(-10);
    EXPECT_EQ(rangeOf(*q).value(kPLOSCQ_OptAttr_Range_Min).toDouble(), -10.0);
    EXPECT_EQ(rangeOf(*q).value(kPLOSCQ_OptAttr_Range_Max).toDouble(), 10.0);

    // Sending off: no node, no variable name, yet the variable is still written.
    s->setSendEnabled(false);
    EXPECT_EQ(appNode("/CSA/fader"), nullptr);
    EXPECT_TRUE(s->expressionVariableNames().isEmpty());
    CSVariableDict after;
    s->publishValAndOutputToVariableDict(after);
    EXPECT_TRUE(after.contains("fader"));
}

TEST_F(CSControlItemsTest, SliderTakesClientWritesAndIgnoresItsOwnEcho)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool normalizedOSCQ;
        double written;
        double expected;   // the normalised value after the write (start 0.3)
    } cases[] = {
        {false, 5.0, 0.5}, {false, 12.0, 1.0}, {false, nan, 0.3}, {false, inf, 0.3},
        {true, 0.7, 0.7},  {true, -inf, 0.3},
    };
    // Each turn starts at 0.3 on a range of 0 to 10. Not normalised, 5 becomes 5 / 10 = 0.5 and 12
    // is held at 1; normalised, 0.7 is taken as it is. NaN and the infinities are dropped, so 0.3
    // stays.
    for (const auto& c : cases) {
        // made grows by one a turn, so the keys run from w0 to w5 and no two sliders share an
        // address.
        auto s = slider(QStringLiteral("w%1").arg(made.size()), 0, 10);
        s->setPublishNormalizedOSCQ(c.normalizedOSCQ);
        s->slider()->setDoubleValue(0.3, false);
        writeFromClient(s, OSCValue::createWithDouble(c.written));
        EXPECT_NEAR(s->slider()->doubleValue(), c.expected, 1e-9) << c.normalizedOSCQ << " " << c.written;
    }

    // A client write fires the action: the panel publishes the value, and that message, coming
    // back into the node, changes nothing.
    auto s = slider("echo", 0, 10);
    s->setPublishNormalizedOSCQ(false);
    owner->used.clear();
    writeFromClient(s, OSCValue::createWithFloat(5.0f));
    ASSERT_EQ(owner->used.size(), 1);
    ASSERT_FALSE(owner->published.isEmpty());
    EXPECT_FLOAT_EQ(owner->published.last()->value()->calculateDoubleValue(), 5.0f);
    auto own = OSCMessage::createWithAddress(s->oscqNode()->fullName());
    own->addFloat(9.0f);   // were it applied, the slider would move
    // Once registered as the last published message it is ignored: the 9, which would mean 0.9, is
    // not applied and the 0.5 from the client's 5 stays.
    s->setLastPublishedOSCQMsg(own);
    s->oscqNode()->dispatchMessage(own);
    EXPECT_NEAR(s->slider()->doubleValue(), 0.5, 1e-6);
    EXPECT_EQ(owner->used.size(), 1);
}

// The guard works on whole path parts: /CSA/b/x lies below /CSA/b and is refused, while /CSA/bb
// merely begins with the same letters and passes.
TEST_F(CSControlItemsTest, ReceiverGuardRefusesTheItemsOwnAddressAndBelow)
{
    auto s = slider("b");
    auto t = button("bt", 1);
    PLLogCapture log;
    struct Case {
        QString source;
        bool safe;
    } cases[] = {{"/CSA/b", false}, {"/CSA/b/x", false}, {"/CSA/bb", true}, {"", false}, {"/OSC/b", true}};
    for (const auto& c : cases)
        EXPECT_EQ(s->isReceiverPathSafe(c.source), c.safe) << c.source.toStdString();
    EXPECT_FALSE(t->isReceiverPathSafe("/CSA/bt/1"));
    EXPECT_TRUE(t->isReceiverPathSafe("/CSA/btn"));
    // Two lines come from the slider's /CSA/b and /CSA/b/x; the button's refusal makes the third
    // under its own name.
    EXPECT_EQ(log.count("err: detected feedback loop, preventing receiver sync in -[CSSlider isReceiver:pathSafe:forSlider:]"), 2);
    EXPECT_EQ(log.count("detected feedback loop"), 3);
}

TEST_F(CSControlItemsTest, RenameMovesBothNodesInPlaceAndTeardownRemovesThem)
{
    auto s = slider("a");
    const auto send = s->sendNode();
    const auto q = s->oscqNode();
    s->setKey("b");
    // Pointer equality shows that the node was moved, not replaced by a new one at /CSA/b.
    EXPECT_EQ(s->sendNode(), send);
    EXPECT_EQ(send->fullName(), "/CSA/b");
    EXPECT_EQ(appNode("/CSA/a"), nullptr);
    EXPECT_EQ(s->oscqNode(), q);
    EXPECT_EQ(q->fullName(), "/OSCQUERY/CSA/b");
    s->setTitle("b");
    EXPECT_EQ(q->oscDescription(), "Slider b");
    s->prepareToBeDeleted();
    EXPECT_EQ(appNode("/CSA/b"), nullptr);
    EXPECT_EQ(oscqNode("/OSCQUERY/CSA/b"), nullptr);
    EXPECT_EQ(s->createOSCQValueMessage(), nullptr);
}

TEST_F(CSControlItemsTest, SliderSnapshotRoundTripsAndWrongKindsReadAsAbsent)
{
    auto s = slider("snap", -5, 5);
    s->setPublishNormalizedDS(false);
    s->setPublishNormalizedOSCQ(false);
    s->setUseLabel(true);
    s->setLabel("Level");
    const auto snap = s->createSnapshot();
    EXPECT_EQ(snap.value("label").toString(), "Level");

    // The copy starts with the range 0 to 1 and no label, so the values checked below must come
    // from the snapshot.
    auto t = slider("copy");
    t->loadSnapshot(snap);
    EXPECT_FALSE(t->publishNormalizedDS());
    EXPECT_FALSE(t->publishNormalizedOSCQ());
    EXPECT_EQ(t->slider()->minRange(), -5.0);
    EXPECT_EQ(t->slider()->maxRange(), 5.0);
    EXPECT_TRUE(t->useLabel());
    EXPECT_EQ(t->label(), "Level");
    EXPECT_TRUE(t->slider()->dsDragSourceSnapshotsDict().contains("IndexNodeReceiver"));

    // Four broken entries with four outcomes: publishNormOSCQ falls back to true, maxRange keeps
    // the 5 loaded before, sendEnabled reads as on, and the missing label brings the key back as
    // the name.
    QVariantMap wrong = snap;
    wrong.remove("label");
    wrong.insert("publishNormOSCQ", QVariantList{1});
    wrong.insert("maxRange", QStringLiteral("lots"));
    wrong.insert("sendEnabled", QVariantMap());
    t->loadSnapshot(wrong);
    EXPECT_TRUE(t->publishNormalizedOSCQ());
    EXPECT_EQ(t->slider()->maxRange(), 5.0);
    EXPECT_TRUE(t->sendEnabled());
    EXPECT_FALSE(t->useLabel());
    EXPECT_EQ(t->label(), "copy");
}

TEST_F(CSControlItemsTest, ButtonKindsPublishAndDescribeThemselves)
{
    auto m = button("hit", 0);
    const auto q = m->oscqNode();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->typeTagString(), "i");
    EXPECT_EQ(q->oscDescription(), "Event hit");
    // A momentary button has one value to send, so its range starts at 1 and a publish pass writes
    // 1 although the button is off. The full rebuild reports the state instead, which is 0.
    EXPECT_EQ(rangeOf(*q).value(kPLOSCQ_OptAttr_Range_Min).toInt(), 1);
    CSVariableDict dict;
    m->publishValAndOutputToVariableDict(dict);
    EXPECT_EQ(dict.value("hit"), 1.0);
    EXPECT_EQ(appNode("/CSA/hit")->lastReceivedValue()->type(), OSCValBool);
    EXPECT_TRUE(appNode("/CSA/hit")->lastReceivedValue()->boolValue());
    CSVariableDict full;
    m->addValueToVariableDict(full);
    // The default of -1 tells a stored 0 from a missing variable.
    EXPECT_EQ(full.value("hit", -1), 0.0);
    EXPECT_EQ(m->createOSCQValueMessage()->value()->calculateIntValue(), 1);

    m->setButtonType(1);
    EXPECT_EQ(q->oscDescription(), "Toggle hit");
    EXPECT_EQ(rangeOf(*q).value(kPLOSCQ_OptAttr_Range_Min).toInt(), 0);
    EXPECT_EQ(m->createOSCQValueMessage()->value()->calculateIntValue(), 0);
    // Switching a button that is on to momentary turns it off first.
    m->button()->setBoolValue(true, false);
    m->setButtonType(0);
    EXPECT_FALSE(m->button()->boolValue());

    // Sending off: the key is still the variable.
    m->setSendEnabled(false);
    EXPECT_EQ(m->expressionVariableNames(), QStringList{"hit"});
}

TEST_F(CSControlItemsTest, MutexGroupsSwitchOtherMembersOffAcrossSurfaces)
{
    auto a = button("A", 1);
    auto b = button("B", 1);
    auto c = button("C", 1, other);         // another surface
    auto d = button("D", 1);
    for (const auto& x : {a, b, c, d})
        x->setMutexFlag(true);
    // a, b and c keep the group a new button starts with; d is the member of another group that
    // must stay on.
    d->setMutexGroup("button group");     // letter case counts

    a->button()->setBoolValue(true, false);
    c->button()->setBoolValue(true, false);
    d->button()->setBoolValue(true, false);
    owner->used.clear();
    b->button()->setBoolValue(true, true);   // press B
    EXPECT_TRUE(b->button()->boolValue());
    EXPECT_FALSE(a->button()->boolValue());
    EXPECT_FALSE(c->button()->boolValue());
    EXPECT_TRUE(d->button()->boolValue());
    // Only B fired its action; A and C are queued on the panel that handled the press.
    ASSERT_EQ(owner->used.size(), 1);
    EXPECT_EQ(owner->used.first().get(), static_cast<UIBuilderItem*>(b.get()));
    EXPECT_TRUE(other->used.isEmpty());
    QList<UIBuilderItem*> queued;
    for (const auto& i : owner->triggered)
        queued.append(i.get());
    EXPECT_TRUE(queued.contains(static_cast<UIBuilderItem*>(a.get())));
    EXPECT_TRUE(queued.contains(static_cast<UIBuilderItem*>(c.get())));
    EXPECT_FALSE(queued.contains(static_cast<UIBuilderItem*>(d.get())));
    EXPECT_TRUE(other->triggered.isEmpty());

    // Pressing B again, or a client writing 0 to it, leaves it on.
    b->button()->setBoolValue(false, true);
    EXPECT_TRUE(b->button()->boolValue());
    writeFromClient(b, OSCValue::createWithInt(0));
    EXPECT_TRUE(b->button()->boolValue());
    // The refused 0 is answered with the real state, 1, so the client can correct its display.
    EXPECT_EQ(owner->published.last()->value()->calculateIntValue(), 1);
    // A client writing 1 to A turns B off.
    writeFromClient(a, OSCValue::createWithInt(1));
    EXPECT_TRUE(a->button()->boolValue());
    EXPECT_FALSE(b->button()->boolValue());

    // A member torn down leaves the group.
    a->prepareToBeDeleted();
    // made still holds a, so its absence from liveButtons comes from the teardown and not from its
    // destruction.
    c->button()->setBoolValue(true, true);
    EXPECT_EQ(CSButton::liveButtons().contains(a), false);
}

TEST_F(CSControlItemsTest, ButtonSnapshotRestoresTypeGroupAndLabel)
{
    auto b = button("snapB", 1);
    b->setMutexFlag(true);
    b->setMutexGroup("Scenes");
    b->setUseLabel(true);
    b->setLabel("Go");
    auto snap = b->createSnapshot();
    EXPECT_EQ(snap.value("mtxGrp").toString(), "Scenes");
    // Overrides the stored toggle of b, so copyB, created as a toggle, has to become momentary.
    snap.insert("toggle", false);

    auto c = button("copyB", 1);
    c->loadSnapshot(snap);
    EXPECT_FALSE(c->isToggle());
    EXPECT_TRUE(c->mutexFlag());
    EXPECT_EQ(c->mutexGroup(), "Scenes");
    EXPECT_EQ(c->button()->title(), "Go");
    EXPECT_EQ(c->button()->title2(), "Go");

    // The missing label brings the key back as title, while a wrong kind for mtxGrp or toggle
    // leaves the value loaded before.
    snap.remove("label");
    snap.insert("mtxGrp", 7);
    snap.insert("toggle", "maybe");
    c->loadSnapshot(snap);
    EXPECT_FALSE(c->isToggle());
    EXPECT_EQ(c->mutexGroup(), "Scenes");
    EXPECT_EQ(c->button()->title(), "copyB");
}
