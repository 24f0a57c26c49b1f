/*
 * Drives an M5OSCQueryServer against a FakeRemote, which holds the JSON answers and records the
 * requests, while a RecordingDelegate notes what the server reports. Time is replaced by a list:
 * work the server wants done later lands in `scheduled` and runs only when a test calls it.
 * Fetches and path events finish on the server's queue and the main thread, so a test calls
 * settle() before it checks them. Subscriptions, streamed packets and the offline notice are
 * checked straight after the call.
 */
#include "control/input/M5OSCQueryServer.h"

#include "control/input/M5OSCNode.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/osc/OSCPacket.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// The smallest tree the tests need: a float leaf with a range and an int leaf under one container.
// The value 0.5 of /synth/level matters, since the streaming test sends a different one to see the
// change.
QJsonObject rootReply()
{
    const QJsonObject level{{"FULL_PATH", "/synth/level"}, {"TYPE", "f"}, {"VALUE", QJsonArray{0.5}},
                            {"RANGE", QJsonArray{QJsonObject{{"MIN", 0}, {"MAX", 1}}}}};
    const QJsonObject on{{"FULL_PATH", "/synth/on"}, {"TYPE", "i"}, {"VALUE", QJsonArray{0}}};
    const QJsonObject synth{{"FULL_PATH", "/synth"}, {"CONTENTS", QJsonObject{{"level", level}, {"on", on}}}};
    return QJsonObject{{"FULL_PATH", "/"}, {"CONTENTS", QJsonObject{{"synth", synth}}}};
}

class QueryServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closure captures the fixture and may be called off the main thread, hence the lock
        // around the list. It must not outlive the fixture, which is why TearDown drops the server
        // first.
        server = M5OSCQueryServer::createWithRemote(remote, [this](double seconds, std::function<void()> work) {
            std::lock_guard g(scheduledLock);
            scheduled.append({seconds, std::move(work)});
        });
        ASSERT_NE(server, nullptr);
        server->addDelegate(delegate);
        std::lock_guard g(scheduledLock);
        scheduled.clear();   // the first output look-up; the stand-in has no OSC address
    }
    void TearDown() override { server.reset(); }

    // Lets the queue and then the main thread finish what is under way.
    void settle()
    {
        // The order matters: work on the queue can hand its result to the main thread, so the
        // queue is drained first. The condition below is never true, which makes the wait last its
        // full 20 ms.
        server->syncWithQueue();
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    }
    // The retries scheduled so far, taken off the injected clock.
    QList<std::pair<double, std::function<void()>>> takeScheduled()
    {
        std::lock_guard g(scheduledLock);
        // The list is swapped out under the lock, and the caller runs the entries after the lock
        // is released. A retry that schedules the next one takes the same non-recursive mutex.
        return std::exchange(scheduled, {});
    }
    OSCNode::Ptr node(const QString& a) { return server->addressSpace()->findNodeForAddress(a); }
    void loadRoot()
    {
        // The answer has to be in place before the fetch starts, or the first attempt fails and
        // leaves a retry in `scheduled`.
        remote->answer("/", rootReply());
        server->populateAddressSpaceWithCompletionBlock();
        settle();
        ASSERT_NE(node("/synth/level"), nullptr);
    }

    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Guards `scheduled`, which the server's closure fills and the tests empty.
    std::mutex scheduledLock;
    QList<std::pair<double, std::function<void()>>> scheduled;
    // Declared last, so it is destroyed before the list and the lock that its scheduling closure
    // uses.
    M5OSCQueryServer::Ptr server;
};

TEST_F(QueryServerTest, RootFetchRetriesWithGrowingStallsUntilUsable)
{
    PLLogCapture log;
    int handled = 0;
    remote->answer("/", QJsonObject{{"NO_PATH", 1}});   // JSON, but not usable
    server->populateAddressSpaceWithCompletionBlock([&] { ++handled; });
    EXPECT_TRUE(server->rootResyncPending());

    QList<double> delays;
    // Each round lets one attempt fail, then runs the retry it scheduled. Rounds 0 to 11 see
    // attempts 0 to 11 fail and start attempts 1 to 12, so a last settle() is needed after the
    // loop for attempt 12.
    for (int attempt = 0; attempt < 12; ++attempt) {
        settle();
        auto next = takeScheduled();
        // Exactly one retry may be waiting per failed attempt; two would mean that retry chains
        // multiply.
        ASSERT_EQ(next.size(), 1) << attempt;
        delays << next[0].first;
        next[0].second();
    }
    settle();
    // The stall doubles from 30 and stops at 1920, which is 30 * 2^6, reached at attempt 6.
    EXPECT_EQ(remote->read(remote->rootStalls).mid(0, 9), QList<double>({30, 60, 120, 240, 480, 960, 1920, 1920, 1920}));
    // The delay before the next attempt doubles from 1 second; after 16 it would be 32 and is held
    // at 30.
    EXPECT_EQ(delays.mid(0, 8), QList<double>({1, 2, 4, 8, 16, 30, 30, 30}));
    EXPECT_EQ(log.count("couldn't fetch the address space of peer-synth"), 2) << "at attempts 0 and 10";
    // Failed attempts don't call the completion block; it waits for the attempt that succeeds.
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(server->rootResyncPending());

    remote->answer("/", rootReply());
    // Runs the retry left by attempt 12. It is the first to find a usable reply, so the block
    // given to the very first call now runs once and no further retry is scheduled.
    takeScheduled()[0].second();
    settle();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(server->rootResyncPending());
    EXPECT_EQ(delegate->changed, 1);
    EXPECT_NE(node("/synth/level"), nullptr);
    EXPECT_TRUE(takeScheduled().isEmpty());
}

TEST_F(QueryServerTest, RemoteLeavingTheListEndsTheRetries)
{
    // No answer is set for "/", so the first fetch fails and leaves the retry that this test
    // needs.
    int handled = 0;
    server->populateAddressSpaceWithCompletionBlock([&] { ++handled; });
    settle();
    auto next = takeScheduled();
    ASSERT_EQ(next.size(), 1);
    // Unlisted before the retry runs: the retry must notice this itself, end the resync and leave
    // the completion block uncalled.
    remote->listed = false;
    next[0].second();
    settle();
    EXPECT_TRUE(takeScheduled().isEmpty());
    EXPECT_FALSE(server->rootResyncPending());
    EXPECT_EQ(handled, 0);
}

TEST_F(QueryServerTest, ListenersShareOneSubscription)
{
    // Listeners are told apart by object, not by content, so any shared object will do. They join
    // as shared pointers and leave by raw pointer.
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
    server->addListener(a, "/synth/level");
    server->addListener(b, "/synth/level");
    // The second listener of an address sends no LISTEN; likewise IGNORE goes out only when the
    // last one leaves.
    EXPECT_EQ(remote->read(remote->listens), QStringList({"/synth/level"}));
    server->removeListener(a.get(), "/synth/level");
    EXPECT_TRUE(remote->read(remote->ignores).isEmpty());
    server->removeListener(b.get(), "/synth/level");
    EXPECT_EQ(remote->read(remote->ignores), QStringList({"/synth/level"}));

    // A listener that vanished without leaving goes at the next pass; LISTEN again after IGNORE.
    server->addListener(c, "/synth/on");
    // The server doesn't keep its listeners alive, and nothing tells it that this one died. The
    // IGNORE count therefore stays at 1 until a later add or remove sweeps the dead entry.
    c.reset();
    EXPECT_TRUE(remote->read(remote->ignores).size() == 1);
    server->addListener(a, "/synth/level");
    server->removeListener(a.get(), "/synth/level");
    EXPECT_EQ(remote->read(remote->listens), QStringList({"/synth/level", "/synth/on", "/synth/level"}));
    QStringList ignores = remote->read(remote->ignores);
    // Sorted because the test fixes which IGNOREs were sent, not whether the sweep of /synth/on
    // comes before the removal of /synth/level.
    std::sort(ignores.begin(), ignores.end());
    EXPECT_EQ(ignores, QStringList({"/synth/level", "/synth/level", "/synth/on"}));

    // Without a live remote nothing is subscribed.
    PLLogCapture log;
    remote->alive = false;
    server->addListener(b, "/synth/on");
    EXPECT_TRUE(log.has("bailing, remote server nil"));
    EXPECT_EQ(remote->read(remote->listens).size(), 3);
}

TEST_F(QueryServerTest, PathEventsKeepTheMirrorInStep)
{
    loadRoot();
    // The baseline for proving that the rename is done locally, without asking the remote again.
    const int fetchesBefore = int(remote->read(remote->fetched).size());

    // A rename moves the node with its value, fetching nothing.
    server->remoteServerPathRenamedFromTo(nullptr, "/synth", "/lead");
    settle();
    EXPECT_EQ(node("/synth"), nullptr);
    const auto level = std::dynamic_pointer_cast<M5OSCNode>(node("/lead/level"));
    ASSERT_NE(level, nullptr);
    // The value object carries its own address, which has to follow the node when a parent is
    // renamed.
    EXPECT_EQ(level->nodeValue()->address(), "/lead/level");
    EXPECT_EQ(delegate->renames, QStringList({"/synth>/lead"}));
    EXPECT_EQ(remote->read(remote->fetched).size(), fetchesBefore);

    // An added path is fetched; a reply claiming another place lands where it was asked for.
    remote->answer("/lead/pan", QJsonObject{{"FULL_PATH", "/"}, {"TYPE", "f"}, {"VALUE", QJsonArray{0.1}}});
    const int changed = delegate->changed;
    server->remoteServerPathAdded(nullptr, "/lead/pan");
    settle();
    ASSERT_NE(node("/lead/pan"), nullptr);
    EXPECT_EQ(node("/lead/pan")->typeTagString(), "f");
    EXPECT_NE(node("/lead/level"), nullptr) << "the root was not replaced";
    EXPECT_EQ(delegate->changed, changed + 1);

    server->remoteServerPathRemoved(nullptr, "/lead/pan");
    settle();
    EXPECT_EQ(node("/lead/pan"), nullptr);
    EXPECT_EQ(delegate->changed, changed + 2);

    // A failed path fetch starts one root fetch; another while it runs starts none.
    remote->answer("/", QJsonObject{});
    // Neither /lead/gone nor /lead/gone2 has an answer, so both path fetches fail while "/"
    // answers with an unusable empty object.
    const int rootFetches = int(remote->read(remote->rootStalls).size());
    server->remoteServerPathChanged(nullptr, "/lead/gone");
    server->remoteServerPathChanged(nullptr, "/lead/gone2");
    settle();
    // The second pass gives the root fetch time to finish, as it starts only once a path fetch has
    // failed during the first.
    settle();
    EXPECT_EQ(remote->read(remote->rootStalls).size(), rootFetches + 1);
    // The empty root reply was no success, so the resync stays pending with its retry unrun in
    // `scheduled`.
    EXPECT_TRUE(server->rootResyncPending());

    // Paths that are no addresses are ignored.
    PLLogCapture log;
    server->remoteServerPathRemoved(nullptr, "lead");
    // The first path lacks the leading slash; this one has it but is 5001 characters long. Each is
    // logged once.
    server->remoteServerPathAdded(nullptr, QString(5000, 'x').prepend('/'));
    EXPECT_EQ(log.count("ignored"), 2);
}

TEST_F(QueryServerTest, StreamedValuesReachTheMirrorBeforeTheDelegates)
{
    loadRoot();
    const auto level = std::dynamic_pointer_cast<M5OSCNode>(node("/synth/level"));
    // A start value that is never streamed, so a delegate that isn't called can't pass for one
    // that saw 0.75.
    float seen = -1;
    // Reads the mirror during the delivery. A check after the call could not tell whether the
    // value was stored before or after the delegate was told.
    delegate->onDelivery = [&] { seen = level->nodeValue()->currentValForIndex(0)->floatValue(); };

    QList<OSCMessage::Ptr> msgs;
    for (const char* a : {"/synth/level", "/synth/on", "/nowhere"}) {
        auto m = OSCMessage::createWithAddress(a);
        m->addFloat(0.75f);
        msgs << m;
    }
    const auto bundle = OSCPacket::createWithBundle(msgs);
    server->remoteServerReceivedOSCPacket(nullptr, bundle->payload(), bundle->bufferLength());
    ASSERT_EQ(delegate->deliveries.size(), 1);
    // The bundle arrives as one delivery of three messages. The one for /nowhere is passed on too,
    // though it creates no node in the mirror.
    EXPECT_EQ(delegate->deliveries[0].size(), 3);
    EXPECT_FLOAT_EQ(seen, 0.75f);
    EXPECT_EQ(node("/nowhere"), nullptr);

    PLLogCapture log;
    // The explicit length keeps the embedded zero bytes. The address takes 12 + 4 = 16 bytes and
    // the type tag only 3, giving 19: OSC pads to multiples of 4, and the float that ",f"
    // announces is absent.
    const QByteArray junk("/synth/level\0\0\0\0,f\0", 19);
    server->remoteServerReceivedOSCPacket(nullptr, junk.constData(), junk.size());
    EXPECT_TRUE(log.has("dropped a malformed OSC packet"));
    EXPECT_EQ(delegate->deliveries.size(), 1);
}

TEST_F(QueryServerTest, GoingOfflineIsToldOnceAndSendingNeedsTheRemote)
{
    server->removeDelegate(delegate.get());
    // With no delegate the notice doesn't count as delivered, so a later one still gets through.
    // Once a delegate has heard it, a repeat is swallowed.
    server->remoteServerWentOffline(nullptr);
    EXPECT_FALSE(server->offlineNoticeDelivered()) << "nobody heard it";
    server->addDelegate(delegate);
    server->remoteServerWentOffline(nullptr);
    server->remoteServerWentOffline(nullptr);
    EXPECT_EQ(delegate->offline, 1);
    EXPECT_TRUE(server->offlineNoticeDelivered());

    PLLogCapture log;
    server->sendMessage(nullptr);
    EXPECT_TRUE(log.has("ERR: passed msg nil in sendMessage"));
    server->sendMessage(OSCMessage::createWithAddress("/synth/level"));   // no output yet: nothing
    EXPECT_EQ(server->fullName(), "peer-synth");
    remote->alive = false;
    // The same call as above, now with the remote dead: this is logged, whereas a missing output
    // passes silently.
    server->sendMessage(OSCMessage::createWithAddress("/synth/level"));
    EXPECT_TRUE(log.has("ERR: server nil in sendMessage"));
    EXPECT_TRUE(server->fullName().isNull());
}

} // namespace
