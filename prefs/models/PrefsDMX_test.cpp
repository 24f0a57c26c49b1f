/*
 * Runs PrefsDMX against an M5DMXManager that the fixture creates for each test, and checks the
 * answers of the model, the state of the manager and the "dmxManager" dictionary it saves. The
 * model reads the Art-Net choice from the PrefsDefaults store, so that store is shared state, and
 * the fixture clears its keys before each test. Rows and array indexes count from 0, while DMX
 * channels count from 1. The table tests that edit one port or one manager run their cases in
 * order, and later cases build on what earlier ones left.
 */
#include "prefs/models/PrefsDMX.h"
#include "prefs/models/PrefsDefaults.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

// A found port in the shape autoSetupAddresses reads. The address is subNet * 16 + universe, so
// node(1, 1, 2) stands for 17. In these tests portMode 2 feeds the inputs and 1 the outputs.
QVariantMap node(int subNet, int universe, int mode)
{
    return {{QStringLiteral("subNet"), qint64(subNet)}, {QStringLiteral("universe"), qint64(universe)},
            {QStringLiteral("portMode"), qint64(mode)}};
}

// dmx is declared before model because members are initialized in that order and model is built
// from it.
struct DMXPane : ::testing::Test {
    void SetUp() override
    {
        PrefsDefaults::clearKeys(PrefsDMX::keys());
        // With "Disabled" stored, autoSetup, discoveredNodes and discover would all come back
        // empty or false, so every test starts from a choice that lets them work.
        PrefsDefaults::storeSetting(QStringLiteral("preferredArtNetInterface"), QStringLiteral("Automatic"));
    }
    void TearDown() override { dmx->deleteAllPorts(); }
    M5DMXManager::Ptr dmx = M5DMXManager::create(PLLightingSettings{0, 0});
    PrefsDMX model{dmx};
};

} // namespace

TEST(PrefsDMXAutoSetup, InputsTakeSendingAddressesOutputsOnlyThoseNobodySendsTo)
{
    // Sending: 1/1 = 17 and 0/3 = 3. Receiving: 0/5 = 5, 0/3 = 3 again, and the entry with no
    // address. The mode 7 port (9) shows up on neither side, and subnet 20 is past 15, so it is
    // dropped too.
    const QList<QVariantMap> nodes = {node(1, 1, 2), node(0, 3, 2), node(0, 5, 1), node(0, 3, 1),
                                      node(0, 9, 7), {{QStringLiteral("portMode"), qint64(1)}}, node(20, 0, 2)};
    EXPECT_EQ(PrefsDMX::autoSetupAddresses(nodes, PrefsDMX::Inputs), (QList<int>{3, 17}));
    // 3 both sends and receives: not offered to outputs; a missing address counts as 0.
    EXPECT_EQ(PrefsDMX::autoSetupAddresses(nodes, PrefsDMX::Outputs), (QList<int>{0, 5}));
}

TEST_F(DMXPane, AutoSetupGivesTheFirstPortsTheFoundAddressesAndLeavesTheRest)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(model.addPort(PrefsDMX::Inputs));
    // Three ports but only two addresses to be found: the third port must keep whatever addPort
    // gave it, so that is read first.
    const int third = model.addressAt(PrefsDMX::Inputs, 2);
    // 17 goes in before 3, yet port 0 must get 3: the addresses are handed out ascending, not in
    // order of arrival.
    dmx->detectedNodes().lockSetObject(node(1, 1, 2), QStringLiteral("b"));
    dmx->detectedNodes().lockSetObject(node(0, 3, 2), QStringLiteral("a"));
    ASSERT_TRUE(model.autoSetup(PrefsDMX::Inputs));
    EXPECT_EQ(model.addressAt(PrefsDMX::Inputs, 0), 3);
    EXPECT_EQ(model.addressAt(PrefsDMX::Inputs, 1), 17);
    EXPECT_EQ(model.addressAt(PrefsDMX::Inputs, 2), third);
    // The announcement is seen through this flag on the manager.
    EXPECT_TRUE(dmx->replyToDiscovery());
    const QVariantList saved = PrefsDefaults::store().objectForKey(QStringLiteral("dmxManager")).toMap()
                                   .value(QStringLiteral("dedicatedInputs")).toList();
    ASSERT_EQ(saved.size(), 3);
    // An address is saved in two parts: 17 is subNet 1 and universe 1.
    EXPECT_EQ(saved[1].toMap().value(QStringLiteral("subNet")).toInt(), 1);

    // Disabled: nothing found, nothing set up, no poll.
    PrefsDefaults::storeSetting(QStringLiteral("preferredArtNetInterface"), QStringLiteral("Disabled"));
    // The two nodes put in above were not taken out by this test; the list is empty because of the
    // stored choice, which the model reads at the call.
    EXPECT_TRUE(model.discoveredNodes().isEmpty());
    EXPECT_FALSE(model.autoSetup(PrefsDMX::Inputs));
    EXPECT_FALSE(model.discover());
    EXPECT_EQ(model.channel(0, 1).value, QStringLiteral("DISABLED"));
}

TEST_F(DMXPane, WideChannelsDisableTheChannelsTheyTakeInAndNeverRunPast512)
{
    ASSERT_TRUE(model.addPort(PrefsDMX::Inputs));
    EXPECT_EQ(model.channelCount(0), 512);
    // A row without a port has no channels; it is not an error to ask.
    EXPECT_EQ(model.channelCount(1), 0);

    // "1" means 16 bits, so channel 1 now covers 1 and 2, and 3 is still free.
    ASSERT_TRUE(model.setChannelBitDepth(0, 1, QStringLiteral("1")));
    EXPECT_EQ(model.channel(0, 2).bitDepth, -1);
    EXPECT_FALSE(model.channel(0, 2).editable);
    EXPECT_EQ(model.channel(0, 3).bitDepth, 0);
    // A 24-bit channel 1 takes in 2 and 3; a width channel 2 held before does not linger.
    ASSERT_TRUE(model.setChannelBitDepth(0, 3, QStringLiteral("1")));
    // Just before this, 1 covers 1-2 and 3 covers 3-4. At 24 bits 1 covers 1-3, so 3 becomes a
    // continued channel and 4 is set free.
    ASSERT_TRUE(model.setChannelBitDepth(0, 1, QStringLiteral("2")));
    EXPECT_EQ(model.channel(0, 3).bitDepth, -1);
    EXPECT_EQ(model.channel(0, 4).bitDepth, 0) << "3's own width went when 1 took it in";
    // Narrowing gives 2 and 3 back as plain 8-bit channels; 3 does not get its former 16 bits
    // again.
    ASSERT_TRUE(model.setChannelBitDepth(0, 1, QStringLiteral("0")));
    EXPECT_EQ(model.channel(0, 3).bitDepth, 0);
    EXPECT_TRUE(model.channel(0, 2).editable);

    // The last channel covered is channel + text and may be 512 at most: 511 + 1 and 510 + 2 fit,
    // 511 + 2 and 512 + 1 do not. The order counts: the 510 row takes in 511, which the check
    // after the loop relies on.
    const struct {
        int channel;
        const char* text;
        bool taken;
    } cases[] = {{1, "3", false}, {1, "-1", false}, {1, "x", false}, {512, "1", false}, {511, "2", false},
                 {511, "1", true}, {510, "2", true}, {0, "0", false}, {513, "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(model.setChannelBitDepth(0, c.channel, QString::fromLatin1(c.text)), c.taken);
    }
    // Even "0", the width a free channel already has, is refused on a continued channel.
    EXPECT_FALSE(model.setChannelBitDepth(0, 511, QStringLiteral("0"))) << "511 is taken in by 510";
}

TEST_F(DMXPane, NamedChannelsMoveUnderDedicatedDMXAndBackWhenCleared)
{
    ASSERT_TRUE(model.addPort(PrefsDMX::Inputs));
    const auto in = std::dynamic_pointer_cast<M5DMXInputPort>(dmx->dedicatedInputs().lockObjectAtIndex(0));
    // Index 4 is channel 5. The node is held so that its own path can be followed: naming moves
    // this same object, it does not make another.
    const OSCNode::Ptr ch5 = in->oscNodesArray().at(4);
    const QString home = ch5->fullName();
    ASSERT_TRUE(model.setChannelName(0, 5, QStringLiteral("dimmer")));
    EXPECT_EQ(ch5->fullName(), QStringLiteral("/Dedicated DMX/dimmer"));
    EXPECT_FALSE(ch5->hiddenInMenu());
    EXPECT_EQ(model.channel(0, 5).name, QStringLiteral("dimmer"));
    const QVariantList saved = PrefsDefaults::store().objectForKey(QStringLiteral("dmxManager")).toMap()
                                   .value(QStringLiteral("dedicatedInputs")).toList();
    ASSERT_EQ(saved.size(), 1);
    // Channel 5 is entry 0 of the saved list, so the position in that list is not the channel
    // number.
    EXPECT_EQ(saved[0].toMap().value(QStringLiteral("oscNodesArray")).toList().value(0).toMap()
                  .value(QStringLiteral("nodeName")).toString(),
              QStringLiteral("dimmer"));

    // Refused: another path, a name in use; the channel stays where it was.
    for (const char* bad : {"../x", "a/b", "dimmer"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(model.setChannelName(0, 6, QString::fromLatin1(bad)));
    }
    EXPECT_TRUE(model.channel(0, 6).name.isEmpty());

    ASSERT_TRUE(model.setChannelName(0, 5, QString()));
    EXPECT_EQ(ch5->fullName(), home);
    EXPECT_TRUE(ch5->hiddenInMenu());
    EXPECT_TRUE(model.channel(0, 5).name.isEmpty());
}

TEST_F(DMXPane, ADraggedPortLandsAboveTheDropRowAndTheOrderIsSaved)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(model.addPort(PrefsDMX::Outputs));
    // Reads the ports back as a list of addresses, which serve as the identity of each port here.
    const auto order = [this] {
        QList<int> a;
        for (int r = 0; r < model.portCount(PrefsDMX::Outputs); ++r)
            a.append(model.addressAt(PrefsDMX::Outputs, r));
        return a;
    };
    const QList<int> start = order();   // four distinct addresses
    // Dropping 0 onto 2 lands at row 1, because taking row 0 out shifts the others up. Dropping 1
    // onto 4 puts it last. Dropping 1 onto 1 or 2 is where it already is, and from 4, drop 5 and
    // from -1 are out of range for four ports.
    const struct {
        int from, drop;
        bool moves;
        QList<int> rows;   // the starting rows, in their new order
    } cases[] = {{0, 2, true, {1, 0, 2, 3}}, {3, 0, true, {3, 0, 1, 2}}, {1, 4, true, {0, 2, 3, 1}},
                 {1, 1, false, {0, 1, 2, 3}}, {1, 2, false, {0, 1, 2, 3}}, {4, 0, false, {0, 1, 2, 3}},
                 {0, 5, false, {0, 1, 2, 3}}, {-1, 0, false, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " onto " << c.drop);
        // Each case starts from the same four ports. addPort chooses an address itself, so the
        // starting one is set afterwards.
        model.setPortCount(PrefsDMX::Outputs, 0);
        for (int a : start) {
            ASSERT_TRUE(model.addPort(PrefsDMX::Outputs));
            model.setAddress(PrefsDMX::Outputs, model.portCount(PrefsDMX::Outputs) - 1, PrefsDMX::addressText(a));
        }
        EXPECT_EQ(model.movePort(PrefsDMX::Outputs, c.from, c.drop), c.moves);
        QList<int> want;
        for (int r : c.rows)
            want.append(start[r]);
        EXPECT_EQ(order(), want);
        const QVariantList saved = PrefsDefaults::store().objectForKey(QStringLiteral("dmxManager")).toMap()
                                       .value(QStringLiteral("dedicatedOutputs")).toList();
        ASSERT_EQ(saved.size(), 4);
        // The universe is the low part of the address, hence the remainder by 16.
        EXPECT_EQ(saved[0].toMap().value(QStringLiteral("universe")).toInt(), want[0] % 16);
    }
}

// Under MIRX_NETWORK=loopback the pop-up offers lo alone. Each choice binds Art-Net where it says;
// a stored interface that is gone is used as "Automatic" with one log line and stays stored.
TEST_F(DMXPane, TheInterfaceChoiceBindsArtNetAndAGoneOneFallsBackToAutomatic)
{
    // Without the variable the machine's own interfaces would be listed and the counts and titles
    // below would not hold.
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
    const QList<PrefsDMX::Interface> all = PrefsDMX::interfaces();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("lo"));
    EXPECT_EQ(all[0].title, QStringLiteral("lo (lo) - 127.0.0.1"));

    const struct {
        const char* choice;
        PrefsDMX::Applied applied;
        const char* bound;
        int goneLines;
    } cases[] = {{"lo", PrefsDMX::Applied::Started, "127.0.0.1", 0},
                 {"Disabled", PrefsDMX::Applied::Stopped, "127.0.0.1", 0},
                 {"Automatic", PrefsDMX::Applied::Started, "", 0},
                 {"lo", PrefsDMX::Applied::Started, "127.0.0.1", 0},
                 {"eth9", PrefsDMX::Applied::Started, "", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // A new capture for each case, so the count covers this choice alone.
        PLLogCapture log;
        EXPECT_EQ(model.setInterface(QString::fromLatin1(c.choice)), c.applied);
        EXPECT_EQ(model.running(), c.applied == PrefsDMX::Applied::Started);
        EXPECT_EQ(model.boundAddress(), QString::fromLatin1(c.bound));
        EXPECT_EQ(PrefsDMX::stored(), QString::fromLatin1(c.choice));
        EXPECT_EQ(log.count("is not there, using Automatic"), c.goneLines);
    }
    // The last case leaves Art-Net running, and TearDown only deletes ports.
    dmx->stop();
}

// A port another program holds: the start fails and says so; nothing is reported as running.
TEST_F(DMXPane, ATakenPortFailsTheStart)
{
    const M5DMXManager::Ptr holder = M5DMXManager::create(PLLightingSettings{0, 0});
    // The holder has to be started first: its real port is read from boundPort() and given to the
    // second manager as the port to use.
    ASSERT_TRUE(holder->start());
    const M5DMXManager::Ptr taken = M5DMXManager::create(PLLightingSettings{holder->boundPort(), 0});
    PrefsDMX other(taken);
    PLLogCapture log;
    EXPECT_EQ(other.setInterface(QStringLiteral("Automatic")), PrefsDMX::Applied::Failed);
    EXPECT_TRUE(other.failed());
    EXPECT_FALSE(other.running());
    EXPECT_TRUE(log.has("err: ArtNet manager errored out on artnet enable"));
    holder->stop();
}
