/*
 * Drives receivers with messages sent through an address space and checks what their delegate, the
 * echo output and the inspector get to see. eventOf turns the change in the recording owner's
 * counts into one short string, so a sequence of inputs can be compared with a sequence of events.
 * The trigger and threshold tables replace the owner before building a receiver, so counts from
 * one case do not reach the next. The learn and inspector tests change process-wide state and put
 * it back before they end.
 */
#include "control/routing/BoolNodeReceiver.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/ReceiverTestSupport.h"

namespace {

class BoolNodeReceiverTest : public ReceiverTest {
protected:
    BoolNodeReceiver::Ptr make(const QString& src)
    {
        auto r = BoolNodeReceiver::createWithSrc(src, true, space);
        r->setDelegate(asDelegate(owner));
        return r;
    }
    // The events of one input: "T" toggle, "-" no action, "1"/"0" a value, "" nothing.
    QString eventOf(const QString& address, float v)
    {
        // Counts are taken before the message and compared straight after it, which relies on
        // dispatch delivering before it returns. A toggle is reported ahead of the other kinds, so
        // the helper suits inputs that cause one event.
        const int toggles = owner->toggles, none = owner->noActions;
        const size_t values = owner->bools.size();
        dispatch(floatMsg(address, v));
        if (owner->toggles > toggles)
            return "T";
        if (owner->noActions > none)
            return "-";
        if (owner->bools.size() > values)
            return owner->bools.back() ? "1" : "0";
        return "";
    }
};

struct ModeCase {
    const char* name;
    bool toggle = true;
    bool rise = true;
    bool fall = false;
    bool latch = true;
    bool invert = false;
    std::vector<float> inputs;
    QStringList events;
};

} // namespace

TEST_F(BoolNodeReceiverTest, TriggerModesTurnInputsIntoEvents)
{
    // In "fall only" the first 1 gives no action yet is remembered as on, so the 0 after it is a
    // fall and the second 0 a repeat. In "value mode inverted" 0 passes 1, the next 1 passes 0,
    // and the last 1 would pass 0 again, which the latch drops.
    const QList<ModeCase> cases = {
        // A button sending 1 on press and 0 on release.
        {"toggle on rise, latched", true, true, false, true, false, {1, 1, 0, 0, 1}, {"T", "-", "-", "-", "T"}},
        {"toggle on rise and fall", true, true, true, true, false, {1, 0, 1, 0}, {"T", "T", "T", "T"}},
        {"fall only", true, false, true, true, false, {1, 0, 0}, {"-", "T", "-"}},
        {"unlatched: every on toggles", true, true, false, false, false, {1, 1, 1}, {"T", "T", "T"}},
        {"unlatched with fall: every input toggles", true, true, true, false, false, {0, 0, 1}, {"T", "T", "T"}},
        {"invert plays no part in toggle mode", true, true, false, true, true, {1, 0}, {"T", "-"}},
        {"value mode passes the state", false, true, false, false, false, {1, 0, 0}, {"1", "0", "0"}},
        {"value mode latched drops repeats", false, true, false, true, false, {1, 1, 0, 0}, {"1", "", "0", ""}},
        {"value mode inverted", false, true, false, true, true, {0, 1, 1}, {"1", "0", ""}},
        {"value mode inverted from rest: an on input repeats the NO it starts at", false, true, false, true, true, {1}, {""}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        owner = std::make_shared<RecordingOwner>();
        const auto r = make("/OSC/button");
        r->setToggleOnInputFlag(c.toggle);
        r->setTriggerOnRiseFlag(c.rise);
        r->setTriggerOnFallFlag(c.fall);
        r->setLatchFlag(c.latch);
        r->setInvertFlag(c.invert);
        QStringList events;
        for (float v : c.inputs)
            events << eventOf("/OSC/button", v);
        EXPECT_EQ(events, c.events);
        r->prepareToBeDeleted();
    }
}

TEST_F(BoolNodeReceiverTest, ThresholdDecidesWhatIsOn)
{
    struct Case {
        const char* name;
        double thresh;
        float input;
        bool on;
    };
    // 13 / 127 is about 0.102 and 12 / 127 about 0.094, so the default threshold lies between
    // these two velocities. The negative value gives off even for a full input.
    const QList<Case> cases = {
        {"velocity 13 is on at 0.1", 0.1, 13.0f / 127.0f, true},
        {"velocity 12 is off at 0.1", 0.1, 12.0f / 127.0f, false},
        {"equal to the threshold is on", 0.5, 0.5f, true},
        {"threshold 0: any positive value", 0.0, 0.001f, true},
        {"threshold 0: zero is off", 0.0, 0.0f, false},
        {"negative threshold never sees on", -0.2, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner = std::make_shared<RecordingOwner>();
        const auto r = make("/MIDI/ch. 1/note [60]");
        // Value mode without the latch answers each input with its state; latched, an off input
        // from rest would give no event. The snapshot below must repeat both settings, as loading
        // puts missing ones back to their defaults.
        r->setToggleOnInputFlag(false);
        r->setLatchFlag(false);
        // From a snapshot, a threshold is used as stored (setThresh clamps).
        r->loadSnapshot({{"src", "/MIDI/ch. 1/note [60]"}, {"wantsEnbl", true}, {"thr", c.thresh}, {"tog", false}, {"ltch", false}});
        EXPECT_EQ(eventOf("/MIDI/ch. 1/note [60]", c.input), c.on ? "1" : "0");
        r->prepareToBeDeleted();
    }

    const auto r = make("/OSC/t");
    const std::pair<double, double> clamps[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.3, 0.3}};
    for (const auto& [in, stored] : clamps) {
        r->setThresh(in);
        EXPECT_DOUBLE_EQ(r->thresh(), stored);
    }
    r->setThresh(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(r->thresh(), 0.3);
    // A NaN input is no state at all.
    EXPECT_EQ(eventOf("/OSC/t", std::numeric_limits<float>::quiet_NaN()), "");
}

TEST_F(BoolNodeReceiverTest, EnablingStartsFromTheNodesCurrentState)
{
    dispatch(floatMsg("/OSC/held", 1.0f));   // no node yet: nothing is kept
    // This time the node exists first and keeps the message, which enabling later fetches from it.
    space->findNodeForAddress("/OSC/held", true)->dispatchMessage(floatMsg("/OSC/held", 1.0f));

    const auto toggle = BoolNodeReceiver::createWithSrc("/OSC/held", false, space);
    toggle->setDelegate(asDelegate(owner));
    toggle->setEnabled(true);
    EXPECT_EQ(owner->toggles, 1);
    EXPECT_EQ(owner->enableChanges, 1);

    const auto value = BoolNodeReceiver::createWithSrc("/OSC/held", false, space);
    // Mode and delegate must be in place before setEnabled, which replays the held 1 at once: in
    // the default mode it came out as a toggle, here it is the value true.
    value->setToggleOnInputFlag(false);
    value->setDelegate(asDelegate(owner));
    value->setEnabled(true);
    EXPECT_EQ(owner->bools, std::vector<bool>{true});
}

TEST_F(BoolNodeReceiverTest, ARepeatedLatchedValueResendsTheLastEcho)
{
    const auto r = make("/MIDI/ch. 1/note [36]");
    r->setToggleOnInputFlag(false);
    r->setInvertFlag(true);
    r->setEchoOutPortName(kSynth);
    r->setEchoEnabled(true);
    EXPECT_EQ(eventOf("/MIDI/ch. 1/note [36]", 0), "1");
    EXPECT_EQ(eventOf("/MIDI/ch. 1/note [36]", 1), "0");
    r->echoBoolVal(false);
    // A note-on for channel 1 with note 0x24, the 36 of the address, and velocity 0 for false.
    ASSERT_EQ(sentToSynth(), QList<QByteArray>{QByteArray::fromHex("902400")});
    // The same input again yields no event but sends the echo a second time.
    EXPECT_EQ(eventOf("/MIDI/ch. 1/note [36]", 1), "");
    EXPECT_EQ(sentToSynth(), (QList<QByteArray>{QByteArray::fromHex("902400"), QByteArray::fromHex("902400")}));
}

TEST_F(BoolNodeReceiverTest, LearnChoosesTheTriggerModeFromTheDefaults)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QString notification;
        QString defaultsKey;
        std::optional<int> value;
        bool toggle;
    };
    // The defaults are read as 0 or not 0, so 2 gives value mode like 1. In the last case the MIDI
    // default asks for value mode, but a learned key does not consult it.
    const QList<Case> cases = {
        {"MIDI, unset", PLNodeReceiver::kMIDIDetectNotification, BoolNodeReceiver::kMIDITriggerModeDefaultsKey, {}, true},
        {"MIDI, value mode", PLNodeReceiver::kMIDIDetectNotification, BoolNodeReceiver::kMIDITriggerModeDefaultsKey, 1, false},
        {"OSC, toggle mode", PLNodeReceiver::kOSCDetectNotification, BoolNodeReceiver::kOSCTriggerModeDefaultsKey, 0, true},
        {"OSC, value mode", PLNodeReceiver::kOSCDetectNotification, BoolNodeReceiver::kOSCTriggerModeDefaultsKey, 2, false},
        {"a key keeps the mode", PLNodeReceiver::kKeyDetectNotification, BoolNodeReceiver::kMIDITriggerModeDefaultsKey, 1, true},
    };
    const auto node = space->findNodeForAddress("/MIDI/ch. 1/note [60]", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            d.setInteger(*c.value, c.defaultsKey);
        else
            d.removeObjectForKey(c.defaultsKey);
        const auto r = BoolNodeReceiver::createWithSrc("/OSC/old", false, space);
        r->startAllDetects();
        NotificationCenter::defaultCenter().post(c.notification, nullptr,
                                                 {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
        EXPECT_EQ(r->srcString(), "/MIDI/ch. 1/note [60]");
        EXPECT_TRUE(r->enabled());
        EXPECT_EQ(r->toggleOnInputFlag(), c.toggle);
        EXPECT_FALSE(r->detectFlag());
        // The defaults are shared by the whole process, so the key is removed for the cases and
        // tests that follow.
        d.removeObjectForKey(c.defaultsKey);
    }
}

TEST_F(BoolNodeReceiverTest, SnapshotsAndOlderButtonSnapshots)
{
    const auto r = make("/OSC/b");
    // A fresh receiver adds no keys of its own to the source and enable keys; the lists below are
    // in alphabetical order because the map sorts its keys.
    EXPECT_EQ(r->createSnapshot().keys(), (QStringList{"src", "wantsEnbl"}));
    r->setTriggerOnFallFlag(true);
    EXPECT_EQ(r->createSnapshot().keys(), (QStringList{"fall", "src", "wantsEnbl"}));
    r->setThresh(0.3);
    r->setListItemIndex(2);
    r->setLatchFlag(false);
    r->setToggleOnInputFlag(false);
    r->setTriggerOnRiseFlag(false);
    r->setInvertFlag(true);
    const QVariantMap snap = r->createSnapshot();
    // Rounded to a 32-bit float, 0.3 is off by about 1.2e-8. Rounding it a second time changes
    // nothing, which is why the copy's snapshot can equal this one exactly.
    EXPECT_NEAR(snap.value("thr").toDouble(), 0.3, 1e-7);
    const auto copy = make("/OSC/c");
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);
    // A snapshot with just a source resets what the earlier load had changed.
    copy->loadSnapshot({{"src", "/OSC/c"}});
    EXPECT_EQ(copy->createSnapshot().keys(), QStringList{"src"});
    EXPECT_TRUE(copy->defaultState() == false);   // a real source is not the default state

    struct Case {
        const char* name;
        QVariantMap dict;
        std::optional<QVariantMap> expected;
    };
    // The mode key is written in both modes, while the other settings appear just when they differ
    // from the defaults. An empty sync array gives an empty map, which is a different answer from
    // no map at all.
    const QList<Case> cases = {
        {"MIDI note, toggle", {{"triggerMode", 1}, {"syncArray", QVariantList{"MIDI", "note [60] ch. 2"}}},
         QVariantMap{{"src", "/MIDI/ch. 2/note [60]"}, {"tog", true}}},
        {"every old setting",
         {{"triggerMode", 0}, {"syncArray", QVariantList{"OSC", "pad"}}, {"syncFlag", true}, {"threshVal", 0.5},
          {"triggerOnRise", false}, {"triggerOnFall", true}},
         QVariantMap{{"src", "/OSC/pad"}, {"wantsEnbl", true}, {"thr", 0.5}, {"tog", false}, {"rise", false}, {"fall", true}}},
        {"defaults are left out",
         {{"triggerMode", 0}, {"syncArray", QVariantList{"OSC", "pad"}}, {"threshVal", 0.1}, {"triggerOnRise", true},
          {"triggerOnFall", false}},
         QVariantMap{{"src", "/OSC/pad"}, {"tog", false}}},
        {"no trigger mode", {{"syncArray", QVariantList{"OSC", "pad"}}}, std::nullopt},
        {"no sync array", {{"triggerMode", 1}}, std::nullopt},
        {"an empty sync array", {{"triggerMode", 1}, {"syncArray", QVariantList{}}}, QVariantMap{}},
        {"unsynced mouse", {{"triggerMode", 1}, {"syncArray", QVariantList{"Mouse", "X"}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BoolNodeReceiver::_convertB7ButtonSnapDict(c.dict), c.expected);
    }
}

TEST_F(BoolNodeReceiverTest, InspectedReceiversShowTheirInputLevel)
{
    auto inspector = std::make_shared<FakeInspector>();
    // The lookup answers for one class name and shares ownership of the fake, so it must be reset
    // at the end or later tests would get this inspector.
    RoutingSeams::receiverInspectorInstance.set([inspector](const QString& name) -> std::shared_ptr<NodeReceiverPaneProtocol> {
        return name == QLatin1String("BoolNodeReceiverInspector") ? inspector : nullptr;
    });
    const auto r = make("/OSC/level");
    BoolNodeReceiver::inspectThisObject(r);
    EXPECT_TRUE(r->inspected());
    // 0.25 is exact as a float, so the recorded double can be compared for equality.
    dispatch(floatMsg("/OSC/level", 0.25f));
    EXPECT_EQ(inspector->levels, std::vector<double>{0.25});
    const int before = inspector->refreshes;
    r->setLatchFlag(false);
    EXPECT_GT(inspector->refreshes, before);

    // Teardown leaves the inspector.
    r->prepareToBeDeleted();
    EXPECT_TRUE(inspector->shown.isEmpty());
    RoutingSeams::receiverInspectorInstance.reset();
}
