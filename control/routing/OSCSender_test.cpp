/*
 * Sends values through real OSC senders over loopback UDP and compares what arrives, written as
 * short text lines, with the expected lines. In the fixture tests an Inbox gathers the lines, and
 * received() sends a numbered marker through a separate port, waits for it and returns what came
 * before it. Most behaviour is laid out in tables whose rows each get a new sender. One test
 * checks the value conversions without a manager, and the last has the separate program oscdump
 * print the messages it receives.
 */
#include "control/routing/OSCSender.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCManager.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/osc/tests/OSCTestSupport.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLWaitFor.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <thread>

// Google Test finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString is, and not in the unnamed one below. Without it a failed comparison would not
// show the text in readable form.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// "/address tags values…", values as oscdump would show them but shorter.
QString lineFor(const OSCMessage& m)
{
    // A message without arguments has an empty tag string, so the join leaves a blank at the end:
    // "/t " and not "/t".
    QStringList parts{m.address(), m.typeTagString()};
    for (const auto& v : m.valueArray()) {
        switch (v->type()) {
        case OSCValInt: parts << QString::number(v->intValue()); break;
        case OSCValLongLong: parts << QString::number(v->longLongValue()); break;
        // Nine significant digits tell any two 32-bit floats apart, and 'g' drops trailing zeros:
        // 0.5 stays "0.5", the largest float gives "3.40282347e+38".
        case OSCValFloat: parts << QString::number(v->floatValue(), 'g', 9); break;
        // Seventeen digits do the same for doubles, so 0.1 reads "0.10000000000000001".
        case OSCValDouble: parts << QString::number(v->doubleValue(), 'g', 17); break;
        case OSCValString: parts << v->stringValue(); break;
        // HexArgb puts alpha first: opaque red is "#ffff0000", opaque blue "#ff0000ff".
        case OSCValColor: parts << v->colorValue().name(QColor::HexArgb); break;
        // Booleans, nil and infinitum carry no data beyond their tag, so the line ends there, as
        // in "/t T".
        default: break;
        }
    }
    return parts.join(' ');
}

// Keeps messages as text in order of arrival. A waiting test is woken by each new line and looks
// again for the one it needs.
class Inbox : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override
    {
        std::lock_guard g(lock_);
        lines_.append(lineFor(*m));
        cv_.notify_all();
    }
    bool waitForLine(const QString& line)
    {
        std::unique_lock g(lock_);
        // The predicate is tested before the first wait, so a line that came earlier is found at
        // once. After 20 seconds without it the result is false, which keeps a lost datagram from
        // hanging the test.
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return lines_.contains(line); });
    }
    // Everything before `line`, which is dropped with them.
    QStringList takeUntil(const QString& line)
    {
        std::lock_guard g(lock_);
        // With the marker at index 2, mid(0, 2) returns the two lines before it and remove(0, 3)
        // takes those and the marker. With no marker, i is -1: the whole list is returned and
        // nothing is removed.
        const qsizetype i = lines_.indexOf(line);
        QStringList before = lines_.mid(0, i);
        lines_.remove(0, i + 1);
        return before;
    }

private:
    // Guards lines_, which the delivering side appends to while the test waits or takes; cv_ is
    // used with it.
    std::mutex lock_;
    std::condition_variable cv_;
    QStringList lines_;
};

// An input on a free loopback port, a manager with one output to it, and a sender on that output.
class OSCSenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no messages go out without
        // the loopback restriction.
        ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
        in = OSCInPort::createWithPort(0, "in");
        ASSERT_TRUE(in);
        // The delegate is set before the port starts, so that no message can arrive while there is
        // nobody to record it.
        in->setDelegate(inbox);
        in->start();
        manager = std::make_shared<OSCManager>();
        // The input was asked for port 0, meaning any free one, so the real number has to be read
        // back from it.
        out = manager->createNewOutputToAddress("127.0.0.1", in->port(), "Out A");
        ASSERT_TRUE(out);
        // Made apart from the manager, so "Out A" stays its only output: index 0 is valid and
        // index 1 is not, which a test below relies on.
        flushPort = OSCOutPort::createWithAddress("127.0.0.1", in->port(), "flush");
        sender = makeSender();
    }
    void TearDown() override
    {
        in->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    OSCSender::Ptr makeSender()
    {
        // A new sender has no last values yet, so what it sends first is not taken for a repeat of
        // something an earlier sender sent.
        auto s = std::make_shared<OSCSender>(manager);
        s->switchToOutPortAtIndex(0);
        s->setMsgAddress("/t");
        return s;
    }
    // What arrived since the last call: a marker sent after them arrives after them on loopback.
    QStringList received()
    {
        const auto m = OSCMessage::createWithAddress("/flush");
        // The count makes each marker unique ("/flush i 1", then "/flush i 2"), so an old one
        // cannot end a later wait.
        m->addInt(++flushes);
        flushPort->sendThisMessage(m);
        // Written by the same function the inbox uses, so the two texts match exactly.
        const QString marker = lineFor(*m);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a list.
        EXPECT_TRUE(inbox->waitForLine(marker));
        return inbox->takeUntil(marker);
    }

    OSCInPort::Ptr in;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::shared_ptr<OSCManager> manager;
    OSCOutPort::Ptr out;
    OSCOutPort::Ptr flushPort;
    OSCSender::Ptr sender;
    int flushes = 0;
};

TEST_F(OSCSenderFixture, RepeatsAreDroppedUnlessForced)
{
    // The steps run on a new sender with address "/t" on "Out A"; expected holds every line that
    // must arrive, in order, so a surplus message fails the row too.
    struct Row {
        const char* name;
        std::function<void(OSCSender&)> steps;
        QStringList expected;
    };
    const QColor red(Qt::red), blue(Qt::blue);
    // For example, with "1 / $VAL" the value 0 gives infinity and goes out unchanged as 0, while
    // 0.5 gives 2. With "$VAL * 0" both 0.1 and 0.2 become 0, and the second is dropped as a
    // repeat.
    const Row rows[] = {
        {"a float twice", [](OSCSender& s) { s.sendFloat(0.5); s.sendFloat(0.5); }, {"/t f 0.5"}},
        {"a float twice, forced", [](OSCSender& s) { s.sendFloat(0.5); s.sendFloat(0.5, true); }, {"/t f 0.5", "/t f 0.5"}},
        {"the first float is never a repeat, even the initial last value",
         [](OSCSender& s) { s.sendFloat(-1.0); s.sendFloat(-1.0); }, {"/t f -1"}},
        {"booleans", [](OSCSender& s) { s.sendBOOL(true); s.sendBOOL(true); s.sendBOOL(false); s.sendBOOL(false, true); },
         {"/t T", "/t F", "/t F"}},
        {"integers", [](OSCSender& s) { s.sendInt(3); s.sendInt(3); s.sendInt(4); }, {"/t i 3", "/t i 4"}},
        {"strings; a null string sends nothing and is not remembered",
         [](OSCSender& s) { s.sendString("a"); s.sendString("a"); s.sendString(QString()); s.sendString("a"); s.sendString("b"); },
         {"/t s a", "/t s b"}},
        {"an empty string is a value", [](OSCSender& s) { s.sendString(""); s.sendString(""); }, {"/t s "}},
        {"colours; an invalid colour sends nothing",
         [&](OSCSender& s) { s.sendColor(red); s.sendColor(red); s.sendColor(QColor()); s.sendColor(blue); },
         {"/t r #ffff0000", "/t r #ff0000ff"}},
        {"momentary events are never dropped",
         [](OSCSender& s) {
             // The momentary type starts at 0, which sends nil, tag N.
             s.sendMomentary();
             s.setMomentarySenderType(1);
             s.sendMomentary();
             s.sendMomentary();
             // Any type besides 0 and 1 sends no argument, hence the expected line "/t " with its
             // trailing blank.
             s.setMomentarySenderType(2);
             s.sendMomentary();
         },
         {"/t N", "/t I", "/t I", "/t "}},
        {"a port switch lets the same boolean, integer and float out once; strings and colours stay dropped",
         [&](OSCSender& s) {
             const auto all = [&] { s.sendFloat(0.5); s.sendBOOL(true); s.sendInt(3); s.sendString("s"); s.sendColor(red); };
             all();
             // Switching to the index already in use counts as a switch: it sets the should-send
             // flags of the boolean, integer and float, but not those of string and colour.
             s.switchToOutPortAtIndex(0);
             all();
             // The second pass used up those flags, so this one adds nothing: five lines, then
             // three, then none.
             all();
         },
         {"/t f 0.5", "/t T", "/t i 3", "/t s s", "/t r #ffff0000", "/t f 0.5", "/t T", "/t i 3"}},
        {"so does a change of type, but not the same type again",
         [](OSCSender& s) {
             s.sendFloat(0.5);
             // A new sender's type is already 0, so this changes nothing and the next 0.5 is
             // dropped.
             s.setSenderType(0);
             s.sendFloat(0.5);
             // From 0 to 4 is a real change, which lets the same 0.5 out once more.
             s.setSenderType(OSCSender::TypeFloat);
             s.sendFloat(0.5);
         },
         {"/t f 0.5", "/t f 0.5"}},
        {"a new address sends nothing by itself; the next different value goes there",
         [](OSCSender& s) { s.sendFloat(0.5); s.setMsgAddress("/u"); s.sendFloat(0.5); s.sendFloat(0.75); },
         {"/t f 0.5", "/u f 0.75"}},
        {"no address, or one that is no OSC address, sends nothing",
         [](OSCSender& s) { s.setMsgAddress(QString()); s.sendFloat(0.5); s.sendMomentary(); s.setMsgAddress("x"); s.sendInt(1); },
         {}},
        {"an expression doubles floats; \"$VAL\" is no expression",
         [](OSCSender& s) {
             s.setExprFlag(true);
             s.setExprString("$VAL * 2");
             s.sendFloat(0.25);
             // Without an expression 0.25 goes out as it is. It differs from the 0.5 sent last, so
             // it needs no force.
             s.setExprString("$VAL");
             s.sendFloat(0.25);
         },
         {"/t f 0.5", "/t f 0.25"}},
        {"an expression is off until its flag is on", [](OSCSender& s) { s.setExprString("$VAL * 2"); s.sendFloat(0.25); },
         {"/t f 0.25"}},
        {"an expression that does not parse passes floats unchanged",
         [](OSCSender& s) { s.setExprFlag(true); s.setExprString("$VAL +* ("); s.sendFloat(0.25); }, {"/t f 0.25"}},
        {"repeats are judged after the expression",
         [](OSCSender& s) { s.setExprFlag(true); s.setExprString("$VAL * 0"); s.sendFloat(0.1); s.sendFloat(0.2); }, {"/t f 0"}},
        {"NaN and infinities are never sent",
         [](OSCSender& s) { s.sendFloat(NaN); s.sendFloat(Inf); s.sendFloat(-Inf, true); s.sendFloat(0.5); }, {"/t f 0.5"}},
        {"an expression that makes no finite number passes the value unchanged",
         [](OSCSender& s) { s.setExprFlag(true); s.setExprString("1 / $VAL"); s.sendFloat(0); s.sendFloat(0.5); },
         {"/t f 0", "/t f 2"}},
        {"beyond the 32-bit range floats are clamped", [](OSCSender& s) { s.sendFloat(1e300); s.sendFloat(-1e300); },
         {"/t f 3.40282347e+38", "/t f -3.40282347e+38"}},
        {"64-bit floats and integers",
         [](OSCSender& s) {
             // As a 32-bit float 0.1 would arrive with tag f as 0.100000001; the d and h tags show
             // that the wide forms were used.
             s.setSendAsDouble(true);
             s.setSendAsLongLong(true);
             s.sendFloat(0.1);
             s.sendInt(7);
         },
         {"/t d 0.10000000000000001", "/t h 7"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto s = makeSender();
        row.steps(*s);
        // Besides fetching the lines, received() empties the inbox, so the next row starts with
        // none left over.
        EXPECT_EQ(received(), row.expected);
    }
}

TEST_F(OSCSenderFixture, WithoutAPortNothingIsSentAndNothingRemembered)
{
    // One past the only output, and below zero.
    for (qint64 bad : {qint64(1), qint64(-1)}) {
        SCOPED_TRACE(bad);
        sender->switchToOutPortAtIndex(bad);
        EXPECT_FALSE(sender->outPort());
        EXPECT_EQ(sender->outputLabel(), "Out A") << "the identification stays";
        sender->sendFloat(0.5);
        // Momentary events are not suppressed as repeats, so only the missing port explains the
        // silence.
        sender->sendMomentary();
        EXPECT_EQ(received(), QStringList());
    }
    // Works because the failed switches dropped the port but kept its label, by which it is looked
    // up again.
    sender->refreshOutPort();
    EXPECT_EQ(sender->outPort(), out) << "found again by its label";
    sender->sendString("x");
    EXPECT_EQ(received(), QStringList{"/t s x"});
}

// Comparing with the last value and storing the new one must be a single step under the lock. If
// two threads could both see the old value, the first 0.5 would go out more than once among these
// 800 sends.
TEST_F(OSCSenderFixture, ConcurrentRepeatsGoOutOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 200; ++i)
                sender->sendFloat(0.5);
        });
    // Joined before received(), so that its marker is sent after the last of the threads'
    // messages.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(received(), QStringList{"/t f 0.5"});
}

TEST_F(OSCSenderFixture, ThePortIsFoundAgainByLabelThenByAddress)
{
    // Taken before the rename below, so it still names "Out A", a label no output will have when
    // it is loaded.
    const QVariantMap saved = sender->createSnapshot();
    EXPECT_EQ(saved.value("outputLabel"), "Out A");
    EXPECT_EQ(saved.value("outputIPAddress"), "127.0.0.1");
    EXPECT_EQ(saved.value("outputPort").toLongLong(), in->port());

    // A renamed port: found by address and UDP port, and its new label taken.
    out->setPortLabel("Renamed");
    // Never switched to a port by index, so the port it ends up with can only come from the
    // snapshot.
    const auto loaded = std::make_shared<OSCSender>(manager);
    loaded->loadSnapshot(saved);
    EXPECT_EQ(loaded->outPort(), out);
    EXPECT_EQ(loaded->outputLabel(), "Renamed");

    // A port that goes away is dropped; one that comes back under the label is found again.
    manager->removeOutput(out);
    // The fixture's own pointer still keeps the port object alive, so an expired weak pointer
    // alone would not explain the null; the sender has to let go of a removed output.
    EXPECT_FALSE(loaded->outPort());
    loaded->sendFloat(0.5);
    EXPECT_EQ(received(), QStringList());
    const auto back = manager->createNewOutputToAddress("127.0.0.1", in->port(), "Renamed");
    // No refresh is called here: the manager's change of ports is enough for the sender to look
    // for its label again.
    EXPECT_EQ(loaded->outPort(), back);
    loaded->sendFloat(0.5);
    EXPECT_EQ(received(), QStringList{"/t f 0.5"});
}

TEST_F(OSCSenderFixture, SnapshotsRoundTrip)
{
    const auto fresh = std::make_shared<OSCSender>(manager);
    // The whole map is compared, so it also shows which keys are left out: label and IP address
    // while no port was chosen, and the expression and 64-bit keys while they are off. The
    // threshold is expected as 0.1 rounded to 32 bits.
    EXPECT_EQ(fresh->createSnapshot(),
              (QVariantMap{{"senderType", qint64(0)}, {"outputPort", qint64(65535)}, {"msgAddress", "/FromMirx/x"},
                           {"boolThreshVal", double(0.1f)}, {"boolInvertFlag", false}, {"lowIntVal", qint64(0)},
                           {"highIntVal", qint64(100)}, {"intInvertFlag", false}, {"normalizeFlag", true},
                           {"floatInvertFlag", false}, {"momentarySenderType", qint64(0)}}));

    sender->setSenderType(OSCSender::TypeInt);
    // 7 is 1 + 2 + 4: boolean, integer and float.
    sender->setSupportedTypesMask(7);
    sender->setMsgAddress("/a/b");
    // 0.25 is exact in 32 bits too, so rounding in the snapshot cannot change it.
    sender->setBoolThreshVal(0.25);
    sender->setBoolInvertFlag(true);
    sender->setLowIntVal(-5);
    sender->setHighIntVal(500);
    sender->setIntInvertFlag(true);
    sender->setNormalizeFlag(false);
    sender->setFloatInvertFlag(true);
    sender->setMomentarySenderType(1);
    sender->setSendAsDouble(true);
    sender->setSendAsLongLong(true);
    sender->setExprFlag(true);
    sender->setExprString("$VAL * 3");
    const QVariantMap saved = sender->createSnapshot();
    EXPECT_EQ(saved.value("exprF"), true);
    EXPECT_EQ(saved.value("expr"), "$VAL * 3");
    EXPECT_FALSE(saved.contains("supportedTypesMask")) << "the mask is the owner's, not stored";

    const auto loaded = std::make_shared<OSCSender>(manager);
    loaded->loadSnapshot(saved);
    // The settings above differ from a new sender's defaults, so one lost in saving or loading
    // would show up here.
    EXPECT_EQ(loaded->createSnapshot(), saved);
    EXPECT_EQ(loaded->outPort(), out);

    // Flags written only when on fall back to off; wrong types and NaN are passed over.
    loaded->loadSnapshot({{"boolThreshVal", NaN}, {"lowIntVal", "3"}, {"outputPort", qint64(70000)}, {"msgAddress", 5}});
    QVariantMap expected = saved;
    for (const char* key : {"exprF", "expr", "sendAsDouble", "sendAsLongLong"})
        expected.remove(key);
    // These three go back to their defaults when their keys are missing. Others keep what they
    // had: boolInvertFlag stays true, normalizeFlag false and highIntVal 500.
    expected["intInvertFlag"] = false;
    expected["floatInvertFlag"] = false;
    expected["momentarySenderType"] = qint64(0);
    EXPECT_EQ(loaded->createSnapshot(), expected);
}

TEST(OSCSender, OwnersConvertTheirValuesWithTheSettings)
{
    // The typed null picks the constructor that takes a manager; the one without arguments would
    // use the application's. The conversions need only the settings, not a port.
    const auto s = std::make_shared<OSCSender>(std::shared_ptr<OSCManager>());
    struct Row {
        const char* name;
        double v;
        bool invert;
        std::optional<bool> boolean;
        std::optional<std::int32_t> integer;   // range -10 .. 90
        std::optional<double> normalized, ranged;   // range 2 .. 4
    };
    // Traced for 0.255: -10 + 0.255 * 100 = 15.5, cut to 15, and 2 + 0.255 * 2 = 2.51. Inverted,
    // 0.25 becomes 0.75, giving 65 and 3.5, while the boolean is first judged on (0.25 > 0.1) and
    // then flipped to off.
    const Row rows[] = {
        {"at the threshold: off", 0.1, false, false, 0, 0.1, 2.2},
        {"just above", 0.1000001, false, true, 0, 0.1000001, 2.2000002},
        {"the top", 1.0, false, true, 90, 1.0, 4.0},
        {"the bottom", 0.0, false, false, -10, 0.0, 2.0},
        {"integers truncate", 0.255, false, true, 15, 0.255, 2.51},
        {"inverted", 0.25, true, false, 65, 0.75, 3.5},
        {"inverted at the top", 1.0, true, false, -10, 0.0, 2.0},
        {"NaN converts to nothing", NaN, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    s->setLowIntVal(-10);
    s->setHighIntVal(90);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s->setBoolInvertFlag(row.invert);
        s->setIntInvertFlag(row.invert);
        s->setFloatInvertFlag(row.invert);
        EXPECT_EQ(s->boolForValue(row.v), row.boolean);
        EXPECT_EQ(s->intForValue(row.v), row.integer);
        s->setNormalizeFlag(true);
        // Presence is compared first, so that the NaN row, which has no value, is never
        // dereferenced below.
        EXPECT_EQ(s->floatForValue(row.v, 2, 4).has_value(), row.normalized.has_value());
        if (row.normalized) {
            // Allows for a few units of rounding in the last place, which comparing the optionals
            // directly would not.
            EXPECT_DOUBLE_EQ(*s->floatForValue(row.v, 2, 4), *row.normalized);
        }
        s->setNormalizeFlag(false);
        if (row.ranged) {
            EXPECT_DOUBLE_EQ(*s->floatForValue(row.v, 2, 4), *row.ranged);
        }
    }
    // The span of 2^32 - 1 does not fit in 32 bits, and 1e10 lies far beyond 0..1, so an unclamped
    // conversion to the integer type would be undefined. Inversion is off here, as the last row
    // left it.
    s->setLowIntVal(std::numeric_limits<std::int32_t>::min());
    s->setHighIntVal(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(s->intForValue(1e10), std::numeric_limits<std::int32_t>::max()) << "clamped, never out of range";
}

// Checks the encoding with a decoder independent of this program's own, which could hide an error
// made alike in writing and reading.
TEST(OSCSender, MessagesArriveAtAnotherOSCProgram)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "this test runs with MIRX_NETWORK=loopback";
    const QString oscdump = QStandardPaths::findExecutable("oscdump");
    ASSERT_FALSE(oscdump.isEmpty()) << "oscdump (liblo-tools) is needed";
    const std::uint16_t udp = freeLoopbackUdpPort();
    ASSERT_NE(udp, 0);
    PLChildProcess dump;
    // With -L oscdump writes out each line at once even into a pipe, so that polling sees messages
    // as they come.
    ASSERT_TRUE(dump.start(oscdump, {"-L", QString::number(udp)}));

    // oscdump prints "<time tag> <address> <type tags> <values…>" per message. Colours are left
    // out: liblo refuses messages with the colour tag "r" (the inbox tests above decode them).
    QStringList lines;
    // Holds the start of a line whose end has not been read yet; a chunk from the pipe may stop
    // anywhere.
    QByteArray pending;
    const auto read = [&] {
        pending += dump.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            // Cuts the first field only: "<time tag> /e/int i -42" becomes "/e/int i -42".
            lines.append(line.section(' ', 1));   // without the time tag
        }
    };
    const auto manager = std::make_shared<OSCManager>();
    const auto port = manager->createNewOutputToAddress("127.0.0.1", udp, "dump");
    ASSERT_TRUE(port);
    int tries = 0;
    ASSERT_TRUE(PLWaitFor([&] {
        // UDP drops what is sent before oscdump has opened its socket, so "/ready" is repeated on
        // polls 0, 50, 100 and so on until one is printed.
        if (tries++ % 50 == 0)
            port->sendThisMessage(OSCMessage::createWithAddress("/ready"));
        read();
        return lines.contains("/ready");
    })) << "oscdump did not start listening";

    struct Row {
        const char* address;
        std::function<void(OSCSender&)> send;
        const char* line;   // as oscdump prints it
    };
    const Row rows[] = {
        {"/e/true", [](OSCSender& s) { s.sendBOOL(true); }, "/e/true T #T"},
        {"/e/false", [](OSCSender& s) { s.sendBOOL(false); }, "/e/false F #F"},
        {"/e/int", [](OSCSender& s) { s.sendInt(-42); }, "/e/int i -42"},
        {"/e/long", [](OSCSender& s) { s.setSendAsLongLong(true); s.sendInt(7); }, "/e/long h 7"},
        {"/e/float", [](OSCSender& s) { s.sendFloat(0.25); }, "/e/float f 0.250000"},
        {"/e/double", [](OSCSender& s) { s.setSendAsDouble(true); s.sendFloat(0.125); }, "/e/double d 0.125000"},
        {"/e/expr", [](OSCSender& s) { s.setExprFlag(true); s.setExprString("$VAL * 2"); s.sendFloat(0.25); }, "/e/expr f 0.500000"},
        {"/e/string", [](OSCSender& s) { s.sendString("hello there"); }, "/e/string s \"hello there\""},
        {"/e/nil", [](OSCSender& s) { s.sendMomentary(); }, "/e/nil N Nil"},
        {"/e/inf", [](OSCSender& s) { s.setMomentarySenderType(1); s.sendMomentary(); }, "/e/inf I Infinitum"},
        {"/e/bare", [](OSCSender& s) { s.setMomentarySenderType(2); s.sendMomentary(); }, "/e/bare"},
    };
    QStringList expected;
    for (const Row& row : rows) {
        // One sender per row, so that settings such as sendAsLongLong do not carry over to the
        // next.
        const auto s = std::make_shared<OSCSender>(manager);
        s->switchToOutPortAtIndex(0);
        s->setMsgAddress(row.address);
        row.send(*s);
        expected << row.line;
    }
    // Sent last and through the same output as the rows, so once it is printed the rows before it
    // have been printed too.
    port->sendThisMessage(OSCMessage::createWithAddress("/done"));
    EXPECT_TRUE(PLWaitFor([&] {
        read();
        return lines.contains("/done");
    }));
    // oscdump goes on listening until it is stopped; waiting afterwards lets the process end
    // before the test does.
    dump.kill();
    dump.waitForFinished();

    QStringList got;
    // Leaves out "/ready", which may have come several times, and "/done".
    for (const QString& l : lines)
        if (l.startsWith("/e/"))
            got << l.trimmed();
    EXPECT_EQ(got, expected) << lines.join('\n').toStdString();
}

} // namespace
