/*
 * Checks the manager without any system MIDI: virtual ports stand in for devices, and each test
 * has an address space and a defaults file of its own. Most tests hand parsed messages straight to
 * receivedMIDI, which dispatches before it returns, so nodes and notifications can be read at
 * once. Where bytes enter through a port, or the poll loop runs, the work is on another thread and
 * the test waits for its result. Setup changes are made by altering the backend's ports and then
 * calling rescan(), since the manager's lists stay as they were until then. Source keys and note
 * names are checked from tables without a manager.
 */
#include "control/input/M5MIDIManager.h"

#include "control/input/InputSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIParser.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns hex text into parsed messages. QByteArray::fromHex skips characters that are not hex
// digits, so spaces in the text are harmless.
QList<PLMIDIMessage::Ptr> messages(const char* hex)
{
    return PLMIDIParser::parseAll(QByteArray::fromHex(hex));
}

// What the detect and dedicated notifications carried.
class NotificationLog {
public:
    struct Entry {
        QString name;
        // Kept only to compare its address with the message's; the shared pointer in message is
        // what keeps the object alive.
        const void* object;
        OSCNode::Ptr node;
        PLMIDIMessage::Ptr message;
    };
    NotificationLog()
    {
        for (const QString& n : {PLMIDIDetectNotification, PLMIDIDedicatedNotification})
            tokens_.emplace_back(NotificationCenter::defaultCenter().addObserver(n, nullptr, [this](const PLNotification& p) {
                // Observers run on whichever thread posts, which for incoming MIDI can be the
                // input thread, so entries are added under the lock.
                std::lock_guard g(lock_);
                entries_.append({p.name, p.object, M5MIDIManager::nodeFromDetectNotification(p),
                                 M5MIDIManager::messageFromDetectNotification(p)});
            }));
    }
    // Hands over the entries and leaves the list empty, so each case sees only what it caused
    // itself.
    QList<Entry> take()
    {
        std::lock_guard g(lock_);
        return std::exchange(entries_, {});
    }

private:
    std::mutex lock_;
    QList<Entry> entries_;
    // Declared last and therefore destroyed first, while the lock and the list that the observers
    // write to still exist.
    std::vector<PLObserverToken> tokens_;
};

class PollCounter : public PLMIDIPollTarget {
public:
    void bang() override { ++bangs; }
    // Atomic because the poll thread increments it while the test thread reads it.
    std::atomic<int> bangs{0};
};

// Fixture with two sources that share the name "Out" and differ only in their device. Their full
// names, "Keys:Out" and "Pads:Out", are distinct, so a test can tell a look-up by full name from
// one by plain name.
class MIDIManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        // Both sources are added before create(), so the manager's first scan finds them and the
        // look-ups below need no rescan.
        keysId = backend->addSource("Keys", "Out");
        padsId = backend->addSource("Pads", "Out");
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("Test");
        s.midi.backends = {backend};
        s.space = space;
        s.defaults = defaults.get();
        manager = M5MIDIManager::create(std::move(s));
        keys = manager->findSourceNodeWithFullName("Keys:Out");
        pads = manager->findSourceNodeWithFullName("Pads:Out");
        ASSERT_TRUE(keys && pads);
    }
    void TearDown() override
    {
        manager->prepareToBeDeleted();
        // Seams set by a test hold lambdas that refer to its local variables, so none may stay set
        // for the next test.
        PLSeams::resetAll();
    }
    // Only looks the node up and does not make it, so the tests can use it to prove that an
    // address was never created.
    OSCNode::Ptr node(const QString& address) const { return space->findNodeForAddress(address); }
    // Null both when the node is missing and when it exists but has received nothing; tests that
    // care about the difference check node() as well.
    OSCMessage::Ptr last(const QString& address) const
    {
        const OSCNode::Ptr n = node(address);
        return n ? n->lastReceivedMessage() : nullptr;
    }
    QVariantMap storedStates() const { return defaults->dictionaryForKey("midiSourcesEnabledDict2"); }

    QTemporaryDir dir;
    // The manager keeps a plain pointer to this store, so the store is declared before it and
    // outlives it.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    QString keysId, padsId;
    M5MIDIManager::Ptr manager;
    PLMIDINode::Ptr keys, pads;
};

} // namespace

// --- source keys and note names

TEST(MIDISourceKeys, ComponentsOfKeys)
{
    // The rejected keys probe one rule at a time: channels outside 1-16, numbers above 127, signs,
    // spaces or nothing inside the brackets, a missing bracket, text after the key, other letter
    // case, and a number too long for an integer. Leading zeros are accepted: "/ch. 07/note [007]"
    // is channel 7, note 7. A device name may contain slashes, as "Bus/1" does, but may not be
    // missing, as in "/MTC".
    struct Case {
        QString key;
        QVariantMap components;
    } cases[] = {
        {"/ch. 1/note [60]", {{"type", 1}, {"channel", 1}, {"number", 60}}},
        {"/ch. 16/ctrl [0]", {{"type", 2}, {"channel", 16}, {"number", 0}}},
        {"/ch. 3/ctrl [127]", {{"type", 2}, {"channel", 3}, {"number", 127}}},
        {"/ch. 2/pitch wheel", {{"type", 3}, {"channel", 2}}},
        {"/ch. 4/channel pressure", {{"type", 4}, {"channel", 4}}},
        {"/ch. 5/pgm.chg.", {{"type", 5}, {"channel", 5}}},
        {"/Keys:Out/MTC", {{"type", 6}, {"device", "Keys:Out"}}},
        {"/Bus/1/MTC", {{"type", 6}, {"device", "Bus/1"}}},
        {" ch. 7/note [1]/ ", {{"type", 1}, {"channel", 7}, {"number", 1}}},   // normalised first
        {"/ch. 07/note [007]", {{"type", 1}, {"channel", 7}, {"number", 7}}},
        {"/ch. 17/note [60]", {{"type", 0}}},
        {"/ch. 0/note [60]", {{"type", 0}}},
        {"/ch. 1/note [128]", {{"type", 0}}},
        {"/ch. x/ctrl [1]", {{"type", 0}}},
        {"/ch. 1/ctrl [1", {{"type", 0}}},
        {"/ch. 1/ctrl []", {{"type", 0}}},
        {"/ch. 1/ctrl [-1]", {{"type", 0}}},
        {"/ch. 1/ctrl [ 1]", {{"type", 0}}},
        {QString::fromUtf8("/ch. \u0661/ctrl [1]"), {{"type", 0}}},   // digits are ASCII digits
        {"/ch. 99999999999999999999/ctrl [1]", {{"type", 0}}},
        {"/ch.1/note [60]", {{"type", 0}}},
        {"/ch. 1/note [60]/x", {{"type", 0}}},
        {"/ch. 1", {{"type", 0}}},
        {"/MTC", {{"type", 0}}},
        {"/ch. 1/Note [60]", {{"type", 0}}},
        {"/OSC/mixer/fader1", {{"type", 0}}},
        {"", {{"type", 0}}},
        {QString(), {{"type", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QVariantMap got = M5MIDIManager::componentsForSourceKey(c.key);
        // Equal key lists mean that no component is missing and none is extra, for instance no
        // "number" for a pitch wheel. The loop then only has to compare values.
        ASSERT_EQ(got.keys(), c.components.keys());
        for (auto it = c.components.constBegin(); it != c.components.constEnd(); ++it) {
            if (it.key() == "device") {
                EXPECT_EQ(got.value(it.key()).toString(), it->toString());
            } else {
                // The table holds int values while the manager stores qint64, so they are compared
                // as numbers and not as variants.
                EXPECT_EQ(got.value(it.key()).toLongLong(), it->toLongLong()) << qPrintable(it.key());
            }
        }
        // A key looks like a MIDI source exactly when its type is not 0, so the two functions must
        // agree on every row.
        EXPECT_EQ(M5MIDIManager::sourceKeyLooksLikeMIDISource(c.key), c.components.value("type").toInt() != 0);
    }
}

TEST(MIDISourceKeys, KeysForTypes)
{
    // Channel and number are checked only for the types that use them: a pitch wheel takes number
    // 999 and a timecode takes channel 0. Slashes around a device are dropped, so "//Keys:Out/"
    // gives "/Keys:Out/MTC", while "/" leaves no device and gives no key.
    struct Case {
        int type, channel, number;
        QString device;
        QString key;   // null: none
    } cases[] = {
        {1, 1, 60, "", "/ch. 1/note [60]"},
        {2, 16, 0, "", "/ch. 16/ctrl [0]"},
        {3, 2, 999, "", "/ch. 2/pitch wheel"},   // the number matters only for notes and controllers
        {4, 3, -1, "", "/ch. 3/channel pressure"},
        {5, 4, 0, "", "/ch. 4/pgm.chg."},
        {6, 0, 0, "Keys:Out", "/Keys:Out/MTC"},
        {6, 0, 0, "//Keys:Out/", "/Keys:Out/MTC"},
        {6, 0, 0, "/", QString()},
        {6, 0, 0, "", QString()},
        {0, 1, 1, "", QString()},
        {7, 1, 1, "", QString()},
        {-1, 1, 1, "", QString()},
        {1, 0, 60, "", QString()},
        {1, 17, 60, "", QString()},
        {3, 17, 0, "", QString()},
        {1, 1, 128, "", QString()},
        {2, 1, -1, "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.channel << " " << c.number << " " << c.device.toStdString());
        const QString key = M5MIDIManager::sourceKeyForType(c.type, c.channel, c.number, c.device);
        EXPECT_EQ(key, c.key);
        // QString compares a null string equal to an empty one, so the line above would accept ""
        // where null is promised. This one tells them apart.
        EXPECT_EQ(key.isNull(), c.key.isNull());
    }
}

// The two are inverse on every valid key.
TEST(MIDISourceKeys, KeysAndComponentsAreInverse)
{
    for (int channel = 1; channel <= 16; ++channel) {
        for (int type = 1; type <= 5; ++type) {
            // Notes and controllers run through 128 numbers and the other three types once, which
            // makes 2 * 128 + 3 = 259 keys for a channel and 4144 in all.
            for (int number = 0; number <= (type <= 2 ? 127 : 0); ++number) {
                const QString key = M5MIDIManager::sourceKeyForType(type, channel, number, QString());
                const QVariantMap c = M5MIDIManager::componentsForSourceKey(key);
                ASSERT_EQ(c.value("type").toInt(), type) << qPrintable(key);
                ASSERT_EQ(c.value("channel").toInt(), channel) << qPrintable(key);
                if (type <= 2) {
                    ASSERT_EQ(c.value("number").toInt(), number) << qPrintable(key);
                }
                // For types 3 to 5 the map has no "number", so value() yields an invalid variant
                // and toInt() gives 0, which those types ignore.
                ASSERT_EQ(M5MIDIManager::sourceKeyForType(type, c.value("channel").toInt(), c.value("number").toInt(),
                                                          QString()),
                          key);
            }
        }
    }
    // Timecode is checked apart from the loop because its key depends on a device and has neither
    // channel nor number.
    const QVariantMap mtc = M5MIDIManager::componentsForSourceKey("/Keys:Out/MTC");
    EXPECT_EQ(M5MIDIManager::sourceKeyForType(6, 0, 0, mtc.value("device").toString()), "/Keys:Out/MTC");
}

TEST(MIDISourceKeys, NaturalNoteNames)
{
    // The octave changes between B and C. For 60, (60 + 3) mod 12 = 3 steps from A is C, and
    // ceil(25 / 12) = 3 gives C3; for 59 the pitch class is B and ceil(24 / 12) = 2 gives B2.
    // Negative notes follow the same rule: -1 is B with ceil(-36 / 12) = -3.
    struct Case {
        int note;
        const char* name;
    } cases[] = {
        {60, "C3"}, {59, "B2"}, {0, "C-2"}, {127, "G8"}, {61, "C#3"}, {69, "A3"},
        {57, "A2"}, {35, "B0"}, {36, "C1"}, {11, "B-2"}, {12, "C-1"}, {-1, "B-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(M5MIDIManager::naturalNameForMIDINoteValue(c.note), c.name);
    }
}

// --- dispatch

TEST_F(MIDIManagerTest, EveryKindOfMessageReachesItsNode)
{
    NotificationLog log;
    // None means that the message reaches its node but posts nothing, as clock, transport and song
    // position do. Detect is also expected where no node is reached.
    enum Notified { None, Detect };
    // Seven-bit values are divided by 127 and the pitch wheel by 16383. The wheel sends its low
    // seven bits first, so e0 00 40 is 0x40 << 7 = 8192, slightly above one half. Song position
    // stays a raw count: f2 10 20 is (0x20 << 7) | 0x10 = 4112.
    struct Case {
        const char* what;
        const char* bytes;
        bool fromPads;
        const char* address;   // nullptr: no node
        double value;
        Notified notified;
    } cases[] = {
        {"control change", "b00740", false, "/MIDI/ch. 1/ctrl [7]", 64 / 127.0, Detect},
        {"the same control on another device", "b00740", true, "/MIDI/ch. 1/ctrl [7]", 64 / 127.0, Detect},
        {"note off sends 0", "803c40", false, "/MIDI/ch. 1/note [60]", 0, Detect},
        {"note on", "903c64", false, "/MIDI/ch. 1/note [60]", 100 / 127.0, Detect},
        {"note on with velocity 0", "903c00", false, "/MIDI/ch. 1/note [60]", 0, Detect},
        {"channel 16", "9f3c7f", false, "/MIDI/ch. 16/note [60]", 1.0, Detect},
        {"polyphonic key pressure", "a13c20", false, "/MIDI/ch. 2/note [60]", 32 / 127.0, Detect},
        {"program change", "c005", false, "/MIDI/ch. 1/pgm.chg.", 5 / 127.0, Detect},
        {"channel pressure", "d564", false, "/MIDI/ch. 6/channel pressure", 100 / 127.0, Detect},
        {"pitch wheel at the top", "e07f7f", false, "/MIDI/ch. 1/pitch wheel", 1.0, Detect},
        {"pitch wheel centred", "e00040", false, "/MIDI/ch. 1/pitch wheel", 8192 / 16383.0, Detect},
        {"pitch wheel at the bottom", "e00000", false, "/MIDI/ch. 1/pitch wheel", 0, Detect},
        {"clock", "f8", false, "/MIDI/Keys:Out/clock", 1, None},
        {"start", "fa", true, "/MIDI/Pads:Out/start", 1, None},
        {"continue", "fb", false, "/MIDI/Keys:Out/continue", 1, None},
        {"stop", "fc", false, "/MIDI/Keys:Out/stop", 1, None},
        {"song position, not normalised", "f21020", false, "/MIDI/Keys:Out/songpos", (0x20 << 7) | 0x10, None},
        {"active sensing", "fe", false, nullptr, 0, Detect},
        {"reset", "ff", false, nullptr, 0, Detect},
        {"tune request", "f6", false, nullptr, 0, Detect},
        {"song select", "f303", false, nullptr, 0, Detect},
        {"another system exclusive", "f07e7f0901f7", false, nullptr, 0, Detect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PLMIDINode::Ptr from = c.fromPads ? pads : keys;
        const QList<PLMIDIMessage::Ptr> in = messages(c.bytes);
        ASSERT_EQ(in.size(), 1);
        // Taken before the message goes in, to show that one without a node adds nothing under
        // /MIDI. The node itself may not exist yet, which counts as 0.
        const qsizetype nodesBefore = node("/MIDI") ? node("/MIDI")->nodeContents().lockCount() : 0;
        manager->receivedMIDI(in, from);
        const auto notes = log.take();
        if (c.address) {
            // The node keeps its last message from earlier cases, so a repeated value proves
            // little by itself. In the second case it is msgInfo that shows the message came from
            // the other device.
            const OSCMessage::Ptr m = last(c.address);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->address(), c.address);
            ASSERT_EQ(m->valueCount(), 1);
            EXPECT_EQ(m->typeTagString(), "d");
            EXPECT_DOUBLE_EQ(m->calculateDoubleValue(), c.value);
            EXPECT_EQ(m->msgInfo(), from->fullName());
        } else {
            EXPECT_EQ(node("/MIDI")->nodeContents().lockCount(), nodesBefore);   // "ch. 1" is there already
        }
        if (c.notified == None) {
            EXPECT_TRUE(notes.isEmpty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0].name, PLMIDIDetectNotification);
        // The object is the very message that was passed in and not a copy, and the user info
        // carries the same one as a shared pointer.
        EXPECT_EQ(notes[0].object, in[0].get());
        EXPECT_EQ(notes[0].message, in[0]);
        // When no node was reached the notification carries none, which is how an observer can
        // tell the two kinds apart.
        EXPECT_EQ(notes[0].node, c.address ? node(c.address) : nullptr);
    }
    EXPECT_EQ(node("/MIDI")->nodeType(), OSCNodeDirectory);
    EXPECT_TRUE(node("/MIDI/ch. 1"));   // made for system messages too
}

// With 14-bit control changes on, controllers 0-31 and 32-63 are the halves of one value on the
// lower controller's node, kept per source and channel; off, each is a value of its own.
TEST_F(MIDIManagerTest, FourteenBitControlChangesPairTheirHalves)
{
    // The steps build on each other because the halves are remembered. Controller 7 at 0x20 gives
    // 4096 / 16383, and its fine half, controller 39 (0x27) at 0x7f, makes that 4223 / 16383. A
    // new coarse half resets the fine one: "the top" gives 0x7F << 7 = 16256, without the 1 left
    // by the step before. A fine half with no coarse one before it counts from 0, which shows that
    // another source or channel does not share the remembered halves.
    struct Step {
        const char* what;
        bool fourteenBit;
        const char* bytes;
        bool fromPads;
        const char* address;
        double value;
    } steps[] = {
        {"a coarse half alone", true, "b00720", false, "/MIDI/ch. 1/ctrl [7]", (0x20 << 7) / 16383.0},
        {"its fine half", true, "b0277f", false, "/MIDI/ch. 1/ctrl [7]", ((0x20 << 7) | 0x7F) / 16383.0},
        {"a fine half again", true, "b02701", false, "/MIDI/ch. 1/ctrl [7]", ((0x20 << 7) | 1) / 16383.0},
        {"the top", true, "b0077f", false, "/MIDI/ch. 1/ctrl [7]", (0x7F << 7) / 16383.0},
        {"the top, fine", true, "b0277f", false, "/MIDI/ch. 1/ctrl [7]", 1.0},
        {"another source's fine half before a coarse one", true, "b02740", true, "/MIDI/ch. 1/ctrl [7]", 0x40 / 16383.0},
        {"another channel", true, "b12705", false, "/MIDI/ch. 2/ctrl [7]", 5 / 16383.0},
        {"controller 31's pair", true, "b03f02", false, "/MIDI/ch. 1/ctrl [31]", 2 / 16383.0},
        {"controller 64 stays seven bits", true, "b04040", false, "/MIDI/ch. 1/ctrl [64]", 64 / 127.0},
        {"off: the fine controller is one of its own", false, "b0277f", false, "/MIDI/ch. 1/ctrl [39]", 1.0},
        {"off: seven bits", false, "b00720", false, "/MIDI/ch. 1/ctrl [7]", 0x20 / 127.0},
    };
    for (const Step& c : steps) {
        SCOPED_TRACE(c.what);
        // Stored before the bytes are parsed, so that parsing and dispatch both run under the
        // setting of this step.
        PLMIDIFourteenBitCCs.store(c.fourteenBit);
        manager->receivedMIDI(messages(c.bytes), c.fromPads ? pads : keys);
        const OSCMessage::Ptr m = last(c.address);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(m->calculateDoubleValue(), c.value);
    }
    // The setting is global to the process, so it is put back to seven bits for the tests that
    // follow.
    PLMIDIFourteenBitCCs.store(false);
    // The fine half of controller 31 went to the node of 31, so a node for 63 was never made.
    EXPECT_FALSE(node("/MIDI/ch. 1/ctrl [63]"));
}

TEST_F(MIDIManagerTest, NothingHappensWithoutASourceOrMessages)
{
    NotificationLog log;
    manager->receivedMIDI(messages("903c64"), nullptr);
    manager->receivedMIDI({}, keys);
    // A list holding only a null message is a case apart from an empty list: the entry has to be
    // skipped without being looked into.
    manager->receivedMIDI({nullptr}, keys);
    EXPECT_FALSE(node("/MIDI/ch. 1/note [60]"));
    // Without a usable message and a source, not even the channel node is made.
    EXPECT_FALSE(node("/MIDI/ch. 1"));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(MIDIManagerTest, DedicatedSourcesReachTheirNamedNodeOnly)
{
    NotificationLog log;
    ASSERT_TRUE(manager->dedicateSourceKey("/ch. 1/ctrl [7]", "Master"));
    manager->receivedMIDI(messages("b00740"), keys);
    const OSCMessage::Ptr m = last("/Dedicated MIDI/Master");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->address(), "/Dedicated MIDI/Master");
    EXPECT_DOUBLE_EQ(m->calculateDoubleValue(), 64 / 127.0);
    EXPECT_EQ(m->msgInfo(), "Keys:Out");
    // The dedicated node replaces the usual one, so the same control does not also show up under
    // /MIDI.
    EXPECT_FALSE(node("/MIDI/ch. 1/ctrl [7]"));
    auto notes = log.take();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].name, PLMIDIDedicatedNotification);
    EXPECT_EQ(notes[0].node, node("/Dedicated MIDI/Master"));

    // A published name whose node is gone: nothing is dispatched or made, the notification says so.
    space->setNode(nullptr, "/Dedicated MIDI/Master");
    manager->receivedMIDI(messages("b00741"), keys);
    EXPECT_FALSE(node("/Dedicated MIDI/Master"));
    EXPECT_FALSE(node("/MIDI/ch. 1/ctrl [7]"));
    notes = log.take();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].name, PLMIDIDedicatedNotification);
    EXPECT_FALSE(notes[0].node);

    // A device's timecode can be dedicated too; clock and transport never are.
    ASSERT_TRUE(manager->dedicateSourceKey("/Keys:Out/MTC", "Show clock"));
    // The message is a full frame at 00:00:00:00, which gives the source a whole position at once.
    // The f1 00 that follows is only one of the eight quarter-frame pieces and would reach no node
    // by itself.
    ASSERT_TRUE(keys->_noteTimecode(*messages("f07f7f010100000000f7").first()));   // a position to pass on
    manager->receivedMIDI(messages("f100"), keys);
    EXPECT_TRUE(last("/Dedicated MIDI/Show clock"));
    EXPECT_FALSE(node("/MIDI/Keys:Out/MTC"));
    // The key is accepted and published, yet clock messages are never looked up among dedicated
    // keys, so the beat still arrives at the device's own node.
    ASSERT_TRUE(manager->dedicateSourceKey("/Keys:Out/clock", "Beat"));
    manager->receivedMIDI(messages("f8"), keys);
    EXPECT_TRUE(last("/MIDI/Keys:Out/clock"));
    EXPECT_FALSE(last("/Dedicated MIDI/Beat"));
}

TEST_F(MIDIManagerTest, ComponentsForPublishedNames)
{
    ASSERT_TRUE(manager->dedicateSourceKey("/ch. 2/note [61]", "Master"));
    // The name is found in spite of its case. The map is compared as a whole, so the numbers are
    // written as qint64, the type the manager stores.
    EXPECT_EQ(manager->componentsForPublishedName("master"),
              QVariantMap({{"type", qint64(1)}, {"channel", qint64(2)}, {"number", qint64(61)}}));
    EXPECT_TRUE(manager->componentsForPublishedName("Nobody").isEmpty());
    EXPECT_TRUE(manager->componentsForPublishedName(QString()).isEmpty());
    ASSERT_TRUE(manager->dedicateSourceKey("/not/midi", "Odd"));
    // A published key that is not MIDI gives a map with type 0, while an unknown name gives an
    // empty map, so a caller can tell the two apart.
    EXPECT_EQ(manager->componentsForPublishedName("Odd"), QVariantMap({{"type", qint64(0)}}));
}

// The whole way in: bytes from a port, the input thread, the node.
TEST_F(MIDIManagerTest, PortsDriveTheNodes)
{
    ASSERT_TRUE(backend->sendFromSource(keysId, QByteArray::fromHex("913c64")));
    // The bytes are handled on the input thread, so the node's message may appear some time after
    // sendFromSource has returned.
    ASSERT_TRUE(PLWaitFor([&] { return last("/MIDI/ch. 2/note [60]") != nullptr; }));
    EXPECT_EQ(last("/MIDI/ch. 2/note [60]")->msgInfo(), "Keys:Out");

    // Pieces before the first whole position reach no node (it would hear a time never sent).
    backend->sendFromSource(padsId, QByteArray::fromHex("f140f150f160"));
    // This note serves as a marker. It is sent after the pieces, so once it has arrived they have
    // been handled too, and the check below does not pass merely because it came too early. That
    // relies on input being handled in the order it was sent.
    backend->sendFromSource(keysId, QByteArray::fromHex("913d64"));
    ASSERT_TRUE(PLWaitFor([&] { return last("/MIDI/ch. 2/note [61]") != nullptr; }));
    EXPECT_FALSE(last("/MIDI/Pads:Out/MTC"));

    // 00:00:02:00 at 30 fps in quarter frames, then a full frame of 01:00:00:00.
    backend->sendFromSource(padsId, QByteArray::fromHex("f100f110f122f130f140f150f160f176"));
    ASSERT_TRUE(PLWaitFor([&] {
        const auto m = last("/MIDI/Pads:Out/MTC");
        return m && m->calculateDoubleValue() > 2;
    }));
    // The time in the eight pieces belongs to the moment of the first. The last comes seven
    // quarter frames later, which is 1.75 frames, so the position is 2 + 1.75 / 30, about 2.058
    // seconds.
    EXPECT_DOUBLE_EQ(last("/MIDI/Pads:Out/MTC")->calculateDoubleValue(), 2 + 1.75 / 30);
    EXPECT_DOUBLE_EQ(pads->MTCFPS(), 30.0);
    // A full frame gives its time at once, so nothing is added for pieces in transit. In the hour
    // byte 61 the upper bits are the 30 fps rate and the lower five the hour 1, hence exactly 3600
    // seconds.
    backend->sendFromSource(padsId, QByteArray::fromHex("f07f7f0101610000 00f7"));
    ASSERT_TRUE(PLWaitFor([&] { return last("/MIDI/Pads:Out/MTC")->calculateDoubleValue() == 3600; }));

    // The program's own virtual source is a source like the others.
    ASSERT_TRUE(backend->sendToVirtualSource("To Mirx", QByteArray::fromHex("fa")));
    EXPECT_TRUE(PLWaitFor([&] { return last("/MIDI/To Mirx/start") != nullptr; }));
}

// --- setup changes and enable states

TEST_F(MIDIManagerTest, SetupChangesSaveAndRestoreEnableStatesAroundTheRebuild)
{
    QStringList order;
    // The test rescans three times, but Drums is absent from the lists only before the first
    // rebuild, so the check in the observer is limited to that one.
    bool first = true;
    std::vector<PLObserverToken> tokens;
    for (const QString& n : {PLMIDISetupAboutToChangeNotification, MirxMIDISetupChangedNotification})
        tokens.emplace_back(NotificationCenter::defaultCenter().addObserver(n, nullptr, [&](const PLNotification& p) {
            order.append(p.name);
            EXPECT_EQ(p.object, manager.get());
            if (first && p.name == PLMIDISetupAboutToChangeNotification) {
                EXPECT_FALSE(manager->findSourceNodeWithFullName("Drums:Out"));   // not rebuilt yet
            }
        }));
    InputSeams::midiSetupAboutToChange.set([&] { order.append("about seam"); });
    InputSeams::midiSetupChanged.set([&] { order.append("changed seam"); });

    // The state is changed but not saved here, so it can reach the defaults only through the save
    // that comes before the rebuild.
    keys->setEnabled(false);
    backend->addSource("Drums", "Out");
    manager->rescan();
    first = false;
    // The manager's own observers, which call the seams, were there first.
    EXPECT_EQ(order, QStringList({"about seam", PLMIDISetupAboutToChangeNotification, "changed seam",
                                  MirxMIDISetupChangedNotification}));
    // Drums is missing because the states were saved while the lists still held only the old
    // sources.
    EXPECT_EQ(storedStates(), QVariantMap({{"Keys:Out", false}, {"Pads:Out", true}}));
    EXPECT_FALSE(keys->enabled());
    ASSERT_TRUE(manager->findSourceNodeWithFullName("Drums:Out"));
    // A source without a stored state starts out enabled.
    EXPECT_TRUE(manager->findSourceNodeWithFullName("Drums:Out")->enabled());

    // Unplugged and plugged in again: the state comes back before the port ever opens.
    backend->removePort(keysId);
    // This rescan lets the manager drop the old node, and the state of Keys is saved just before
    // that, while the node is still in the list.
    manager->rescan();
    const QString again = backend->addSource("Keys", "Out");
    manager->rescan();
    const PLMIDINode::Ptr back = manager->findSourceNodeWithFullName("Keys:Out");
    ASSERT_TRUE(back);
    // The fixture still holds the old node, so its address cannot have been reused and the new one
    // really is another object. Its disabled state can therefore only have come from the defaults.
    EXPECT_NE(back, keys);
    EXPECT_FALSE(back->enabled());
    EXPECT_FALSE(backend->isSourceOpen(again));
}

TEST_F(MIDIManagerTest, SavingMergesIntoTheStoredStates)
{
    // The stored map has one source that is absent now and one whose state is about to change.
    // After saving, the first is kept, the second is overwritten and Pads is added.
    defaults->setObject(QVariantMap({{"Gone:Port", false}, {"Keys:Out", true}}), "midiSourcesEnabledDict2");
    keys->setEnabled(false);
    manager->saveSourceEnableStatesToDefaults();
    EXPECT_EQ(storedStates(), QVariantMap({{"Gone:Port", false}, {"Keys:Out", false}, {"Pads:Out", true}}));
    manager->clearEnableStatesFromDefaults();
    // Clearing writes an empty dictionary and does not remove the entry, so the key is still
    // present afterwards.
    EXPECT_TRUE(defaults->hasKey("midiSourcesEnabledDict2"));
    EXPECT_TRUE(storedStates().isEmpty());
}

TEST_F(MIDIManagerTest, WithoutSourcesTheStoredStatesAreLeftAlone)
{
    backend->removePort(keysId);
    backend->removePort(padsId);
    manager->rescan();
    // The manager's own virtual source "To Mirx" is not in this array, so removing both devices
    // brings the count to 0.
    ASSERT_EQ(manager->sourceArray().lockCount(), 0);
    const QVariantMap stored{{"Keys:Out", false}};
    defaults->setObject(stored, "midiSourcesEnabledDict2");
    manager->saveSourceEnableStatesToDefaults();
    EXPECT_EQ(storedStates(), stored);
    // Clearing is skipped as well when there are no sources, so the states of devices that are
    // unplugged at the moment survive it.
    manager->clearEnableStatesFromDefaults();
    EXPECT_EQ(storedStates(), stored);
}

TEST_F(MIDIManagerTest, LoadingTakesTheFullNamesElseTheOlderNames)
{
    // The older dictionary goes by plain name, so its single entry "Out" disables both sources. It
    // is read only when the newer entry is absent: with a full-name dictionary stored, or even a
    // value of the wrong kind, it is ignored, and in the latter case both sources stay enabled.
    struct Case {
        const char* what;
        QVariant current, older;   // invalid: absent
        bool keys, pads;
    } cases[] = {
        {"nothing stored", {}, {}, true, true},
        {"by full name", QVariantMap({{"Keys:Out", false}}), {}, false, true},
        {"the older key, by name", {}, QVariantMap({{"Out", false}}), false, false},
        {"the full names win", QVariantMap({{"Pads:Out", false}}), QVariantMap({{"Out", true}}), true, false},
        {"a stored value of the wrong kind", QStringLiteral("off"), QVariantMap({{"Out", false}}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading touches only sources that have a stored state, so both are enabled first;
        // otherwise a state from the case before would linger.
        keys->setEnabled(true);
        pads->setEnabled(true);
        defaults->setObject(c.current, "midiSourcesEnabledDict2");
        defaults->setObject(c.older, "midiSourcesEnabledDict");
        manager->loadSourceEnableStatesFromDefaults();
        EXPECT_EQ(keys->enabled(), c.keys);
        EXPECT_EQ(pads->enabled(), c.pads);
        // Disabling a source closes its port and enabling it opens the port again, so the loaded
        // state must show in the backend at once.
        EXPECT_EQ(backend->isSourceOpen(keysId), c.keys);
    }
}

// --- output side

TEST_F(MIDIManagerTest, EchoDestinationsAndSending)
{
    const QString keysIn = backend->addDestination("Keys", "Out");   // the same port both ways
    backend->addDestination("Pads", "In");
    backend->addSource("Solo", "X");
    // The manager knows the new ports only after a rescan.
    manager->rescan();
    struct Case {
        const char* source;
        const char* dest;   // nullptr: none
    } cases[] = {
        {"Keys:Out", "Keys:Out"},   // the destination of the same full name
        {"Pads:Out", "Pads:In"},    // else the first of the source's device
        {"Out", "Keys:Out"},        // a plain name finds the first source of that name
        {"Solo:X", nullptr},
        {"Drums:Out", nullptr},
        {"", nullptr},
        {"To Mirx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString dest = manager->defaultEchoDestNameForSrcNamed(c.source);
        EXPECT_EQ(dest, c.dest ? QString(c.dest) : QString());
    }

    const auto cc = PLMIDIMessage::createFromVals(0xB0, 0, 7, 64);
    EXPECT_TRUE(manager->sendMsgToDestWithFullName(cc, manager->defaultEchoDestNameForSrcNamed("Keys:Out")));
    EXPECT_EQ(backend->receivedAtDestination(keysIn), QList<QByteArray>({QByteArray::fromHex("b00740")}));
    EXPECT_EQ(manager->virtualDest()->fullName(), "From Mirx");
    EXPECT_EQ(manager->virtualSource()->fullName(), "To Mirx");
    // The virtual destination is the port the program sends from, so its output is read back on
    // the side of the programs listening to "From Mirx".
    EXPECT_TRUE(manager->virtualDest()->sendMsg(cc));
    EXPECT_EQ(backend->receivedFromVirtualDestination("From Mirx"), QList<QByteArray>({QByteArray::fromHex("b00740")}));
}

// --- poll loop

TEST_F(MIDIManagerTest, PollTargetsAreBangedOnTheirOwnThreadUntilTheyLeave)
{
    // The loop object exists from the start, but its thread runs only once a target has
    // registered.
    EXPECT_FALSE(manager->pollLoopRunning());
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    nc.post(PLMIDIRegisterForPollNotification, nullptr, {});   // no target: nothing
    EXPECT_FALSE(manager->pollLoopRunning());

    auto a = std::make_shared<PollCounter>(), b = std::make_shared<PollCounter>();
    // The variant must hold a shared pointer to the base class. One holding a pointer to
    // PollCounter would be a different type to QVariant, and the manager would find no target in
    // it.
    const QVariantMap infoA{{M5MIDIManager::kPollTargetKey, QVariant::fromValue(std::shared_ptr<PLMIDIPollTarget>(a))}};
    const QVariantMap infoB{{M5MIDIManager::kPollTargetKey, QVariant::fromValue(std::shared_ptr<PLMIDIPollTarget>(b))}};
    nc.post(PLMIDIRegisterForPollNotification, a.get(), infoA);
    nc.post(PLMIDIRegisterForPollNotification, b.get(), infoB);
    nc.post(PLMIDIRegisterForPollNotification, a.get(), infoA);   // once only
    EXPECT_TRUE(manager->pollLoopRunning());
    const auto list = manager->pollArray().lockCreateArrayCopy();
    // Registering the first target again added nothing, and the order of registration is kept.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].get(), a.get());
    EXPECT_EQ(list[1].get(), b.get());
    EXPECT_TRUE(PLWaitFor([&] { return a->bangs > 0 && b->bangs > 0; }));

    nc.post(PLMIDIUnregisterForPollNotification, a.get(), infoA);
    EXPECT_EQ(manager->pollArray().lockCount(), 1);
    // Stops the loop and the observers. TearDown calls it once more, so a second call has to be
    // harmless.
    manager->prepareToBeDeleted();
    // Read after the call has returned: the thread must have finished by then, or the count could
    // still rise before it is compared at the end.
    const int after = b->bangs;
    nc.post(PLMIDIRegisterForPollNotification, a.get(), infoA);   // no longer observed
    // The one entry left is the second target, which never unregistered; shutting down does not
    // empty the list.
    EXPECT_EQ(manager->pollArray().lockCount(), 1);
    EXPECT_FALSE(manager->pollLoopRunning());
    EXPECT_EQ(b->bangs, after);
}
