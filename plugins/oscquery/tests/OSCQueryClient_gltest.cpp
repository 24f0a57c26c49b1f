// The OSCQuery Client plugin against a stand-in remote listed in its own registry: the item each
// value gets, the write-back of used items (into the mirror and, one message per node, over UDP
// to the remote's OSC port), incoming values without echo, the server going and coming, renames
// and snapshots.
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/OSCQueryClientView.h"

#include "control/input/M5OSCNode.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "control/routing/RoutingSeams.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPacket.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/oscquery/models/OSCQButton.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/OSCQSlider.h"
#include "ui/items/UIItemsSetUp.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// One node as the remote's JSON describes it. An empty value or range array leaves its key out
// altogether, so a leaf without a range exercises the defaults and not an empty RANGE.
QJsonObject leaf(const QString& path, const QString& type, const QJsonArray& value, const QJsonArray& range = {})
{
    QJsonObject o{{"FULL_PATH", path}, {"TYPE", type}};
    if (!value.isEmpty())
        o.insert("VALUE", value);
    if (!range.isEmpty())
        o.insert("RANGE", range);
    return o;
}

QJsonObject container(const QString& path, const QJsonObject& contents)
{
    return {{"FULL_PATH", path}, {"CONTENTS", contents}};
}

// The remote's whole address space, with leaves for the different rules of the item choice: two
// bounds, one, none, equal bounds, runs, mixed types and a string with VALS. Passing false leaves
// out /floats/gain, for a server that comes back with one node fewer.
QJsonObject tree(bool withGain = true)
{
    QJsonObject wide = leaf("/ints/wide", "i", {500}, {QJsonObject{{"MIN", 0}, {"MAX", 1000}}});
    wide.insert("DESCRIPTION", "a wide int");
    wide.insert("ACCESS", 3);
    // The values lie inside the ranges the items derive: a lone MAX of -3 gives -103..-3 around
    // -50, and the lone MIN of 5 below gives 5..105 around 10.
    QJsonObject floats{{"cutoff", leaf("/floats/cutoff", "f", {0.25}, {QJsonObject{{"MIN", 0}, {"MAX", 10}}})},
                       {"low", leaf("/floats/low", "f", {-50.0}, {QJsonObject{{"MAX", -3}}})},
                       {"free", leaf("/floats/free", "f", {0.75})}};
    if (withGain)
        floats.insert("gain", leaf("/floats/gain", "f", {10.0}, {QJsonObject{{"MIN", 5}}}));
    // Spans decide between the integer items: 1..4 is short enough for a pop-up, 0..1000 calls for
    // a slider, 5..5 for a momentary button. A missing bound also leads to a pop-up.
    const QJsonObject ints{{"toggle", leaf("/ints/toggle", "i", {1}, {QJsonObject{{"MIN", 0}, {"MAX", 1}}})},
                           {"momentary", leaf("/ints/momentary", "i", {5}, {QJsonObject{{"MIN", 5}, {"MAX", 5}}})},
                           {"wide", wide},
                           {"four", leaf("/ints/four", "i", {3}, {QJsonObject{{"MIN", 1}, {"MAX", 4}}})},
                           {"from", leaf("/ints/from", "i", {12}, {QJsonObject{{"MIN", 10}}})},
                           {"upto", leaf("/ints/upto", "i", {0}, {QJsonObject{{"MAX", 10}}})},
                           {"pair", leaf("/ints/pair", "ii", {0, 0},
                                         {QJsonObject{{"MIN", 0}, {"MAX", 1000}}, QJsonObject{{"MIN", 0}, {"MAX", 1000}}})},
                           // Two values of two types: an item for each.
                           {"duo", leaf("/ints/duo", "if", {0, 0.0},
                                        {QJsonObject{{"MIN", 0}, {"MAX", 1000}}, QJsonObject{{"MIN", 0}, {"MAX", 10}}})}};
    const QJsonObject mode = leaf("/mode", "s", {"b"}, {QJsonObject{{"VALS", QJsonArray{"a", "b", "c"}}}});
    return container("/", {{"floats", container("/floats", floats)}, {"ints", container("/ints", ints)}, {"mode", mode}});
}

QStringList titles(const std::shared_ptr<OSCQPopUpElement>& p)
{
    return p->popUpButton()->popUpObject()->leafTitles();
}

// Runs a client on a registry of its own, with a fake remote whose OSC address is a local UDP
// socket, so that messages written back can be read as datagrams. Work the registry schedules is
// collected in a list and run when the test asks for it, not after its delay. Items are made
// through the view by key: the node address, an underscore and the value's index.
class OSCQueryClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        OSCQueryClient::classSetUp();
    }
    void SetUp() override
    {
        // Port 0 lets the system choose a free port. The socket must be bound before addRemote,
        // which copies the remote's address and port into the remote it lists.
        ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
        remote->oscAddress = "127.0.0.1";
        remote->oscPort = udp.localPort();
        addRemote(tree());
        // The server is already listed by now, so choosing it by name takes effect at once and
        // server() can be checked without a wait.
        client = OSCQueryClient::create(registry);
        client->setPluginName("Client");
        client->setServerWithName("peer-synth");
        ASSERT_NE(client->server(), nullptr);
        view = client->clientView();
    }
    // A test may already have prepared the client for deletion, so this call can be the second
    // one. Clearing "/Renamed" covers the test that renames the plugin, even when it stops early.
    void TearDown() override
    {
        client->prepareToBeDeleted();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/Renamed");
    }
    // Lists a new remote with the OSC address and port of the previous one, so a server that
    // returns is another object under the same full name. The first wait's result is dropped:
    // callers check for themselves that the server or its items are there.
    void addRemote(const QJsonObject& root)
    {
        remote = [&] {
            auto r = std::make_shared<FakeRemote>();
            r->oscAddress = remote->oscAddress;
            r->oscPort = remote->oscPort;
            return r;
        }();
        remote->answer("/", root);
        registry->addRemote(remote);
        PLWaitFor([&] { return registry->findServerWithFullName("peer-synth") != nullptr; });
        // Later work the proxy scheduled (its output look-up) runs now.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(30));
        // The conditions around this call are never true, so both waits last their full 30 ms: the
        // first gives work time to be scheduled, the second gives what it started time to finish.
        runScheduled();
        PLWaitFor([] { return false; }, std::chrono::milliseconds(30));
    }
    // Runs the work collected so far. The list is swapped out under the lock and the work called
    // after its release, because work that schedules more takes the same mutex, which is not
    // recursive. Such new work stays for the next call.
    void runScheduled()
    {
        QList<std::function<void()>> works;
        {
            std::lock_guard g(*scheduledLock);
            works.swap(*scheduled);
        }
        for (const auto& w : works)
            w();
    }
    // Collects messages until at least that many have arrived or the wait runs out, so callers
    // must check what they got. Each round drains the socket, so there can be more than asked for.
    // A datagram can add several messages, and one that does not parse adds none.
    QList<OSCMessage::Ptr> received(int atLeast)
    {
        QList<OSCMessage::Ptr> out;
        PLWaitFor([&] {
            while (udp.hasPendingDatagrams()) {
                const QByteArray bytes = udp.receiveDatagram().data();
                if (const auto msgs = OSCPacket::parseMessages(bytes.constData(), bytes.size(), 0, 0))
                    out << *msgs;
            }
            return out.size() >= atLeast;
        });
        return out;
    }
    // Makes an item through the view and casts it. The result is null when the view refuses the
    // key and also when the item is of another class, so a non-null result proves the kind that
    // was chosen.
    template <class T>
    std::shared_ptr<T> make(const QString& key)
    {
        return std::dynamic_pointer_cast<T>(view->_createElementForItemKey(key));
    }
    // The typed value in the client's mirror, null for an address without a typed node. It may be
    // called only while the client has a server, since server() is null once the remote is gone.
    M5OSCNodeValue::Ptr mirrorValue(const QString& address)
    {
        const auto n = std::dynamic_pointer_cast<M5OSCNode>(client->server()->addressSpace()->findNodeForAddress(address));
        return n ? n->nodeValue() : nullptr;
    }

    // The lock and the list are held by shared pointers that the scheduler lambda copies, so they
    // last as long as the lambda does. They must be declared before the registry, whose
    // initializer captures them.
    std::shared_ptr<std::mutex> scheduledLock = std::make_shared<std::mutex>();
    std::shared_ptr<QList<std::function<void()>>> scheduled = std::make_shared<QList<std::function<void()>>>();
    M5OSCQueryManager::Ptr registry = M5OSCQueryManager::create(
        {[] { return QStringList{"127.0.0.1"}; }, [] { return 3546; }},
        [l = scheduledLock, s = scheduled](double, std::function<void()> work) {
            std::lock_guard g(*l);
            s->append(std::move(work));
        });
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    QUdpSocket udp;
    OSCQueryClient::Ptr client;
    std::shared_ptr<OSCQueryClientView> view;
};

// Makes an item for eleven keys and compares its kind, range, titles and value with what the tree
// above describes, then tries keys that have to be refused.
TEST_F(OSCQueryClientTest, EachValueGetsTheItemItsTypeAndRangeAsk)
{
    struct SliderCase {
        const char* key;
        double min, max, value;
    };
    // Ranges by the slider rule: both bounds are taken as given, gain's lone minimum 5 gives
    // 5..105, low's lone maximum -3 gives -103..-3, and free without bounds gets 0..1.
    for (const auto& c : {SliderCase{"/floats/cutoff_0", 0, 10, 0.25}, SliderCase{"/floats/gain_0", 5, 105, 10},
                          SliderCase{"/floats/low_0", -103, -3, -50}, SliderCase{"/floats/free_0", 0, 1, 0.75},
                          SliderCase{"/ints/wide_0", 0, 1000, 500}}) {
        const auto s = make<OSCQSlider>(c.key);
        ASSERT_NE(s, nullptr) << c.key;
        EXPECT_DOUBLE_EQ(s->sliderObject()->minRange(), c.min) << c.key;
        EXPECT_DOUBLE_EQ(s->sliderObject()->maxRange(), c.max) << c.key;
        EXPECT_NEAR(s->sliderObject()->rangedValue(), c.value, 1e-6) << c.key;
    }
    const auto toggle = make<OSCQButton>("/ints/toggle_0");
    ASSERT_NE(toggle, nullptr);
    // Button type 1 goes with the toggle (bounds 0..1), type 0 with the momentary button below
    // (bounds 5..5).
    EXPECT_EQ(toggle->buttonType(), 1);
    EXPECT_TRUE(toggle->buttonObject()->boolValue());
    const auto momentary = make<OSCQButton>("/ints/momentary_0");
    ASSERT_NE(momentary, nullptr);
    EXPECT_EQ(momentary->buttonType(), 0);

    struct PopUpCase {
        const char* key;
        QStringList titles;
        QString selected;
    };
    // With a single integer bound the pop-up lists sixteen numbers: 10..25 for a minimum of 10 and
    // -6..9 for a maximum of 10. With both bounds it lists the whole range, 1..4.
    for (const auto& c : {PopUpCase{"/ints/four_0", {"1", "2", "3", "4"}, "3"},
                          PopUpCase{"/ints/from_0", {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                                                     "22", "23", "24", "25"}, "12"},
                          PopUpCase{"/ints/upto_0", {"-6", "-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5", "6",
                                                     "7", "8", "9"}, "0"},
                          PopUpCase{"/mode_0", {"a", "b", "c"}, "b"}}) {
        const auto p = make<OSCQPopUpElement>(c.key);
        ASSERT_NE(p, nullptr) << c.key;
        EXPECT_EQ(titles(p), c.titles) << c.key;
        EXPECT_EQ(p->indexString(), c.selected) << c.key;
    }
    // Five sliders, two buttons and four pop-ups.
    EXPECT_EQ(view->itemKeyArray().size(), 11);

    // Three kinds of refusal follow: a key that has an item already, an address the mirror does
    // not hold, and a text without an index. The capture must exist before the calls whose
    // messages it looks for.
    PLLogCapture log;
    EXPECT_EQ(view->_createElementForItemKey("/floats/cutoff_0"), nullptr);
    EXPECT_TRUE(log.has("key already in use (/floats/cutoff_0)"));
    EXPECT_EQ(view->_createElementForItemKey("/floats/none_0"), nullptr);
    EXPECT_TRUE(log.has("problem with node or value"));
    EXPECT_EQ(view->_createElementForItemKey("no index"), nullptr);
    EXPECT_EQ(view->itemKeyArray().size(), 11) << "the refusals leave the items alone";
}

// Follows used items through one write-back pass: first into the mirror, then out over UDP, and
// finally a second pass that must stay silent.
TEST_F(OSCQueryClientTest, UsedItemsAreWrittenBackOneMessagePerNode)
{
    const auto cutoff = make<OSCQSlider>("/floats/cutoff_0");
    const auto toggle = make<OSCQButton>("/ints/toggle_0");
    const auto wide = make<OSCQSlider>("/ints/wide_0");
    ASSERT_TRUE(cutoff && toggle && wide);
    // Set with true as second argument, these changes record their items as used, which the
    // assertion below confirms before the pass runs.
    cutoff->sliderObject()->setValueWithRangedValue(7.5, true);
    toggle->buttonObject()->setBoolValue(false, true);
    wide->sliderObject()->setValueWithRangedValue(2.5, true);
    ASSERT_TRUE(view->hasTriggeredItems());

    // The pass as the value-effect evaluation runs it on "ControlSurfaceDS".
    RoutingSeams::publishCallback.runEach({QStringLiteral("OSCQueryClient")});
    // The pass empties the record of used items. The second pass at the end of this test sends
    // nothing because of it.
    EXPECT_FALSE(view->hasTriggeredItems());
    EXPECT_NEAR(mirrorValue("/floats/cutoff")->currentValForIndex(0)->calculateDoubleValue(), 7.5, 1e-6);
    EXPECT_EQ(mirrorValue("/ints/toggle")->currentValForIndex(0)->intValue(), 0);
    // 2.5 tells the rounding rules apart: rounding halves to even would give 2.
    EXPECT_EQ(mirrorValue("/ints/wide")->currentValForIndex(0)->intValue(), 3) << "halves away from zero";

    QHash<QString, double> got;
    // Gathered by address, so the order in which the datagrams arrive does not matter.
    for (const auto& m : received(3))
        got[m->address()] = m->valueArray().value(0)->calculateDoubleValue();
    EXPECT_EQ(got.size(), 3);
    EXPECT_NEAR(got.value("/floats/cutoff"), 7.5, 1e-6);
    // The default of -1 tells a message that never came from the expected 0.
    EXPECT_EQ(got.value("/ints/toggle", -1), 0);
    EXPECT_EQ(got.value("/ints/wide"), 3);

    // Nothing used: nothing sent.
    RoutingSeams::publishCallback.runEach({QStringLiteral("OSCQueryClient")});
    // Leaves a stray datagram 50 ms to arrive; checking the socket at once would prove nothing.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(udp.hasPendingDatagrams());
}

// A node with values of two types has two items, but the remote must get both values together in a
// single message.
TEST_F(OSCQueryClientTest, TwoItemsOnOneNodeSendOneMessageWithBoth)
{
    const auto first = make<OSCQSlider>("/ints/duo_0");
    const auto second = make<OSCQSlider>("/ints/duo_1");
    ASSERT_TRUE(first && second);
    first->sliderObject()->setValueWithRangedValue(700.75, true);
    second->sliderObject()->setValueWithRangedValue(2.5, true);
    RoutingSeams::publishCallback.runEach({QStringLiteral("OSCQueryClient")});
    // This returns as soon as one message is in, so the pause after it gives a second one time to
    // show up before the socket is checked.
    const auto got = received(1);
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(udp.hasPendingDatagrams()) << "one message for the node";
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]->address(), "/ints/duo");
    ASSERT_EQ(got[0]->valueArray().size(), 2);
    // Each value leaves in the node's own type and order: the first slider's 700.75 as the int
    // 701, the second's 2.5 as a float.
    EXPECT_EQ(got[0]->valueArray().at(0)->type(), OSCValInt);
    EXPECT_EQ(got[0]->valueArray().at(0)->intValue(), 701) << "rounded";
    EXPECT_EQ(got[0]->valueArray().at(1)->type(), OSCValFloat);
    EXPECT_FLOAT_EQ(got[0]->valueArray().at(1)->floatValue(), 2.5f);
}

// Feeds a bundle in as if the remote had sent it and checks that the items follow without being
// taken for used ones, which would send the values straight back.
TEST_F(OSCQueryClientTest, RemoteValuesMoveItemsWithoutEcho)
{
    const auto cutoff = make<OSCQSlider>("/floats/cutoff_0");
    const auto toggle = make<OSCQButton>("/ints/toggle_0");
    ASSERT_TRUE(cutoff && toggle);
    auto m1 = OSCMessage::createWithAddress("/floats/cutoff");
    m1->addFloat(4.0f);
    auto m2 = OSCMessage::createWithAddress("/ints/toggle");
    m2->addInt(0);
    // No such node exists in the remote's tree; this message must not keep the other two in the
    // bundle from being applied.
    auto m3 = OSCMessage::createWithAddress("/floats/nothing");
    m3->addFloat(1.0f);
    const QByteArray bytes = OSCPacket::createWithBundle({m1, m2, m3})->data();
    // Handed straight to the server's receiving method, so no socket takes part on the way in.
    client->server()->remoteServerReceivedOSCPacket(nullptr, bytes.constData(), bytes.size());

    // The items may move after the call has returned, hence the wait. The toggle needs none of its
    // own, because its message came in the same bundle.
    EXPECT_TRUE(PLWaitFor([&] { return std::abs(cutoff->sliderObject()->rangedValue() - 4.0) < 1e-6; }));
    EXPECT_FALSE(toggle->buttonObject()->boolValue());
    EXPECT_FALSE(view->hasTriggeredItems()) << "incoming values are not recorded for the write-back";
    RoutingSeams::publishCallback.runEach({QStringLiteral("OSCQueryClient")});
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(udp.hasPendingDatagrams()) << "and never sent back";
}

// Takes the remote away and brings it back with one node fewer, to show which items the view
// remembers, forgets and makes again.
TEST_F(OSCQueryClientTest, ItemsSurviveTheServerGoingAndComing)
{
    for (const char* key : {"/floats/cutoff_0", "/floats/gain_0", "/ints/toggle_0", "/mode_0"})
        ASSERT_NE(view->_createElementForItemKey(key), nullptr) << key;
    // The remote's tree says 0.25 both times, so finding 6 after the return proves that the item's
    // own state was restored.
    std::dynamic_pointer_cast<OSCQSlider>(view->elementForKey("/floats/cutoff_0"))->sliderObject()->setValueWithRangedValue(6, false);

    // Away: the items stay, and the snapshot keeps them.
    registry->removeRemote(remote->id());
    EXPECT_EQ(client->server(), nullptr);
    const QVariantMap away = client->createSnapshot();
    const QStringList keys{"/floats/cutoff_0", "/floats/gain_0", "/ints/toggle_0", "/mode_0"};
    EXPECT_EQ(away.value("state").toMap().value("nodeNames").toStringList(), keys);
    EXPECT_EQ(away.value("desiredFullName"), "peer-synth");

    // Deleted while away: forgotten.
    view->deleteItemWithKey("/ints/toggle_0");

    // Back, without "gain": the others return in their order and with their state; gain stays remembered.
    addRemote(tree(false));
    // Nothing chooses the server by name again: the client takes it up by itself once it is
    // listed. Of the three keys still remembered, gain has no node in this tree, which leaves two
    // items.
    ASSERT_TRUE(PLWaitFor([&] { return view->itemKeyArray().size() == 2; }));
    EXPECT_EQ(view->itemKeyArray(), QStringList({"/floats/cutoff_0", "/mode_0"}));
    EXPECT_NEAR(std::dynamic_pointer_cast<OSCQSlider>(view->elementForKey("/floats/cutoff_0"))->sliderObject()->rangedValue(),
                6, 1e-6);
    // In the remembered list gain keeps its place between the other two, although it has no item
    // now.
    EXPECT_EQ(view->createServerDisappearedSnapshotCopy().value("nodeNames").toStringList(),
              QStringList({"/floats/cutoff_0", "/floats/gain_0", "/mode_0"}));
}

// Loads one client's snapshot into a second client, and checks that the send nodes follow the
// plugin's name and vanish with the client.
TEST_F(OSCQueryClientTest, SnapshotsGiveTheSameItemsBackAndRenamesMoveTheSendNodes)
{
    make<OSCQSlider>("/floats/cutoff_0");
    make<OSCQPopUpElement>("/ints/four_0");
    // 9 differs from the remote's 0.25, so the second client can only have it from the snapshot.
    std::dynamic_pointer_cast<OSCQSlider>(view->elementForKey("/floats/cutoff_0"))->sliderObject()->setValueWithRangedValue(9, false);
    const QVariantMap snapshot = client->createSnapshot();
    EXPECT_EQ(snapshot.value("kind"), "OSCQueryClient");
    EXPECT_TRUE(snapshot.contains("lclPrsts"));

    const auto space = OSCAddressSpace::mainAddressSpace();
    // Send nodes live in the program's main address space below the plugin's name, not in the
    // mirror, so the remote's own "/floats" must not appear there.
    EXPECT_NE(space->findNodeForAddress("/Client/floats/cutoff_0"), nullptr);
    EXPECT_EQ(space->findNodeForAddress("/floats"), nullptr) << "no node outside the plugin's";
    client->setPluginName("Renamed");
    EXPECT_EQ(space->findNodeForAddress("/Client"), nullptr);
    EXPECT_NE(space->findNodeForAddress("/Renamed/floats/cutoff_0"), nullptr);

    const auto again = OSCQueryClient::create(registry);
    // The registry lists the server already, so the items are back as soon as the load returns and
    // no wait is needed.
    again->loadSnapshot(snapshot);
    const auto v = again->clientView();
    EXPECT_EQ(v->itemKeyArray(), QStringList({"/floats/cutoff_0", "/ints/four_0"}));
    EXPECT_NEAR(std::dynamic_pointer_cast<OSCQSlider>(v->elementForKey("/floats/cutoff_0"))->sliderObject()->rangedValue(), 9,
                1e-6);
    // Saving again right after loading must give an equal state: the round trip neither loses nor
    // adds anything.
    EXPECT_EQ(again->createSnapshot().value("state"), snapshot.value("state"));
    // TearDown knows only the fixture's client, so a test takes down the clients it creates
    // itself.
    again->prepareToBeDeleted();

    client->prepareToBeDeleted();
    EXPECT_EQ(space->findNodeForAddress("/Renamed"), nullptr) << "a deleted client leaves no nodes";
}

TEST_F(OSCQueryClientTest, AStoredServerAddressIsCheckedBeforeItIsReachedAndAnOldSnapshotHasNone)
{
    // This client chose its server by name, so its snapshot has neither host nor port and serves
    // as the base to which the cases below add them.
    const QVariantMap old = client->createSnapshot();
    EXPECT_FALSE(old.contains("serverHost"));
    EXPECT_FALSE(old.contains("serverPort"));
    // The list of remote servers is shared by the process, so the test compares with the count
    // found here and not with a fixed number.
    const qsizetype known = DIZAZQueryRemoteServer::remoteServers().size();
    const auto again = OSCQueryClient::create(registry);
    const auto with = [&](const QVariant& host, const QVariant& port) {
        QVariantMap s = old;
        s.insert("serverHost", host);
        s.insert("serverPort", port);
        return s;
    };
    // A project file is outside input: nothing of these is reached or kept.
    for (const auto& s : {with("127.0.0.1 x", 5678), with("127.0.0.1", 70000), with("127.0.0.1", 0), with("127.0.0.1", 2.5),
                          with(5, 5678), with("", 5678), with("127.0.0.1", QVariant())}) {
        again->loadSnapshot(s);
        EXPECT_TRUE(again->serverHost().isEmpty()) << qPrintable(s.value("serverHost").toString());
        EXPECT_EQ(again->serverPort(), 0);
        EXPECT_FALSE(again->createSnapshot().contains("serverHost"));
        EXPECT_EQ(DIZAZQueryRemoteServer::remoteServers().size(), known);
    }

    // One that can be used is added as a found server would be and kept; an old snapshot drops it.
    const std::uint16_t silent = udp.localPort();   // no TCP server there
    again->loadSnapshot(with("127.0.0.1", silent));
    EXPECT_EQ(again->serverHost(), "127.0.0.1");
    EXPECT_EQ(again->serverPort(), silent);
    const QVariantMap kept = again->createSnapshot();
    EXPECT_EQ(kept.value("serverHost"), "127.0.0.1");
    EXPECT_EQ(kept.value("serverPort").toInt(), silent);
    EXPECT_EQ(DIZAZQueryRemoteServer::remoteServers().size(), known + 1);
    EXPECT_TRUE(again->addressStatus().startsWith("Connecting to 127.0.0.1:")) << qPrintable(again->addressStatus());
    // 65536 is one above the highest port number. The refusal changes the status text but not the
    // address in use.
    EXPECT_FALSE(again->connectToServerAtAddress("127.0.0.1", "65536"));
    EXPECT_EQ(again->serverPort(), silent) << "a refused entry leaves the address as it was";
    EXPECT_EQ(again->addressStatus(), "The port must be a whole number from 1 to 65535.");
    again->loadSnapshot(old);
    EXPECT_TRUE(again->serverHost().isEmpty());
    EXPECT_FALSE(again->createSnapshot().contains("serverPort"));
    again->prepareToBeDeleted();
    // Makes sure the address does not stay in the shared list for later tests.
    DIZAZQueryRemoteServer::removeServerAtAddress("127.0.0.1", silent);
}

// Works on the remembered items alone, in a view created without a client: first a merge, then two
// renames, then the removal of one key.
TEST(OSCQueryClientViewSnapshots, MergesRenamesAndStripsTheRememberedItems)
{
    const auto view = OSCQueryClientView::create(nullptr);
    view->replaceServerDisappearedSnapshot({{"nodeNames", QStringList{"/a_0", "/b_0", "/c_0"}},
                                            {"uiBuilder", QVariantMap{{"/a_0", QVariantMap{{"v", 1}}}, {"/b_0", QVariantMap{{"v", 2}}}}}});
    view->updateServerDisappearedSnapshot({{"nodeNames", QStringList{"/a_0", "/x_0", "/c_0", "/y_0"}},
                                           {"uiBuilder", QVariantMap{{"/a_0", QVariantMap{{"v", 10}}}}}});
    QVariantMap s = view->createServerDisappearedSnapshotCopy();
    // "/a_0" and "/c_0" are in both lists and keep their order. "/b_0", which is only remembered,
    // stays behind "/a_0"; the new "/x_0" goes in before "/c_0", and "/y_0" comes last.
    EXPECT_EQ(s.value("nodeNames").toStringList(), QStringList({"/a_0", "/b_0", "/x_0", "/c_0", "/y_0"}));
    EXPECT_EQ(s.value("uiBuilder").toMap().value("/a_0").toMap().value("v"), 10) << "present items carry their state now";
    EXPECT_EQ(s.value("uiBuilder").toMap().value("/b_0").toMap().value("v"), 2) << "vanished ones keep their last";

    view->renameAddressInServerDisappearedSnapshot("/b", "/a");   // onto a key that exists: no repeat, first entry wins
    // Renames take node addresses while the list holds keys with an index, so "/c" to "/z/c" turns
    // "/c_0" into "/z/c_0" at the same place.
    view->renameAddressInServerDisappearedSnapshot("/c", "/z/c");
    s = view->createServerDisappearedSnapshotCopy();
    EXPECT_EQ(s.value("nodeNames").toStringList(), QStringList({"/a_0", "/x_0", "/z/c_0", "/y_0"}));
    // The entry that was there first keeps its state of 10; the 2 of the renamed "/b_0" is
    // dropped.
    EXPECT_EQ(s.value("uiBuilder").toMap().value("/a_0").toMap().value("v"), 10);

    view->_stripKeyFromServerDisappearedSnapshot("/a_0");
    s = view->createServerDisappearedSnapshotCopy();
    EXPECT_EQ(s.value("nodeNames").toStringList(), QStringList({"/x_0", "/z/c_0", "/y_0"}));
    // The stored state must go along with the name, or it would linger in the snapshot without an
    // item.
    EXPECT_FALSE(s.value("uiBuilder").toMap().contains("/a_0"));
    view->prepareToBeDeleted();
}

TEST(OSCQueryClientViewSnapshots, MultiItemsSplitIntoTheClosestGrid)
{
    // In these cases the two sides multiply to the count and lie as close together as they can,
    // the smaller one being the width: 12 gives 3 by 4, while the prime 7 allows only 1 by 7. A
    // count of 0 gives 1 by 1, not an empty grid.
    for (const auto& [n, size] : {std::pair{12, QSize(3, 4)}, {7, QSize(1, 7)}, {9, QSize(3, 3)}, {1, QSize(1, 1)}, {2, QSize(1, 2)},
                                  {0, QSize(1, 1)}})
        EXPECT_EQ(OSCQueryClientView::uiElementSplitForElementCount(n), size) << n;
}

} // namespace
