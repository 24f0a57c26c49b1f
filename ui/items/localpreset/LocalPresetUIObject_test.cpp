/*
 * Checks a local-preset item from outside: storing, recalling, deleting, navigating, sending and
 * saving presets. Most tests share a fixture with two fake targets and a fake delegate: the
 * targets' load counters show whether a recall happened, the delegate's counter whether a trigger
 * was announced. The threading tests trigger from a joined std::thread and then run processEvents
 * on the test's own thread, which stands for the main thread. An item is ended with
 * prepareToBeDeleted, by TearDown for the fixture's and by the test itself for further ones.
 */
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/MIDISender.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/midi/PLMIDIMessage.h"
#include "tests/ItemTestSupport.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {
// Loads are counted apart from the state, so a test can tell a recall of an equal value from no
// recall at all.
struct Target : LocalPresetTargetProtocol {
    QVariant state;
    int loads = 0;
    QVariant createLocalPresetSnapshot() override { return state; }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        state = snapshot;
        ++loads;
    }
};

struct Delegate : LocalPresetDelegateProtocol {
    int triggered = 0;
    QString lastName;
    void localPresetTriggered(LocalPresetUIObject* item) override
    {
        ++triggered;
        // The name is read inside the callback, so the expected names come out only if the item
        // records the preset as last triggered before it tells the delegate.
        lastName = item->lastTriggeredPresetName();
    }
};

QStringList names(const LocalPresetUIObject& item)
{
    QStringList out;
    for (const auto& p : item.presets())
        out.append(p->presetName());
    return out;
}

// Restores the class-wide write-mode flag after a test changes it.
struct SharedFlagGuard {
    // Read when the guard is built, so the guard has to stand before the first change of the flag
    // in a test.
    bool saved = LocalPresetUIObject::sharedDisableAfterWrite();
    ~SharedFlagGuard() { LocalPresetUIObject::setSharedDisableAfterWrite(saved); }
};

// Gives each test a new item with targets under "compController" and "other". The item holds
// targets and delegate weakly, so the fixture's shared pointers are what keeps them alive;
// resetting one makes it vanish from the item.
class LocalPresetUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a->state = QVariantMap{{"opacity", 0.5}};
        b->state = 7;
        item->addPresetTarget(a, "compController");
        item->addPresetTarget(b, "other");
        item->setDelegate(delegate);
        item->setPresetTypeString("CC");
    }
    // The off-main test has already made this call itself, so prepareToBeDeleted must bear being
    // called twice.
    void TearDown() override { item->prepareToBeDeleted(); }

    // A preset holding the targets' state now.
    std::shared_ptr<PLUIObjectPreset> stored()
    {
        auto p = item->createNewPreset();
        // The content is put in directly instead of by a write-mode trigger, so the helper leaves
        // the delegate's count and the last triggered preset alone.
        p->setSnap(item->createLocalSnapshot());
        return p;
    }

    std::shared_ptr<LocalPresetUIObject> item = LocalPresetUIObject::create();
    std::shared_ptr<Target> a = std::make_shared<Target>();
    std::shared_ptr<Target> b = std::make_shared<Target>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};
} // namespace

TEST_F(LocalPresetUIObjectTest, RecallGivesEachTargetItsEntry)
{
    // Holds opacity 0.5 and the number 7; the second preset below holds only opacity 1.0.
    const auto first = stored();
    a->state = QVariantMap{{"opacity", 1.0}};
    b->state = QVariant();   // a target with nothing to store is left out of the next preset
    const auto second = stored();
    EXPECT_EQ(names(*item), (QStringList{"1", "2"}));
    EXPECT_EQ(std::dynamic_pointer_cast<LocalPresetUIObjectPreset>(first) != nullptr, true);

    // Changed after both presets were stored, so a recall that wrongly touched this target would
    // show.
    b->state = 99;
    item->presetTriggered(second.get());
    EXPECT_EQ(a->state, QVariant(QVariantMap{{"opacity", 1.0}}));
    EXPECT_EQ(b->state, QVariant(99));   // no entry: untouched
    EXPECT_EQ(b->loads, 0);
    EXPECT_EQ(item->lastTriggeredPresetName(), "2");
    EXPECT_EQ(delegate->triggered, 1);
    EXPECT_EQ(delegate->lastName, "2");

    item->presetTriggered(first.get());
    EXPECT_EQ(a->state, QVariant(QVariantMap{{"opacity", 0.5}}));
    EXPECT_EQ(b->state, QVariant(7));

    // Keys without a target are skipped.
    item->loadLocalSnapshot({{"gone", 1}, {"other", 3}});
    // Only "other" had a target to go to; "gone" must not stop the rest of the dictionary from
    // loading.
    EXPECT_EQ(b->state, QVariant(3));

    // A preset never written recalls nothing but still becomes the last triggered one.
    const auto empty = item->createNewPreset();
    const int loads = a->loads;
    item->presetTriggered(empty.get());
    EXPECT_EQ(a->loads, loads);
    EXPECT_EQ(item->lastTriggeredPreset(), empty);
    // The three are second, first and empty. The loadLocalSnapshot call in between gave targets
    // their values without counting as a trigger.
    EXPECT_EQ(delegate->triggered, 3);

    // A preset of another item is not triggered here.
    auto other = LocalPresetUIObject::create();
    // The other item's list keeps the new preset alive after the temporary pointer ends, so the
    // refusal rests on whose preset it is and not on a dead pointer.
    item->presetTriggered(other->createNewPreset().get());
    EXPECT_EQ(item->lastTriggeredPreset(), empty);
    other->prepareToBeDeleted();
}

TEST_F(LocalPresetUIObjectTest, DeletingTheLastTriggeredPresetClearsIt)
{
    // This pointer keeps the preset alive after its deletion, so the item's weak pointer does not
    // expire by itself: the null expected below must come from the item clearing it or checking
    // its list.
    const auto p1 = stored();
    stored();
    item->presetTriggered(p1.get());
    // The later preset goes first, so the last triggered one stays at index 0 for the next
    // deletion.
    item->deletePresetAtIndex(1);   // not the last triggered one
    EXPECT_EQ(item->lastTriggeredPresetName(), "1");
    item->deletePresetAtIndex(0);
    EXPECT_TRUE(item->lastTriggeredPresetName().isNull());
    EXPECT_EQ(item->lastTriggeredPreset(), nullptr);

    const auto p2 = stored();
    item->presetTriggered(p2.get());
    item->deleteAllPresets();
    EXPECT_EQ(item->lastTriggeredPreset(), nullptr);
}

TEST_F(LocalPresetUIObjectTest, WriteModeStoresAndTheSharedFlagEndsIt)
{
    SharedFlagGuard guard;
    struct Case {
        bool sharedFlag;
        bool editAfterFirst;   // the edit button after the first write
        bool secondRecalls;    // the second trigger recalls (else it writes again)
    };
    // With the flag on, the first trigger writes 1 and ends write mode, so the second recalls 1
    // over the target's 2. With it off, write mode stays on and the second trigger stores 2 over
    // the 1.
    for (const Case c : {Case{true, false, true}, Case{false, true, false}}) {
        LocalPresetUIObject::setSharedDisableAfterWrite(c.sharedFlag);
        item->deleteAllPresets();
        const auto p = item->createNewPreset();
        a->state = 1;
        item->editButtonObject()->setBoolValue(true);
        item->presetTriggered(p.get());
        // snap() is an optional, and value_or turns a preset without content into an empty map, so
        // a missing write fails the comparison and does not break the test.
        EXPECT_EQ(p->snap().value_or(QVariantMap()).value("compController"), QVariant(1)) << c.sharedFlag;
        EXPECT_EQ(item->editButtonObject()->boolValue(), c.editAfterFirst) << c.sharedFlag;

        a->state = 2;
        item->presetTriggered(p.get());
        EXPECT_EQ(a->state, QVariant(c.secondRecalls ? 1 : 2)) << c.sharedFlag;
        EXPECT_EQ(p->snap().value_or(QVariantMap()).value("compController"), QVariant(c.secondRecalls ? 1 : 2)) << c.sharedFlag;
        // Leaves read mode for whatever follows, since the case without the shared flag ends with
        // the button still on.
        item->editButtonObject()->setBoolValue(false);
    }
}

TEST_F(LocalPresetUIObjectTest, PlusButtonHoldsTheCurrentStateAndRecallsNothing)
{
    // In read mode a plain trigger would recall; the plus button must store the state all the
    // same.
    item->editButtonObject()->setBoolValue(false);
    a->state = 5;
    item->plusButtonObject()->setBoolValue(true);   // the button's action
    // The button's action has to run within setBoolValue, as no events are processed before this
    // check. It is an ASSERT because the next lines use the preset at index 0.
    ASSERT_EQ(item->presetArrayCount(), 1);
    const auto p = item->presetAtIndex(0);
    EXPECT_EQ(p->snap().value_or(QVariantMap()).value("compController"), QVariant(5));
    EXPECT_EQ(item->lastTriggeredPreset(), p);
    // The new preset is marked and announced, but the target is not handed back the value it has
    // just given.
    EXPECT_EQ(a->loads, 0);
    EXPECT_EQ(delegate->triggered, 1);
}

TEST_F(LocalPresetUIObjectTest, OffMainTriggersCollapseIntoTheLastOne)
{
    item->setTriggerOnMain(true);
    QList<std::shared_ptr<PLUIObjectPreset>> ps;
    for (int i = 0; i < 3; ++i) {
        // Each preset stores its own index, so the state after a recall tells which preset was
        // used: 2 means the last.
        a->state = i;
        ps.append(stored());
    }
    // The join puts all three triggers before the event processing below, which makes the order
    // certain and keeps the captured references valid.
    std::thread([&] {
        for (const auto& p : ps)
            item->presetTriggered(p.get());
    }).join();
    EXPECT_EQ(a->loads, 0);   // nothing until the main thread runs
    QCoreApplication::processEvents();
    // One load for three triggers: the first two presets were replaced while the call was pending,
    // and the delegate hears of one trigger too.
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(a->state, QVariant(2));
    EXPECT_EQ(item->lastTriggeredPreset(), ps.last());
    EXPECT_EQ(delegate->triggered, 1);

    // A trigger pending when the item goes away is dropped.
    std::thread([&] { item->presetTriggered(ps.first().get()); }).join();
    // The trigger is already queued here, so the call still to come must find nothing left to do;
    // a recall would raise the count to 2.
    item->prepareToBeDeleted();
    QCoreApplication::processEvents();
    EXPECT_EQ(a->loads, 1);
}

TEST_F(LocalPresetUIObjectTest, NavigationReceiversTriggerThePresetTheyPointAt)
{
    enum Input { Up, Down, Random, Pos, Index, Name };
    struct Case {
        int presets;
        int last;   // index of the last triggered preset, -1 for none
        bool skipDup;
        Input input;
        double x;
        QString name;
        int expect;   // the preset triggered, -1 for no trigger
    };
    // The presets are named "1", "2", "3" at the indices 0, 1, 2, so the name "2" points at index
    // 1. Index 2.7 is cut to 2, as rounding would give 3, which is beyond the list. Position 1.0
    // is the last preset, and moving up from index 0 wraps to 2.
    const Case cases[] = {
        {3, -1, true, Down, 0, {}, 1},     // no last triggered preset: from index 0
        {3, -1, true, Up, 0, {}, 2},
        {3, 2, true, Down, 0, {}, 0},      // wraps
        {1, 0, true, Down, 0, {}, 0},      // bool receivers always trigger
        {3, 1, true, Index, 1.0, {}, -1},  // the current preset again: skipped
        {3, 1, false, Index, 1.0, {}, 1},
        {3, 0, true, Index, 2.7, {}, 2},
        {3, 0, true, Index, 5, {}, -1},    // beyond the list: ignored
        {3, 0, true, Index, -1, {}, -1},
        {3, 0, true, Pos, 1.0, {}, 2},
        {3, 2, true, Pos, 1.0, {}, -1},
        {3, 0, true, Name, 0, "2", 1},
        {3, 0, true, Name, 0, "nope", -1},
        {3, 1, true, Name, 0, "2", -1},
    };
    const auto nav = item->navigationReceivers();
    ASSERT_TRUE(nav);
    for (const Case& c : cases) {
        // Also clears the last triggered preset of the case before, which the cases with last -1
        // depend on.
        item->deleteAllPresets();
        for (int i = 0; i < c.presets; ++i)
            item->createNewPreset();
        if (c.last >= 0)
            item->presetTriggered(item->presetAtIndex(c.last).get());
        item->setSkipDupNavTriggers(c.skipDup);
        // Read after the preparing trigger above, which the delegate counts as well.
        const int before = delegate->triggered;
        switch (c.input) {
        case Up: nav->boolReceiverValueReceived(nav->moveUpReceiver().get(), true); break;
        case Down: nav->boolReceiverToggleReceived(nav->moveDownReceiver().get()); break;
        case Random: nav->boolReceiverValueReceived(nav->randomReceiver().get(), true); break;
        case Pos: nav->floatReceiverValueReceived(nav->floatPosReceiver().get(), c.x); break;
        case Index: nav->floatReceiverValueReceived(nav->indexReceiver().get(), c.x); break;
        case Name: nav->stringReceiverValueReceived(nav->itemNameReceiver().get(), c.name); break;
        }
        const auto at = [&](int i) { return item->presetAtIndex(i); };
        if (c.expect < 0) {
            EXPECT_EQ(delegate->triggered, before) << int(c.input) << " " << c.x;
        } else {
            // The count is the real proof where the preset was already the last triggered one, as
            // with a single preset moved down onto itself.
            EXPECT_EQ(delegate->triggered, before + 1) << int(c.input) << " " << c.x;
            EXPECT_EQ(item->lastTriggeredPreset(), at(c.expect)) << int(c.input) << " " << c.x;
        }
    }
}

TEST_F(LocalPresetUIObjectTest, NavigationBurstOffMainRecallsOnlyTheLast)
{
    item->setTriggerOnMain(true);
    for (int i = 0; i < 4; ++i) {
        a->state = i;
        stored();
    }
    const auto nav = item->navigationReceivers();
    std::thread([&] {
        // The order jumps about so that taking the first or the highest index would fail: the last
        // value, 2, means state 2 and the name "3".
        for (double x : {0.0, 3.0, 1.0, 2.0})
            nav->floatReceiverValueReceived(nav->indexReceiver().get(), x);
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(a->state, QVariant(2));
    EXPECT_EQ(item->lastTriggeredPresetName(), "3");
}

TEST(LocalPresetSenders, MIDIOutputForThePresetPosition)
{
    struct Case {
        std::int32_t type;
        int thresh;
        double p;
        int status, data1, data2;
    };
    // Note range 60..64, controller 7, single note 40, channel 2.
    const Case cases[] = {
        {MIDISender::TypeController, 0, 1.0, 0xB0, 7, 127},   // one preset: P = 1
        {MIDISender::TypeController, 0, 0.5, 0xB0, 7, 63},    // second of three
        {MIDISender::TypeNoteRange, 0, 1.0, 0x90, 64, 127},
        {MIDISender::TypeNoteRange, 0, 0.5, 0x90, 62, 63},
        {MIDISender::TypeNoteRange, 0, 0.0, 0x90, 60, 1},     // velocity at least 1
        {MIDISender::TypeSingleNote, 63, 0.5, 0x90, 40, 63},
        {MIDISender::TypeSingleNote, 64, 0.5, 0x80, 40, 0},   // 64/127 is above 0.5: note off
        {MIDISender::TypeSingleNote, 1, 0.0, 0x80, 40, 0},
    };
    for (const Case& c : cases) {
        // A null manager will do, because the test only builds messages and sends none.
        const auto sp = std::make_shared<MIDISender>(std::shared_ptr<PLMIDIManager>());
        MIDISender& s = *sp;
        s.setSupportedTypesMask(7);
        s.setSenderType(c.type);
        s.setChannel(2);
        s.setCtrl(7);
        s.setNoteRangeLow(60);
        s.setNoteRangeHigh(64);
        s.setSingleNote(40);
        s.setSingleNoteThresh(c.thresh);
        s.setNoteOffVel(0);
        s.setStaticVelFlag(false);   // velocity from the position
        const auto m = LocalPresetUIObject::_midiMessageForPosition(s, c.p);
        ASSERT_TRUE(m) << c.type << " " << c.p;
        // The channel goes into the low four bits as it is, so a controller message on channel 2
        // starts with 0xB2.
        EXPECT_EQ(m->statusByte(), c.status | 2) << c.type << " " << c.p;
        EXPECT_EQ(m->data1(), c.data1) << c.type << " " << c.p;
        EXPECT_EQ(m->data2(), c.data2) << c.type << " " << c.p;
        s.prepareToBeDeleted();
    }
}

TEST_F(LocalPresetUIObjectTest, SendersRoundTripWithTheirTypes)
{
    const auto sd = item->createNewSender();
    ASSERT_TRUE(sd);
    // The mask is a sum of type bits, 8 + 4 + 2: string, float and integer.
    EXPECT_EQ(sd->oscSenderTypesMask(), 14);
    EXPECT_EQ(sd->midiSenderTypesMask(), 6);
    EXPECT_EQ(sd->midiSenderType(), 2);
    sd->useMIDI();
    const QVariantMap snap = item->createSnapshot();
    ASSERT_EQ(snap.value("sndrs").toList().size(), 1);
    auto copy = LocalPresetUIObject::create();
    copy->loadSnapshot(snap);
    // Stops the test here if the sender was lost, since first() on an empty list is not allowed.
    ASSERT_EQ(copy->senders().size(), 1);
    EXPECT_EQ(copy->senders().first()->dataSenderType(), DataSender::KindMIDI);
    copy->prepareToBeDeleted();
}

TEST_F(LocalPresetUIObjectTest, TargetsAreHeldWeaklyAndReplacedByKey)
{
    auto replacement = std::make_shared<Target>();
    replacement->state = QStringLiteral("new");
    // The fixture still owns the first target, so its absence from the snapshot shows that the key
    // was taken over and not that the target died.
    item->addPresetTarget(replacement, "compController");
    // Drops the only owner, so "other" disappears without being removed by key.
    b.reset();
    EXPECT_EQ(item->createLocalSnapshot(), (QVariantMap{{"compController", "new"}}));
    item->addPresetTarget(nullptr, "x");   // refused
    item->addPresetTarget(replacement, QString());
    // Still the one entry from before: neither the null target nor the null key added anything.
    EXPECT_EQ(item->createLocalSnapshot().size(), 1);
    item->removePresetTargetForKey("compController");
    EXPECT_TRUE(item->createLocalSnapshot().isEmpty());
}

TEST_F(LocalPresetUIObjectTest, SnapshotRoundTrip)
{
    // A new item writes only its type tag.
    EXPECT_EQ(item->createSnapshot(), (QVariantMap{{"pts", "CC"}}));
    // The type tag is written even so; it does not count as a departure from the default.
    EXPECT_TRUE(item->defaultState());

    // Mixes good and bad entries on purpose. Of the four presets the plain string is dropped, the
    // nameless one becomes "1" and the second "Wide" becomes "2". The variable hides the fixture's
    // stored() for the rest of this test.
    const QVariantMap stored{
        {"pts", "XX"},
        {"echNOn", 100},
        {"echNOff", 300},   // out of range: refused
        {"skpDupNvTr", false},
        {"dsblWr", true},
        {"edit", QVariantMap{{"val", true}}},
        {"prsts", QVariantList{QVariantMap{{"nam", "Wide"}, {"snap", QVariantMap{{"compController", 3}}}, {"rcvr", QVariantMap{{"src", "/OSC/p"}}}},
                               QVariantMap{{"snap", QVariantMap{}}}, QVariantMap{{"nam", "Wide"}}, "not a preset"}},
    };
    auto copy = LocalPresetUIObject::create();
    copy->setPresetTypeString("CC");
    // Write mode is on in the item and in the dictionary, so neither may survive the load.
    copy->editButtonObject()->setBoolValue(true);
    copy->loadSnapshot(stored);
    EXPECT_EQ(names(*copy), (QStringList{"Wide", "1", "2"}));   // missing or repeated names get free ones
    EXPECT_FALSE(copy->editButtonObject()->boolValue());        // always loads in read mode
    EXPECT_EQ(copy->presetTypeString(), "CC");                  // "pts" is not read
    EXPECT_EQ(copy->echoNoteOnVel(), 100);
    // The setter would clamp 300 to 127, but loading refuses it and the default 0 stays, which is
    // why "echNOff" is missing from the next snapshot.
    EXPECT_EQ(copy->echoNoteOffVel(), 0);
    EXPECT_FALSE(copy->skipDupNavTriggers());
    EXPECT_TRUE(copy->disableAfterWrite());
    EXPECT_EQ(copy->presetAtIndex(0)->nodeReceiver()->srcString(), "/OSC/p");

    const QVariantMap again = copy->createSnapshot();
    EXPECT_EQ(again.value("echNOn"), QVariant(100));
    EXPECT_FALSE(again.contains("echNOff"));
    EXPECT_FALSE(again.contains("edit"));
    EXPECT_EQ(again.value("pts"), QVariant("CC"));
    EXPECT_EQ(again.value("prsts").toList().size(), 3);
    copy->loadSnapshot(again);
    // Loading an item's own snapshot must change nothing, so saving again gives the same
    // dictionary.
    EXPECT_EQ(copy->createSnapshot(), again);
    copy->prepareToBeDeleted();

    // Loading replaces the presets and clears the last triggered one.
    item->presetTriggered(item->createNewPreset().get());
    item->loadSnapshot(stored);
    EXPECT_EQ(item->lastTriggeredPreset(), nullptr);
    EXPECT_EQ(item->presetArrayCount(), 3);

    item->resetToDefault();
    EXPECT_EQ(item->presetArrayCount(), 0);
    EXPECT_EQ(item->echoNoteOnVel(), 100);   // a reset keeps the options
}

TEST(LocalPresetUIObjectOldFormat, RecognisedAndConverted)
{
    struct Case {
        QVariantMap dict;
        bool old;
    };
    // The second dictionary has one entry too many; the third has the right number but lacks
    // "readWriteButton".
    for (const Case& c : {Case{{{"readWriteButton", QVariantMap{}}, {"itemArray", QVariantList{}}}, true},
                          Case{{{"readWriteButton", QVariantMap{}}, {"itemArray", QVariantList{}}, {"x", 1}}, false},
                          Case{{{"itemArray", QVariantList{}}, {"x", 1}}, false}})
        EXPECT_EQ(LocalPresetUIObject::_isB7SnapDict(c.dict), c.old) << c.dict.size();

    const QVariantMap old{
        {"readWriteButton", QVariantMap{}},
        {"itemArray", QVariantList{QVariantMap{{"superSnap", QVariantMap{{"title", "A"}}}, {"storedSnapshot", QVariantMap{{"k", 1}}}},
                                   QVariantMap{{"superSnap", QVariantMap{}}}}},
    };
    const QVariantMap conv = LocalPresetUIObject::_convertB7SnapDict(old);
    const QVariantList prsts = conv.value("prsts").toList();
    // At least one, so the test leaves open what becomes of the second entry, which has neither
    // title nor content.
    ASSERT_GE(prsts.size(), 1);
    EXPECT_EQ(prsts.first().toMap().value("nam"), QVariant("A"));
    EXPECT_EQ(prsts.first().toMap().value("snap"), QVariant(QVariantMap{{"k", 1}}));
    EXPECT_EQ(conv.value("indexReceiver").toMap().value("norm"), QVariant(false));
    EXPECT_FALSE(conv.contains("randomReceiver"));

    auto item = LocalPresetUIObject::create();
    // Passes the converted dictionary to the ordinary loader, which shows that the new keys are
    // ones it reads.
    item->loadSnapshot(conv);
    EXPECT_EQ(item->presetAtIndex(0)->presetName(), "A");
    item->prepareToBeDeleted();
}

TEST_F(LocalPresetUIObjectTest, DescriptionNamesTheItemAndItsButtons)
{
    item->setUIItemDescription("Layer 'A' Comp. Controls");
    EXPECT_EQ(item->uiItemDescription(), "Layer 'A' Comp. Controls -> Local Preset UI item");
    // The button's text is built on the item's finished one, so the item's suffix comes before the
    // button's.
    EXPECT_EQ(item->editButtonObject()->uiItemDescription(), "Layer 'A' Comp. Controls -> Local Preset UI item -> 'R' Button");
}
