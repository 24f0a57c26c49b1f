/*
 * Drives a float receiver through dispatched messages and its setters, and checks what a recording
 * owner, bound as its delegate, gets to hear. A table covers the message pipeline one rule at a
 * time; the tests after it cover duplicates, the value-effect pass, snapshots, default state,
 * older slider data, echo and an edit-while-receiving run. The fixture's owner and address space
 * tie them together: a receiver is made at an address, given the owner, set up, and then fed
 * through the space. Hooks in RoutingSeams replace the chain factory and the older-format check
 * where a test needs them.
 */
#include "control/routing/FloatNodeReceiver.h"

#include "control/routing/RoutingSeams.h"
#include "tests/ReceiverTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <limits>

namespace {

// The fixture's owner has to stay alive while a receiver is in use: setDelegate takes a weak
// pointer, so the receiver does not keep its delegate.
class FloatNodeReceiverTest : public ReceiverTest {
protected:
    // Gives an enabled receiver whose delegate is whatever owner holds at this moment. Replacing
    // owner later does not rebind receivers already made.
    FloatNodeReceiver::Ptr make(const QString& src)
    {
        auto r = FloatNodeReceiver::createWithSrc(src, true, space);
        r->setDelegate(asDelegate(owner));
        return r;
    }
    // What the owner was given for one input, or nothing.
    std::optional<double> feed(const OSCMessage::Ptr& m)
    {
        // Counts deliveries instead of comparing values, so that a repeated equal value still
        // shows as delivered. This relies on dispatch having finished the delivery when it
        // returns.
        const size_t before = owner->values.size();
        dispatch(m);
        if (owner->values.size() == before)
            return std::nullopt;
        return owner->values.back();
    }
};

// The endless decoder has to recover the integer from this fraction: 65 is sent as 65 / 127, about
// 0.5118, and must read as 65 again. The address is fixed, so it only fits receivers made at that
// controller.
OSCMessage::Ptr midiValue(int value7)
{
    // The MIDI manager publishes 7-bit values divided by 127, as 32-bit floats.
    return floatMsg("/MIDI/ch. 1/ctrl [7]", float(value7) / 127.0f);
}

struct PipelineCase {
    const char* name;
    QString src;
    // Runs after the delegate is bound and before the message is sent; empty when the defaults
    // will do.
    std::function<void(FloatNodeReceiver&, RecordingOwner&)> setUp;
    OSCMessage::Ptr msg;
    // An empty optional is a different result from 0.0, which would be a real delivery.
    std::optional<double> expected;   // nothing: the owner hears nothing
};

} // namespace

TEST_F(FloatNodeReceiverTest, PipelineGivesTheOwnerTheExpectedValue)
{
    const QString ctrl = "/MIDI/ch. 1/ctrl [7]";
    // Turns the owner into one with an envelope. With 0.2 to 0.6 and an input of 0.5, scaling
    // gives 0.2 + 0.5 * 0.4 = 0.4.
    const auto slider = [](double lo, double hi) {
        return [lo, hi](FloatNodeReceiver&, RecordingOwner& o) {
            o.slider = true;
            o.lo = lo;
            o.hi = hi;
        };
    };
    // Relative encoders send steps, not positions, so the result depends on the owner's current
    // value. Each step is worth the default endlessDelta of 0.01: in mode 2 an input of 70 is 70 -
    // 64 = 6 steps, and 0.5 becomes 0.56.
    const auto endless = [](int mode, double current) {
        return [mode, current](FloatNodeReceiver& r, RecordingOwner& o) {
            r.setEndlessFlag(true);
            r.setEndlessMode(mode);
            o.current = current;
        };
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The endless rows show how the modes differ for one raw value range: in mode 3 values above
    // 64 count down from 64 (66 is two down), in mode 4 they count back from 128 (126 is two
    // down). A value below 1/127 is read on the 14-bit scale: 0.005 * 16383 is about 81.9, taken
    // as 81, and 81 - 64 = 17 steps. On a note address the flag has no effect and the value passes
    // as it is.
    const QList<PipelineCase> cases = {
        {"normalised controller into a full envelope", ctrl, slider(0, 1), floatMsg(ctrl, 0.5f), 0.5},
        {"scaled into the slider's envelope", ctrl, slider(0.2, 0.6), floatMsg(ctrl, 0.5f), 0.4},
        {"no scaling for an owner without an envelope", ctrl, {}, floatMsg(ctrl, 0.25f), 0.25},
        {"quad vertex bounds", ctrl,
         [](FloatNodeReceiver&, RecordingOwner& o) {
             // Quad bounds scale like a slider's envelope, but are not confined to 0 to 1: half of
             // 1920 is 960.
             o.quad = true;
             o.hi = 1920;
         },
         floatMsg(ctrl, 0.5f), 960},
        {"DMX without normalisation through the owner's range", "/DMX/1/4",
         [](FloatNodeReceiver& r, RecordingOwner& o) {
             // The expected result needs the raw channel value: 128 in a range of 0 to 255 is
             // about 0.502. The published fraction put through the same range would end near
             // 0.002.
             r.setNormalizedFlag(false);
             o.range = std::pair{0.0, 255.0};
         },
         floatMsg("/DMX/1/4", 128.0f / 255.0f), 128.0 / 255.0},
        {"timecode is never normalised", "/MIDI/Deck/MTC",
         [](FloatNodeReceiver&, RecordingOwner& o) { o.range = std::pair{0.0, 100.0}; },
         msgWith("/MIDI/Deck/MTC", {OSCValue::createWithDouble(25)}), 0.25},
        {"endless mode 0: 65 steps up", ctrl, endless(0, 0.5), midiValue(65), 0.51},
        {"endless mode 0: 63 steps down", ctrl, endless(0, 0.5), midiValue(63), 0.49},
        {"endless mode 0: 64 stays", ctrl, endless(0, 0.5), midiValue(64), 0.5},
        {"endless mode 1: 0 down", ctrl, endless(1, 0.5), midiValue(0), 0.49},
        {"endless mode 2: 70 is six steps", ctrl, endless(2, 0.5), midiValue(70), 0.56},
        {"endless mode 3: 3 is three steps up", ctrl, endless(3, 0.5), midiValue(3), 0.53},
        {"endless mode 3: 66 is two steps down", ctrl, endless(3, 0.5), midiValue(66), 0.48},
        {"endless mode 4: 126 is two steps down", ctrl, endless(4, 0.5), midiValue(126), 0.48},
        {"endless mode 6: 1 up", ctrl, endless(6, 0.5), midiValue(1), 0.51},
        {"endless mode 6: 127 down", ctrl, endless(6, 0.5), midiValue(127), 0.49},
        {"endless unknown mode: no step", ctrl, endless(9, 0.5), midiValue(65), 0.5},
        {"below 1/127 counts as 14-bit", ctrl, endless(2, 0.5), floatMsg(ctrl, 0.005f), 0.5 + 0.01 * 17},
        {"OSC endless: zero steps down", "/OSC/enc", endless(0, 0.3), floatMsg("/OSC/enc", 0), 0.29},
        {"OSC endless: anything else up", "/OSC/enc", endless(0, 0.3), floatMsg("/OSC/enc", 0.2f), 0.31},
        {"endless needs a controller", "/MIDI/ch. 1/note [3]", endless(0, 0.5),
         floatMsg("/MIDI/ch. 1/note [3]", 65.0f / 127.0f), 65.0f / 127.0f},
        {"endless with timecode: delta times ten over the frame rate", "/OSC/enc",
         [](FloatNodeReceiver& r, RecordingOwner& o) {
             // The step is taken in the owner's range, not in the normalised one. 0.5 of 0 to 10
             // is 5.0, the step is 0.01 * 10 / 30, and the sum is divided by 10 again, about
             // 0.50033.
             r.setEndlessFlag(true);
             o.current = 0.5;
             o.fps = 30;
             o.range = std::pair{0.0, 10.0};
         },
         floatMsg("/OSC/enc", 1), (5.0 + 0.1 / 30.0) / 10.0},
        {"second value of an OSC list", "/OSC/xy",
         [](FloatNodeReceiver& r, RecordingOwner&) { r.setListItemIndex(1); },
         msgWith("/OSC/xy", {OSCValue::createWithFloat(0.1f), OSCValue::createWithFloat(0.7f)}), 0.7f},
        {"past the end of an OSC list: nothing", "/OSC/xy",
         [](FloatNodeReceiver& r, RecordingOwner&) { r.setListItemIndex(2); },
         msgWith("/OSC/xy", {OSCValue::createWithFloat(0.1f), OSCValue::createWithFloat(0.7f)}), std::nullopt},
        {"MIDI sources take the first value", ctrl,
         [](FloatNodeReceiver& r, RecordingOwner&) { r.setListItemIndex(1); },
         msgWith(ctrl, {OSCValue::createWithFloat(0.1f), OSCValue::createWithFloat(0.7f)}), 0.1f},
        {"a message without values", "/OSC/e", {}, OSCMessage::createWithAddress("/OSC/e"), std::nullopt},
        {"NaN is dropped", "/OSC/n", {}, msgWith("/OSC/n", {OSCValue::createWithDouble(nan)}), std::nullopt},
        {"infinity is dropped", "/OSC/n", {}, msgWith("/OSC/n", {OSCValue::createWithFloat(float(inf))}), std::nullopt},
        {"close to the owner's value is dropped", "/OSC/c",
         [](FloatNodeReceiver& r, RecordingOwner& o) {
             // The distance is measured to the owner's current value, not to the last message. The
             // default ignoreDelta is 0.075, so 0.55 is too close to 0.5 (0.05 away).
             r.setIgnoreIfClose(true);
             o.current = 0.5;
         },
         floatMsg("/OSC/c", 0.55f), std::nullopt},
        {"far enough passes", "/OSC/c",
         [](FloatNodeReceiver& r, RecordingOwner& o) {
             // Here the distance is 0.1, more than 0.075, and the value goes through unchanged.
             r.setIgnoreIfClose(true);
             o.current = 0.5;
         },
         floatMsg("/OSC/c", 0.6f), 0.6f},
        {"inverted", "/OSC/i", [](FloatNodeReceiver& r, RecordingOwner&) { r.setInvertFlag(true); },
         floatMsg("/OSC/i", 0.25f), 0.75},
        {"expression doubles", "/OSC/x",
         [](FloatNodeReceiver& r, RecordingOwner&) {
             // Flag and text are separate settings; the row further down with only the text set
             // shows that the expression then stays out of the way.
             r.setExprFlag(true);
             r.setExprString("$VAL * 2");
         },
         floatMsg("/OSC/x", 0.25f), 0.5},
        {"expression sees the envelope", "/OSC/x",
         [](FloatNodeReceiver& r, RecordingOwner& o) {
             o.slider = true;
             o.lo = 0.2;
             o.hi = 0.6;
             // Scaling is off because the expression already maps into the envelope: 0.2 + 0.4 *
             // 0.5 = 0.4. With scaling on as well, 0.4 would be mapped a second time, to 0.36.
             r.setScaleFlag(false);
             r.setExprFlag(true);
             r.setExprString("$MIN + ($MAX - $MIN) * $VAL");
         },
         floatMsg("/OSC/x", 0.5f), 0.4},
        {"expression off is not evaluated", "/OSC/x",
         [](FloatNodeReceiver& r, RecordingOwner&) { r.setExprString("$VAL * 2"); }, floatMsg("/OSC/x", 0.25f), 0.25},
        {"an expression that does not compile has no effect", "/OSC/x",
         [](FloatNodeReceiver& r, RecordingOwner&) {
             r.setExprFlag(true);
             r.setExprString("$VAL * (");
         },
         floatMsg("/OSC/x", 0.25f), 0.25},
        {"an expression without a finite result has no effect", "/OSC/x",
         [](FloatNodeReceiver& r, RecordingOwner&) {
             r.setExprFlag(true);
             // A division by zero does not lose the message: the value from before the expression,
             // 0.25, is used.
             r.setExprString("$VAL / 0");
         },
         floatMsg("/OSC/x", 0.25f), 0.25},
        {"chain output inverted", "/OSC/f",
         [](FloatNodeReceiver& r, RecordingOwner&) {
             auto chain = std::make_shared<FakeChain>();
             // A constant output fixes the order of the steps. Inverting after the chain gives 1 -
             // 0.2 = 0.8; inverting the input first would leave 0.2.
             chain->fn = [](double) { return 0.2; };
             r.setNumFXChain(chain);
             r.setInvertFlag(true);
         },
         floatMsg("/OSC/f", 0.9f), 0.8},
        {"chain not used", "/OSC/f",
         [](FloatNodeReceiver& r, RecordingOwner&) {
             auto chain = std::make_shared<FakeChain>();
             chain->fn = [](double) { return 0.2; };
             r.setNumFXChain(chain);
             // The chain stays attached and is merely bypassed, so 0.9 arrives instead of 0.2.
             r.setUseNumFX(false);
         },
         floatMsg("/OSC/f", 0.9f), 0.9f},
        {"a chain that gives NaN passes nothing", "/OSC/f",
         [nan](FloatNodeReceiver& r, RecordingOwner&) {
             auto chain = std::make_shared<FakeChain>();
             // Unlike an expression without a finite result, a chain's NaN has no fallback: the
             // owner hears nothing for this message.
             chain->fn = [nan](double) { return nan; };
             r.setNumFXChain(chain);
         },
         floatMsg("/OSC/f", 0.9f), std::nullopt},
    };
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner for each row, since setUp changes its envelope, range and current value.
        // It must be replaced before make(), which binds the receiver to it.
        owner = std::make_shared<RecordingOwner>();
        const auto r = make(c.src);
        if (c.setUp)
            c.setUp(*r, *owner);
        const auto got = feed(c.msg);
        // Leaves the test on a mismatch, so the expected optional is only read below when it holds
        // a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-6);
        }
        // Many rows share an address, so this receiver is torn down before the next one is made
        // there.
        r->prepareToBeDeleted();
    }
}

TEST_F(FloatNodeReceiverTest, DuplicatesAreSkippedOnlyWhenAsked)
{
    const auto r = make("/OSC/d");
    for (int i = 0; i < 2; ++i)
        dispatch(floatMsg("/OSC/d", 0.3f));
    // The filter is off by default, and two equal messages are both delivered.
    EXPECT_EQ(owner->values.size(), 2u);

    r->setSkipDuplicates(true);
    for (float v : {0.4f, 0.4f, 0.5f, 0.5f, 0.4f})
        dispatch(floatMsg("/OSC/d", v));
    // Only neighbours are compared: the last 0.4 passes because 0.5 came between. The float
    // literals matter, as the values arrive as floats widened to double and are compared exactly.
    EXPECT_EQ(owner->values, (std::vector<double>{0.3f, 0.3f, 0.4f, 0.5f, 0.4f}));
}

TEST_F(FloatNodeReceiverTest, ADisabledReceiverRunsItsChainButTellsNobody)
{
    const auto r = make("/OSC/p");
    auto chain = std::make_shared<FakeChain>();
    chain->fn = [](double v) { return v + 0.1; };
    r->setNumFXChain(chain);
    dispatch(floatMsg("/OSC/p", 0.25f));
    ASSERT_EQ(owner->values.size(), 1u);
    EXPECT_NEAR(owner->values.back(), 0.35, 1e-6);

    // The value-effect pass runs the chain only when it asks for it.
    const struct {
        // An explicit request runs the chain whatever the elapsed time. A chain that changes with
        // time must also have waited long enough: 0.01 is too short, 0.02 is enough.
        bool needs;
        bool consistently;
        double since;
        bool runs;
    } ticks[] = {{false, false, 1.0, false}, {true, false, 0.0, true}, {false, true, 0.01, false}, {false, true, 0.02, true}};
    for (const auto& t : ticks) {
        chain->needs = t.needs;
        chain->consistently = t.consistently;
        chain->sinceLast = t.since;
        // Compared as a difference, because the dispatch above has already run the chain.
        const int before = chain->runs;
        r->numFXEvalCallback();
        EXPECT_EQ(chain->runs - before, t.runs ? 1 : 0);
    }
    const size_t told = owner->values.size();
    r->setEnabled(false);
    // The last tick left this false; setting it makes the pass run the chain for the disabled
    // receiver too.
    chain->needs = true;
    r->numFXEvalCallback();
    EXPECT_EQ(owner->values.size(), told);
    // Still 0.25 + 0.1 after several runs: each run starts from the received value, not from the
    // chain's previous output, which would have climbed to 0.45 and beyond.
    EXPECT_NEAR(r->persistentFloatVal(), 0.35, 1e-6);
    EXPECT_TRUE(r->hasAtLeastOneEnabledNumFX());
}

TEST_F(FloatNodeReceiverTest, SnapshotWritesOnlyWhatDiffersFromTheDefaults)
{
    const auto r = make("/OSC/s");
    // A QVariantMap keeps its keys sorted, so the list can be compared in a fixed order.
    EXPECT_EQ(r->createSnapshot().keys(), (QStringList{"src", "wantsEnbl"}));

    // Every value from here on differs from its default; one left at its default would be absent
    // from the snapshot.
    r->setNormalizedFlag(false);
    r->setListItemIndex(3);
    r->setMaxOutNoteFlag(false);
    r->setEndlessFlag(true);
    r->setEndlessMode(4);
    r->setEndlessDelta(0.05);
    r->setInvertFlag(true);
    r->setScaleFlag(false);
    r->setUseNumFX(false);
    r->setSkipDuplicates(true);
    r->setIgnoreIfClose(true);
    r->setIgnoreDelta(0.2);
    r->setExprFlag(true);
    r->setExprString("$VAL * 3");
    r->setNumFXChain(std::make_shared<FakeChain>());
    const QVariantMap snap = r->createSnapshot();
    const QVariantMap expected = {
        {"src", "/OSC/s"}, {"wantsEnbl", true}, {"norm", false}, {"LII", 3}, {"mxNote", false},
        {"endF", true}, {"endM", 4}, {"endD", 0.05}, {"inv", true}, {"scal", false}, {"useNFX", false},
        {"skDp", true}, {"igIfCl", true}, {"igDelta", 0.2}, {"exprF", true}, {"expr", "$VAL * 3"},
        {"NFX", FakeChain().createSnapshot()},
    };
    // Comparing whole maps also catches a key that should not have been written.
    EXPECT_EQ(snap, expected);

    // Loaded into a fresh receiver (a chain comes from the chain manager), saved again: the same.
    std::shared_ptr<FakeChain> made;
    // The assignment gives the same chain to the loading receiver and to the test, which can then
    // look at what the chain was told.
    RoutingSeams::createNumFXChain.set([&made] { return made = std::make_shared<FakeChain>(); });
    const auto copy = make("/OSC/other");
    // Set before loading, so that a chain created during the load has to be given the name as
    // well.
    copy->setReceiverDescription("Slider 1");
    copy->loadSnapshot(snap);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->loaded, FakeChain().createSnapshot());
    EXPECT_EQ(made->uiDescription, "Slider 1");
    EXPECT_EQ(copy->createSnapshot(), snap);

    // Only base keys: every float setting back to its default, no chain, no expression.
    copy->loadSnapshot({{"src", "/OSC/s"}});
    // An absent "wantsEnbl" loads as off, and off is not written, so only the source remains.
    EXPECT_EQ(copy->createSnapshot().keys(), QStringList{"src"});
    EXPECT_FALSE(copy->numFXChain());
    EXPECT_FALSE(copy->exprFlag());
    EXPECT_DOUBLE_EQ(copy->ignoreDelta(), 0.2);   // kept when "igIfCl" is absent
}

TEST_F(FloatNodeReceiverTest, SnapshotValuesOfTheWrongKindFallBackToDefaults)
{
    const auto r = make("/OSC/w");
    // Each entry has the wrong type or cannot be held: 1e12 does not fit a 32-bit index, and NaN
    // is refused as a delta. The number 1 is still accepted as a true flag, while the number 7 is
    // not taken as expression text.
    r->loadSnapshot({{"src", "/OSC/w"},
                     {"norm", "no"},
                     {"LII", 1e12},
                     {"endD", std::numeric_limits<double>::quiet_NaN()},
                     {"endM", QVariantList{}},
                     {"NFX", "chain"},
                     {"igIfCl", true},
                     {"expr", 7},
                     {"exprF", 1}});
    EXPECT_TRUE(r->normalizedFlag());
    EXPECT_EQ(r->listItemIndex(), 0);
    EXPECT_DOUBLE_EQ(r->endlessDelta(), 0.01);
    EXPECT_EQ(r->endlessMode(), 0);
    EXPECT_FALSE(r->numFXChain());
    EXPECT_TRUE(r->ignoreIfClose());
    // "igIfCl" is on but comes without "igDelta", so the delta stays at 0.075.
    EXPECT_DOUBLE_EQ(r->ignoreDelta(), 0.075);
    EXPECT_TRUE(r->exprFlag());
    EXPECT_TRUE(r->exprString().isNull());
    // The setter refuses infinity by keeping the value it had, not by storing a limit.
    r->setEndlessDelta(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(r->endlessDelta(), 0.01);
}

TEST_F(FloatNodeReceiverTest, IdentityExpressionIsNoExpression)
{
    const auto r = make("/OSC/e");
    r->setExprFlag(true);
    r->setExprString("$VAL");
    EXPECT_TRUE(r->exprString().isNull());
    EXPECT_FALSE(r->createSnapshot().contains("expr"));
    r->setExprString("$VAL * (");
    EXPECT_EQ(r->exprString(), "$VAL * (");   // kept, without effect
    dispatch(floatMsg("/OSC/e", 0.3f));
    EXPECT_NEAR(owner->values.back(), 0.3, 1e-6);
}

TEST_F(FloatNodeReceiverTest, DefaultStateAndResetLeaveDeltasAndExpressionAlone)
{
    space->findNodeForAddress(PLNodeReceiver::kNoSrcChosen, true);
    const auto r = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
    EXPECT_TRUE(r->defaultState());
    // These three settings do not count towards the default state, so a receiver that differs only
    // in them still reports it.
    r->setEndlessDelta(0.5);
    r->setIgnoreIfClose(true);
    r->setExprString("$VAL * 2");
    EXPECT_TRUE(r->defaultState());
    auto chain = std::make_shared<FakeChain>();
    r->setNumFXChain(chain);
    EXPECT_FALSE(r->defaultState());
    // What counts is the chain's items, not its presence: an empty chain is as good as none.
    chain->items = 0;
    EXPECT_TRUE(r->defaultState());
    r->setInvertFlag(true);
    // Moves the default itself. The reset below then sets skipDuplicates to true, and
    // defaultState() accepts that as default.
    r->setDefaultSkipDuplicates(true);
    EXPECT_FALSE(r->defaultState());

    r->resetToDefault();
    EXPECT_FALSE(r->invertFlag());
    EXPECT_TRUE(r->skipDuplicates());   // the owner's default
    EXPECT_FALSE(r->numFXChain());
    // The test's own reference keeps the chain alive after the receiver has let go of it, so its
    // teardown can be checked.
    EXPECT_TRUE(chain->tornDown);
    EXPECT_DOUBLE_EQ(r->endlessDelta(), 0.5);
    EXPECT_TRUE(r->ignoreIfClose());
    EXPECT_EQ(r->exprString(), "$VAL * 2");
    EXPECT_TRUE(r->defaultState());
}

TEST_F(FloatNodeReceiverTest, OlderSliderSnapshotsConvertWhenTheSliderRecognisesThem)
{
    struct Case {
        const char* name;
        QVariantMap dict;
        std::optional<QVariantMap> expected;
    };
    // The first name is the kind of source and the second the item within it; for MIDI the text is
    // turned round, so "ctrl [7] ch. 2" becomes "/MIDI/ch. 2/ctrl [7]". "syncFlag" becomes
    // "wantsEnbl", which is left out when the flag is absent.
    const QList<Case> cases = {
        {"MIDI sync", {{"syncArray", QVariantList{"MIDI", "ctrl [7] ch. 2"}}, {"syncFlag", true}},
         QVariantMap{{"src", "/MIDI/ch. 2/ctrl [7]"}, {"wantsEnbl", true}}},
        {"a path", {{"syncArray", QVariantList{"OSC", "fader"}}}, QVariantMap{{"src", "/OSC/fader"}}},
        {"unsynced mouse gives no receiver", {{"syncArray", QVariantList{"Mouse", "X"}}}, std::nullopt},
        {"synced mouse", {{"syncArray", QVariantList{"Mouse", "X"}}, {"syncFlag", true}},
         QVariantMap{{"src", "/Mouse/X"}, {"wantsEnbl", true}}},
        {"no sync array", {{"other", 1}}, QVariantMap{}},
        {"unreadable MIDI text", {{"syncArray", QVariantList{"MIDI", "garbage"}}}, QVariantMap{}},
        {"not names", {{"syncArray", QVariantList{1, 2}}}, QVariantMap{}},
    };
    EXPECT_FALSE(FloatNodeReceiver::_convertB7SliderSnapDict(cases.first().dict));   // not recognised
    RoutingSeams::isB7SliderSnapDict.set([](const QVariantMap&) { return true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals keeps "no receiver" apart from an empty snapshot.
        EXPECT_EQ(FloatNodeReceiver::_convertB7SliderSnapDict(c.dict), c.expected);
    }
}

TEST_F(FloatNodeReceiverTest, EchoMapsValuesBackThroughTheEnvelope)
{
    const auto r = make("/MIDI/ch. 1/ctrl [7]");
    r->setEchoOutPortName(kSynth);
    r->setEchoEnabled(true);
    owner->slider = true;
    owner->lo = 0.5;
    owner->hi = 1.0;
    owner->range = std::pair{0.0, 200.0};
    struct Case {
        const char* name;
        std::function<void()> echo;
        int value;
    };
    // The rows build on one another: scaling turned off in the third is still off in the fourth.
    // First: 0.75 is halfway up 0.5 to 1.0, and 0.5 * 127 = 63.5 is cut to 63. Second: 150 is 0.75
    // of the range, again halfway up the envelope, and half of 0 to 200 is sent as raw 100. Third:
    // 300 ends at the MIDI limit, 127. Fourth: 1 - 0.25 = 0.75, and 0.75 * 127 = 95.25 gives 95.
    const QList<Case> cases = {
        {"normalised, out of the envelope", [&] { r->echoNormalizedDouble(0.75); }, 63},
        {"non-normalised, through the owner's range", [&] { r->echoNonNormalizedDouble(150); }, 100},
        {"non-normalised without scaling, clamped", [&] { r->setScaleFlag(false); r->echoNonNormalizedDouble(300); }, 127},
        {"inverted", [&] { r->setInvertFlag(true); r->echoNormalizedDouble(0.25); }, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.echo();
        const QList<QByteArray> sent = sentToSynth();
        ASSERT_FALSE(sent.isEmpty());
        // B0 07 is a control change on channel 1 for controller 7, matching the receiver's source;
        // the third byte is the value.
        EXPECT_EQ(sent.last(), QByteArray::fromHex("b007") + char(c.value));
    }
}

// The whole path: a message dispatched into an address space moves a bound receiver's owner.
TEST_F(FloatNodeReceiverTest, EndToEndThroughPrivateAndMainAddressSpaces)
{
    owner->slider = true;
    owner->lo = 0.25;
    owner->hi = 0.75;
    const auto r = make("/OSC/mixer/fader");
    space->dispatchMessage(floatMsg("/OSC/mixer/fader", 0.5f));
    ASSERT_EQ(owner->values.size(), 1u);
    // 0.25 + 0.5 * (0.75 - 0.25) = 0.5; these numbers are exact in binary, so no wide tolerance is
    // needed.
    EXPECT_DOUBLE_EQ(owner->values.back(), 0.5);

    const auto& mainSpace = OSCAddressSpace::mainAddressSpace();
    // Without a space argument the receiver joins the main address space, so the message has to be
    // dispatched there.
    const auto m = FloatNodeReceiver::createWithSrc("/OSC/h9/end to end", true);
    m->setDelegate(asDelegate(owner));
    mainSpace->dispatchMessage(floatMsg("/OSC/h9/end to end", 1.0f));
    ASSERT_EQ(owner->values.size(), 2u);
    EXPECT_DOUBLE_EQ(owner->values.back(), 0.75);
    m->prepareToBeDeleted();
    // The main space outlives this test, so the branch it added is taken out again, after the
    // receiver has been torn down.
    mainSpace->setNode(nullptr, "/OSC/h9");
}

// An input thread delivers while the main thread edits the receiver: nothing may tear or
// deadlock, and nothing reaches the owner after teardown.
TEST_F(FloatNodeReceiverTest, SettingsChangeWhileMessagesArrive)
{
    const auto r = make("/OSC/busy/a");
    std::atomic<bool> stop{false};
    std::thread input([&] {
        int i = 0;
        while (!stop.load()) {
            // Alternating addresses keep messages coming for whichever source the receiver has at
            // the moment.
            dispatch(floatMsg(i % 2 ? "/OSC/busy/a" : "/OSC/busy/b", float(i % 100) / 100.0f));
            ++i;
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The differing remainders mix the states: every fifth expression does not compile, every
        // fourth pass removes the chain, and every fiftieth reloads the receiver from its own
        // snapshot.
        r->setSrcString(i % 2 ? "/OSC/busy/b" : "/OSC/busy/a");
        r->setExprFlag(i % 3 != 0);
        r->setExprString(i % 5 ? "$VAL * 0.5" : "$VAL * (");
        r->setSkipDuplicates(i % 2 == 0);
        r->setNumFXChain(i % 4 ? std::make_shared<FakeChain>() : nullptr);
        if (i % 50 == 0)
            r->loadSnapshot(r->createSnapshot());
    }
    stop.store(true);
    // Joined before teardown and before the count is taken, so that the only later messages are
    // the two sent below. A std::thread destroyed while still joinable would end the program.
    input.join();
    r->prepareToBeDeleted();
    const size_t told = owner->values.size();
    // After teardown the owner hears nothing more.
    for (const char* address : {"/OSC/busy/a", "/OSC/busy/b"})
        dispatch(floatMsg(address, 0.5f));
    std::lock_guard g(owner->lock);
    EXPECT_EQ(owner->values.size(), told);
    for (double v : owner->values)
        EXPECT_TRUE(std::isfinite(v));
}
