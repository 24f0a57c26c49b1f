/*
 * Checks what an item does with its receivers, senders, presets, action and drops, using a slider
 * for nearly all of it. Work sent to the main thread runs only when the test calls processEvents,
 * so the order of bang, teardown and pumping is part of what is tested. The receiver pane and the
 * resolver of OSC drops are reached through RoutingSeams and UIItemsSeams, which are shared by the
 * whole process; a test that sets one clears it again before it ends. Tests usually finish with
 * prepareToBeDeleted, since teardown is an explicit step.
 */
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/MainThread.h"
#include "tests/ItemTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The base behaviour, through the slider kind.

namespace {
// Lists the sources in receiver order, so a comparison checks order and duplicates as well as
// content.
QStringList sources(const PLUIObject& item)
{
    QStringList out;
    for (const auto& r : item.receivers())
        out.append(r->srcString());
    return out;
}

QVariantMap receiverSnap(const QString& src)
{
    return {{"src", src}};
}
} // namespace

TEST(PLUIObject, ReceiversAreReconciledBySourceKeepingTheirIdentity)
{
    auto item = SliderUIObject::create();
    item->loadReceiverSnapArray({receiverSnap("/OSC/a"), receiverSnap("/OSC/c")});
    // Kept so that the receivers can be compared by identity, and asked whether they were torn
    // down, after the next load.
    const auto before = item->receivers();
    ASSERT_EQ(before.size(), 2);

    // Of the four entries the one without a source makes no receiver, which leaves three. An
    // existing receiver can satisfy only one entry, so the second /OSC/a gets a receiver of its
    // own.
    item->loadReceiverSnapArray({receiverSnap("/OSC/a"), receiverSnap("/OSC/b"), QVariantMap{{"enabled", true}}, receiverSnap("/OSC/a")});
    const auto after = item->receivers();
    EXPECT_EQ(sources(*item), (QStringList{"/OSC/a", "/OSC/b", "/OSC/a"}));
    EXPECT_EQ(after.at(0), before.at(0));   // the existing A, then a new B and a new A
    EXPECT_NE(after.at(2), before.at(0));
    EXPECT_TRUE(before.at(1)->deleted());   // C went

    item->loadReceiverSnapArray({});
    EXPECT_TRUE(item->receivers().isEmpty());
    EXPECT_TRUE(after.at(1)->deleted());
    item->prepareToBeDeleted();
}

TEST(PLUIObject, AStoredSourceIsMatchedOnItsSanitisedForm)
{
    auto item = SliderUIObject::create();
    item->loadReceiverSnapArray({receiverSnap("OSC/fader 1")});
    ASSERT_EQ(item->receivers().size(), 1);
    const auto first = item->receivers().at(0);
    // The cleaned form is read back from the receiver, so the test does not depend on the exact
    // sanitising rules, only on the text having changed.
    const QString clean = first->srcString();
    EXPECT_NE(clean, "OSC/fader 1");

    // The same unsanitised snapshot again keeps the receiver; a sanitised twin is the same source.
    item->loadReceiverSnapArray({receiverSnap("OSC/fader 1"), receiverSnap(clean)});
    // Both entries come down to the same source but still make two receivers. If the raw text were
    // compared with the stored source, the first entry would find no match and the receiver would
    // be replaced.
    ASSERT_EQ(item->receivers().size(), 2);
    EXPECT_EQ(item->receivers().at(0), first);
    EXPECT_EQ(sources(*item), (QStringList{clean, clean}));
    item->prepareToBeDeleted();
}

TEST(PLUIObject, BangNeedsALiveEnabledItemAnActionAndItsTarget)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();

    // Setting a value with no action installed must be harmless. The counter is attached only
    // afterwards, so the 1 below comes from bang alone.
    item->setDoubleValue(0.1);   // no action yet
    counter->attach(*item, counter);
    item->bang();
    EXPECT_EQ(counter->count, 1);

    item->setEnabled(false);
    item->bang();
    EXPECT_EQ(counter->count, 1);
    item->setEnabled(true);

    // An action without a target runs; once a target was given, it needs that target alive.
    int untargeted = 0;
    item->setTarget(nullptr);
    // The lambda captures the local counter by reference, so it must not run after this test body
    // has ended.
    item->setAction([&](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        EXPECT_FALSE(target);
        ++untargeted;
    });
    item->bang();
    EXPECT_EQ(untargeted, 1);

    auto gone = std::make_shared<ActionCounter>();
    gone->attach(*item, gone);
    gone.reset();
    item->bang();
    // The unchanged 1 shows that this bang did not fall back to the earlier untargeted lambda.
    EXPECT_EQ(untargeted, 1);

    // A live target and an action are put back first, so that teardown is the only thing left to
    // stop the next bang.
    counter->attach(*item, counter);
    item->prepareToBeDeleted();
    item->bang();
    EXPECT_EQ(counter->count, 1);
    // After teardown the item yields an empty snapshot and makes no receiver, so callers must be
    // ready for both.
    EXPECT_TRUE(item->createSnapshot().isEmpty());
    EXPECT_FALSE(item->createNewReceiver());
    item->prepareToBeDeleted();   // a second teardown changes nothing
}

TEST(PLUIObject, TriggerOnMainQueuesTheActionToTheMainThread)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*item, counter);
    item->setTriggerOnMain(true);
    item->bang();
    // Still 0 although the test itself runs on the main thread: the action is queued, not called
    // directly.
    EXPECT_EQ(counter->count, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter->count, 1);

    // An item torn down before the queued call runs performs nothing.
    item->bang();
    // Teardown comes between queueing and pumping, so the queued call finds an item that is
    // already torn down and the count stays at 1.
    item->prepareToBeDeleted();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter->count, 1);
}

TEST(PLUIObject, LoadingWithoutOutputDoesNotFire)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*item, counter);
    // The false argument silences the action only; the value 0.9 is still taken over.
    item->loadSnapshot({{"val", 0.9}, {"rcvrs", QVariantList{receiverSnap("/OSC/quiet")}}}, false);
    EXPECT_EQ(counter->count, 0);
    EXPECT_DOUBLE_EQ(item->doubleValue(), 0.9);
    // Loading must leave both flags in their normal state, or later receiver updates would be
    // handled as if the load were still going on.
    EXPECT_TRUE(item->outputOnReceiverUpdate());
    EXPECT_FALSE(item->triggeringPreset());
    item->prepareToBeDeleted();
}

namespace {
// A receiver pane that only flags what it shows.
struct FlagPane : NodeReceiverPaneProtocol {
    // The old flags are cleared before the new one is set, so a receiver that was already shown
    // still ends up flagged.
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        for (auto* o : shown)
            o->setInspected(false);
        shown = {r.get()};
        r->setInspected(true);
    }
    // Adds without looking for duplicates; the erase in uninspectThisObject removes every entry
    // for a receiver at once.
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        shown.push_back(r.get());
        r->setInspected(true);
    }
    void uninspectThisObject(PLNodeReceiver* r) override
    {
        std::erase(shown, r);
        r->setInspected(false);
    }
    void uninspectAll() override
    {
        for (auto* o : shown)
            o->setInspected(false);
        shown.clear();
    }
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override { return nullptr; }
    void setNeedsRefresh(bool) override {}
    // Plain pointers that own nothing: a receiver has to be taken out before it is destroyed, or
    // the next clearing loop would touch a dead object.
    std::vector<PLNodeReceiver*> shown;
};

// An empty optional in lo or hi means that the dropped value has no bound on that side.
struct OSCDropCase {
    qint32 valType;
    std::optional<double> lo, hi;
    QVariantMap extra;   // beside "dataSenderType", "enabled", "msgAddress"
};
} // namespace

TEST(PLUIObject, UninspectingTheItemHidesItsReceiversAndPresetTriggers)
{
    auto pane = std::make_shared<FlagPane>();
    // The lambda shares ownership of the pane and stays installed until the seam is cleared at the
    // end of the test.
    RoutingSeams::receiverInspectorInstance.set([pane](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return pane; });
    auto item = SliderUIObject::create();
    auto r0 = item->createNewReceiver();
    auto r1 = item->createNewReceiver();
    auto preset = item->createNewPreset();
    item->setInspected(true);

    // With two receivers, index 7 is out of range and is skipped without spoiling the other two.
    item->inspectReceiversAtIndices({1, 0, 7});
    EXPECT_TRUE(r0->inspected() && r1->inspected());
    item->inspectReceiverAtIndex(-1);   // none
    EXPECT_FALSE(r0->inspected() || r1->inspected());
    // The list reads r1, r0, because r1 was made last, so index 1 is r0.
    item->inspectReceiverAtIndex(1);   // the older one, alone (new receivers go first)
    EXPECT_TRUE(r0->inspected());
    EXPECT_FALSE(r1->inspected());
    item->inspectPresetAtIndex(0);
    EXPECT_TRUE(preset->nodeReceiver()->inspected());

    // Hiding the item has to reach the preset's trigger as well as the item's own receivers, and
    // the pane must end up empty because it holds plain pointers.
    item->setInspected(false);
    EXPECT_FALSE(r0->inspected());
    EXPECT_FALSE(preset->nodeReceiver()->inspected());
    EXPECT_TRUE(pane->shown.empty());
    item->inspectReceiverAtIndex(-1);
    item->prepareToBeDeleted();
    // Cleared so that later tests do not get this pane.
    RoutingSeams::receiverInspectorInstance.set(nullptr);
}

TEST(PLUIObject, SendersAreLiveAndRoundTrip)
{
    auto item = SliderUIObject::create();
    auto sd = item->createNewSender();
    ASSERT_TRUE(sd);
    // Pins the types a new sender starts with for each protocol; only then is it switched to OSC.
    EXPECT_EQ(sd->oscSenderType(), 4);
    EXPECT_EQ(sd->midiSenderType(), 4);
    EXPECT_EQ(sd->dmxSenderType(), 1);
    sd->useOSC();
    EXPECT_FALSE(item->defaultState());
    const QVariantMap snap = item->createLocalSnapshot();
    ASSERT_EQ(snap.value("sndrs").toList().size(), 1);

    auto copy = SliderUIObject::create();
    // The array mixes the real sender dictionary with the number 3, so one sender is expected from
    // two entries.
    copy->loadLocalSnapshot(QVariantMap{{"sndrs", QVariantList{snap.value("sndrs").toList().at(0), 3}}});
    ASSERT_EQ(copy->senders().size(), 1);   // the entry that is no dictionary makes none
    EXPECT_EQ(copy->senders().at(0)->dataSenderType(), 2);
    // Saving the copy must give the same array that was loaded, without the bad entry.
    EXPECT_EQ(copy->createLocalSnapshot().value("sndrs"), snap.value("sndrs"));

    copy->resetToDefault(false);
    EXPECT_TRUE(copy->senders().isEmpty());
    // Index 5 is out of range for a single sender, so nothing is removed.
    item->deleteSenderAtIndex(5);
    EXPECT_EQ(item->senders().size(), 1);
    item->prepareToBeDeleted();
    EXPECT_TRUE(sd->deleted());
    copy->prepareToBeDeleted();
}

TEST(PLUIObject, DragSourceSnapshotsAndDataSourceDrops)
{
    auto item = SliderUIObject::create();
    EXPECT_FALSE(item->canActAsDSDragSource());
    // Both the snapshot and the class name must be non-empty; each of these two calls lacks one,
    // so the item still cannot be dragged from.
    item->setDSDragSourceSnapshot({}, "FloatNodeReceiver");   // empty: ignored
    item->setDSDragSourceSnapshot({{"src", "/DS/a"}}, "");
    EXPECT_FALSE(item->canActAsDSDragSource());
    item->setDSDragSourceSnapshot({{"src", "/DS/a"}}, "FloatNodeReceiver");
    EXPECT_TRUE(item->canActAsDSDragSource());
    // Snapshots are stored under the receiver class name, the same shape that
    // dataSourceDropHappened takes.
    EXPECT_EQ(item->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src"), "/DS/a");
    item->setActingAsDSDragSource(true);
    EXPECT_TRUE(item->actingAsDSDragSource());
    item->clearDSDragSourceSnapshotsDict();
    EXPECT_FALSE(item->canActAsDSDragSource());

    EXPECT_TRUE(item->acceptsDataSourceReceiverClass("FloatNodeReceiver"));
    EXPECT_FALSE(item->acceptsDataSourceReceiverClass("BoolNodeReceiver"));
    // The slider does not accept this class, so the drop must not leave an empty receiver behind.
    item->dataSourceDropHappened({{"BoolNodeReceiver", QVariantMap{{"src", "/DS/b"}}}});
    EXPECT_TRUE(item->receivers().isEmpty());
    item->dataSourceDropHappened({{"FloatNodeReceiver", QVariantMap{{"src", "/DS/b"}}}});
    ASSERT_EQ(item->receivers().size(), 1);   // made for the drop
    EXPECT_EQ(item->receivers().at(0)->srcString(), "/DS/b");
    // The second drop changes the source of the existing receiver from /DS/b to /DS/c instead of
    // adding another, so the count stays at 1.
    item->dataSourceDropHappened({{"FloatNodeReceiver", QVariantMap{{"src", "/DS/c"}}}});
    ASSERT_EQ(item->receivers().size(), 1);   // the first one takes it
    EXPECT_EQ(item->receivers().at(0)->srcString(), "/DS/c");
    item->prepareToBeDeleted();
    EXPECT_FALSE(item->actingAsDSDragSource());
}

TEST(PLUIObject, OSCQueryDropsDecodeToASenderSnapshot)
{
    // The first row maps 0..1 onto 10..20: the factor is 20 - 10 = 10 and the offset is 10, so 0
    // gives 10 and 1 gives 20. The second row has only an upper bound and gets no expression. In
    // the third, the bounds become the integer limits 0 and 127. The last row adds nothing to the
    // three common keys.
    const OSCDropCase cases[] = {
        {2, 10.0, 20.0, {{"senderType", 4}, {"floatInvertFlag", false}, {"normalizeFlag", true},
                         {"expr", "($VAL * 10.000000) + 10.000000"}, {"exprF", true}}},
        {6, std::nullopt, 20.0, {{"senderType", 4}, {"floatInvertFlag", false}, {"normalizeFlag", true}, {"sendAsDouble", true}}},
        {1, 0.0, 127.0, {{"senderType", 2}, {"lowIntVal", 0}, {"highIntVal", 127}, {"intInvertFlag", false}}},
        {5, std::nullopt, std::nullopt, {{"senderType", 2}, {"intInvertFlag", false}, {"sendAsLongLong", true}}},
        {3, {}, {}, {{"senderType", 8}}},
        {8, {}, {}, {{"senderType", 16}}},
        {11, {}, {}, {{"senderType", 32}, {"momentarySenderType", 0}}},
        {12, {}, {}, {{"senderType", 32}, {"momentarySenderType", 1}}},
        {99, {}, {}, {}},
    };
    for (const auto& c : cases) {
        QVariantMap want{{"dataSenderType", 2}, {"enabled", true}, {"msgAddress", "/synth/cut"}};
        for (auto it = c.extra.cbegin(); it != c.extra.cend(); ++it)
            want.insert(it.key(), it.value());
        const QVariantMap got = PLItemLists::senderSnapshotForOSCValue("/synth/cut", c.valType, c.lo, c.hi);
        // Comparing the key lists catches surplus keys, which the loop below would miss because it
        // visits only the expected ones.
        EXPECT_EQ(got.keys(), want.keys()) << c.valType;
        // Values are compared as text, so a difference in numeric type alone, such as 127 held as
        // int or as qint64, does not fail the test.
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            EXPECT_EQ(got.value(it.key()).toString(), it.value().toString()) << c.valType << " " << it.key().toStdString();
    }

    // The drop configures only the first sender, making it when there is none.
    auto item = SliderUIObject::create();
    const QVariantMap drop{{"serverName", "synth._oscjson._tcp"}, {"snap", QVariantMap{{"a", "/synth/cut"}, {"i", 0}}}};
    item->oscSendDropHappened(drop);   // nothing resolves the server: nothing happens
    EXPECT_TRUE(item->senders().isEmpty());
    UIItemsSeams::resolveOSCSendDrop.set([](const QString& server, const QVariantMap& ref) -> std::optional<PLUIObjectOSCSendTarget> {
        if (server != "synth._oscjson._tcp")
            return std::nullopt;
        return PLUIObjectOSCSendTarget{ref.value("a").toString(), 2, 10.0, 20.0, 9000, "127.0.0.1", "Synth"};
    });
    EXPECT_TRUE(item->acceptsOSCSendDrop(drop));
    item->oscSendDropHappened(drop);
    ASSERT_EQ(item->senders().size(), 1);
    EXPECT_EQ(item->senders().at(0)->dataSenderType(), 2);
    // Repeating the drop reuses the sender made by the first one, so the count stays at 1.
    item->oscSendDropHappened(drop);
    EXPECT_EQ(item->senders().size(), 1);
    UIItemsSeams::resolveOSCSendDrop.set(nullptr);
    item->prepareToBeDeleted();
}

TEST(PLUIObjectPresets, ALocalPresetItemMakesPresetsWhateverAllowPresetsSays)
{
    auto item = LocalPresetUIObject::create();
    item->setAllowPresets(false);
    EXPECT_TRUE(item->createNewPreset());
    // Calling through a base reference shows that the exception for this kind holds whatever
    // static type the caller uses. Both presets land in the same list, hence the count of 2.
    PLUIObject& base = *item;   // through the base, too
    EXPECT_TRUE(base.createNewPreset());
    EXPECT_EQ(item->presetArrayCount(), 2);
    item->prepareToBeDeleted();
}
