/*
 * Exercises the manager in two ways. One group of tests makes managers that are not started and
 * watches their lists, notifications, address-space nodes and snapshots directly. The network
 * tests start one on loopback and exchange real packets with a test peer. The address space, the
 * notification centre, the user defaults and the fixtures hook are shared by the whole process, so
 * observers filter by manager, and the stored key and the hook are removed after use.
 */
#include "control/input/M5DMXManager.h"

#include "control/input/InputSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lighting/tests/ArtNetTestPeer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

using namespace ArtNetWire;

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Null when nothing lives at the address, which the tests use to show that a node has gone.
OSCNode::Ptr nodeAt(const QString& address) { return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address); }

// The channel list is present even when empty, as in a saved snapshot; otherwise the maps would
// not compare equal.
QVariantMap port(qint64 subNet, qint64 universe, const QVariantList& channels = {})
{
    return {{"subNet", subNet}, {"universe", universe}, {"oscNodesArray", channels}};
}
QVariantMap outPort(qint64 subNet, qint64 universe) { return {{"subNet", subNet}, {"universe", universe}}; }
QVariantMap snapshot(const QVariantList& in, const QVariantList& out) { return {{"dedicatedInputs", in}, {"dedicatedOutputs", out}}; }

class SetupDelegate : public DMXPortDelegateProtocol {
public:
    void portSetupChanged(const std::shared_ptr<DMXPort>& p) override { calls.append(p); }
    QList<std::shared_ptr<DMXPort>> calls;
};

TEST(M5DMXManager, NewPortsTakeTheLowestFreeAddress)
{
    struct Row {
        const char* name;
        QList<int> used;   // subnet × 16 + universe of receiving ports already there
        int subNet, universe;  // -1: refused
    };
    QList<int> all256;
    for (int v = 0; v < 256; ++v)
        all256.append(v);
    // Sixteen ports fill subnet 0, so the next address is 16, or 1:0. With 0 to 254 in use, 255 is
    // left: 15 × 16 + 15, or 15:15.
    const Row rows[] = {
        {"no ports", {}, 0, 0},
        {"a gap at the start", {1, 2}, 0, 0},
        {"0, 1, 2 and 5", {0, 1, 2, 5}, 0, 3},
        {"a full subnet", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1, 0},
        {"every address on the wire", all256, -1, -1},
        {"all but the last", all256.mid(0, 255), 15, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto m = M5DMXManager::create(PLLightingSettings{0, 0});
        // These receivers are in ports() but are not dedicated, so the rows show that the search
        // counts them as well.
        for (int v : row.used)
            ASSERT_TRUE(m->createNewReceiverWithSubNet(v / 16, v % 16));
        const auto out = m->createNewDedicatedOutput();
        if (row.subNet < 0) {
            EXPECT_FALSE(out);
            EXPECT_FALSE(m->createNewDedicatedInput());
            EXPECT_EQ(m->ports().lockCount(), row.used.size());
            EXPECT_EQ(m->dedicatedOutputs().lockCount(), 0);
            EXPECT_EQ(m->dedicatedInputs().lockCount(), 0);
            continue;
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->subNet(), row.subNet);
        EXPECT_EQ(out->universe(), row.universe);
    }

    // The 257th dedicated output is refused when it is made, with the posts of a change; a freed
    // address is taken again.
    {
        auto full = M5DMXManager::create(PLLightingSettings{0, 0});
        QList<M5DMXOutputPort::Ptr> outs;
        for (int i = 0; i < 256; ++i)
            outs.append(full->createNewDedicatedOutput());
        ASSERT_TRUE(outs.last());
        EXPECT_EQ(outs.last()->subNet(), 15);
        EXPECT_EQ(outs.last()->universe(), 15);
        // Observed only from here, so the 256 creations above leave no posts in the list.
        QStringList posts;
        PLObserverToken about(NotificationCenter::defaultCenter().addObserver(
            "PLDMXSetupAboutToChangeNotification", full.get(), [&](const PLNotification& n) { posts.append(n.name); }));
        PLObserverToken changed(NotificationCenter::defaultCenter().addObserver(
            "PLDMXSetupChangedNotification", full.get(), [&](const PLNotification& n) { posts.append(n.name); }));
        // Cleared so that finding it set afterwards proves that the refusal raised it.
        full->setReplyToDiscovery(false);
        EXPECT_FALSE(full->createNewDedicatedOutput());
        EXPECT_EQ(posts, QStringList({"PLDMXSetupAboutToChangeNotification", "PLDMXSetupChangedNotification"}));
        EXPECT_TRUE(full->replyToDiscovery());
        EXPECT_EQ(full->dedicatedOutputs().lockCount(), 256);
        // The ports were made in address order, so outs[17] sits at 17, or 1:1. Once it is
        // deleted, that is the one free address and the next port must take it.
        full->deletePort(outs[17]);
        const auto again = full->createNewDedicatedOutput();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->subNet(), 1);
        EXPECT_EQ(again->universe(), 1);
    }

    // Dedicated inputs and outputs count alike.
    auto m = M5DMXManager::create(PLLightingSettings{0, 0});
    EXPECT_EQ(m->createNewDedicatedOutput()->universe(), 0);
    EXPECT_EQ(m->createNewDedicatedInput()->universe(), 1);
    m->createNewReceiverWithSubNet(0, 2);
    EXPECT_EQ(m->createNewDedicatedOutput()->universe(), 3);
    EXPECT_EQ(m->createNewDedicatedInput()->universe(), 4);
}

TEST(M5DMXManager, CreatingAndDeletingPorts)
{
    auto m = M5DMXManager::create(PLLightingSettings{0, 0});
    QStringList posts;
    PLObserverToken about(NotificationCenter::defaultCenter().addObserver(
        "PLDMXSetupAboutToChangeNotification", m.get(), [&](const PLNotification& n) { posts.append(n.name); }));
    PLObserverToken changed(NotificationCenter::defaultCenter().addObserver(
        "PLDMXSetupChangedNotification", m.get(), [&](const PLNotification& n) { posts.append(n.name); }));

    const auto in1 = m->createNewDedicatedInput();
    EXPECT_EQ(posts, QStringList({"PLDMXSetupAboutToChangeNotification", "PLDMXSetupChangedNotification"}));
    EXPECT_EQ(in1->portMode(), DMXPort::PortModeReceive);
    EXPECT_EQ(in1->delegate().get(), static_cast<DMXPortDelegateProtocol*>(m.get()));
    EXPECT_TRUE(m->replyToDiscovery());
    const auto in2 = m->createNewDedicatedInput();
    const auto in3 = m->createNewDedicatedInput();
    const auto out1 = m->createNewDedicatedOutput();
    EXPECT_EQ(out1->portMode(), DMXPort::PortModeSend);
    EXPECT_EQ(out1->portIndex(), 1);
    EXPECT_EQ(m->ports().lockCount(), 4);
    // Kept so that the later comparison shows the same node object, not a new one at the same
    // address.
    const OSCNode::Ptr third = nodeAt("/DMX/3/1");
    ASSERT_TRUE(third);

    m->setReplyToDiscovery(false);
    posts.clear();
    m->deletePort(in2);
    // Only the last post is fixed; switching the port off may report a change of its own.
    EXPECT_EQ(posts.last(), QStringLiteral("PLDMXSetupChangedNotification"));
    EXPECT_TRUE(m->replyToDiscovery());
    // The shared pointers held here let the test read a port's state after the manager has dropped
    // it.
    EXPECT_TRUE(in2->deleted());
    EXPECT_EQ(in2->portMode(), DMXPort::PortModeOff);
    EXPECT_FALSE(nodeAt("/DMX/2/1"));
    EXPECT_EQ(m->dedicatedInputs().lockCreateArrayCopy(), QList<M5DMXInputPort::Ptr>({in1, in3}));
    EXPECT_EQ(in3->portIndex(), 3) << "the remaining ports keep their indexes";

    // count + 1 would be 3, which port 3 still publishes under.
    const auto in4 = m->createNewDedicatedInput();
    EXPECT_EQ(in4->portIndex(), 4);
    EXPECT_EQ(nodeAt("/DMX/3/1"), third);
    EXPECT_EQ(nodeAt("/DMX/4/1"), in4->oscNodesArray().first());

    m->deletePort(nullptr);
    m->deleteAllPorts();
    EXPECT_EQ(m->ports().lockCount(), 0);
    EXPECT_EQ(m->dedicatedInputs().lockCount(), 0);
    EXPECT_EQ(m->dedicatedOutputs().lockCount(), 0);
    EXPECT_TRUE(out1->deleted());
    EXPECT_FALSE(nodeAt("/DMX/1/1"));
    EXPECT_FALSE(nodeAt("/DMX/4/512"));
}

TEST(M5DMXManager, ALoadTellsTheListsOfPortsOnceItIsDone)
{
    // The launch loads the stored ports on a thread of its own, after the menus were filled.
    auto m = M5DMXManager::create(PLLightingSettings{0, 0});
    // One entry per notification, holding the number of outputs at that moment: {2} shows both
    // that there was a single post and that it came after the last port was added.
    QList<qsizetype> outputsWhenTold;
    PLObserverToken changed(NotificationCenter::defaultCenter().addObserver(
        "PLDMXSetupChangedNotification", m.get(), [&](const PLNotification&) { outputsWhenTold.append(m->dedicatedOutputs().lockCount()); }));
    const QVariantMap two{{"dedicatedOutputs", QVariantList{QVariantMap{{"subNet", 0}, {"universe", 0}},
                                                             QVariantMap{{"subNet", 0}, {"universe", 1}}}}};
    // The observer runs on the loading thread; join() makes its entry visible to the comparison.
    std::thread([&] { m->loadSnapshot(two); }).join();
    EXPECT_EQ(outputsWhenTold, QList<qsizetype>({2}));
}

TEST(M5DMXManager, PostsWhenTheDiscoveredNodesChange)
{
    auto m = M5DMXManager::create(PLLightingSettings{0, 0});
    int posts = 0;
    PLObserverToken changed(NotificationCenter::defaultCenter().addObserver(
        "PLDMXSetupChangedNotification", m.get(), [&](const PLNotification&) { ++posts; }));
    PollReply r;
    r.ip = 0x0a000001;
    r.numPorts = 1;
    r.portTypes = {kPortInputsToNetwork, 0, 0, 0};
    // Called directly, without a socket. The first reply adds a node; the same reply again changes
    // nothing.
    m->_receivedArtNetPollReply(r, 0);
    m->_receivedArtNetPollReply(r, 0);
    EXPECT_EQ(posts, 1) << "a repeated reply is no change";
    // A changed field from the same node counts as a change but updates the known entry, so there
    // are two posts and still one node.
    r.swIn[0] = 5;
    m->_receivedArtNetPollReply(r, 0);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(m->detectedNodes().lockCount(), 1);
}

TEST(M5DMXManager, SnapshotRoundTripThroughTheDefaults)
{
    // Written the way createSnapshot() writes it, so the comparisons can be exact. An entry is
    // kept for a name at 8 bits, for a wider channel without a name, and for both together.
    const QVariantMap stored = snapshot(
        {port(0, 3,
              {QVariantMap{{"nodeName", "Dimmer"}, {"index", qint64(4)}, {"bitDepth", qint64(0)}},
               QVariantMap{{"index", qint64(9)}, {"bitDepth", qint64(1)}},
               QVariantMap{{"nodeName", "Pan fine"}, {"index", qint64(20)}, {"bitDepth", qint64(2)}}}),
         port(2, 15)},
        {outPort(1, 1), outPort(0, 0)});
    {
        // The block ends the manager's life before the defaults are read back, so its nodes must
        // be gone by then.
        auto m = M5DMXManager::create(PLLightingSettings{0, 0});
        auto delegate = std::make_shared<SetupDelegate>();
        m->setDelegate(delegate);
        m->loadSnapshot(stored);
        EXPECT_EQ(m->createSnapshot(), stored);
        ASSERT_EQ(delegate->calls.size(), 1);
        EXPECT_EQ(delegate->calls.first(), nullptr) << "the delegate hears once, of the whole set";

        const auto inputs = m->dedicatedInputs().lockCreateArrayCopy();
        ASSERT_EQ(inputs.size(), 2);
        EXPECT_EQ(inputs[1]->portIndex(), 2);
        EXPECT_EQ(inputs[1]->delegate().get(), static_cast<DMXPortDelegateProtocol*>(m.get()));
        // Index 4 counts from 0, so it is channel 5, and /DMX/1/5 is empty once the node has moved
        // to its name.
        EXPECT_EQ(nodeAt("/Dedicated DMX/Dimmer"), inputs[0]->oscNodesArray()[4]);
        EXPECT_FALSE(nodeAt("/Dedicated DMX/Dimmer")->hiddenInMenu());
        EXPECT_FALSE(nodeAt("/DMX/1/5"));
        EXPECT_EQ(inputs[0]->bitDepthFlags()[9].load(), 1);
        EXPECT_EQ(m->dedicatedOutputs().lockObjectAtIndex(1)->portIndex(), 2);

        // Loading again replaces the set rather than adding to it.
        m->loadSnapshot(stored);
        EXPECT_EQ(m->createSnapshot(), stored);
        // Two inputs and two outputs; a load that added to the set would give 8.
        EXPECT_EQ(m->ports().lockCount(), 4);
        EXPECT_TRUE(inputs[0]->deleted());
        EXPECT_EQ(m->dedicatedInputs().lockObjectAtIndex(0)->portIndex(), 1);
        // The old port must give the name up before the new one asks for it, since a second
        // channel of the same name stays unnamed.
        EXPECT_EQ(nodeAt("/Dedicated DMX/Dimmer"), m->dedicatedInputs().lockObjectAtIndex(0)->oscNodesArray()[4]);

        m->saveDedicatedToDefaults();
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.reload();
    ASSERT_TRUE(defaults.hasKey("dmxManager"));
    EXPECT_EQ(defaults.dictionaryForKey("dmxManager"), stored);
    EXPECT_FALSE(nodeAt("/Dedicated DMX/Dimmer")) << "a destroyed manager's nodes are gone";

    auto restarted = M5DMXManager::create(PLLightingSettings{0, 0});
    restarted->loadSnapshot(defaults.dictionaryForKey("dmxManager"));
    EXPECT_EQ(restarted->createSnapshot(), stored);
    // The defaults outlive the test, so the key is removed.
    defaults.removeObjectForKey("dmxManager");
}

TEST(M5DMXManager, ToleratesADamagedSnapshot)
{
    // 266 entries go in and the first 256 are expected back. Their addresses repeat every 16
    // ports, which a load accepts.
    QVariantList manyOutputs;
    QVariantList boundedOutputs;
    for (int i = 0; i < M5DMXManager::kMaxLoadedPorts + 10; ++i) {
        manyOutputs.append(outPort(0, i % 16));
        if (i < M5DMXManager::kMaxLoadedPorts)
            boundedOutputs.append(outPort(0, i % 16));
    }
    struct Row {
        const char* name;
        QVariantMap stored;
        QVariantMap loaded;   // as the manager then saves it
    };
    // Each key is judged alone. true counts as 1 and 2.0 as 2, while a string or NaN leaves 0. A
    // subnet of 1 << 40 becomes 0 while the universe 15 beside it is kept; subnet 16 is still
    // accepted. Among the channel entries only index 3.0 with depth 2 survives, because the others
    // have an unusable index, name or depth and an unnamed 8-bit channel is not saved. Of two
    // channels with one name the first loaded keeps it.
    const Row rows[] = {
        {"nothing", {}, snapshot({}, {})},
        {"lists of the wrong type", {{"dedicatedInputs", "x"}, {"dedicatedOutputs", 5}}, snapshot({}, {})},
        {"entries that are not dictionaries", snapshot({3, "a", port(1, 2)}, {QVariantList{}, outPort(0, 1)}),
         snapshot({port(1, 2)}, {outPort(0, 1)})},
        {"addresses of the wrong type", snapshot({QVariantMap{{"subNet", "3"}, {"universe", NaN}, {"oscNodesArray", "x"}}},
                                                 {QVariantMap{{"subNet", true}, {"universe", 2.0}}}),
         snapshot({port(0, 0)}, {outPort(1, 2)})},
        {"addresses out of range",
         snapshot({port(300, 16), port(-1, -2), port(16, 15)}, {outPort(qint64(1) << 40, 15), outPort(0, 99)}),
         snapshot({port(0, 0), port(0, 0), port(16, 15)}, {outPort(0, 15), outPort(0, 0)})},
        {"channel entries",
         snapshot({port(0, 0,
                        {QVariantMap{{"index", qint64(600)}, {"bitDepth", qint64(1)}},
                         QVariantMap{{"index", qint64(-1)}, {"bitDepth", qint64(1)}},
                         QVariantMap{{"index", NaN}, {"bitDepth", qint64(1)}},
                         QVariantMap{{"index", "5"}, {"bitDepth", qint64(1)}},
                         QVariantMap{{"index", 3.0}, {"bitDepth", qint64(2)}},
                         QVariantMap{{"index", qint64(7)}, {"bitDepth", "x"}},
                         QVariantMap{{"index", qint64(8)}, {"nodeName", 5}},
                         QVariantMap{{"index", qint64(9)}, {"nodeName", ""}},
                         QVariantMap{{"index", qint64(10)}, {"nodeName", "a/b"}},
                         QVariantMap{{"index", qint64(11)}, {"bitDepth", qint64(1) << 40}},
                         "junk"})},
                  {}),
         snapshot({port(0, 0, {QVariantMap{{"index", qint64(3)}, {"bitDepth", qint64(2)}}})}, {})},
        {"two channels of one name",
         snapshot({port(0, 0, {QVariantMap{{"index", qint64(1)}, {"nodeName", "Same"}}}),
                   port(0, 1, {QVariantMap{{"index", qint64(2)}, {"nodeName", "Same"}}})},
                  {}),
         snapshot({port(0, 0, {QVariantMap{{"nodeName", "Same"}, {"index", qint64(1)}, {"bitDepth", qint64(0)}}}), port(0, 1)},
                  {})},
        {"more ports than are loaded", snapshot({}, manyOutputs), snapshot({}, boundedOutputs)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto m = M5DMXManager::create(PLLightingSettings{0, 0});
        m->loadSnapshot(row.stored);
        EXPECT_EQ(m->createSnapshot(), row.loaded);
    }
}

class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
        ASSERT_TRUE(peer.isOpen());
        // The second setting is where the manager sends, here the peer's port; in the other
        // direction the peer sends to boundPort().
        manager = M5DMXManager::create(PLLightingSettings{0, peer.port()});
        ASSERT_TRUE(manager->start());
    }
    void TearDown() override
    {
        // The send thread calls the hook, so the thread stops before the hook is cleared. Clearing
        // also lets go of the port that a test's hook captured.
        manager->stop();
        InputSeams::dmxFixturesPortsWillSend.reset();
    }

    // Declared before the manager, so it is destroyed after it and is there for as long as packets
    // may be sent.
    ArtNetTestPeer peer;
    M5DMXManager::Ptr manager;
};

TEST_F(NetworkFixture, ArtDmxSetsTheChannelNodesIn8And16Bits)
{
    manager->createNewDedicatedInput();                      // 0:0, /DMX/1
    const auto input = manager->createNewDedicatedInput();   // 0:1, /DMX/2
    // Array position 9 is channel 10, whose low byte then comes from channel 11: 0x12 and 0x34
    // below make 0x1234.
    input->bitDepthFlags()[9].store(1);

    QByteArray channels(512, '\0');
    channels[2] = char(51);
    channels[9] = char(0x12);
    channels[10] = char(0x34);
    channels[511] = char(255);
    ASSERT_TRUE(peer.sendTo(manager->boundPort(), ArtNetTestPeer::dmxPacket(0, 1, channels)));

    // Channels are dispatched in ascending order, so once channel 512 has its value the earlier
    // ones are settled, and a node without a message was really left out.
    ASSERT_TRUE(PLWaitFor([] { return nodeAt("/DMX/2/512")->lastReceivedValue() != nullptr; }));
    EXPECT_FLOAT_EQ(nodeAt("/DMX/2/3")->lastReceivedValue()->calculateFloatValue(), 0.2f);
    EXPECT_FLOAT_EQ(nodeAt("/DMX/2/10")->lastReceivedValue()->calculateFloatValue(), float(0x1234 / 65535.0));
    EXPECT_EQ(nodeAt("/DMX/2/10")->lastReceivedValue()->type(), 2) << "one 32-bit float";
    EXPECT_FALSE(nodeAt("/DMX/2/11")->lastReceivedMessage()) << "the low byte of a 16-bit channel";
    EXPECT_FLOAT_EQ(nodeAt("/DMX/2/512")->lastReceivedValue()->calculateFloatValue(), 1.0f);
    EXPECT_FALSE(nodeAt("/DMX/1/3")->lastReceivedMessage()) << "another universe";
    EXPECT_EQ(input->finalChannelData()[10].load(), -1);
}

TEST_F(NetworkFixture, AnOutputUniverseArrivesWithItsChannels)
{
    // Left unmarked. Were it sent all the same, its universe 0 could arrive first.
    manager->createNewDedicatedOutput();                    // 0:0
    const auto out = manager->createNewDedicatedOutput();   // 0:1
    out->channels()[0].store(10);
    out->channels()[255].store(128);
    out->channels()[511].store(255);
    // Set after the bytes, because the send thread may pick the port up as soon as it is marked.
    out->setChanged(true);

    QByteArray raw;
    const auto got = peer.receiveOpcode(kOpDmx, &raw);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dmx.subNet, 0);
    EXPECT_EQ(got->dmx.universe, 1) << "an unchanged port is not sent";
    ASSERT_EQ(got->dmx.length, 512);
    QByteArray expected(512, '\0');
    expected[0] = char(10);
    expected[255] = char(128);
    expected[511] = char(255);
    EXPECT_EQ(raw.mid(kDmxHeaderSize), expected);
}

TEST_F(NetworkFixture, TheFixturesPushBeforeEachSend)
{
    const auto out = manager->createNewDedicatedOutput();
    auto pushed = std::make_shared<std::atomic<bool>>(false);
    // Runs on the send thread, possibly many times, so the shared flag lets only the first call
    // write. The closure holds shared pointers to the port and the flag, which keeps both alive
    // until TearDown clears it.
    InputSeams::dmxFixturesPortsWillSend.set([out, pushed] {
        if (!pushed->exchange(true)) {
            out->channels()[0].store(77);
            out->setChanged(true);
        }
    });
    QByteArray raw;
    ASSERT_TRUE(peer.receiveOpcode(kOpDmx, &raw));
    EXPECT_EQ(std::uint8_t(raw[kDmxHeaderSize]), 77) << "what the push wrote goes out in the same pass";
}

TEST_F(NetworkFixture, AnnouncesItsPortsAfterAChange)
{
    manager->createNewDedicatedInput();
    // The peer sends no poll here; the reply follows from the port's creation.
    const auto reply = peer.receiveOpcode(kOpPollReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.numPorts, 1);
    // Directions are named from the network's side, so a dedicated input is announced as an output
    // from the network.
    EXPECT_EQ(reply->reply.portTypes[0], kPortOutputsFromNetwork);
}

} // namespace
