/*
 * Hands messages straight to an M5OSCManager on the test's own thread and compares what each one
 * left behind: the nodes that hold it, the notifications posted and the nodes made. Delivery is
 * synchronous, so results are read right after the call without waiting. Routing, tree edits, the
 * node limit and the loading of ports are tables run through parameterised fixtures derived from
 * one base fixture, which supplies a fresh address space, defaults file and manager. The wildcard
 * flag, the OSCQuery space and the OSCQuery server belong to the whole process, so whatever a test
 * changes there has to be put back before the next one runs.
 */
#include "control/input/InputSeams.h"
#include "control/input/M5OSCInPort.h"
#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCOutPort.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCPacket.h"
#include "platform/testing/PLLogCapture.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// The detect and non-detect notifications, in order: "D <node address>" or "N".
class DetectLog {
public:
    // The log has to exist before the message is sent, since the manager posts neither
    // notification while nobody observes it. The null object takes posts about any message.
    DetectLog()
    {
        auto& c = NotificationCenter::defaultCenter();
        tokens_.emplace_back(c.addObserver(DIZAZDetectNotification, nullptr, [this](const PLNotification& n) {
            const OSCNode::Ptr node = M5OSCManager::nodeFromDetectNotification(n);
            add(n, "D " + (node ? node->fullName() : QStringLiteral("(none)")));
        }));
        tokens_.emplace_back(c.addObserver(DIZAZNonDetectNotification, nullptr, [this](const PLNotification& n) {
            // A non-detect must carry no user info. If it does, the line differs from the plain
            // "N" in the tables and the comparison fails.
            add(n, n.userInfo.isEmpty() ? QStringLiteral("N") : QStringLiteral("N with user info"));
        }));
    }
    // Empties the log as well, so the next call returns only what was posted in between.
    QStringList take()
    {
        std::lock_guard g(lock_);
        QStringList out;
        out.swap(lines_);
        return out;
    }
    // Kept for comparing addresses only: the message may be gone by then. take() does not reset
    // it.
    const void* lastObject() const
    {
        std::lock_guard g(lock_);
        return last_;
    }

private:
    void add(const PLNotification& n, const QString& line)
    {
        std::lock_guard g(lock_);
        lines_.append(line);
        last_ = n.object;
    }
    std::vector<PLObserverToken> tokens_;
    mutable std::mutex lock_;
    QStringList lines_;
    const void* last_ = nullptr;
};

// Depth first over all descendants, without the root itself. Sorting makes the result independent
// of the order of the children, so two snapshots can be compared directly.
QStringList addressesIn(const OSCNode::Ptr& root)
{
    QStringList out;
    std::function<void(const OSCNode::Ptr&)> walk = [&](const OSCNode::Ptr& n) {
        for (const OSCNode::Ptr& c : n->nodeContents().lockCreateArrayCopy()) {
            out.append(c->fullName());
            walk(c);
        }
    };
    walk(root);
    out.sort();
    return out;
}

// The nodes (of both spaces; the OSCQuery space's marked "Q") whose last message is `msg`.
QStringList receiversOf(const OSCMessage::Ptr& msg, const OSCNode::Ptr& main)
{
    QStringList out;
    std::function<void(const OSCNode::Ptr&, const QString&)> walk = [&](const OSCNode::Ptr& n, const QString& mark) {
        for (const OSCNode::Ptr& c : n->nodeContents().lockCreateArrayCopy()) {
            // Compared by pointer: an equal message sent separately does not count, and a node
            // that has since received another one drops out.
            if (c->lastReceivedMessage() == msg)
                out.append(mark + c->fullName());
            walk(c, mark);
        }
    };
    walk(main, QString());
    walk(M5OSCManager::oscQueryAddressSpace(), QStringLiteral("Q"));
    out.sort();
    return out;
}

OSCMessage::Ptr floatMessage(const QString& address, float v = 0.5f)
{
    auto m = OSCMessage::createWithAddress(address);
    m->addFloat(v);
    return m;
}

// Base of the parameterised fixtures too. The manager is given this fixture's space and store, so
// nodes and ports of one test do not show up in the next.
class M5OSCManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
        manager = M5OSCManager::create(space, defaults.get());
    }
    void TearDown() override
    {
        // Null when a test has already released its manager, as PortsSaveLoadSave does.
        if (manager)
            manager->prepareToBeDeleted();
        manager.reset();
        // The flag is process-wide; left on, it would turn literal addresses of later tests into
        // patterns.
        M5OSCManager::setOSCRegexMatching(false);
        // The OSCQuery space lives as long as the process, so nodes placed there with "Q" would
        // still be found by later cases. The loop runs over a copy of the list.
        for (const OSCNode::Ptr& n : M5OSCManager::oscQueryAddressSpace()->nodeContents().lockCreateArrayCopy())
            n->prepareToBeDeleted();
    }
    // A node made in the application-wide space (or, with "Q" in front, in the OSCQuery space).
    OSCNode::Ptr place(const QString& where)
    {
        // "Q/OSCQUERY/x" makes "/OSCQUERY/x" in the OSCQuery space, whereas a plain "/OSCQUERY/x"
        // makes a node of the same address in the test's own space.
        if (where.startsWith('Q'))
            return M5OSCManager::oscQueryAddressSpace()->findNodeForAddress(where.mid(1), true);
        return space->findNodeForAddress(where, true);
    }
    // The pattern takes "/OSC" itself and whatever is below it, but not "/OSCQUERY/x", which
    // merely begins with the same letters.
    qint64 nodesUnderOSC() const { return addressesIn(space).filter(QRegularExpression("^/OSC(/|$)")).size(); }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    M5OSCManager::Ptr manager;
};

// One message and all it is expected to cause. Receivers and created nodes are compared with
// sorted lists, so a row has to give them in sorted order; the notes stand in the order of
// posting.
struct RouteCase {
    const char* name;
    bool regex;
    QStringList existing;    // nodes made beforehand
    // Built along with the table and passed to the manager as this very object, which is what lets
    // receiversOf recognise it by pointer.
    OSCMessage::Ptr msg;
    QStringList receivers;   // see receiversOf
    QStringList notes;       // see DetectLog
    QStringList created;     // nodes of the application-wide space the message made
};

class M5OSCManagerRouting : public M5OSCManagerTest, public ::testing::WithParamInterface<RouteCase> {};

// With a float, "/foo" would land on /OSC/foo and post a detect. Here the kind of value alone has
// to keep the message from any node and any notification.
OSCMessage::Ptr midiMessage()
{
    auto m = OSCMessage::createWithAddress("/foo");
    m->addValue(OSCValue::createWithMIDI(0, 0x90, 60, 100));
    return m;
}

TEST_P(M5OSCManagerRouting, Route)
{
    const RouteCase& c = GetParam();
    for (const QString& e : c.existing)
        ASSERT_NE(place(e), nullptr) << qPrintable(e);
    M5OSCManager::setOSCRegexMatching(c.regex);
    // Taken after the row's own nodes are placed, so that these do not count as made by the
    // message.
    const QStringList before = addressesIn(space);
    const QString address = c.msg->address();
    DetectLog log;
    manager->receivedOSCMessage(c.msg);
    EXPECT_EQ(receiversOf(c.msg, space), c.receivers);
    EXPECT_EQ(log.take(), c.notes);
    QStringList created = addressesIn(space);
    for (const QString& b : before)
        created.removeOne(b);
    EXPECT_EQ(created, c.created);
    // Without a post the log's last object is still null, so there is nothing to compare.
    if (!c.notes.isEmpty()) {
        EXPECT_EQ(log.lastObject(), c.msg.get()) << "the object is the message as it arrived";
    }
    EXPECT_EQ(c.msg->address(), address) << "the message is never rewritten";
}

// A pattern is posted as "N" even when nodes received it, since a non-detect names no node. The
// row OSCQueryReachesItsOwnSpace places the same address in both spaces to show that only the
// OSCQuery one receives. Row names become part of the test names, so they have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCManagerRouting,
    ::testing::Values(
        RouteCase{"PlainAddressLandsUnderOSC", false, {}, floatMessage("/foo/bar"), {"/OSC/foo/bar"}, {"D /OSC/foo/bar"},
                  {"/OSC", "/OSC/foo", "/OSC/foo/bar"}},
        RouteCase{"SlashesAreTrimmed", false, {}, floatMessage("/foo//bar/"), {"/OSC/foo/bar"}, {"D /OSC/foo/bar"},
                  {"/OSC", "/OSC/foo", "/OSC/foo/bar"}},
        RouteCase{"MirxNeverCreates", false, {}, floatMessage("/Mirx/x"), {}, {"N"}, {}},
        RouteCase{"MirxReachesAnExistingNode", false, {"/Mirx/x"}, floatMessage("/Mirx/x"), {"/Mirx/x"}, {"D /Mirx/x"}, {}},
        RouteCase{"OSCQueryNeverCreates", false, {}, floatMessage("/OSCQUERY/x"), {}, {"N"}, {}},
        RouteCase{"OSCQueryReachesItsOwnSpace", false, {"Q/OSCQUERY/x", "/OSCQUERY/x"}, floatMessage("/OSCQUERY/x"),
                  {"Q/OSCQUERY/x"}, {"D /OSCQUERY/x"}, {}},
        RouteCase{"WildcardsReachEveryMatchAndCreateNothing", true, {"/OSC/foo/a", "/OSC/foo/b", "/OSC/other/a"},
                  floatMessage("/foo/*"), {"/OSC/foo/a", "/OSC/foo/b"}, {"N"}, {}},
        RouteCase{"WildcardsWithoutMatchStillNonDetect", true, {}, floatMessage("/foo/?"), {}, {"N"}, {}},
        RouteCase{"WildcardsOffTakeTheAddressLiterally", false, {"/OSC/foo/a"}, floatMessage("/foo/*"), {"/OSC/foo/*"},
                  {"D /OSC/foo/*"}, {"/OSC/foo/*"}},
        RouteCase{"WildcardsUnderMirx", true, {"/Mirx/a", "/Mirx/b"}, floatMessage("/Mirx/[a]"), {"/Mirx/a"}, {"N"}, {}},
        RouteCase{"OSCQueryNeverHonoursWildcards", true, {"Q/OSCQUERY/a"}, floatMessage("/OSCQUERY/*"), {}, {"N"}, {}},
        RouteCase{"RootHasNothingToRouteBy", false, {}, floatMessage("/"), {}, {"N"}, {}},
        RouteCase{"MIDIValueReachesNoNode", false, {}, midiMessage(), {}, {}, {}},
        RouteCase{"MessageWithoutValueIsIgnored", false, {}, OSCMessage::createWithAddress("/foo"), {}, {}, {}}),
    [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST_F(M5OSCManagerTest, SecondMessageReusesTheNode)
{
    DetectLog log;
    manager->receivedOSCMessage(floatMessage("/foo/bar", 0.25f));
    const OSCNode::Ptr first = space->findNodeForAddress("/OSC/foo/bar");
    ASSERT_NE(first, nullptr);
    const QStringList nodes = addressesIn(space);
    auto second = floatMessage("/foo/bar", 0.75f);
    manager->receivedOSCMessage(second);
    // An unchanged list together with the same node pointer shows that the second message found
    // the first one's node and made no twin beside it.
    EXPECT_EQ(addressesIn(space), nodes);
    EXPECT_EQ(first->lastReceivedMessage(), second);
    EXPECT_EQ(log.take(), QStringList({"D /OSC/foo/bar", "D /OSC/foo/bar"}));
}

// A change made to the tree between two messages to the same address, /a/b, which lands on
// /OSC/a/b.
struct TreeEditCase {
    const char* name;
    std::function<void(const OSCAddressSpace::Ptr&)> edit;
    QString movedTo;   // where the first node is afterwards; null when it is gone
};

class M5OSCManagerTreeEdits : public M5OSCManagerTest, public ::testing::WithParamInterface<TreeEditCase> {};

// A repeated address goes where the tree says now, not where it went last time.
TEST_P(M5OSCManagerTreeEdits, RepeatedAddressFollowsTheTree)
{
    const TreeEditCase& c = GetParam();
    // The first message makes the node, and the repeat gives the manager the chance to use the
    // route it remembers. Without them the edit below would have no remembered route to outdate.
    manager->receivedOSCMessage(floatMessage("/a/b"));
    manager->receivedOSCMessage(floatMessage("/a/b"));
    // Holding the node keeps it alive after the edit. The manager's weak pointer to it therefore
    // does not expire, and only a check of where the node now sits can reveal that the route is
    // stale.
    const OSCNode::Ptr first = space->findNodeForAddress("/OSC/a/b");
    ASSERT_NE(first, nullptr);
    c.edit(space);
    auto again = floatMessage("/a/b");
    manager->receivedOSCMessage(again);
    const OSCNode::Ptr now = space->findNodeForAddress("/OSC/a/b");
    ASSERT_NE(now, nullptr);
    // Either the edit put another node at the path (Replaced) or the third message had to make
    // one; in both cases it cannot be the first node.
    EXPECT_NE(now, first);
    EXPECT_EQ(now->lastReceivedMessage(), again);
    EXPECT_NE(first->lastReceivedMessage(), again);
    // A node that has left the tree has an empty full name, which compares equal to the null
    // string of the table.
    EXPECT_EQ(first->fullName(), c.movedTo);
}

// AncestorMoved leaves the node and its direct parent link alone and renames only the parent, so
// the route is known to be stale only by comparing the names all the way up: "x" now stands where
// the path says "a".
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCManagerTreeEdits,
    ::testing::Values(
        TreeEditCase{"Renamed", [](const OSCAddressSpace::Ptr& s) { s->renameAddress("/OSC/a/b", "/OSC/a/c"); }, "/OSC/a/c"},
        TreeEditCase{"AncestorMoved", [](const OSCAddressSpace::Ptr& s) { s->renameAddress("/OSC/a", "/OSC/x"); }, "/OSC/x/b"},
        TreeEditCase{"Removed", [](const OSCAddressSpace::Ptr& s) { s->setNode(nullptr, "/OSC/a/b"); }, QString()},
        TreeEditCase{"Replaced",
                     [](const OSCAddressSpace::Ptr& s) {
                         // The new child has the name of an existing one and takes its place; the
                         // old node must then be out of the tree, as the null movedTo demands.
                         s->findNodeForAddress("/OSC/a")->addLocalNode(OSCNode::createWithName("b"));
                     },
                     QString()}),
    [](const ::testing::TestParamInfo<TreeEditCase>& i) { return std::string(i.param.name); });

TEST_F(M5OSCManagerTest, DedicatedKeyReachesOnlyItsNode)
{
    // Makes the plain node /OSC/mixer/fader1 first, so that dedicating the key has something to
    // move.
    manager->receivedOSCMessage(floatMessage("/mixer/fader1"));
    ASSERT_TRUE(manager->dedicateSourceKey("/mixer/fader1", "Master"));
    ASSERT_NE(space->findNodeForAddress("/Dedicated OSC/Master"), nullptr) << "the plain node moved there";

    DetectLog log;
    auto msg = floatMessage("/mixer/fader1", 0.3f);
    manager->receivedOSCMessage(msg);
    EXPECT_EQ(receiversOf(msg, space), QStringList({"/Dedicated OSC/Master"}));
    // The node was moved away, so a plain node here would mean that the message had also taken the
    // ordinary route.
    EXPECT_EQ(space->findNodeForAddress("/OSC/mixer/fader1"), nullptr);
    EXPECT_TRUE(log.take().isEmpty()) << "a dedicated source posts nothing";

    // Removed meanwhile: the message reaches nothing and makes nothing.
    ASSERT_TRUE(space->setNode(nullptr, "/Dedicated OSC/Master"));
    // Taken after the removal, so the comparison shows that the dedicated node is not made again
    // by its own key.
    const QStringList nodes = addressesIn(space);
    manager->receivedOSCMessage(floatMessage("/mixer/fader1"));
    EXPECT_EQ(addressesIn(space), nodes);
    EXPECT_TRUE(log.take().isEmpty());

    // The key is matched exactly as it arrives.
    manager->receivedOSCMessage(floatMessage("/mixer/fader1/"));
    // The trailing slash makes the address differ from the key, so it is routed as a plain one;
    // trimming then leads it to the path the plain node had before it was dedicated.
    EXPECT_EQ(log.take(), QStringList({"D /OSC/mixer/fader1"}));
}

TEST_F(M5OSCManagerTest, DedicatedKeyWithWildcardsIsDroppedWhileMatching)
{
    ASSERT_TRUE(manager->dedicateSourceKey("/a/*", "Star"));
    const OSCNode::Ptr star = space->findNodeForAddress("/Dedicated OSC/Star");
    ASSERT_NE(star, nullptr);
    DetectLog log;
    M5OSCManager::setOSCRegexMatching(true);
    auto dropped = floatMessage("/a/*");
    manager->receivedOSCMessage(dropped);
    EXPECT_NE(star->lastReceivedMessage(), dropped);
    M5OSCManager::setOSCRegexMatching(false);
    auto taken = floatMessage("/a/*");
    manager->receivedOSCMessage(taken);
    EXPECT_EQ(star->lastReceivedMessage(), taken);
    // Covers both halves: the dropped message posts nothing either, not even a non-detect.
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(M5OSCManagerTest, DetectCarriesTheNode)
{
    OSCNode::Ptr seen;
    // The observer runs inside receivedOSCMessage, so the captured node is set by the time that
    // call returns.
    PLObserverToken t(NotificationCenter::defaultCenter().addObserver(
        DIZAZDetectNotification, nullptr, [&](const PLNotification& n) { seen = M5OSCManager::nodeFromDetectNotification(n); }));
    manager->receivedOSCMessage(floatMessage("/x"));
    EXPECT_EQ(seen, space->findNodeForAddress("/OSC/x"));
    // Its user info is empty, as in a non-detect, and the lookup has to answer with null.
    PLNotification empty;
    EXPECT_EQ(M5OSCManager::nodeFromDetectNotification(empty), nullptr);
}

// A number of different addresses sent under one setting, with the tree, the posts and the log
// expected afterwards.
struct LimitCase {
    const char* name;
    QVariant setting;   // "OSCMaxCreatedNodes"; invalid: unset
    int distinct;       // messages to /n0, /n1, ...
    qint64 nodes;       // nodes under /OSC afterwards, /OSC included
    int logLines;
};

class M5OSCManagerLimit : public M5OSCManagerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(M5OSCManagerLimit, PeersCannotGrowTheTreeWithoutBound)
{
    const LimitCase& c = GetParam();
    // The manager already exists at this point, so the limit must be read when nodes are about to
    // be made and not once at creation.
    if (c.setting.isValid())
        defaults->setObject(c.setting, M5OSCManager::kMaxCreatedNodesDefaultsKey);
    PLLogCapture log;
    DetectLog notes;
    for (int i = 0; i < c.distinct; ++i)
        manager->receivedOSCMessage(floatMessage(QStringLiteral("/n%1").arg(i)));
    EXPECT_EQ(nodesUnderOSC(), c.nodes);
    EXPECT_EQ(log.count("reached the limit"), c.logLines);
    const QStringList n = notes.take();
    // One of the nodes is /OSC itself and answers to no message. With a limit of 10 and 50
    // messages, 9 get nodes and 50 - 9 = 41 are non-detects. With a limit of 0 there is not even
    // /OSC, and qMax keeps 0 - 1 from adding a message to the count.
    EXPECT_EQ(n.count("N"), c.distinct - qMax<qint64>(0, c.nodes - 1));
    // Nodes that exist still receive.
    if (c.nodes > 1) {
        auto again = floatMessage("/n0");
        manager->receivedOSCMessage(again);
        EXPECT_EQ(space->findNodeForAddress("/OSC/n0")->lastReceivedMessage(), again);
    }
}

// Negative and non-numeric settings count as unset. The default of 4096 is far above the 61 nodes
// (60 and /OSC) which these rows make, so any smaller fallback below 61 would show.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCManagerLimit,
    ::testing::Values(LimitCase{"UnderTheLimit", 10, 5, 6, 0},
                      LimitCase{"FloodStopsAtTheLimitWithOneLine", 10, 50, 10, 1},
                      LimitCase{"ZeroMakesNothing", 0, 3, 0, 1},
                      LimitCase{"UnsetMeansTheDefault", QVariant(), 60, 61, 0},
                      LimitCase{"NegativeMeansTheDefault", -4, 60, 61, 0},
                      LimitCase{"TextMeansTheDefault", "many", 60, 61, 0}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// Room is reserved for a whole path before any of it is made: 3 + 2 = 5 exceeds 4, while 3 + 1 = 4
// just fits. A refused long path thus does not shut out a shorter one that comes later.
TEST_F(M5OSCManagerTest, LimitCountsEveryNodeOfAPath)
{
    defaults->setObject(4, M5OSCManager::kMaxCreatedNodesDefaultsKey);
    manager->receivedOSCMessage(floatMessage("/a/b"));        // /OSC, a, b
    manager->receivedOSCMessage(floatMessage("/c/d"));        // would make 2 more: refused whole
    EXPECT_EQ(space->findNodeForAddress("/OSC/c"), nullptr) << "nothing half-made";
    manager->receivedOSCMessage(floatMessage("/a/e"));        // 1 more fits
    EXPECT_EQ(nodesUnderOSC(), 4);
}

TEST_F(M5OSCManagerTest, OverlongComponentsNeverBecomeNodes)
{
    PLLogCapture log;
    // With the digit added below, each name has 1026 characters, and the three addresses differ,
    // so none is a mere repeat of another.
    const QString longName(M5OSCManager::kMaxCreatedNameLength + 1, QChar('x'));
    for (int i = 0; i < 3; ++i)
        manager->receivedOSCMessage(floatMessage("/" + longName + QString::number(i)));
    manager->receivedOSCMessage(floatMessage("/" + longName.left(M5OSCManager::kMaxCreatedNameLength)));
    // Exactly 1024 characters are still accepted: /OSC and that one node.
    EXPECT_EQ(nodesUnderOSC(), 2);
    // Three refusals share one log line, so a flood of such addresses does not flood the log.
    EXPECT_EQ(log.count("no node made for an address with a component of more than"), 1);
}

// A manager on a computer with a name of its own.
class StageManager : public M5OSCManager {
public:
    using M5OSCManager::M5OSCManager;

protected:
    // A fixed name keeps the expected label "Stage Main" independent of the machine the test runs
    // on.
    QString computerName() const override { return QStringLiteral("Stage"); }
};

// What the two input keys hold before loading, and the labels of the inputs that should then be
// open, in stored order.
struct LoadCase {
    const char* name;
    QVariant current;   // "OSCInPortSnapshotArray2"; invalid: absent
    QVariant legacy;    // "OSCInPortSnapshotArray"
    QStringList labels;
};

class M5OSCManagerLoad : public M5OSCManagerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(M5OSCManagerLoad, InputsFromDefaults)
{
    const LoadCase& c = GetParam();
    // The fixture's manager has the wrong class for this test, so it is shut down before one with
    // the fixed computer name takes its place.
    manager->prepareToBeDeleted();
    manager = M5OSCManager::create<StageManager>(space, defaults.get());
    // An invalid value leaves the key absent, which is a different start from a stored empty list,
    // although both end with one default input.
    if (c.current.isValid())
        defaults->setObject(c.current, M5OSCManager::kInPortsDefaultsKey);
    if (c.legacy.isValid())
        defaults->setObject(c.legacy, M5OSCManager::kLegacyInPortsDefaultsKey);
    manager->loadPortsFromDefaults();
    EXPECT_EQ(manager->inPortLabelArray(), c.labels);
    for (const auto& p : manager->inPortArray().lockCreateArrayCopy()) {
        // Loading has to go through inPortClass(); a port of the base class would fail the cast.
        EXPECT_NE(std::dynamic_pointer_cast<M5OSCInPort>(p), nullptr);
        EXPECT_TRUE(p->isRunning());
    }
}

// The stored form of an input that has its own label. Port 0 avoids clashes with ports in use on
// the machine.
const QVariantMap kMain{{"portLabel", "Main"}, {"port", 0}};

// A bare number is a port without a label and gets the default "Mirx6"; only entries with a label
// are given the computer's name by the older key, hence "Stage Main" next to "Mirx6". Among the
// skipped entries, true is no number, and -5 and 70000 lie outside the port range of 0 to 65535.
// The older key is read only when the newer one is absent.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCManagerLoad,
    ::testing::Values(
        LoadCase{"NumbersAndSnapshots", QVariantList{0, kMain}, QVariant(), {"Mirx6", "Main"}},
        LoadCase{"OtherEntriesAreSkipped", QVariantList{"junk", true, QVariantList{}, -5, 70000, kMain}, QVariant(), {"Main"}},
        LoadCase{"EmptyListLeavesOneDefaultInput", QVariantList{}, QVariant(), {"Mirx6"}},
        LoadCase{"NothingStoredLeavesOneDefaultInput", QVariant(), QVariant(), {"Mirx6"}},
        LoadCase{"OlderKeyPutsTheComputerNameFirst", QVariant(), QVariantList{kMain, 0}, {"Stage Main", "Mirx6"}},
        LoadCase{"NewerKeyWins", QVariantList{kMain}, QVariantList{kMain}, {"Main"}}),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST_F(M5OSCManagerTest, PortsSaveLoadSave)
{
    ASSERT_NE(manager->createNewInputForPort(0, "In A"), nullptr);
    ASSERT_NE(manager->createNewInputForPort(0, "In B"), nullptr);
    ASSERT_NE(manager->createNewOutputToAddress("127.0.0.1", 7001, "Out A"), nullptr);
    ASSERT_NE(manager->createNewOutputToAddress("localhost", 7002, "Out B"), nullptr);
    manager->savePortsToDefaults();
    const QVariant ins = defaults->objectForKey(M5OSCManager::kInPortsDefaultsKey);
    const QVariant outs = defaults->objectForKey(M5OSCManager::kOutPortsDefaultsKey);
    ASSERT_EQ(ins.toList().size(), 2);
    ASSERT_EQ(outs.toList().size(), 2);

    // The stored arrays are the fallback too.
    defaults->removeObjectForKey(M5OSCManager::kOutPortsDefaultsKey);
    // Saving also registers the arrays as the fallback values, so the key still answers after its
    // own value is removed.
    EXPECT_EQ(defaults->objectForKey(M5OSCManager::kOutPortsDefaultsKey), outs);
    // Stored again so that the file written below contains the outputs.
    defaults->setObject(outs, M5OSCManager::kOutPortsDefaultsKey);

    // A restart: the ports are free again before the next manager opens them.
    manager->prepareToBeDeleted();
    defaults->synchronize();
    // A second store on the same file: what the next manager loads has passed through the disk and
    // not through the memory of the first store.
    UserDefaults reread(defaults->filePath());
    manager = M5OSCManager::create(space, &reread);
    manager->loadPortsFromDefaults();
    EXPECT_EQ(manager->inPortLabelArray(), QStringList({"In A", "In B"}));
    EXPECT_EQ(manager->outPortLabelArray(), QStringList({"Out A", "Out B"}));
    for (const auto& p : manager->outPortArray().lockCreateArrayCopy())
        EXPECT_NE(std::dynamic_pointer_cast<M5OSCOutPort>(p), nullptr);
    manager->savePortsToDefaults();
    // Loading and saving again must reproduce the arrays exactly, otherwise the settings would
    // drift with each restart.
    EXPECT_EQ(reread.objectForKey(M5OSCManager::kInPortsDefaultsKey), ins);
    EXPECT_EQ(reread.objectForKey(M5OSCManager::kOutPortsDefaultsKey), outs);
    // This manager points to the store on the test's stack, so it is shut down and released before
    // that store goes out of scope; TearDown accepts the null pointer.
    manager->prepareToBeDeleted();
    manager.reset();
}

TEST_F(M5OSCManagerTest, OutputsKeptOutOfDefaultsAreNotSaved)
{
    ASSERT_NE(manager->createNewOutputToAddress("127.0.0.1", 7001, "User"), nullptr);
    // The list deals in the base class, while the flag set below belongs to M5OSCOutPort, hence
    // the cast.
    const auto lent = std::dynamic_pointer_cast<M5OSCOutPort>(manager->createNewOutputToAddress("127.0.0.1", 7002, "Peer"));
    ASSERT_NE(lent, nullptr);
    lent->setKeptOutOfDefaults(true);
    manager->savePortsToDefaults();
    const QVariantList outs = defaults->objectForKey(M5OSCManager::kOutPortsDefaultsKey).toList();
    ASSERT_EQ(outs.size(), 1);
    EXPECT_EQ(outs.first().toMap().value("portLabel").toString(), "User");
    EXPECT_EQ(manager->outPortArray().lockCount(), 2);   // still there until the mirror lets it go
}

TEST_F(M5OSCManagerTest, ClearEmptiesBothStoredArrays)
{
    manager->createNewInputForPort(0);
    manager->createNewOutput();
    manager->savePortsToDefaults();
    manager->clearPortsFromDefaults();
    EXPECT_EQ(manager->inPortArray().lockCount(), 0);
    EXPECT_EQ(manager->outPortArray().lockCount(), 0);
    // The keys answer with an empty list, not with an invalid value as if nothing had been stored.
    EXPECT_EQ(defaults->objectForKey(M5OSCManager::kInPortsDefaultsKey), QVariant(QVariantList{}));
    EXPECT_EQ(defaults->objectForKey(M5OSCManager::kOutPortsDefaultsKey), QVariant(QVariantList{}));
}

TEST_F(M5OSCManagerTest, EchoLabelPrefersAddressAndPort)
{
    manager->createNewOutputToAddress("127.0.0.1", 5000, "A");
    manager->createNewOutputToAddress("127.0.0.1", 6000, "B");
    struct {
        std::uint32_t address;
        std::uint16_t port;
        QString label;
    } cases[] = {{0x7f000001, 6000, "B"}, {0x7f000001, 5000, "A"}, {0x7f000001, 7000, "A"}, {0x7f000002, 6000, QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(manager->defaultEchoLabelForRawAddress(c.address, c.port), c.label) << c.port;
}

TEST_F(M5OSCManagerTest, OutputChangesReachTheReceivers)
{
    QStringList calls;
    // These hooks are process-wide and capture locals of the test, so both are reset before it
    // ends; later output changes would otherwise call into a dead stack frame.
    InputSeams::oscOutputsAboutToChange.set([&] { calls.append("about"); });
    InputSeams::oscOutputsChanged.set([&] { calls.append("changed"); });
    const OSCOutPort::Ptr p = manager->createNewOutput();
    manager->removeOutput(p);
    // Another manager's announcements are its own.
    int someoneElse = 0;
    NotificationCenter::defaultCenter().post("OSCOutPortsChangedNotification", &someoneElse);
    InputSeams::oscOutputsAboutToChange.reset();
    InputSeams::oscOutputsChanged.reset();
    // Every change of the list is framed by the two calls, so adding and removing one output gives
    // four. The foreign post in between adds none.
    EXPECT_EQ(calls, QStringList({"about", "changed", "about", "changed"}));
}

TEST_F(M5OSCManagerTest, DeletedOutputAnnouncesItselfOnce)
{
    QList<const void*> posts;
    PLObserverToken t(NotificationCenter::defaultCenter().addObserver(
        DIZAZOutPortDeletionNotification, nullptr, [&](const PLNotification& n) { posts.append(n.object); }));
    const OSCOutPort::Ptr removed = manager->createNewOutputToAddress("127.0.0.1", 5000, "gone");
    ASSERT_NE(std::dynamic_pointer_cast<M5OSCOutPort>(removed), nullptr);
    EXPECT_EQ(removed->description(), "<M5OSCOutPort gone, 127.0.0.1:5000>");
    manager->removeOutput(removed);
    // Removal has already prepared the output for deletion; a second call must not announce it
    // again.
    removed->prepareToBeDeleted();
    EXPECT_EQ(posts, QList<const void*>({removed.get()}));
    EXPECT_TRUE(removed->deleted());

    posts.clear();
    const void* released = nullptr;
    {
        M5OSCOutPort::Ptr p = M5OSCOutPort::createWithAddress("127.0.0.1", 5001, "released");
        // Only the address is kept, for comparison after the output is gone. Nobody calls
        // prepareToBeDeleted on this one, so the announcement has to come from its destruction.
        released = p.get();
    }
    EXPECT_EQ(posts, QList<const void*>({released}));
}

TEST_F(M5OSCManagerTest, OSCQueryInputAndServer)
{
    const OSCInPort::Ptr q = M5OSCManager::oscQueryInPort();
    ASSERT_NE(q, nullptr);
    // Not an exact match, because another port is taken when the first one is in use.
    EXPECT_GE(q->port(), M5OSCManager::kOSCQueryInPortFirst);
    EXPECT_EQ(q->portLabel(), "Mirx6 OSCQuery Input");
    EXPECT_TRUE(q->isRunning());
    EXPECT_EQ(manager->findInputWithPort(q->port()), nullptr) << "not one of the listed inputs";

    const OSCAddressSpace::Ptr& qs = M5OSCManager::oscQueryAddressSpace();
    EXPECT_EQ(qs->nodeName(), "/");
    EXPECT_EQ(qs->nodeType(), OSCNodeDirectory);
    EXPECT_EQ(qs->oscDescription(), "root node");

    // OSC over the server's connection is routed like UDP input.
    const OSCNode::Ptr node = qs->findNodeForAddress("/OSCQUERY/surface/fader", true);
    // Encoded to bytes first, as a client would send it, so the parser is exercised along with the
    // routing.
    auto packet = OSCPacket::createWithContent(floatMessage("/OSCQUERY/surface/fader", 0.75f));
    manager->serverReceivedOSCPacket(M5OSCManager::oscQueryServer(), packet->payload(), packet->bufferLength());
    ASSERT_NE(node->lastReceivedValue(), nullptr);
    EXPECT_FLOAT_EQ(node->lastReceivedValue()->floatValue(), 0.75f);
    EXPECT_TRUE(manager->serverWantsToListenTo(M5OSCManager::oscQueryServer(), "/OSCQUERY/surface/fader"));
    // Asking about an unknown address must answer no without making the node, which the next check
    // confirms.
    EXPECT_FALSE(manager->serverWantsToListenTo(M5OSCManager::oscQueryServer(), "/OSCQUERY/surface/other"));
    EXPECT_EQ(qs->findNodeForAddress("/OSCQUERY/surface/other"), nullptr);

    const QJsonObject info = manager->hostInfoQueryFromServer(M5OSCManager::oscQueryServer());
    EXPECT_EQ(info.value("NAME").toString(), "Mirx6-OSCQuery");
    // Clients send their OSC to this port, so it has to be the one really opened, not the first
    // one tried.
    EXPECT_EQ(info.value("OSC_PORT").toInt(), q->port());
    EXPECT_EQ(info.value("OSC_TRANSPORT").toString(), "UDP");
    const QJsonObject ext = info.value("EXTENSIONS").toObject();
    EXPECT_EQ(ext.size(), 14);
    QStringList on;
    for (auto it = ext.begin(); it != ext.end(); ++it)
        if (it.value().toBool())
            on.append(it.key());
    on.sort();
    // Ten of the fourteen extensions are reported as supported. The other four are listed too, but
    // not as true.
    EXPECT_EQ(on, QStringList({"ACCESS", "HTML", "IGNORE", "LISTEN", "PATH_ADDED", "PATH_CHANGED", "PATH_REMOVED",
                               "PATH_RENAMED", "RANGE", "VALUE"}));

    EXPECT_FALSE(M5OSCManager::oscQueryServerEnabled());
    M5OSCManager::setOSCQueryServerEnabled(true);
    EXPECT_TRUE(M5OSCManager::oscQueryServerEnabled());
    EXPECT_FALSE(M5OSCManager::wasOSCQueryServerAskedToListenToAddress("/OSCQUERY/surface/fader")) << "no clients";
    // The server is shared by the whole process and is expected to be stopped when a test begins.
    M5OSCManager::setOSCQueryServerEnabled(false);
    EXPECT_FALSE(M5OSCManager::oscQueryServerEnabled());
    EXPECT_EQ(M5OSCManager::oscQueryServer().name(), "Mirx6-OSCQuery");
}

TEST_F(M5OSCManagerTest, OSCQueryRepliesComeFromTheOwnSpaceOnly)
{
    const OSCAddressSpace::Ptr& qs = M5OSCManager::oscQueryAddressSpace();
    const OSCNode::Ptr node = qs->findNodeForAddress("/OSCQUERY/replies/toggle", true);
    // The type tag alone makes the node report true: no message has been sent to it yet.
    node->setTypeTagString("T");
    DIZAZQueryServer& server = M5OSCManager::oscQueryServer();
    EXPECT_FALSE(manager->serverWantsReplyForQuery(server, nullptr)) << "no query, no reply";

    // An attribute in the query narrows the reply to that one entry, while std::nullopt below asks
    // for the node as a whole.
    DIZAZQuery q{"/OSCQUERY/replies/toggle", QVariantMap{{"VALUE", QString()}}};
    std::optional<DIZAZQueryReply> r = manager->serverWantsReplyForQuery(server, &q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->jsonBytes(), R"({"VALUE":[true]})");

    q = DIZAZQuery{"/OSCQUERY/replies/missing", std::nullopt};
    r = manager->serverWantsReplyForQuery(server, &q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statusCode(), 404);
    EXPECT_EQ(qs->findNodeForAddress("/OSCQUERY/replies/missing"), nullptr) << "a query makes no node";
    // A node with this path does exist in the application-wide space, so the 404 proves that the
    // query looks in the OSCQuery space alone.
    const OSCNode::Ptr appWide = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Mirx/replies", true);
    q = DIZAZQuery{"/Mirx/replies", std::nullopt};
    EXPECT_EQ(manager->serverWantsReplyForQuery(server, &q)->statusCode(), 404) << "the application-wide space is not served";

    // A published value reaches the node even with nobody listening.
    M5OSCManager::publishToOSCQuery(floatMessage("/OSCQUERY/replies/toggle", 0.25f));
    ASSERT_NE(node->lastReceivedValue(), nullptr);
    EXPECT_FLOAT_EQ(node->lastReceivedValue()->floatValue(), 0.25f);
    M5OSCManager::publishToOSCQuery(floatMessage("/OSCQUERY/replies/none", 0.25f));
    EXPECT_EQ(qs->findNodeForAddress("/OSCQUERY/replies/none"), nullptr);
    node->prepareToBeDeleted();
    // TearDown clears only the OSCQuery space, so a node placed in the application-wide one has to
    // be deleted here.
    appWide->prepareToBeDeleted();
}

TEST(M5OSCManagerDefaults, OSCQueryIsOnUnlessSwitchedOff)
{
    // oscQueryServerEnabledInDefaults takes no store and reads the standard one, so the key is
    // removed before the first check and again at the end to keep other tests independent of this
    // one.
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey(M5OSCManager::kOSCQueryEnabledDefaultsKey);
    EXPECT_TRUE(M5OSCManager::oscQueryServerEnabledInDefaults());
    d.setBool(false, M5OSCManager::kOSCQueryEnabledDefaultsKey);
    EXPECT_FALSE(M5OSCManager::oscQueryServerEnabledInDefaults());
    d.removeObjectForKey(M5OSCManager::kOSCQueryEnabledDefaultsKey);
}

TEST(M5OSCManagerDefaults, MainManagerIsTheApplicationsOwn)
{
    const M5OSCManager::Ptr& m = M5OSCManager::mainManager();
    ASSERT_NE(m, nullptr);
    // The same pointer object each time, not just an equal one: callers may hold on to the
    // reference.
    EXPECT_EQ(&M5OSCManager::mainManager(), &m);
    EXPECT_EQ(m->addressSpace(), OSCAddressSpace::mainAddressSpace());
    EXPECT_EQ(m->inPortLabelBase(), "Mirx6");
    // The manager has several base classes, so its delegate part can sit at another address than
    // the object itself; the cast yields the address to compare with.
    EXPECT_EQ(M5OSCManager::oscQueryServer().delegate().get(), static_cast<DIZAZQueryServerDelegate*>(m.get()));
    EXPECT_EQ(M5OSCManager::reservedFirstComponents(), QStringList({"Mirx", "OSCQUERY"}));
}

} // namespace
