/*
 * Checks one dedicated input without sockets or threads: the tests write bytes into the port's
 * channel buffer and call its update themselves. A recorder bound as delegate to the channel nodes
 * keeps each dispatched address and value, and a notification observer keeps the nodes offered for
 * DMX learn. An update is judged against the bytes of the one before, so calls within a test build
 * on each other, and the table test starts each row from a new manager and port.
 */
#include "control/input/M5DMXInputPort.h"

#include "control/input/M5DMXManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"

#include <gtest/gtest.h>

#include <QHash>

#include <mutex>

namespace {

struct Sent {
    int channel;
    QString address;
    float value;
};

// Bound to every channel node of a port: what each update dispatched, in order.
class ChannelRecorder : public OSCNodeDelegateProtocol {
public:
    // List position gives the channel, so node 0 is channel 1. Call it before the recorder becomes
    // a delegate, as bindRecorder does, or a dispatch would be recorded as channel 0.
    void watch(const QList<OSCNode::Ptr>& nodes)
    {
        for (int i = 0; i < nodes.size(); ++i)
            channelOf_.insert(nodes[i].get(), i + 1);
    }
    // The channel comes from the node's identity and the address from the message, so a renamed
    // channel can be checked on both counts.
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& msg) override
    {
        std::lock_guard g(lock_);
        sent_.append({channelOf_.value(n.get()), msg->address(), msg->calculateFloatValue()});
    }
    // Hands over the list and leaves it empty, so the next call returns only what was dispatched
    // since.
    QList<Sent> take()
    {
        std::lock_guard g(lock_);
        return std::exchange(sent_, {});
    }

private:
    QHash<const OSCNode*, int> channelOf_;
    std::mutex lock_;
    QList<Sent> sent_;
};

using Bytes = QList<QPair<int, int>>;   // channel (1-512), byte

Bytes run(int first, int last, int value)
{
    Bytes b;
    for (int c = first; c <= last; ++c)
        b.append({c, value});
    return b;
}

QList<QPair<int, double>> sentRun(int first, int last, double value)
{
    QList<QPair<int, double>> s;
    for (int c = first; c <= last; ++c)
        s.append({c, value});
    return s;
}

class InputPortFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Assigning the new manager destroys the old one, whose destructor tears its ports down,
        // before the next port is made; the new port can then publish under index 1 again. The
        // manager is not started, so only the tests cause updates.
        manager = M5DMXManager::create(PLLightingSettings{0, 0});
        port = manager->createNewDedicatedInput();
        ASSERT_EQ(port->portIndex(), 1);
        recorder = std::make_shared<ChannelRecorder>();
        detectToken = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("PLDMXDetectedNotification"), port.get(), [this](const PLNotification& n) {
                detected.append(n.userInfo.value(kPLDMXDetectedNodeKey).value<OSCNode::Ptr>());
            }));
    }
    // The callback captures the fixture, so the observer goes first. The table test calls this for
    // every row, and the framework once more at the end.
    void TearDown() override { detectToken.reset(); }

    // Snapshot indexes count from 0, so channel 4 is stored as index 3.
    void name(int channel, const QString& nodeName)
    {
        port->loadSnapshot({{"oscNodesArray", QVariantList{QVariantMap{{"index", channel - 1}, {"nodeName", nodeName}}}}});
    }
    void bindRecorder()
    {
        const QList<OSCNode::Ptr> nodes = port->oscNodesArray();
        recorder->watch(nodes);
        for (const OSCNode::Ptr& n : nodes)
            n->addDelegate(recorder);
    }
    // Channels not listed keep their bytes: {10, 0x12} in one update and {11, 0x34} in the next
    // leave 0x1234 on the pair. An empty list therefore runs an update in which nothing changed.
    void update(const Bytes& bytes)
    {
        for (const auto& [c, v] : bytes)
            port->channels()[c - 1].store(std::uint8_t(v));
        port->updateNodeValues();
    }
    // Takes the oldest gesture off the list and gives its channel, or 0 when there is none. A node
    // outside the port also gives 0, since indexOf returns -1.
    int detectedChannel()
    {
        if (detected.isEmpty())
            return 0;
        const QList<OSCNode::Ptr> nodes = port->oscNodesArray();
        return int(nodes.indexOf(detected.takeFirst())) + 1;
    }

    M5DMXManager::Ptr manager;
    M5DMXInputPort::Ptr port;
    std::shared_ptr<ChannelRecorder> recorder;
    PLObserverToken detectToken;
    QList<OSCNode::Ptr> detected;
};

TEST_F(InputPortFixture, DispatchesChangedChannelsAndOffersLearn)
{
    struct Row {
        const char* name;
        Bytes depths;                    // channel, bit-depth code
        QList<QPair<int, QString>> names;
        Bytes before;                    // examined first, not checked
        Bytes after;
        bool learnRequest;
        QList<QPair<int, double>> sent;  // channel, normalised value
        Bytes finals;                    // channel, finalChannelData
        int detected;                    // 0: no learn gesture
    };
    // A final value of -1 marks a channel whose byte belongs to the wider channel below it; a
    // silent channel stays at 0. Rows without finals leave that check out. For 16 bits, 0x12 and
    // 0x34 make 0x1234, or 4660, and 4660 / 65535 is sent once, by the first channel of the pair,
    // although only the low byte changed.
    const Row rows[] = {
        {"an 8-bit change", {}, {}, {}, {{7, 128}}, false, {{7, 128 / 255.0}}, {{7, 128}}, 7},
        {"an unchanged universe sends nothing", {}, {}, {{7, 128}}, {{7, 128}}, false, {}, {{7, 128}}, 0},
        {"a 16-bit channel whose low byte changes", {{10, 1}}, {}, {{10, 0x12}}, {{11, 0x34}}, false,
         {{10, 0x1234 / 65535.0}}, {{10, 0x1234}, {11, -1}}, 10},
        {"a 24-bit channel", {{1, 2}}, {}, {}, {{1, 1}, {2, 2}, {3, 3}}, false, {{1, 0x010203 / 16777215.0}},
         {{1, 0x010203}, {2, -1}, {3, -1}}, 1},
        {"24 bits on channel 511 fall back to 16", {{511, 2}}, {}, {}, {{511, 1}, {512, 2}}, false,
         {{511, 0x0102 / 65535.0}}, {{511, 0x0102}, {512, -1}}, 511},
        {"24 bits on channel 512 fall back to 8", {{512, 2}}, {}, {}, {{512, 200}}, false, {{512, 200 / 255.0}},
         {{512, 200}}, 512},
        {"16 bits on channel 512 fall back to 8", {{512, 1}}, {}, {}, {{512, 7}}, false, {{512, 7 / 255.0}}, {{512, 7}}, 512},
        {"code 3 is silent", {{20, 3}}, {}, {}, {{20, 9}}, false, {}, {{20, 0}}, 0},
        {"a negative code is silent", {{20, -1}}, {}, {}, {{20, 9}}, false, {}, {{20, 0}}, 0},
        {"two unnamed channels are a gesture", {}, {}, {}, {{9, 1}, {5, 1}}, false, {{5, 1 / 255.0}, {9, 1 / 255.0}}, {}, 5},
        {"three are a gesture", {}, {}, {}, run(1, 3, 1), false, sentRun(1, 3, 1 / 255.0), {}, 1},
        {"four are not", {}, {}, {}, run(1, 4, 1), false, sentRun(1, 4, 1 / 255.0), {}, 0},
        {"forty are not", {}, {}, {}, run(101, 140, 255), false, sentRun(101, 140, 1.0), {}, 0},
        {"forty are with a request", {}, {}, {}, run(101, 140, 255), true, sentRun(101, 140, 1.0), {}, 101},
        {"a named channel goes to its own address and is no gesture", {}, {{4, "Dimmer"}}, {}, {{4, 51}}, false,
         {{4, 0.2}}, {{4, 51}}, 0},
        {"the unnamed one of a pair is the gesture", {}, {{4, "Dimmer"}}, {}, {{4, 1}, {6, 1}}, false,
         {{4, 1 / 255.0}, {6, 1 / 255.0}}, {}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        for (const auto& [c, code] : row.depths)
            port->bitDepthFlags()[c - 1].store(code);
        for (const auto& [c, n] : row.names)
            name(c, n);
        // Bound before the first update, whose output is drained below; what is left to check
        // comes from the second update alone.
        bindRecorder();
        update(row.before);
        recorder->take();
        detected.clear();
        if (row.learnRequest)
            manager->startDMXDetect();

        update(row.after);
        const QList<Sent> sent = recorder->take();
        // Fatal, because the loop below indexes row.sent by the position in sent.
        ASSERT_EQ(sent.size(), row.sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].channel, row.sent[i].first);
            EXPECT_FLOAT_EQ(sent[i].value, float(row.sent[i].second));
        }
        for (const Sent& s : sent) {
            QString expected = QStringLiteral("/DMX/1/%1").arg(s.channel);
            for (const auto& [c, n] : row.names)
                if (c == s.channel)
                    expected = QStringLiteral("/Dedicated DMX/") + n;
            EXPECT_EQ(s.address, expected);
        }
        for (const auto& [c, v] : row.finals)
            EXPECT_EQ(port->finalChannelData()[c - 1].load(), v) << "channel " << c;
        EXPECT_EQ(detectedChannel(), row.detected);
        EXPECT_TRUE(detected.isEmpty()) << "one gesture per update at most";
    }
}

// Forty changed channels are more than a gesture allows, so every report here is owed to a
// request.
TEST_F(InputPortFixture, ALearnRequestIsUsedOnce)
{
    manager->startDMXDetect();
    update(run(1, 40, 9));
    EXPECT_EQ(detectedChannel(), 1);
    update(run(1, 40, 10));
    EXPECT_EQ(detectedChannel(), 0) << "the request went with the first report";

    // Made on the port itself this time; the empty update that follows must not use it up.
    port->startDMXDetect();
    update({});
    EXPECT_EQ(detectedChannel(), 0);
    update(run(201, 240, 1));
    EXPECT_EQ(detectedChannel(), 201) << "a request stays pending until an update reports a channel";
}

TEST_F(InputPortFixture, TheLearnNodeIsTheChannelsNodeInTheSpace)
{
    update({{5, 1}});
    ASSERT_EQ(detected.size(), 1);
    EXPECT_EQ(detected.first(), OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/DMX/1/5"));
}

TEST_F(InputPortFixture, PublishesHiddenChannelNodesAndRemovesThemOnTeardown)
{
    const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
    const QList<OSCNode::Ptr> nodes = port->oscNodesArray();
    ASSERT_EQ(nodes.size(), 512);
    EXPECT_EQ(space->findNodeForAddress("/DMX/1/1"), nodes.first());
    EXPECT_EQ(space->findNodeForAddress("/DMX/1/512"), nodes.last());
    EXPECT_TRUE(nodes[200]->hiddenInMenu());
    EXPECT_TRUE(space->findNodeForAddress("/DMX")->hiddenInMenu());

    // Naming moves the same node object: it leaves /DMX/1/3, appears under its name and becomes
    // visible in menus.
    name(3, "Strobe");
    EXPECT_EQ(space->findNodeForAddress("/Dedicated DMX/Strobe"), nodes[2]);
    EXPECT_FALSE(nodes[2]->hiddenInMenu());
    EXPECT_FALSE(space->findNodeForAddress("/DMX/1/3"));

    port->setPortIndex(1);
    EXPECT_EQ(port->oscNodesArray(), nodes) << "an unchanged index keeps its nodes";

    // The local list still holds the nodes, so their deleted state can be read after the teardown.
    manager->deletePort(port);
    EXPECT_FALSE(space->findNodeForAddress("/DMX/1/1"));
    EXPECT_FALSE(space->findNodeForAddress("/Dedicated DMX/Strobe"));
    EXPECT_TRUE(nodes[0]->deleted());
    update({{1, 1}});   // a torn-down port dispatches nothing
    EXPECT_EQ(detected.size(), 0);
}

} // namespace
