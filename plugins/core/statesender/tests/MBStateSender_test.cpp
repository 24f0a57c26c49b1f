/*
 * Checks the state sender's built-in velocity sets, address parsing, snapshots, teardown and OSC
 * output. The first tests need no network and work on a sender or its static functions directly.
 * The OSC fixture sends real messages over loopback to a port of its own and compares them, in
 * order, as text lines. A numbered marker message closes each batch, so a test can also show that
 * nothing was sent.
 */
#include "plugins/core/statesender/MBStateSender.h"

#include "control/input/M5OSCManager.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/osc/tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

// It stays in the global namespace, QString's own, so that GoogleTest's argument-dependent lookup
// finds it and failures print readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Keeps the list's order, so the comparisons also check the order of the templates.
QList<double> numbersOf(const QList<MBStateSenderTemplate::Ptr>& templates)
{
    QList<double> out;
    for (const auto& t : templates)
        out.append(t->number());
    return out;
}

PLNodeReceiver::Ptr receiver(const QString& src)
{
    return PLNodeReceiver::createWithSrc(src, false);
}

TEST(MBStateSender, DevicesGetTheirVelocitiesByCaseSensitivePrefixInTableOrder)
{
    struct Row {
        const char* name;
        QList<double> numbers;
    };
    // The position in a list is the clip state: a Launchpad gets 100 for state 1 and 15 for state
    // 4. Names that match no prefix share the set of the empty name.
    const Row rows[] = {
        {"Akai APC40 mkII", {0, 1, 2, 3, 5}},
        {"APC MINI MIDI 1", {0, 1, 2, 3, 5}},
        {"Launchpad Mini:in", {0, 100, 1, 17, 15}},
        {"Numark ORBIT", {1, 30, 121, 50, 50}},
        {"DS1 MIDI 1", {0, 127, 89, 17, 17}},
        {"Controls", {1, 127, 89, 17, 17}},
        {"launchpad", {0, 0, 0, 127, 127}},     // case matters
        {"My Launchpad", {0, 0, 0, 127, 127}},  // a prefix, not a part
        {"", {0, 0, 0, 127, 127}},
    };
    for (const Row& row : rows) {
        const auto set = MBStateSender::defaultsForMIDIDeviceNamed(row.name);
        EXPECT_EQ(numbersOf(set), row.numbers) << row.name;
        for (qsizetype i = 0; i < set.size(); ++i) {
            // Ties position to state, which is what lets the table above list bare numbers.
            EXPECT_EQ(set.at(i)->clipState(), i) << row.name;
            EXPECT_EQ(set.at(i)->senderType(), MBStateSenderTemplate::TypeInt) << row.name;
            EXPECT_EQ(set.at(i)->keyPath(), "") << row.name;
            EXPECT_EQ(set.at(i)->stringValue(), "") << row.name;
        }
    }
}

TEST(MBStateSender, CoordinatesComeFromTheLastNumbersOfTheAddress)
{
    struct Row {
        QString src;
        QPointF xy;
    };
    // The last component with a number gives y, and the one with a number before it gives x, less
    // one: "ch. 2" and "note [53]" make {1, 53}. A missing number leaves -1, so "/x12y34/9", whose
    // "9" is too short to count, gives {-1, 12}.
    const Row rows[] = {
        {"/MIDI/ch. 2/note [53]", {1, 53}},
        {"/MIDI/ch. 16/ctrl [7]", {15, 7}},
        {"/MIDI/Launchpad/ch. 1/note [0]", {0, 0}},
        {"/OSC/page/3", {-1, -1}},   // one-character components have no number
        {"/a/b", {-1, -1}},
        {"/x12y34/9", {-1, 12}},
        {"/MIDI/ch. 3/pad/note [9]", {2, 9}},   // components without numbers are passed over
        {"/x12y34/z9", {11, 9}},    // the first run of digits
        {"", {-1, -1}},
        {QString(), {-1, -1}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MBStateSender::coordinatesForSrcString(row.src), row.xy) << row.src.toStdString();
}

TEST(MBStateSender, ResetFollowsTheOutputKind)
{
    const auto s = MBStateSender::create();
    EXPECT_EQ(s->templatesArray().lockCount(), 0) << "no output: no templates";
    s->dataSender()->useOSC();
    // Choosing the output and filling the list are separate steps: the templates come from
    // resetToDefault, which goes by the kind set at that moment.
    s->resetToDefault();
    EXPECT_EQ(numbersOf(s->templatesForState(3)), QList<double>{1});
    EXPECT_EQ(numbersOf(s->templatesForState(0)), QList<double>{0});
    EXPECT_EQ(s->templatesArray().lockCount(), 5);
    s->dataSender()->useDMX();
    // The list still holds the five OSC templates here, so this also shows that a reset clears the
    // old set.
    s->resetToDefault();
    EXPECT_EQ(s->templatesArray().lockCount(), 0) << "DMX: no templates";
    s->prepareToBeDeleted();
}

TEST(MBStateSender, SnapshotsRoundTripTheTemplatesInOrder)
{
    const auto s = MBStateSender::create();
    s->dataSender()->useOSC();
    s->resetToDefault();
    // 0.25 is exact as a 32-bit float, so it survives the narrowing in createSnapshot and compares
    // equal below. A value such as 0.1 would not.
    auto t = MBStateSenderTemplate::create(4, 0.25, MBStateSenderTemplate::TypeFloat);
    t->setKeyPath("/color");
    t->setStringValue("red");
    s->templatesArray().lockAddObject(t);
    const QVariantMap snap = s->createSnapshot();
    // Five built-in templates and the added one, which comes last.
    EXPECT_EQ(snap.value("templates").toList().size(), 6);
    EXPECT_EQ(snap.value("templates").toList().last().toMap(),
              (QVariantMap{{"clipState", 4}, {"number", 0.25}, {"senderType", 4}, {"stringValue", "red"}, {"keyPath", "/color"}}));
    EXPECT_EQ(snap.value("dataSender").toMap().value("dataSenderType"), DataSender::KindOSC);

    const auto back = MBStateSender::create();
    back->loadSnapshot(snap);
    // Comparing whole snapshots covers the data sender's settings as well as the templates and
    // their order.
    EXPECT_EQ(back->createSnapshot(), snap);
    EXPECT_EQ(back->dataSender()->dataSenderType(), DataSender::KindOSC);

    // Outside input: wrong types are skipped, present keys applied, missing ones left.
    back->loadSnapshot({{"templates", QVariantList{QVariantMap{{"clipState", 2}, {"number", "7"}}, 3, QVariantMap{}}}});
    // Of the three entries the bare 3 is dropped, while the empty map still makes a template with
    // default values, hence two. They replace the six loaded before.
    ASSERT_EQ(back->templatesArray().lockCount(), 2);
    EXPECT_EQ(back->templatesArray().lockObjectAtIndex(0)->clipState(), 2);
    EXPECT_EQ(back->templatesArray().lockObjectAtIndex(0)->number(), 0.0) << "a string is no number";
    back->prepareToBeDeleted();
    s->prepareToBeDeleted();
}

TEST(MBStateSender, ADeletedSenderDoesNothing)
{
    const auto s = MBStateSender::create();
    s->dataSender()->useOSC();
    s->resetToDefault();
    s->prepareToBeDeleted();
    // The sender had five templates before teardown, so the empty results come from its deleted
    // state and not from an empty list.
    EXPECT_TRUE(s->templatesForState(0).isEmpty());
    EXPECT_TRUE(s->createSnapshot().isEmpty());
    EXPECT_TRUE(s->dataSender()->deleted());
}

// ---- OSC output to a port on loopback

using Inbox = OSCTestInbox;

class MBStateSenderOSC : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
        in = OSCInPort::createWithPort(0, "state sender test in");
        ASSERT_TRUE(in);
        // The inbox is attached before the port starts, so no message can arrive without a
        // receiver.
        in->setDelegate(inbox);
        in->start();
        const auto main = M5OSCManager::mainManager();
        out = main->createNewOutputToAddress("127.0.0.1", in->port(), "MBStateSender test");
        ASSERT_TRUE(out);
        // The marker has its own output port, so it still gets through when the sender's output is
        // switched off.
        marker = OSCOutPort::createWithAddress("127.0.0.1", in->port(), "marker");
        sender = MBStateSender::create();
        sender->dataSender()->useOSC();
        // The sender picks its output by position in the manager's list, so the position is looked
        // up by pointer identity. Other outputs may be in that list too.
        sender->dataSender()->switchToOutPortAtIndex(main->outPortArray().lockIndexOfIdenticalPtr(out));
        ASSERT_EQ(sender->dataSender()->oscSender()->outPort(), out);
        sender->resetToDefault();
    }
    void TearDown() override
    {
        // The sender goes first, while its output still exists; then the output leaves the shared
        // manager, and the input closes last.
        sender->prepareToBeDeleted();
        M5OSCManager::mainManager()->removeOutput(out);
        in->prepareToBeDeleted();
    }
    // What arrived since the last call (a marker sent after them arrives after them on loopback).
    QStringList received()
    {
        const auto m = OSCMessage::createWithAddress("/marker");
        // The number rises with each call, so a marker from an earlier batch cannot end this one.
        m->addInt(++markers);
        marker->sendThisMessage(m);
        return inbox->takeUntil(QStringLiteral("/marker i %1").arg(markers));
    }

    OSCInPort::Ptr in;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    OSCOutPort::Ptr out, marker;
    MBStateSender::Ptr sender;
    int markers = 0;
};

TEST_F(MBStateSenderOSC, EachReceiverGetsItsStatesValuesAtItsOwnAddress)
{
    auto color = MBStateSenderTemplate::create(4, 0.5, MBStateSenderTemplate::TypeFloat);
    color->setKeyPath("/color");
    auto label = MBStateSenderTemplate::create(4, 0, MBStateSenderTemplate::TypeString);
    label->setKeyPath("/label");
    label->setStringValue("live");
    auto asInt = MBStateSenderTemplate::create(4, 0.5, MBStateSenderTemplate::TypeInt);
    asInt->setKeyPath("/int");
    auto other = MBStateSenderTemplate::create(4, 1, 16);   // a type the sender has no output for
    // Together with the built-in one, state 4 now has five templates, and the messages for a
    // receiver are expected in this list order.
    sender->templatesArray().lockAddObjectsFromArray({color, label, asInt, other});

    const QList<PLNodeReceiver::Ptr> receivers = {
        receiver("/OSC/surface/pad1"),
        receiver("/OSC/OSC/pad2"),            // only the one leading component goes
        receiver("/OSC/surface/OSCpad3"),     // later "OSC" text stays
        receiver("/MIDI/ch. 1/note [60]"),    // a MIDI receiver gets nothing from an OSC output
        nullptr,
    };
    // States pair with receivers by position. The first has state 3 and gets 1. The second has
    // state 4 and gets four messages, with 0.5 sent as 0 for the integer type and nothing for type
    // 16. The third has state 0 and gets 0. The MIDI and null receivers add no line.
    sender->updateReceivers(receivers, {3, 4, 0, 4, 4});
    EXPECT_EQ(received(), (QStringList{
                              "/surface/pad1 i 1",
                              "/OSC/pad2 i 1",
                              "/OSC/pad2/color f 0.5",
                              "/OSC/pad2/label s live",
                              "/OSC/pad2/int i 0",
                              "/surface/OSCpad3 i 0",
                          }));
    EXPECT_TRUE(sender->dataSender()->enabled());

    // Lists of different lengths: nothing at all.
    sender->updateReceivers(receivers, {3, 4});
    // Even the receivers that do have a state get nothing: two states for five receivers cancel
    // the whole update.
    EXPECT_EQ(received(), QStringList{});
}

TEST_F(MBStateSenderOSC, WithNoOutputAnUpdateDisablesTheDataSender)
{
    // The fixture had set up a working OSC output, so the silence and the disabled state below
    // come from this switch.
    sender->dataSender()->useNone();
    sender->updateReceivers({receiver("/OSC/surface/pad1")}, {4});
    EXPECT_FALSE(sender->dataSender()->enabled());
    EXPECT_EQ(received(), QStringList{});
}

} // namespace
