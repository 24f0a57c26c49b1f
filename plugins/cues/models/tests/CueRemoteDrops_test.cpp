// Values and nodes dragged from a remote OSCQuery server onto a cue list: a stand-in remote whose
// OSC port is a UDP socket of the test, mirrored by a registry of the test.
#include "plugins/cues/models/CueListEditing.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"

#include "control/input/tests/OSCQueryTestRemote.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "platform/osc/OSCPacket.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using OSCQueryTestTree::leaf;
using OSCQueryTestTree::minMax;

// /level (float 0..1), /toggle (int 0..1), /slider (int 0..100), /mode (string of "a", "b"),
// /big (64-bit int 0..1), /pair (float and int), /rig with three single values, a list and a node.
QJsonObject tree()
{
    // QJsonObject keeps its keys sorted, so the children come out as a, b, c, pair, sub however
    // they are written here. The test that turns /rig into targets relies on this order.
    const QJsonObject rig{{"FULL_PATH", "/rig"},
                          {"CONTENTS", QJsonObject{{"a", leaf("/rig/a", "f", {0.5})},
                                                   {"b", leaf("/rig/b", "i", {3}, {minMax(0, 9)})},
                                                   {"c", leaf("/rig/c", "s", {"x"})},
                                                   {"pair", leaf("/rig/pair", "ff", {0, 1})},
                                                   {"sub", QJsonObject{{"FULL_PATH", "/rig/sub"},
                                                                       {"CONTENTS", QJsonObject{{"d", leaf("/rig/sub/d", "f", {0})}}}}}}}};
    return {{"FULL_PATH", "/"},
            {"CONTENTS", QJsonObject{{"level", leaf("/level", "f", {0.25}, {minMax(0, 1)})},
                                     {"toggle", leaf("/toggle", "i", {0}, {minMax(0, 1)})},
                                     {"slider", leaf("/slider", "i", {50}, {minMax(0, 100)})},
                                     {"mode", leaf("/mode", "s", {"a"}, {QJsonObject{{"VALS", QJsonArray{"a", "b"}}}})},
                                     {"big", leaf("/big", "h", {0}, {minMax(0, 1)})},
                                     {"pair", leaf("/pair", "fi", {0.5, 7})},
                                     {"rig", rig}}}};
}

// Joins the pieces a drop needs: the fake remote answers the tree, the registry mirrors it as a
// server, and the list under test takes the drops. The remote names oscIn's port as its OSC port,
// so whatever a sender made by a drop sends ends up in received().
class CueRemoteDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so the number is known only after the bind. The
        // remote must have its port and its answer for "/" before it is added to the registry.
        ASSERT_TRUE(oscIn.bind(QHostAddress::LocalHost, 0));
        remote->oscAddress = "127.0.0.1";
        remote->oscPort = oscIn.localPort();
        remote->answer("/", tree());
        registry->addRemote(remote);
        // The mirror has to be complete before a test drops anything: a listed server without its
        // out port would give the senders nowhere to send. The check for an empty list comes first
        // because first() needs an element.
        ASSERT_TRUE(PLWaitFor([&] { return !registry->servers().isEmpty() && registry->servers().first()->outPort(); }));
        ASSERT_TRUE(registry->findServerWithFullName("peer-synth"));
        CuesEngineSettings s;
        // The list must start empty, since tests compare all target names, for example with just
        // "Value 1".
        s.starterContent = false;
        // A list of its own per test: the target nodes live in the program's address space.
        list = CuesEngine::create(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()), {}, s);
    }
    void TearDown() override { list->prepareToBeDeleted(); }

    static QVariantMap value(const QString& address, int index = 0, const QString& server = "peer-synth")
    {
        // The shape of a dragged value: the server's full name beside a "snap" dictionary, whose
        // "a" is the node's address and "i" the index of the value within that node.
        return {{"serverName", server}, {"snap", QVariantMap{{"a", address}, {"i", index}, {"c", 1}}}};
    }
    // Waits for the first datagram, then drains all that are pending. A datagram that does not
    // parse is skipped, and if none comes in time the result is empty, so callers check that
    // before they take last().
    QList<OSCMessage::Ptr> received()
    {
        QList<OSCMessage::Ptr> out;
        PLWaitFor([&] { return oscIn.hasPendingDatagrams(); });
        while (oscIn.hasPendingDatagrams()) {
            const QByteArray d = oscIn.receiveDatagram().data();
            if (const auto msgs = OSCPacket::parseMessages(d.constData(), d.size(), 0, 0))
                out << *msgs;
        }
        return out;
    }
    // Names in the list's own order, so a comparison catches an extra or misplaced target as well
    // as a wrong name.
    QStringList names() const
    {
        QStringList out;
        for (const auto& ds : list->dataSources())
            out << ds->cueNodeName();
        return out;
    }

    QUdpSocket oscIn;
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    // The registry gets a fixed host address and port, and its delayed work runs at once on the
    // caller's thread, so no test waits out a delay.
    M5OSCQueryManager::Ptr registry = M5OSCQueryManager::create(
        {[] { return QStringList{"10.0.0.5"}; }, [] { return 3546; }}, [](double, std::function<void()> w) { w(); });
    CuesEngine::Ptr list;
};

} // namespace

TEST_F(CueRemoteDrops, ATargetDroppedOnTakesTheRemoteValueAndSendsToIt)
{
    const auto ds = list->createDataSourceOfType(CueTypes::Bool, "Value");
    ASSERT_TRUE(ds);
    // This cue points at the target by its old name, before the drop renames the target. It must
    // not be left pointing at a name that is gone.
    const auto listed = list->createCueAtTime(2);
    listed->setTargetName(ds->cueNodeName());
    ds->oscSendDropHappened(value("/level"), *registry);
    EXPECT_EQ(listed->targetName(), "level") << "the list's cues follow the renamed target";
    EXPECT_EQ(ds->type(), CueTypes::Float);
    // The 0 and 1 come from the remote node's RANGE; nothing was set on the target here.
    EXPECT_TRUE(ds->hasMin() && ds->hasMax());
    EXPECT_EQ(ds->minVal(), 0.0);
    EXPECT_EQ(ds->maxVal(), 1.0);
    EXPECT_EQ(ds->cueNodeName(), "level") << "named after the remote node";
    ASSERT_EQ(ds->dataSenderCount(), 1);
    const QVariantMap sender = ds->dataSenderAtIndex(0)->createSnapshot();
    EXPECT_EQ(sender.value("dataSenderType").toLongLong(), 2);
    EXPECT_EQ(sender.value("msgAddress").toString(), "/level");
    EXPECT_EQ(sender.value("outputPort").toLongLong(), oscIn.localPort());

    // Publishing a cue now reaches the remote address.
    const auto cue = CueValue::createAtStartTime(0);
    cue->justSetType(CueTypes::Float);
    cue->setNumberValue(0.75);
    // With no next cue there is nothing to fade towards, so the cue's 0.75 goes out unchanged.
    ds->publishInterpolatedFromCueValue(cue.get(), nullptr, 1);
    const auto msgs = received();
    ASSERT_FALSE(msgs.isEmpty());
    EXPECT_EQ(msgs.last()->address(), "/level");
    EXPECT_FLOAT_EQ(msgs.last()->calculateFloatValue(), 0.75f);

    // A second drop of the same address keeps the name and the one sender.
    ds->oscSendDropHappened(value("/level"), *registry);
    EXPECT_EQ(ds->cueNodeName(), "level");
    EXPECT_EQ(ds->dataSenderCount(), 1);
}

TEST_F(CueRemoteDrops, TheRemoteTypeDecidesTheKindAndTheSender)
{
    // One remote node and what a drop of its first value must make of a fresh target.
    struct Case {
        const char* address;
        std::int64_t type;
        qint64 senderType;
        const char* flag;   // a sender key that must be true, or null
        QVariantList possible;
    };
    // An integer spanning 0..1 becomes a Bool, while 0..100 becomes an Index. The width of /big
    // does not change its kind, only how it is sent. The string's VALS become the possible values,
    // and the float with a range gets a normalizing sender.
    const Case cases[] = {
        {"/toggle", CueTypes::Bool, 2, nullptr, {}},
        {"/slider", CueTypes::Index, 2, nullptr, {}},
        {"/big", CueTypes::Bool, 2, "sendAsLongLong", {}},
        {"/mode", CueTypes::String, 8, nullptr, {"a", "b"}},
        {"/level", CueTypes::Float, 4, "normalizeFlag", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Every case starts from a new Float target, so no type is left over from the case before.
        // For /level the type stays as it was, and the sender is what shows the drop worked.
        const auto ds = list->createDataSourceOfType(CueTypes::Float, "Value");
        ds->oscSendDropHappened(value(c.address), *registry);
        EXPECT_EQ(ds->type(), c.type);
        const QVariantMap s = ds->dataSenderAtIndex(0)->createSnapshot();
        EXPECT_EQ(s.value("senderType").toLongLong(), c.senderType);
        if (c.flag) {
            EXPECT_TRUE(s.value(c.flag).toBool());
        }
        EXPECT_EQ(ds->possibleVals(), c.possible);
        EXPECT_EQ(ds->usePossibleVals(), !c.possible.isEmpty());
    }
    // Found by the remote node's name, because the drop renamed the target from its "Value" name.
    // The range 0..100 must reach both the target's maximum and the sender's highest integer.
    const auto slider = list->findDataSourceWithName("slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->maxVal(), 100.0);
    EXPECT_EQ(slider->dataSenderAtIndex(0)->createSnapshot().value("highIntVal").toLongLong(), 100);
}

TEST_F(CueRemoteDrops, BadDropsChangeNothing)
{
    const auto ds = list->createDataSourceOfType(CueTypes::Bool, "Value");
    const QVariantMap before = ds->createSnapshot();
    // In order: an unknown server, an unknown address, index 3 on a node with one value, an
    // address that is a number, a snap that is a string, no server name, and nothing at all.
    const QVariantMap bad[] = {
        value("/level", 0, "nobody-x"),
        value("/nope"),
        value("/level", 3),
        {{"serverName", "peer-synth"}, {"snap", QVariantMap{{"a", 5}}}},
        {{"serverName", "peer-synth"}, {"snap", "not a dictionary"}},
        {{"snap", QVariantMap{{"a", "/level"}, {"i", 0}}}},
        {},
    };
    for (const QVariantMap& drop : bad)
        ds->oscSendDropHappened(drop, *registry);
    // The whole snapshot is compared, so a drop that gets halfway, say renaming the target before
    // it fails, is caught too.
    EXPECT_EQ(ds->createSnapshot(), before);

    // The same dictionaries must not create a target either. The names at the end show that no
    // half-made one stays in the list.
    CueListEditing edit(list, registry);
    for (const QVariantMap& drop : bad)
        EXPECT_FALSE(edit.createDataSourceFromDragValueDict(drop));
    // A dragged node carries its address at the top level, without a "snap". The two calls fail at
    // different steps: finding the server, then finding the node in it.
    EXPECT_TRUE(edit.createDataSourcesFromDragNodeDict({{"serverName", "nobody-x"}, {"address", "/rig"}}).isEmpty());
    EXPECT_TRUE(edit.createDataSourcesFromDragNodeDict({{"serverName", "peer-synth"}, {"address", "/nope"}}).isEmpty());
    EXPECT_EQ(names(), QStringList{"Value 1"});
}

TEST_F(CueRemoteDrops, NewTargetsFromAValueAndFromANode)
{
    CueListEditing edit(list, registry);
    {
        PLLogCapture log;
        // /pair holds two values. Index 1 is refused for not being the first, and index 0 because
        // the node holds more than one; the log texts tell the two refusals apart.
        EXPECT_FALSE(edit.createDataSourceFromDragValueDict(value("/pair", 1)));
        EXPECT_TRUE(log.has("dragged node value isn't the first item"));
        EXPECT_FALSE(edit.createDataSourceFromDragValueDict(value("/pair")));
        EXPECT_TRUE(log.has("dragged node value requires a list"));
    }
    const auto level = edit.createDataSourceFromDragValueDict(value("/level"));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->cueNodeName(), "level");
    EXPECT_EQ(level->type(), CueTypes::Float);
    EXPECT_EQ(level->dataSenderAtIndex(0)->oscSender()->msgAddress(), "/level");
    // Creating a target must not leave the list marked as loading a preset.
    EXPECT_FALSE(list->loadingPreset());

    // One per child holding one value, in the node's order; the list and the sub-node are skipped.
    const auto made = edit.createDataSourcesFromDragNodeDict({{"serverName", "peer-synth"}, {"address", "/rig"}});
    // Of the five children, a, b and c hold one value each; pair holds two and sub is a container,
    // which leaves three.
    ASSERT_EQ(made.size(), 3);
    // New targets go after those already in the list, so "level" from the earlier drop stays
    // first.
    EXPECT_EQ(names(), (QStringList{"level", "a", "b", "c"}));
    // /rig/b is an integer with range 0..9, wider than 0..1, so it becomes an Index and not a
    // Bool.
    EXPECT_EQ(made.at(1)->type(), CueTypes::Index);
    EXPECT_EQ(made.at(2)->type(), CueTypes::String);
    EXPECT_EQ(made.at(0)->dataSenderAtIndex(0)->oscSender()->msgAddress(), "/rig/a");
}
