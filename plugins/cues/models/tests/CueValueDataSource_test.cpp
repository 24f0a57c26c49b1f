/*
 * Checks how a data source turns the current cue, the next cue and a time into one value, and
 * where that value goes: into the returned result, onto its OSC node, onto colour component nodes
 * and out through its senders. Except for the MIDI byte test, each test builds a Fixture, which
 * ties a data source to a node and to a wall clock moved by hand. The OSC address space and the
 * main MIDI manager are shared by the whole program, so each test uses addresses of its own, and
 * the MIDI settings must be in place before anything asks for that manager.
 */
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"

#include "control/input/M5MIDIManager.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// Owns one data source on its own node and takes it down again when the test's scope ends.
struct Fixture {
    Fixture(const QString& address, std::int64_t type)
    {
        // With true the node is made when it is missing, so a test can use any new address.
        node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        ds = CueValueDataSource::createWithNode(node, type);
        // The clock function holds its own share of the atomic, so it stays valid for as long as
        // the data source keeps it, even past this fixture.
        ds->setWallClock([w = wall] { return w->load(); });
    }
    ~Fixture() { ds->prepareToBeDeleted(); }
    CueValue::Ptr cue(double start, double value, std::int64_t type)
    {
        auto c = CueValue::createAtStartTime(start);
        c->justSetType(type);
        c->setNumberValue(value);
        return c;
    }
    // Starts at 10 and moves only when a test stores a new value, so wall-clock steps are exact.
    std::shared_ptr<std::atomic<double>> wall = std::make_shared<std::atomic<double>>(10.0);
    OSCNode::Ptr node;
    CueValueDataSource::Ptr ds;
};

} // namespace

TEST(CueValueDataSource, RangeAndFadeByType)
{
    struct Case {
        const char* what;
        std::int64_t type, curve;
        double a, b, t;
        bool hasMax;
        double max;
        double expected;
    };
    // The cues start at 0 and 10, so t / 10 is the position x in the fade. At t = 5, x = 0.5:
    // linear from 0.2 to 0.8 gives 0.5, and squared from 0 to 1 gives 0.25. At t = 2.5, x = 0.25:
    // the root is 0.5, and the ease's 0.1 fits x² / (x² + (1 - x)²) = 0.0625 / 0.625. An index of
    // 5 with maximum 3.7 is held at 3.
    const Case cases[] = {
        {"index above its maximum takes the floor of it", CueTypes::Index, 0, 5, 5, 1, true, 3.7, 3},
        {"float holds without a curve", CueTypes::Float, 0, 0.2, 0.8, 5, false, 0, 0.2},
        {"float fades linearly", CueTypes::Float, 1, 0.2, 0.8, 5, false, 0, 0.5},
        {"float x squared", CueTypes::Float, 2, 0, 1, 5, false, 0, 0.25},
        {"float square root", CueTypes::Float, 3, 0, 1, 2.5, false, 0, 0.5},
        {"float symmetric ease", CueTypes::Float, 4, 0, 1, 2.5, false, 0, 0.1},
        {"float takes the next at its start", CueTypes::Float, 1, 0.2, 0.8, 10, false, 0, 0.8},
        {"index fades through fractions", CueTypes::Index, 1, 1, 2, 5, false, 0, 1.5},
        {"bool fades between 0 and 1", CueTypes::Bool, 1, 0, 1, 5, false, 0, 0.5},
    };
    for (const Case& c : cases) {
        // The case's text is part of the address, so each case has a fresh node and
        // lastReceivedMessage() cannot be left from an earlier one.
        Fixture f(QStringLiteral("/CVDS Range/%1").arg(QString::fromLatin1(c.what)), c.type);
        f.ds->setFadeCurve(c.curve);
        f.ds->setHasMax(c.hasMax);
        f.ds->setMaxVal(c.max);
        const auto F = f.cue(0, c.a, c.type), N = f.cue(10, c.b, c.type);
        const auto p = f.ds->publishInterpolatedFromCueValue(F.get(), N.get(), c.t);
        ASSERT_TRUE(p.sent) << c.what;
        EXPECT_NEAR(p.number, c.expected, 1e-6) << c.what;
        ASSERT_TRUE(f.node->lastReceivedMessage()) << c.what;
        // The node must have received the same number that the call returned.
        EXPECT_NEAR(f.node->lastReceivedMessage()->calculateDoubleValue(), c.expected, 1e-6) << c.what;
    }
}

TEST(CueValueDataSource, StringNeverFadesAndNothingWithoutCurrentCue)
{
    Fixture f(QStringLiteral("/CVDS String/S"), CueTypes::String);
    // A linear fade is switched on deliberately: at 5, halfway, the string still holds "one", and
    // it changes only at the next cue's start.
    f.ds->setFadeCurve(1);
    auto F = CueValue::createAtStartTime(0), N = CueValue::createAtStartTime(10);
    F->setStringValue(QStringLiteral("one"));
    N->setStringValue(QStringLiteral("two"));
    EXPECT_EQ(f.ds->publishInterpolatedFromCueValue(F.get(), N.get(), 5).string, QStringLiteral("one"));
    EXPECT_EQ(f.ds->publishInterpolatedFromCueValue(F.get(), N.get(), 10).string, QStringLiteral("two"));
    // Without a current cue nothing is sent, even though a next one exists.
    EXPECT_FALSE(f.ds->publishInterpolatedFromCueValue(nullptr, N.get(), 5).sent);
}

TEST(CueValueDataSource, EventFiresOnceAsTheTimePassesIt)
{
    Fixture f(QStringLiteral("/CVDS Event/E"), CueTypes::Event);
    // The test picks the current cue by hand, as a caller would: the cue at 0 while t is below 1,
    // then the cue at 1 with nothing after it.
    const auto before = f.cue(0, 0, CueTypes::Event), event = f.cue(1, 0, CueTypes::Event);
    int fired = 0;
    const auto publish = [&](const CueValue* F, const CueValue* N, double t, double wallStep) {
        // The wall clock moves before the publish, so the data source sees wallStep as the time
        // since the previous call.
        f.wall->store(f.wall->load() + wallStep);
        if (f.ds->publishInterpolatedFromCueValue(F, N, t).fired)
            ++fired;
    };
    publish(before.get(), event.get(), 0.5, 0.016);   // passes the event at 0
    EXPECT_EQ(fired, 1);
    // One tick jumps far past the event at 1 (further than the wall-clock step): it fires once.
    publish(event.get(), nullptr, 3.0, 0.016);
    EXPECT_EQ(fired, 2);
    publish(event.get(), nullptr, 3.016, 0.016);
    publish(event.get(), nullptr, 3.016, 0.016);   // time standing still
    publish(event.get(), nullptr, 3.032, 0.5);     // a long pause in the ticks
    // None of the three calls fires: the time stays past the event at 1, which has already fired.
    // Even the 0.5 s wall step is shorter than the 2.032 s since that event.
    EXPECT_EQ(fired, 2);
    // A jump back lands after the event at 0 by more than the wall-clock step: no fire; passing
    // the event at 1 again fires it again.
    publish(before.get(), event.get(), 0.2, 0.016);
    EXPECT_EQ(fired, 2);
    publish(event.get(), nullptr, 1.01, 0.016);
    EXPECT_EQ(fired, 3);
}

TEST(CueValueDataSource, ColourModeMakesComponentNodes)
{
    struct Case {
        std::int64_t mode;
        QStringList nodes;
    };
    // One data source goes through the modes in this order, so each step must also remove what the
    // last one made: from 3 to 1 drops H, S and V, from 1 to 2 swaps B, G and R for H, S and V,
    // and 0 clears the rest.
    const Case cases[] = {
        {3, {"A", "B", "G", "H", "R", "S", "V"}},
        {1, {"A", "B", "G", "R"}},
        {2, {"A", "H", "S", "V"}},
        {0, {}},
    };
    Fixture f(QStringLiteral("/CVDS Colour/C"), CueTypes::Color);
    for (const Case& c : cases) {
        f.ds->setColorMode(c.mode);
        EXPECT_EQ(f.ds->colorComponentNodeNames(), c.nodes) << c.mode;
        // Counts the real children of the node, which catches a component node that is off the
        // name list but still in the address space.
        EXPECT_EQ(f.node->nodeContents().lockCount(), c.nodes.size()) << c.mode;
    }
    // The loop ended in mode 0 with no component nodes, so they have to be made again before the
    // publish.
    f.ds->setColorMode(1);
    auto F = CueValue::createAtStartTime(0);
    F->justSetType(CueTypes::Color);
    F->setColorValue(QColor::fromRgbF(1, 0.5f, 0, 1));
    ASSERT_TRUE(f.ds->publishInterpolatedFromCueValue(F.get(), nullptr, 1).sent);
    // With false the lookup makes nothing, so finding the node proves that the colour mode made
    // it.
    const auto g = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/CVDS Colour/C/G"), false);
    ASSERT_TRUE(g && g->lastReceivedMessage());
    // QColor stores its channels as integers, so 0.5 comes back slightly rounded.
    EXPECT_NEAR(g->lastReceivedMessage()->calculateDoubleValue(), 0.5, 0.01);
    // A type changed away from colour drops them at the next mode change.
    f.ds->setType(CueTypes::Float);
    f.ds->setColorMode(3);
    EXPECT_TRUE(f.ds->colorComponentNodeNames().isEmpty());
}

TEST(CueValueDataSource, MIDIDataBytesStayInRange)
{
    auto sender = std::make_shared<MIDISender>();
    sender->setSupportedTypesMask(7);
    struct Case {
        std::int32_t type;
        double v;
        int data1, data2;
    };
    // For a controller, data1 is the controller number and data2 the value held to 0..1 times 127,
    // cut down: 0.5 gives 63.5, so 63. For a note range, data1 is the note and data2 the velocity.
    // The lowest velocity is 1, since MIDI reads a note-on with velocity 0 as a note-off.
    const Case cases[] = {
        {MIDISender::TypeController, 5.0, 7, 127},   // a value far above 1
        {MIDISender::TypeController, -3.0, 7, 0},
        {MIDISender::TypeController, 0.5, 7, 63},
        {MIDISender::TypeNoteRange, 9.0, 127, 127},
        {MIDISender::TypeNoteRange, -9.0, 0, 1},
    };
    sender->setCtrl(7);
    // The velocity has to follow the value, otherwise the note cases could not expect both 127 and
    // 1.
    sender->setStaticVelFlag(false);
    sender->setNoteRangeLow(0);
    sender->setNoteRangeHigh(127);
    for (const Case& c : cases) {
        sender->setSenderType(c.type);
        const auto msg = CueValueDataSource::midiMessageForValue(*sender, c.v, false, false);
        ASSERT_TRUE(msg) << c.v;
        EXPECT_EQ(msg->data1(), c.data1) << c.type << " " << c.v;
        EXPECT_EQ(msg->data2(), c.data2) << c.type << " " << c.v;
    }
    sender->prepareToBeDeleted();
}

// The tick skips the sender list when it is empty: every change of the list, by the Send tab or
// by a load, must be seen by the next publish.
TEST(CueValueDataSource, PublishSendsThroughTheSendersItHasNow)
{
    static const auto backend = std::make_shared<PLMIDIVirtualBackend>();
    static const QString synth = backend->addDestination(QStringLiteral("Synth"), QStringLiteral("In"));
    M5MIDIManagerSettings settings;
    settings.midi.backends = {backend};
    // This works only while the main manager has not been made yet, so it comes before the fixture
    // and its senders.
    ASSERT_TRUE(M5MIDIManager::setMainManagerSettings(settings)) << "the application's MIDI manager was made before";

    Fixture f(QStringLiteral("/CVDS Senders/Float"), CueTypes::Float);
    f.ds->setFadeCurve(1);
    const auto a = f.cue(0, 0, CueTypes::Float), b = f.cue(10, 1, CueTypes::Float);
    const auto addMIDI = [&] {
        const auto s = f.ds->createDataSender();
        ASSERT_TRUE(s);
        s->useMIDI();
        s->setMidiSenderType(MIDISender::TypeController);
        s->switchToOutPortAtIndex(0);
    };
    // Filled by the delete step and read by the load step after it, so the steps depend on their
    // order.
    QVariantMap saved;
    struct Step {
        const char* what;
        std::function<void()> edit;
        bool sends;
    };
    const Step steps[] = {
        {"no sender", [] {}, false},
        {"a sender made", addMIDI, true},
        {"saved, then deleted", [&] {
             saved = f.ds->createSnapshot();
             f.ds->deleteDataSenderAtIndex(0);
         }, false},
        {"loaded back", [&] { f.ds->loadSnapshot(saved); }, true},
        {"loaded without senders", [&] { f.ds->loadSnapshot({{QStringLiteral("dataSenders"), QVariantList()}}); }, false},
        {"made again after the load", addMIDI, true},
    };
    double t = 1;
    for (const Step& s : steps) {
        s.edit();
        ASSERT_EQ(f.ds->dataSenderCount() > 0, s.sends) << s.what;
        // The backend keeps the messages of earlier steps, so only the growth during this step is
        // counted.
        const auto before = backend->receivedAtDestination(synth).size();
        f.ds->publishInterpolatedFromCueValue(a.get(), b.get(), t);
        t += 1;   // a new value every step, so no sender holds it back as a repeat
        EXPECT_EQ(backend->receivedAtDestination(synth).size() - before, s.sends ? 1 : 0) << s.what;
    }
}

TEST(CueValueDataSource, SnapshotRoundTrip)
{
    Fixture a(QStringLiteral("/CVDS Snap/A"), CueTypes::Index);
    a.ds->setFadeCurve(2);
    a.ds->setHasMax(true);
    a.ds->setMaxVal(7);
    a.ds->setUsePossibleVals(true);
    a.ds->setPossibleVals({qint64(1), qint64(4)});
    const QVariantMap snap = a.ds->createSnapshot();
    // Starts with another type, name and parent, so whatever matches afterwards came from the
    // snapshot. The separate parent also keeps the name "A" free for it.
    Fixture b(QStringLiteral("/CVDS Snap Other/B"), CueTypes::None);
    b.ds->loadSnapshot(snap);
    QVariantMap again = b.ds->createSnapshot();
    EXPECT_EQ(again.value(QStringLiteral("nodeName")), QStringLiteral("A"));
    EXPECT_EQ(again, snap);
    // Without "minVal" hasMin is cleared, even for an index data source.
    EXPECT_TRUE(a.ds->hasMin());
    b.ds->loadSnapshot(QVariantMap{{QStringLiteral("type"), qint64(4)}});
    EXPECT_FALSE(b.ds->hasMin());
}

TEST(CueValueDataSource, NextUniquePossibleValues)
{
    Fixture f(QStringLiteral("/CVDS Unique/U"), CueTypes::Float);
    // The proposal is a whole number above the largest value, but not below 0: an empty list gives
    // 0, {0.5, 2} gives 3, and {-4, -3} gives 0 and not -2.
    EXPECT_EQ(f.ds->nextUniquePossibleValFloat(), 0);
    f.ds->setPossibleVals({0.5f, 2.0f});
    EXPECT_EQ(f.ds->nextUniquePossibleValFloat(), 3);
    f.ds->setPossibleVals({-4.0f, -3.0f});
    EXPECT_EQ(f.ds->nextUniquePossibleValFloat(), 0);
    f.ds->setType(CueTypes::String);
    f.ds->clearPossibleVals();
    EXPECT_EQ(f.ds->nextUniquePossibleValStringForBaseString(QString()), QStringLiteral("Untitled"));
}
