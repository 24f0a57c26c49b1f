/*
 * Drives the MIDI sender against in-process ports: messages go in through sendMIDI and the
 * setters, and the bytes that arrive are compared as hex text. The fixture supplies a manager, two
 * destinations and a sender on the first. Larger tests run tables of rows, with a new sender per
 * row where the repeat state matters, since a note or value left by one row would change what the
 * next may send. received() moves its counters forward, so a call before an action drains earlier
 * traffic and the next call shows what that action caused.
 */
#include "control/routing/MIDISender.h"

#include "control/input/M5MIDIManager.h"
#include "platform/midi/PLMIDIVirtualBackend.h"

#include <gtest/gtest.h>

#include <limits>

// gtest finds this overload through the argument's namespace, so it stands in the global one
// beside QString; inside the anonymous namespace below it would not be picked up for failure
// output.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// "90 3c 7f" per message.
QStringList hex(const QList<QByteArray>& packets)
{
    QStringList out;
    for (const QByteArray& p : packets)
        out << QString::fromLatin1(p.toHex(' '));
    return out;
}

// The status carries no channel: send() adds the sender's own. With force left out, a row's
// message is subject to the repeat check.
struct Msg {
    int status, data1, data2;
    bool force = false;
};

// A manager over in-process MIDI ports: two destinations of other devices and the program's own
// virtual output; a sender on the first destination.
class MIDISenderFixture : public ::testing::Test {
protected:
    // Both ports are added before the manager is created, and the tests rely on their order: index
    // 0 is "Synth:In", index 1 is "Box:Port 1". A failed assertion here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        synth = backend->addDestination("Synth", "In");
        box = backend->addDestination("Box", "Port 1");
        M5MIDIManagerSettings settings;
        settings.midi.backends = {backend};
        manager = M5MIDIManager::create(settings);
        ASSERT_EQ(manager->destArray().lockCount(), 2);
        sender = makeSender();
    }
    void TearDown() override { manager->prepareToBeDeleted(); }

    // A new sender starts with nothing sent, so the first message of a row is not taken for a
    // repeat. All these senders share the Synth port, which is why the counters in received()
    // belong to the fixture.
    MIDISender::Ptr makeSender()
    {
        auto s = std::make_shared<MIDISender>(manager);
        s->switchToOutPortAtIndex(0);
        return s;
    }
    void send(MIDISender& s, const QList<Msg>& msgs)
    {
        // The channel is read again for each message, so a row that calls setChannel(3) sends
        // status 0x90 as 0x93. A failed ASSERT leaves this helper but not the test that called it.
        for (const Msg& m : msgs) {
            const auto msg = PLMIDIMessage::createFromVals(m.status, s.channel(), m.data1, m.data2);
            ASSERT_TRUE(msg);
            s.sendMIDI(msg, m.force);
        }
    }
    // What the chosen destination received since the last call; the virtual output must have
    // received the same.
    QStringList received()
    {
        // The backend's lists keep growing, so mid() cuts off what earlier calls have seen. With 3
        // packets seen and 5 received, the last 2 are returned and the counter becomes 5.
        const QStringList atSynth = hex(backend->receivedAtDestination(synth)).mid(seenSynth);
        const QStringList atVirtual = hex(backend->receivedFromVirtualDestination("From Mirx")).mid(seenVirtual);
        seenSynth += atSynth.size();
        seenVirtual += atVirtual.size();
        EXPECT_EQ(atVirtual, atSynth) << "every message also goes to the program's own output";
        return atSynth;
    }

    // Kept by the fixture as well as handed to the manager, so tests can add and remove ports and
    // read what arrived. gtest builds a new fixture per test, so the counters below start at 0.
    std::shared_ptr<PLMIDIVirtualBackend> backend = std::make_shared<PLMIDIVirtualBackend>();
    QString synth, box;
    M5MIDIManager::Ptr manager;
    MIDISender::Ptr sender;
    qsizetype seenSynth = 0, seenVirtual = 0;
};

// Covers the repeat check and the added note-offs by sender type. In the range 60 to 62, one note
// at a time, the first note, 61, is preceded by offs for 60, 61 and 62 (hex 3c to 3e); the
// following 62 needs just the off of 61, and a second 62 sends nothing.
TEST_F(MIDISenderFixture, RepeatsAreDroppedAndNoteOffsAdded)
{
    struct Row {
        const char* name;
        std::int32_t type;
        std::function<void(MIDISender&)> setUp;
        QList<Msg> msgs;
        QStringList expected;
    };
    const auto none = [](MIDISender&) {};
    const auto range60to62 = [](MIDISender& s) {
        s.setNoteRangeLow(60);
        s.setNoteRangeHigh(62);
        s.setNoteRangeMutexNoteoffs(true);
    };
    const Row rows[] = {
        {"single note: on, on, off, off", 1, none, {{0x90, 0, 127}, {0x90, 0, 127}, {0x80, 0, 0}, {0x80, 0, 0}},
         {"90 00 7f", "80 00 00"}},
        {"single note forced", 1, none,
         {{0x90, 0, 127, true}, {0x90, 0, 127, true}, {0x80, 0, 0, true}, {0x80, 0, 0, true}},
         {"90 00 7f", "90 00 7f", "80 00 00", "80 00 00"}},
        {"the first off is sent: the state starts permissive", 1, none, {{0x80, 0, 0}, {0x80, 0, 0}}, {"80 00 00"}},
        {"an off velocity goes out as a note-on, and the note counts as off", 1, [](MIDISender& s) { s.setNoteOffVel(64); },
         {{0x90, 0, 127}, {0x80, 0, 64}, {0x80, 0, 64}, {0x90, 0, 127}}, {"90 00 7f", "90 00 40", "90 00 7f"}},
        {"single note: other messages are dropped", 1, none, {{0xB0, 1, 2}, {0xA0, 1, 2}}, {}},
        {"note range with note-offs and one note at a time", 2, range60to62,
         {{0x90, 61, 127}, {0x90, 62, 127}, {0x90, 62, 127}},
         {"80 3c 00", "80 3d 00", "80 3e 00", "90 3d 7f", "80 3d 00", "90 3e 7f"}},
        {"note range: the same note forced goes out again", 2, range60to62, {{0x90, 61, 127}, {0x90, 61, 127, true}},
         {"80 3c 00", "80 3d 00", "80 3e 00", "90 3d 7f", "80 3d 00", "90 3d 7f"}},
        {"note range: each note followed by its off", 2, none, {{0x90, 61, 100}, {0x90, 62, 100}},
         {"90 3d 64", "80 3d 00", "90 3e 64", "80 3e 00"}},
        {"note range without note-offs", 2, [](MIDISender& s) { s.setNoteRangeSendNoteoffs(false); },
         {{0x90, 61, 100}, {0x90, 61, 100}, {0x90, 62, 100}}, {"90 3d 64", "90 3e 64"}},
        {"note range upside down: no offs before the first note", 2,
         [](MIDISender& s) {
             // Counting up from 10 to 5 covers no note, so no offs come first. Note 7 still goes
             // out, and without an off after it, because one note at a time is set.
             s.setNoteRangeLow(10);
             s.setNoteRangeHigh(5);
             s.setNoteRangeMutexNoteoffs(true);
         },
         {{0x90, 7, 100}}, {"90 07 64"}},
        {"note range offs with an off velocity are note-ons", 2,
         [](MIDISender& s) {
             // The offs for notes 1 and 2 carry velocity 20, hex 14, with status 90. The played
             // note 2 follows with its own velocity 100, hex 64.
             s.setNoteRangeLow(1);
             s.setNoteRangeHigh(2);
             s.setNoteRangeMutexNoteoffs(true);
             s.setNoteOffVel(20);
         },
         {{0x90, 2, 100}}, {"90 01 14", "90 02 14", "90 02 64"}},
        {"note range: only note-ons count", 2, none, {{0x80, 3, 0}, {0xB0, 3, 3}}, {}},
        {"controller: 10, 10, 11", 4, none, {{0xB0, 0, 10}, {0xB0, 0, 10}, {0xB0, 0, 11}}, {"b0 00 0a", "b0 00 0b"}},
        {"controller: only control changes count", 4, none, {{0x90, 0, 10}}, {}},
        {"another type sends nothing", 8, none, {{0x90, 0, 10}, {0xB0, 0, 10}, {0x80, 0, 0}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto s = makeSender();
        s->setSenderType(row.type);
        row.setUp(*s);
        send(*s, row.msgs);
        EXPECT_EQ(received(), row.expected);
    }
}

// Sends a message, changes a setting, then sends again. If the change cleared the repeat state,
// the second message goes out; if not, it is dropped.
TEST_F(MIDISenderFixture, SettingChangesResetWhatCountsAsARepeat)
{
    struct Row {
        const char* name;
        std::int32_t type;
        Msg first;
        std::function<void(MIDISender&)> change;
        Msg again;
        // Includes what the change itself sends. The rows write true for one message and false for
        // none; the single note row needs 2, the off of note 0 and the on of note 5.
        qsizetype sentAgain;  // messages after the change
    };
    const Row rows[] = {
        {"controller number", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setCtrl(5); }, {0xB0, 5, 11}, true},
        {"channel", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setChannel(3); }, {0xB0, 0, 11}, true},
        {"type", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setSenderType(1); s.setSenderType(4); }, {0xB0, 0, 11}, true},
        {"the same type", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setSenderType(4); }, {0xB0, 0, 11}, false},
        {"a port switch", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.switchToOutPortAtIndex(0); }, {0xB0, 0, 11}, true},
        {"an unchanged setting", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setCtrl(0); }, {0xB0, 0, 11}, false},
        {"a threshold", 4, {0xB0, 0, 11}, [](MIDISender& s) { s.setSingleNoteThresh(9); }, {0xB0, 0, 11}, false},
        {"range bounds", 2, {0x90, 5, 100}, [](MIDISender& s) { s.setNoteRangeHigh(100); }, {0x90, 5, 100}, true},
        // The old note's off, then the new note.
        {"the single note while on", 1, {0x90, 0, 127}, [](MIDISender& s) { s.setSingleNote(5); }, {0x90, 5, 127}, 2},
        {"the velocity while on", 1, {0x90, 0, 127}, [](MIDISender& s) { s.setStaticVel(3); }, {0x90, 0, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto s = makeSender();
        s->setSenderType(row.type);
        // With note-offs left on, the range row's first message would arrive as two, the note and
        // its off, and the size check below would fail.
        s->setNoteRangeSendNoteoffs(false);
        send(*s, {row.first});
        // Also drains the first message, so the count at the end covers the change and the second
        // message alone.
        ASSERT_EQ(received().size(), 1);
        row.change(*s);
        send(*s, {row.again});
        EXPECT_EQ(received().size(), row.sentAgain);
    }
    // The fixture's own sender sent nothing here: the notes switched on by the rows' senders must
    // not show in its state.
    EXPECT_FALSE(sender->singleNoteCurrentlyOn());
}

// The setter itself must send the off, on the old note, with the channel and off velocity in
// force. Channel value 3 gives 83 00 00, and off velocity 20 gives 90 00 14. No off goes out if
// the note was switched off, was never on, or stays the same after clamping, as 300 does when the
// note is 127.
TEST_F(MIDISenderFixture, ANewSingleNoteSwitchesTheOldOneOff)
{
    struct Row {
        const char* name;
        std::function<void(MIDISender&)> before;
        QList<Msg> first;
        std::int32_t note;
        QStringList sent;  // by the change of note
        bool stillOn;
    };
    const Row rows[] = {
        {"on", [](MIDISender&) {}, {{0x90, 0, 127}}, 5, {"80 00 00"}, false},
        {"on, off velocity", [](MIDISender& s) { s.setNoteOffVel(20); }, {{0x90, 0, 127}}, 5, {"90 00 14"}, false},
        {"on, channel 4", [](MIDISender& s) { s.setChannel(3); }, {{0x90, 0, 127}}, 5, {"83 00 00"}, false},
        {"on, the same note", [](MIDISender&) {}, {{0x90, 0, 127}}, 0, {}, true},
        {"on, clamped to the same note", [](MIDISender& s) { s.setSingleNote(127); }, {{0x90, 127, 127}}, 300, {}, true},
        {"switched off", [](MIDISender&) {}, {{0x90, 0, 127}, {0x80, 0, 0}}, 5, {}, false},
        {"never on", [](MIDISender&) {}, {}, 5, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto s = makeSender();
        s->setSenderType(1);
        // Runs before the first message, so the note is switched on with these settings already in
        // place.
        row.before(*s);
        send(*s, row.first);
        (void)received();
        // Earlier traffic has been drained, so what arrives next was sent by this call.
        s->setSingleNote(row.note);
        EXPECT_EQ(received(), row.sent);
        EXPECT_EQ(s->singleNoteCurrentlyOn(), row.stillOn);
        send(*s, {{0x90, s->singleNote(), 127}});  // the current note goes out unless it is on
        EXPECT_EQ(received().size(), row.stillOn ? 0 : 1);
    }
}

// Every setter here pulls an out-of-range number to the nearest bound instead of rejecting it, so
// 20 as a channel is stored as 15.
TEST_F(MIDISenderFixture, SettersClamp)
{
    struct Row {
        const char* name;
        // Member pointers let a row pair a setter with its getter. All rows act on the fixture's
        // sender, so the second channel row starts from the 15 stored by the first.
        void (MIDISender::*set)(std::int32_t);
        std::int32_t (MIDISender::*get)() const;
        std::int32_t value, stored;
    };
    const Row rows[] = {
        {"channel above", &MIDISender::setChannel, &MIDISender::channel, 20, 15},
        {"channel below", &MIDISender::setChannel, &MIDISender::channel, -3, 0},
        {"static velocity", &MIDISender::setStaticVel, &MIDISender::staticVel, 200, 127},
        {"note", &MIDISender::setSingleNote, &MIDISender::singleNote, 128, 127},
        {"threshold", &MIDISender::setSingleNoteThresh, &MIDISender::singleNoteThresh, -1, 0},
        {"off velocity", &MIDISender::setNoteOffVel, &MIDISender::noteOffVel, 999, 127},
        {"range low", &MIDISender::setNoteRangeLow, &MIDISender::noteRangeLow, std::numeric_limits<std::int32_t>::min(), 0},
        {"range high", &MIDISender::setNoteRangeHigh, &MIDISender::noteRangeHigh, 300, 127},
        {"controller", &MIDISender::setCtrl, &MIDISender::ctrl, 128, 127},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (sender.get()->*row.set)(row.value);
        EXPECT_EQ((sender.get()->*row.get)(), row.stored);
    }
}

// Fractions are cut off, not rounded: 0.5 times 127 is 63.5 and gives 63, hex 3f. A range of 60 to
// 72 at 0.5 gives 60 + 6 = 66, hex 42. A velocity of 0.001 times 127 would be cut to 0, which MIDI
// reads as a note-off, so it is raised to 1. An off built here keeps status 8x even with an off
// velocity, as in 82 40 09; it becomes a note-on when sent.
TEST_F(MIDISenderFixture, OwnersBuildTheirMessagesWithTheSettings)
{
    struct Row {
        const char* name;
        std::int32_t type;
        std::function<void(MIDISender&)> setUp;
        double v;
        const char* bytes;   // null: no message
    };
    const auto none = [](MIDISender&) {};
    const Row rows[] = {
        {"single note below the threshold: off", 1, none, 4.0 / 127, "80 00 00"},
        {"single note at the threshold: on, static velocity", 1, none, 5.0 / 127, "90 00 7f"},
        {"velocity from the value", 1, [](MIDISender& s) { s.setStaticVelFlag(false); }, 0.5, "90 00 3f"},
        {"velocity at least 1", 1, [](MIDISender& s) { s.setStaticVelFlag(false); s.setSingleNoteThresh(0); }, 0.001, "90 00 01"},
        {"threshold 0: on above 0", 1, [](MIDISender& s) { s.setSingleNoteThresh(0); }, 0.0, "80 00 00"},
        {"off velocity and channel", 1, [](MIDISender& s) { s.setNoteOffVel(9); s.setChannel(2); s.setSingleNote(64); }, 0,
         "82 40 09"},
        {"note range spreads the value", 2, [](MIDISender& s) { s.setNoteRangeLow(60); s.setNoteRangeHigh(72); }, 0.5,
         "90 42 7f"},
        {"note range, top", 2, [](MIDISender& s) { s.setNoteRangeLow(60); s.setNoteRangeHigh(72); }, 1.0, "90 48 7f"},
        {"controller value", 4, [](MIDISender& s) { s.setCtrl(7); }, 0.5, "b0 07 3f"},
        {"controller value, top", 4, none, 1.0, "b0 00 7f"},
        {"values beyond 0..1 are held in range", 4, none, 3.0, "b0 00 7f"},
        {"NaN makes no message", 4, none, NaN, nullptr},
        {"another type makes no message", 16, none, 0.5, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No destination is chosen, since building a message does not need one.
        const auto s = std::make_shared<MIDISender>(manager);
        s->setSenderType(row.type);
        row.setUp(*s);
        const auto m = s->messageForValue(row.v);
        // Rows without bytes, NaN and the unhandled type 16, must give a null message; going on
        // here keeps the code below from dereferencing it.
        if (!row.bytes) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(QString::fromLatin1(m->bytes().toHex(' ')), row.bytes);
    }
}

TEST_F(MIDISenderFixture, WithoutADestinationNothingGoesOut)
{
    sender->setSenderType(MIDISender::TypeController);
    // With two destinations, 2 is one past the last index and -1 lies before the first. Both clear
    // the port.
    for (qint64 bad : {qint64(2), qint64(-1)}) {
        SCOPED_TRACE(bad);
        sender->switchToOutPortAtIndex(bad);
        EXPECT_FALSE(sender->outPort());
        EXPECT_EQ(sender->outputLabel(), "Synth:In") << "the label stays";
        // Forced, to show that force lifts the repeat check but does not replace a destination.
        send(*sender, {{0xB0, 0, 10, true}});
        EXPECT_EQ(received(), QStringList());
        // Nothing has been sent earlier in this test, so the whole list can be checked. The
        // sender's virtual output is no fallback: it too stays silent without a chosen
        // destination.
        EXPECT_TRUE(backend->receivedFromVirtualDestination("From Mirx").isEmpty());
    }
    // Passes if the call returns; the port is still unset at this point.
    sender->sendMIDI(nullptr, true);

    sender->switchToOutPortAtIndex(1);
    EXPECT_EQ(sender->outputLabel(), "Box:Port 1");
    send(*sender, {{0xB0, 0, 10}});
    // Read straight from the Box port, because received() compares Synth with the virtual output
    // and the two differ here.
    EXPECT_EQ(hex(backend->receivedAtDestination(box)), QStringList{"b0 00 0a"});
}

TEST_F(MIDISenderFixture, TheDestinationIsFoundAgainByFullNameAfterASetupChange)
{
    sender->setSenderType(MIDISender::TypeController);
    backend->removePort(synth);
    manager->rescan();
    EXPECT_FALSE(sender->outPort());
    // Has no destination and must vanish. Had it reached the virtual output, the received() call
    // at the end would find two messages there against one at Synth.
    send(*sender, {{0xB0, 0, 1}});

    // The new identifier replaces the old one because received() looks the port up by it.
    synth = backend->addDestination("Synth", "In");
    manager->rescan();
    ASSERT_TRUE(sender->outPort());
    EXPECT_EQ(sender->outPort()->fullName(), "Synth:In");
    seenSynth = 0;   // a new port of the same name
    send(*sender, {{0xB0, 0, 2}});
    EXPECT_EQ(received(), QStringList{"b0 00 02"});
}

TEST_F(MIDISenderFixture, SnapshotsRoundTripAndOlderLabelsAreUpgraded)
{
    // Neither outputLabel2 nor noteOffVel is in this first snapshot: no destination was chosen and
    // the off velocity is 0.
    const auto fresh = std::make_shared<MIDISender>(manager);
    EXPECT_EQ(fresh->createSnapshot(),
              (QVariantMap{{"senderType", qint64(0)}, {"channel", qint64(0)}, {"singleNote", qint64(0)},
                           {"staticVelFlag", true}, {"staticVel", qint64(127)}, {"singleNoteThresh", qint64(5)},
                           {"noteRangeLow", qint64(0)}, {"noteRangeHigh", qint64(127)}, {"noteRangeSendNoteoffs", true},
                           {"noteRangeMutexNoteoffs", false}, {"ctrl", qint64(0)}}));

    // An older snapshot names the destination by its short name.
    fresh->loadSnapshot({{"outputLabel", "Port 1"}, {"senderType", qint64(4)}});
    // The short name "Port 1" is resolved to the full name, which is then saved under
    // outputLabel2; the old key is not written again.
    EXPECT_EQ(fresh->outputLabel(), "Box:Port 1");
    ASSERT_TRUE(fresh->outPort());
    EXPECT_EQ(fresh->createSnapshot().value("outputLabel2"), "Box:Port 1");
    EXPECT_FALSE(fresh->createSnapshot().contains("outputLabel"));

    // Every value set from here on differs from its default, so a setting lost in saving or
    // loading would make the two snapshots unequal.
    sender->setSenderType(2);
    sender->setChannel(9);
    sender->setSingleNote(64);
    sender->setStaticVelFlag(false);
    sender->setStaticVel(99);
    sender->setNoteOffVel(12);
    sender->setSingleNoteThresh(30);
    sender->setNoteRangeLow(40);
    sender->setNoteRangeHigh(50);
    sender->setNoteRangeSendNoteoffs(false);
    sender->setNoteRangeMutexNoteoffs(true);
    sender->setCtrl(77);
    const QVariantMap saved = sender->createSnapshot();
    const auto loaded = std::make_shared<MIDISender>(manager);
    loaded->loadSnapshot(saved);
    EXPECT_EQ(loaded->createSnapshot(), saved);
    // The same node, not just the same name: both senders got it from one manager.
    EXPECT_EQ(loaded->outPort(), sender->outPort());

    // Values out of range are clamped, wrong types passed over; the two keys written only when
    // set fall back to their defaults.
    loaded->loadSnapshot({{"channel", qint64(40)}, {"ctrl", "7"}, {"staticVel", NaN}, {"outputLabel", "nobody"}});
    // What the load could not use stays as it was: the text "7" leaves ctrl at 77, NaN leaves
    // staticVel at 99, and the unknown label leaves the destination. Keys absent from the map,
    // such as singleNote, keep their values too.
    QVariantMap expected = saved;
    expected["channel"] = qint64(15);
    // Removed rather than set to 0, because an off velocity of 0 is not written to a snapshot.
    expected.remove("noteOffVel");
    expected["noteRangeMutexNoteoffs"] = false;
    EXPECT_EQ(loaded->createSnapshot(), expected);
}

TEST_F(MIDISenderFixture, ADeletedSenderSendsNothing)
{
    sender->setSenderType(MIDISender::TypeController);
    sender->prepareToBeDeleted();
    // Forced, so the silence cannot come from the repeat check.
    send(*sender, {{0xB0, 0, 1, true}});
    EXPECT_EQ(received(), QStringList());
    EXPECT_FALSE(sender->outPort());
    sender->setChannel(4);
    // Still the default 0: the setter was ignored after deletion.
    EXPECT_EQ(sender->channel(), 0);
}

} // namespace
