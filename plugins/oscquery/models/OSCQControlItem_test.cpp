/*
 * Runs the remote slider and button against the fixture's owner, address space and recorded listen
 * and ignore calls. An item gets its owner first and its key last, because setting the key binds
 * the listener, the send node, the value index, the name and the drag offers in one go. Values
 * then travel three ways: remote messages move the control and are republished on the send node,
 * user changes are reported to the owner, and writeRemoteValue fills a remote node value from the
 * control. The last part uses a fake inspector pane to follow inspection between a slider and its
 * item.
 */
#include "plugins/oscquery/models/OSCQButton.h"
#include "plugins/oscquery/models/OSCQSlider.h"

#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "platform/testing/PLLogCapture.h"

namespace {
class OSCQControlItemTest : public OSCQItemsTest {
protected:
    // The range is set before the key so that the item is already complete when the key binds it.
    // The owner must come before the key too, since its name starts the send node's address.
    std::shared_ptr<OSCQSlider> slider(const QString& key, double minRange = 0, double maxRange = 1)
    {
        auto s = OSCQSlider::create();
        s->setCs(owner);
        s->sliderObject()->setMinRange(minRange);
        s->sliderObject()->setMaxRange(maxRange);
        s->setKey(key);
        return s;
    }
    // Type 1 is a toggle and type 0 a momentary button. The type precedes the key because the bool
    // offer built by setKey depends on it.
    std::shared_ptr<OSCQButton> button(const QString& key, qint64 type)
    {
        auto b = OSCQButton::create();
        b->setCs(owner);
        b->setButtonType(type);
        b->setKey(key);
        return b;
    }
};
} // namespace

// The key's "_0" suffix is the index of the value within the remote node. The listener therefore
// takes "/synth/cutoff" without the suffix, while the send node keeps the whole key below the
// owner's name.
TEST_F(OSCQControlItemTest, KeyBindsListenerSendNodeIndexNameAndOffers)
{
    auto s = slider("/synth/cutoff_0");
    EXPECT_EQ(listens(), QStringList({"/synth/cutoff"}));
    const auto send = node("/OSCQ Client/synth/cutoff_0");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(s->sendNode(), send);
    EXPECT_EQ(send->nodeType(), OSCQItemNodeSingle);
    EXPECT_EQ(s->sliderObject()->oscqValIndex(), 0);
    EXPECT_EQ(s->sliderObject()->key(), "/synth/cutoff_0");
    EXPECT_EQ(s->sliderObject()->sliderName(), "cutoff");
    const QVariantMap offers = s->sliderObject()->dsDragSourceSnapshotsDict();
    // A new slider publishes normalised values, which gives two offers. The index offer joins them
    // once publishing is in range.
    EXPECT_EQ(offers.keys(), QStringList({"BoolNodeReceiver", "FloatNodeReceiver"}));
    EXPECT_EQ(offers.value("FloatNodeReceiver").toMap().value("src"), "/OSCQ Client/synth/cutoff_0");

    s->setPublishNormalized(false);
    EXPECT_EQ(s->sliderObject()->dsDragSourceSnapshotsDict().size(), 2) << "the flag alone rebuilds nothing";
    // Setting the same key again is no shortcut: it runs the binding steps once more, and that is
    // what brings the offers up to date with the flag.
    s->setKey("/synth/cutoff_0");
    EXPECT_EQ(s->sliderObject()->dsDragSourceSnapshotsDict().keys(), QStringList({"BoolNodeReceiver", "FloatNodeReceiver", "IndexNodeReceiver"}));
}

// Without an index suffix the key names no single value, so there is nothing to listen to. The
// send node is still made from the key as it stands.
TEST_F(OSCQControlItemTest, UnparsableKeyStillGetsASendNodeButNoListenerNorIndex)
{
    PLLogCapture log;
    auto s = slider("/synth/cutoff");
    EXPECT_EQ(log.count("ERR: setKey, couldn't parse address /synth/cutoff"), 1);
    EXPECT_TRUE(listens().isEmpty());
    EXPECT_EQ(s->sliderObject()->oscqValIndex(), -1);
    EXPECT_NE(node("/OSCQ Client/synth/cutoff"), nullptr);
    EXPECT_EQ(s->sliderObject()->sliderName(), "/synth/cutoff") << "the whole key when it does not parse";
    // The message goes straight to the UI object, as no listener would deliver it. The slider
    // stays at its starting 0.5 instead of moving to 0.9.
    s->sliderObject()->nodeReceivedOSCMessage(nullptr, message({OSCValue::createWithFloat(0.9f)}));
    EXPECT_EQ(s->sliderObject()->rangedValue(), 0.5) << "incoming values are ignored without an index";
}

// The two keys differ in their index but parse to one remote address, so the second item adds no
// listen call. The ignore call must wait until the last of them has left.
TEST_F(OSCQControlItemTest, ItemsOfOneNodeShareOneStream)
{
    auto a = slider("/synth/cutoff_0");
    auto b = button("/synth/cutoff_1", 1);
    EXPECT_EQ(listens(), QStringList({"/synth/cutoff"}));
    a->prepareToBeDeleted();
    EXPECT_TRUE(ignores().isEmpty());
    EXPECT_EQ(node("/OSCQ Client/synth/cutoff_0"), nullptr) << "the send node left the address space";
    EXPECT_NE(node("/OSCQ Client/synth/cutoff_1"), nullptr);
    // The test's pointer has to be the last owner here. If the owner or the binding kept the
    // button alive, the ignore call below would not come.
    b.reset();   // destruction tears down too
    EXPECT_EQ(ignores(), QStringList({"/synth/cutoff"}));
    EXPECT_EQ(node("/OSCQ Client/synth/cutoff_1"), nullptr);
}

// A rename moves the nodes in the address space, but the offers still hold the old source path as
// text. Setting each item's unchanged key again refreshes them.
TEST_F(OSCQControlItemTest, RenamedPluginMovesSendNodesAndOffers)
{
    auto s = slider("/synth/cutoff_0");
    auto b = button("/synth/gate_0", 0);
    // The owner's name and the address space have to change together before the keys are set,
    // because the send address is built from the name and then looked up in the space.
    owner->name = "Renamed";
    space()->renameAddress("/OSCQ Client", "/Renamed");
    s->setKey(s->key());
    b->setKey(b->key());
    EXPECT_EQ(s->sendNode()->fullName(), "/Renamed/synth/cutoff_0");
    EXPECT_EQ(b->sendNode()->fullName(), "/Renamed/synth/gate_0");
    EXPECT_EQ(s->sliderObject()->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src"), "/Renamed/synth/cutoff_0");
    EXPECT_EQ(b->buttonObject()->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap().value("src"), "/Renamed/synth/gate_0");
    EXPECT_EQ(listens(), QStringList({"/synth/cutoff", "/synth/gate"})) << "the same key keeps its stream";
}

TEST_F(OSCQControlItemTest, SliderWritesTheRangedValueByTheRemoteType)
{
    auto s = slider("/n_0", -10, 10);
    struct Case {
        // The value given to the slider within its range of -10 to 10, the remote node's type
        // tags, the position written, and the number expected there.
        double ranged;
        const char* types;
        int index;
        double written;
    };
    const Case cases[] = {
        {2.5, "i", 0, 3}, {-2.5, "i", 0, -3}, {2.49, "i", 0, 2}, {2.5, "h", 0, 3},
        {2.25, "f", 0, 2.25}, {-7.125, "d", 0, -7.125}, {4, "fi", 1, 4},
    };
    for (const Case& c : cases) {
        // Output is off, so the slider moves without reporting to the owner and the write below is
        // the sole effect under test.
        s->sliderObject()->setValueWithRangedValue(c.ranged, false);
        auto nv = nodeValue(c.types, QJsonArray{0, 0});
        // In the "fi" case index 1 picks the second tag, so 4 is written as an integer and the
        // float before it is not the target.
        s->writeRemoteValue(*nv, c.index);
        EXPECT_DOUBLE_EQ(nv->currentValForIndex(c.index)->calculateDoubleValue(), c.written) << c.types << " " << c.ranged;
        EXPECT_EQ(nv->valTypeForIndex(c.index), OSCValue::typeForTypeTagChar(c.types[c.index])) << "the remote type is kept";
    }
    auto flags = nodeValue("T", QJsonArray{true});
    s->writeRemoteValue(*flags, 0);
    EXPECT_TRUE(flags->currentValForIndex(0)->boolValue()) << "a slider leaves true/false values alone";
}

// A toggle writes its state, while a momentary button writes 1 to an integer whether it is pressed
// or not, so that a remote trigger gets its value on release as well.
TEST_F(OSCQControlItemTest, ButtonWritesByTypeAndMomentaryAlwaysWritesOne)
{
    auto toggle = button("/n_0", 1);
    auto momentary = button("/m_0", 0);
    const auto written = [](const OSCQButton& b, const char* types) {
        // The start value of 5 is neither 0 nor 1, so a number left alone can be told from one
        // that was written.
        auto nv = nodeValue(types, QJsonArray{5});
        b.writeRemoteValue(*nv, 0);
        return nv->currentValForIndex(0);
    };
    EXPECT_EQ(written(*toggle, "i")->intValue(), 0);
    toggle->buttonObject()->setBoolValue(true, false);
    EXPECT_EQ(written(*toggle, "i")->intValue(), 1);
    EXPECT_EQ(written(*toggle, "h")->longLongValue(), 1);
    EXPECT_TRUE(written(*toggle, "F")->boolValue());
    EXPECT_EQ(written(*toggle, "f")->floatValue(), 5.0f) << "floats are left alone";
    EXPECT_EQ(written(*momentary, "i")->intValue(), 1) << "released";
    momentary->buttonObject()->setBoolValue(true, false);
    EXPECT_EQ(written(*momentary, "i")->intValue(), 1) << "pressed";
    // The boolean case differs from the integer one: the button is still pressed here and false is
    // written all the same.
    EXPECT_FALSE(written(*momentary, "T")->boolValue()) << "a momentary button's value stays off";
    // Nil and infinity carry no value to set, so the write must leave their types as they are.
    EXPECT_EQ(written(*momentary, "N")->type(), OSCValNil);
    EXPECT_EQ(written(*momentary, "I")->type(), OSCValInfinity);
}

// One message serves both items, and each reads the value at its own index. Applying it publishes
// on the item's send node but tells the owner nothing, which keeps a remote value from being
// written back to where it came from.
TEST_F(OSCQControlItemTest, IncomingValuesMoveItemsWithoutOutputAndArePublished)
{
    auto s = slider("/synth/cutoff_2", -1, 1);
    auto b = button("/synth/cutoff_0", 1);
    const auto sent = record("/OSCQ Client/synth/cutoff_2");
    const auto bools = record("/OSCQ Client/synth/cutoff_0");
    // With three different values a wrong index shows: the slider at index 2 must land on 1.0, not
    // on 0.5 or 0.25.
    const auto msg = message({OSCValue::createWithFloat(0.5f), OSCValue::createWithFloat(0.25f), OSCValue::createWithFloat(1.0f)});
    s->receiveRemoteMessage(msg);
    b->receiveRemoteMessage(msg);
    EXPECT_DOUBLE_EQ(s->sliderObject()->rangedValue(), 1.0) << "index 2 reads the third value";
    EXPECT_TRUE(b->buttonObject()->boolValue()) << "index 0 reads the first value";
    EXPECT_EQ(owner->usedCount(), 0) << "applied with output off: nothing is written back";
    ASSERT_EQ(sent->got.size(), 1);
    // On the range -1 to 1 the ranged 1.0 normalises to (1 + 1) / 2 = 1.0, so this number is the
    // same in both publishing forms.
    EXPECT_EQ(sent->got[0]->value()->floatValue(), 1.0f) << "normalised";
    ASSERT_EQ(bools->got.size(), 1);
    EXPECT_TRUE(bools->got[0]->value()->boolValue());

    s->receiveRemoteMessage(msg);
    EXPECT_EQ(sent->got.size(), 2) << "an equal value is applied again and republished";
    s->setPublishNormalized(false);
    s->publishVal();
    EXPECT_EQ(sent->got.last()->value()->floatValue(), 1.0f);
    // A value of -0.5 does tell the forms apart: normalised it would go out as (-0.5 + 1) / 2 =
    // 0.25.
    s->sliderObject()->setValueWithRangedValue(-0.5, false);
    s->publishVal();
    EXPECT_EQ(sent->got.last()->value()->floatValue(), -0.5f) << "in the slider's range";

    // Turning sending off removes the send node and the offers that point to it. Turning it on
    // again restores both from the stored key, with no new setKey.
    s->setSendEnabled(false);
    EXPECT_EQ(node("/OSCQ Client/synth/cutoff_2"), nullptr);
    EXPECT_TRUE(s->sliderObject()->dsDragSourceSnapshotsDict().isEmpty());
    s->setSendEnabled(true);
    EXPECT_NE(s->sendNode(), nullptr);
    EXPECT_FALSE(s->sliderObject()->dsDragSourceSnapshotsDict().isEmpty());
}

// The second argument asks for output, and output is what fires the UI object's action and so the
// report to the owner.
TEST_F(OSCQControlItemTest, UserChangesReportTheItemToItsOwner)
{
    auto s = slider("/a_0");
    auto toggle = button("/b_0", 1);
    s->sliderObject()->setDoubleValue(0.7, true);
    toggle->buttonObject()->setBoolValue(true, true);
    ASSERT_EQ(owner->usedCount(), 2);
    // The item has several base classes, so its address as a builder item may differ from its own.
    // The cast makes both sides the same kind of pointer.
    EXPECT_EQ(owner->used[0].get(), static_cast<UIBuilderItem*>(s.get()));
    EXPECT_EQ(owner->used[1].get(), static_cast<UIBuilderItem*>(toggle.get()));
    // From here the owner counts as deleted. The slider still moves, but its report is dropped and
    // the count stays at 2.
    owner->gone = true;
    s->sliderObject()->setDoubleValue(0.1, true);
    EXPECT_EQ(owner->usedCount(), 2) << "a deleted plugin takes no reports";
}

// A receiver may not follow the item's send node or an address below it, as the item's output
// would then drive the item. A parent address or a sibling's node is accepted.
TEST_F(OSCQControlItemTest, ReceiversOfTheItemKeepOffItsOwnOutput)
{
    PLLogCapture log;
    auto s = slider("/synth/cutoff_0");
    auto b = button("/synth/gate_0", 1);
    EXPECT_FALSE(s->sliderObject()->receiverIsPathSafe(nullptr, "/OSCQ Client/synth/cutoff_0/x"));
    EXPECT_TRUE(s->sliderObject()->receiverIsPathSafe(nullptr, "/OSCQ Client/synth"));
    EXPECT_FALSE(b->buttonObject()->receiverIsPathSafe(nullptr, "/OSCQ Client/synth/gate_0"));
    EXPECT_TRUE(b->buttonObject()->receiverIsPathSafe(nullptr, "/OSCQ Client/synth/cutoff_0"));
    // Two of the four questions are refused and each refusal logs one line; the accepted ones log
    // nothing.
    EXPECT_EQ(log.count("detected feedback loop"), 2);
}

// The label and the publishing form travel in the snapshot. A snapshot without a label turns
// useLabel off instead of leaving the item's earlier setting in place.
TEST_F(OSCQControlItemTest, SnapshotsKeepLabelAndPublishingAndTurnTheLabelOffWhenAbsent)
{
    auto s = slider("/synth/cutoff_0", 20, 20000);
    s->setLabel("Cutoff");
    s->setUseLabel(true);
    s->setPublishNormalized(false);
    EXPECT_EQ(s->sliderObject()->sliderName(), "Cutoff");
    const QVariantMap snap = s->createSnapshot();
    EXPECT_EQ(snap.value("label"), "Cutoff");
    EXPECT_EQ(snap.value("publishNorm"), false);
    EXPECT_EQ(snap.value("sendEnabled"), true);
    EXPECT_EQ(snap.value("maxRange").toDouble(), 20000);

    auto copy = slider("/synth/cutoff_1");
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->useLabel());
    EXPECT_FALSE(copy->publishNormalized());
    EXPECT_EQ(copy->sliderObject()->sliderName(), "Cutoff");
    // The index offer belongs to in-range publishing, and the flag alone rebuilds nothing, so its
    // presence shows that loading did the rebuild.
    EXPECT_TRUE(copy->sliderObject()->dsDragSourceSnapshotsDict().contains("IndexNodeReceiver")) << "offers rebuilt";

    // The copy shows its label at this point. Loading must therefore undo that state, and the name
    // falls back to "cutoff", the last component of the key's address.
    QVariantMap unlabelled = snap;
    unlabelled.remove("label");
    copy->loadSnapshot(unlabelled);
    EXPECT_FALSE(copy->useLabel());
    EXPECT_EQ(copy->sliderObject()->sliderName(), "cutoff");

    auto b = button("/synth/gate_0", 1);
    b->setLabel("Gate");
    b->setUseLabel(true);
    EXPECT_EQ(b->buttonObject()->title(), "Gate");
    auto b2 = button("/synth/gate_1", 1);
    b2->loadSnapshot(b->createSnapshot());
    EXPECT_EQ(b2->buttonObject()->title2(), "Gate");
    b2->setUseLabel(false);
    EXPECT_EQ(b2->buttonObject()->title(), "gate");
}

TEST_F(OSCQControlItemTest, ButtonTypeChangeRebuildsTheBoolOffer)
{
    auto b = button("/synth/gate_0", 1);
    // Reads the offer afresh on each call, because a rebuild replaces the snapshot on the button.
    const auto mode = [&] { return b->buttonObject()->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap(); };
    const QVariantMap toggleOffer = mode();
    b->setButtonType(0);
    // The offer's content depends on the button type, while its source stays the same send node.
    EXPECT_NE(mode(), toggleOffer);
    EXPECT_EQ(mode().value("src"), "/OSCQ Client/synth/gate_0");
    const auto sent = record("/OSCQ Client/synth/gate_0");
    // Nothing has pressed the button, yet true goes out: a momentary button publishes its trigger
    // and not its state.
    b->publishVal();
    ASSERT_EQ(sent->got.size(), 1);
    EXPECT_TRUE(sent->got[0]->value()->boolValue()) << "a momentary button always publishes true";
}

TEST_F(OSCQControlItemTest, DeletedItemPublishesAndOffersNothing)
{
    auto s = slider("/synth/cutoff_0");
    // The recorder is attached while the send node still exists, so a late publish through that
    // node would be seen.
    const auto sent = record("/OSCQ Client/synth/cutoff_0");
    s->prepareToBeDeleted();
    s->publishVal();
    EXPECT_TRUE(sent->got.isEmpty());
    EXPECT_TRUE(s->sliderObject()->dsDragSourceSnapshotsDict().isEmpty());
    EXPECT_EQ(ignores(), QStringList({"/synth/cutoff"}));
    // The one recorded listen call is the one from creation. A second would mean that a torn-down
    // item had bound itself again and left a stream open.
    s->setKey("/synth/cutoff_0");
    EXPECT_EQ(listens().size(), 1) << "a deleted item binds no more";
}

namespace {
// An inspector that shows objects as the real ones do: it flags them inspected and unflags the
// ones it stops showing.
struct FakePane : InspectorPaneProtocol {
    // Holds the objects in the order they were added, and keeps them alive while they are shown.
    QList<std::shared_ptr<MirxObject>> shown;
    // Items are reached through the inspectable protocol, and UI objects through their own. The
    // inspectable protocol is asked first, so an object that has both is flagged once.
    static void flag(const std::shared_ptr<MirxObject>& o, bool on)
    {
        if (auto* i = dynamic_cast<InspectableObjectProtocol*>(o.get()))
            i->setInspected(on);
        else if (auto* u = dynamic_cast<PLUIObjectProtocol*>(o.get()))
            u->setInspected(on);
    }
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.contains(o))
            return;   // one already shown changes nothing
        uninspectAll();
        inspectThisObjectToo(o);
    }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override
    {
        if (shown.contains(o))
            return;
        // The object is listed before it is flagged, since flagging can lead back into the pane,
        // and the check above then ends the repeated call.
        shown << o;
        flag(o, true);
    }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        // Removal comes before the flag for the same reason: a nested call for this object finds
        // nothing to remove and stops there.
        if (shown.removeAll(o))
            flag(o, false);
    }
    void uninspectAll() override
    {
        // The list is emptied before the loop starts. Clearing a flag can call back into this
        // pane, and such a call then works on the new list and not on the one being walked.
        for (const auto& o : std::exchange(shown, {}))
            flag(o, false);
    }
    // Gives null when nothing is shown.
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        return std::any_of(shown.begin(), shown.end(), [o](const auto& s) { return s.get() == o; });
    }
    bool needsRefresh() const override { return false; }
    void setNeedsRefresh(bool) override {}
};
} // namespace

TEST_F(OSCQControlItemTest, ItemFollowsItsSlidersInspectionBothWays)
{
    auto sliders = std::make_shared<FakePane>();
    auto items = std::make_shared<FakePane>();
    // The lambda refers to the two panes on this test's stack, so the seam has to be reset before
    // the test ends. Names other than these two find no inspector.
    InspectionSeams::inspectorNamed.set([&](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        if (name == "SliderInspector")
            return sliders;
        return name == OSCQSlider::kInspectorName ? items : nullptr;
    });
    auto s = slider("/synth/cutoff_0");
    s->sliderObject()->inspectThisItem();   // a click on the slider control
    EXPECT_TRUE(s->inspected());
    EXPECT_TRUE(items->isInspecting(s.get()));

    // Clears the slider's pane only. The item learns of it from its slider and takes itself out of
    // its own pane.
    sliders->uninspectAll();
    EXPECT_FALSE(s->inspected()) << "the item leaves with its slider";
    EXPECT_TRUE(items->shown.isEmpty());

    s->inspectThisItem();
    // The count of 1 comes from inspectThisItem. The earlier click on the slider control did not
    // ask the owner to clear the other items.
    EXPECT_EQ(owner->uninspectAlls, 1);
    EXPECT_TRUE(s->sliderObject()->inspected());
    EXPECT_TRUE(items->isInspecting(s.get()));
    EXPECT_EQ(s->inspClassName(), "OSCQSlider");

    // Teardown must empty both panes, as each holds a strong pointer that would keep its object
    // shown and alive.
    s->prepareToBeDeleted();
    EXPECT_TRUE(items->shown.isEmpty());
    EXPECT_TRUE(sliders->shown.isEmpty());
    InspectionSeams::inspectorNamed.reset();
}
