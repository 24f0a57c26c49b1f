/*
 * Exercises a tap receiver against real taps: waiting for a name, following renames and deletion,
 * changing the desired name, switching between pulling and every-frame delivery, snapshots, and
 * changes from several threads. Creating, renaming or deleting a tap calls its receivers before
 * returning, so the tests check results on the next line without waiting. A counting delegate
 * records how often it heard of a change or a frame, and receiverCount shows whether the tap's
 * lists agree with the connection. The tap list is shared by the whole process, so each test must
 * let its taps go before the next one starts.
 */
#include "control/routing/PLTapReceive.h"

#include "tests/TapTestSupport.h"
#include "platform/foundation/PLLogSink.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

#include <thread>

namespace {

class PLTapReceiveTest : public ::testing::Test {
protected:
    // A tap left in the shared list could take a name the next test wants to create, or connect
    // its receivers, so the test stops here rather than fail later for an unrelated reason.
    void SetUp() override { ASSERT_TRUE(tapOrder().isEmpty()) << "a previous test left taps behind"; }

    // A receiver with a counting delegate.
    std::shared_ptr<PLTapReceive> receiver(const QString& name, std::shared_ptr<CountingReceiveDelegate>& d)
    {
        // The caller's `d` keeps the delegate alive, since the receiver holds it weakly. It is
        // attached after create, so a connection made inside create is not counted and `changed`
        // starts at 0.
        d = std::make_shared<CountingReceiveDelegate>();
        auto r = PLTapReceive::create(name);
        r->setDelegate(d);
        return r;
    }
};

} // namespace

TEST_F(PLTapReceiveTest, WaitsForItsTapAndFollowsItsLife)
{
    std::shared_ptr<CountingReceiveDelegate> d;
    auto r = receiver("Cam", d);
    EXPECT_TRUE(r->name().isNull());
    EXPECT_EQ(r->desiredName(), QStringLiteral("Cam"));
    EXPECT_EQ(r->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(r->safelyGetSize(), QSizeF(640, 480));
    EXPECT_EQ(r->tapFPS(), 0.0);

    // Created: connects and tells.
    auto tap = PLTapSend::createWithVidInPtr("Cam", std::make_shared<FakeProducer>());
    // The tap holds its producer weakly, so the temporary producer is already gone here; the
    // connection does not depend on it.
    EXPECT_EQ(r->sender(), tap);
    EXPECT_EQ(r->name(), QStringLiteral("Cam"));
    EXPECT_EQ(d->changed.load(), 1);
    tap->setBuffer(makeFrame(1, 800, 600));
    EXPECT_EQ(r->safelyGetSize(), QSizeF(800, 600));
    EXPECT_TRUE(r->allocAndSafelyGetBufferCopy());

    // Deleted: waits for the same name; the snapshot keeps it.
    bool lookupEmptyWhenTold = false;
    // Runs inside prepareToBeDeleted, from the receiver's tapDeleted. It captures a local by
    // reference, so it is taken off again right after the call.
    d->onChanged = [&] { lookupEmptyWhenTold = !PLTapSend::findTapNamed("Cam"); };
    tap->prepareToBeDeleted();
    d->onChanged = nullptr;
    EXPECT_TRUE(lookupEmptyWhenTold);   // told after the tap left the list
    EXPECT_EQ(d->changed.load(), 2);
    EXPECT_EQ(r->sender(), nullptr);
    EXPECT_TRUE(r->name().isNull());
    EXPECT_EQ(r->allocAndSafelyGetBuffer(), nullptr);
    // The snapshot stores the desired name; name() is null at this point and would lose the
    // choice.
    EXPECT_EQ(r->createSnapshot().value("name").toString(), QStringLiteral("Cam"));

    // Made again: found again.
    auto again = PLTapSend::createWithVidInPtr("Cam", std::make_shared<FakeProducer>());
    EXPECT_EQ(r->sender(), again);
    EXPECT_EQ(again->receiverCount(), 1);
    EXPECT_EQ(d->changed.load(), 3);
}

TEST_F(PLTapReceiveTest, RenamesAreFollowed)
{
    auto a = PLTapSend::create("A", 2048);
    std::shared_ptr<CountingReceiveDelegate> d, waitingD;
    auto r = receiver("A", d);
    auto waiting = receiver("B", waitingD);
    ASSERT_EQ(r->sender(), a);
    ASSERT_EQ(waiting->sender(), nullptr);

    // The rename reaches receivers in two ways: `r`, already connected, hears tapRenamed, then all
    // receivers hear newTapCreated, which lets `waiting` connect. That gives 1 + 1 = 2 receivers.
    a->setName("B");
    EXPECT_EQ(r->name(), QStringLiteral("B"));
    EXPECT_EQ(r->desiredName(), QStringLiteral("B"));
    EXPECT_EQ(r->sender(), a);
    EXPECT_EQ(waiting->sender(), a);   // it waited for "B"
    EXPECT_EQ(a->receiverCount(), 2);

    // A new "A" does not take the receiver back.
    auto newA = PLTapSend::create("A", 2048);
    // Both receivers were offered the new tap, but their desired name is now "B".
    EXPECT_EQ(r->sender(), a);
    EXPECT_EQ(newA->receiverCount(), 0);

    // A refused rename tells nobody.
    const int before = d->changed.load();
    // "A" belongs to newA, so setName returns before it changes the name or calls a receiver.
    a->setName("A");
    EXPECT_EQ(a->name(), QStringLiteral("B"));
    EXPECT_EQ(d->changed.load(), before);
}

TEST_F(PLTapReceiveTest, SetNameConnectsAndTellsOnlyOnChange)
{
    auto x = PLTapSend::create("X", 2048);
    auto y = PLTapSend::create("Y", 2048);
    std::shared_ptr<CountingReceiveDelegate> d;
    auto r = receiver(QString(), d);

    r->setName(QString());   // the same (no) name: nothing
    EXPECT_EQ(d->changed.load(), 0);

    r->setName("X");
    EXPECT_EQ(r->sender(), x);
    EXPECT_EQ(d->changed.load(), 1);
    r->setName("X");   // same name while connected: nothing
    EXPECT_EQ(d->changed.load(), 1);

    r->setName("Y");
    EXPECT_EQ(r->sender(), y);
    EXPECT_EQ(x->receiverCount(), 0);
    EXPECT_EQ(y->receiverCount(), 1);
    EXPECT_EQ(d->changed.load(), 2);

    r->setName("-");   // the pop-up's "no tap" choice
    EXPECT_EQ(r->sender(), nullptr);
    EXPECT_EQ(r->desiredName(), QStringLiteral("-"));
    EXPECT_EQ(y->receiverCount(), 0);
    EXPECT_EQ(d->changed.load(), 3);

    // A tap of another name still tells a waiting receiver, without connecting it.
    auto z = PLTapSend::create("Z", 2048);
    EXPECT_EQ(d->changed.load(), 4);
    EXPECT_EQ(r->sender(), nullptr);
}

TEST_F(PLTapReceiveTest, EveryFrameSwitchKeepsTheConnection)
{
    auto tap = PLTapSend::create("ef", 2048);
    // Attached before the receiver is made, so that the receiver's joining is counted as well;
    // `joined` below takes that part out.
    auto sendDelegate = std::make_shared<CountingSendDelegate>();
    tap->setDelegate(sendDelegate);
    std::shared_ptr<CountingReceiveDelegate> d;
    auto r = receiver("ef", d);
    const int joined = sendDelegate->calls.load();

    tap->setBuffer(makeFrame(1));
    EXPECT_EQ(d->frames.load(), 0);   // pulling: never called

    r->setWantsEveryFrame(true);
    r->setWantsEveryFrame(true);   // unchanged: nothing
    // Moving between the lists is one removal and one addition, and each tells the tap's delegate
    // once: 2 calls. The repeated switch adds none.
    EXPECT_EQ(sendDelegate->calls.load(), joined + 2);
    EXPECT_EQ(r->sender(), tap);
    EXPECT_EQ(tap->receiverCount(), 1);
    // Both frames carry time 2, so the second counts as already sent and the delegate hears one
    // frame, not two.
    tap->setBuffer(makeFrame(2));
    tap->setBuffer(makeFrame(2));
    EXPECT_EQ(d->frames.load(), 1);
    EXPECT_EQ(d->lastTime.load(), 2.0);

    r->setWantsEveryFrame(false);
    tap->setBuffer(makeFrame(3));
    EXPECT_EQ(d->frames.load(), 1);
    EXPECT_EQ(tap->receiverCount(), 1);
}

TEST_F(PLTapReceiveTest, TeardownLeavesTheTap)
{
    auto tap = PLTapSend::create("td", 2048);
    tap->setBuffer(makeFrame(1));
    std::shared_ptr<CountingReceiveDelegate> d;
    auto r = receiver("td", d);
    r->setWantsEveryFrame(true);
    ASSERT_EQ(tap->receiverCount(), 1);

    r->prepareToBeDeleted();
    EXPECT_EQ(tap->receiverCount(), 0);
    EXPECT_FALSE(PLTapReceive::tapArray().lockContainsIdenticalPtr(r));
    EXPECT_EQ(r->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(r->safelyGetSize(), QSizeF(640, 480));
    EXPECT_EQ(r->tapFPS(), 0.0);
    // Calls that arrive after teardown must not bring the receiver back into one of the tap's
    // lists.
    r->setName("td");
    r->setWantsEveryFrame(false);
    EXPECT_EQ(tap->receiverCount(), 0);
    // The frame has a new time, so it would reach the delegate if the receiver were still in the
    // every-frame list.
    tap->setBuffer(makeFrame(2));
    EXPECT_EQ(d->frames.load(), 0);
}

TEST_F(PLTapReceiveTest, SnapshotRoundTrip)
{
    auto tap = PLTapSend::create("snap", 2048);
    auto r = PLTapReceive::create("snap");
    const QVariantMap snap = r->createSnapshot();
    // The whole map is compared: without an attached pop-up there must be no "pop" entry.
    EXPECT_EQ(snap, (QVariantMap{{"name", "snap"}}));

    auto restored = PLTapReceive::create();
    // A receiver without a desired name leaves "name" out instead of storing a null string.
    EXPECT_TRUE(restored->createSnapshot().isEmpty());
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->sender(), tap);

    // Outside input: wrong types and unknown keys change nothing.
    restored->loadSnapshot(QVariantMap{{"name", 42}, {"other", "x"}});
    restored->loadSnapshot(QVariantMap{});
    EXPECT_EQ(restored->sender(), tap);

    EXPECT_TRUE(PLTapReceive::_convertB7TapName(QString()).isEmpty());
    auto old = PLTapReceive::create();
    // The converted map goes through the ordinary loadSnapshot, so an old project's tap name
    // connects just as a current one does.
    old->loadSnapshot(PLTapReceive::_convertB7TapName("snap"));
    EXPECT_EQ(old->sender(), tap);
}

TEST_F(PLTapReceiveTest, DelegateMustAdoptTheProtocol)
{
    QByteArrayList lines;
    PLLogSetEchoToStderr(false);
    // The sink writes to a local list, so it is removed before the checks, which may leave the
    // test early. The echo is off to keep the expected error out of the test output.
    PLLogSetSink([&](const QByteArray& line) { lines.append(line); });
    auto r = PLTapReceive::create("proto");
    r->setDelegate(std::make_shared<FakeProducer>());
    PLLogSetSink(nullptr);
    PLLogSetEchoToStderr(true);

    // Must stop the test when it fails, as the lines below read lines[0].
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("\t\tERR: ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains("setDelegate"));
    EXPECT_TRUE(lines[0].contains("doesn't conform to protocol"));
    EXPECT_EQ(r->delegate(), nullptr);

    // The receiver works without one.
    auto tap = PLTapSend::create("proto", 2048);
    EXPECT_EQ(r->sender(), tap);

    // A delegate is held weakly.
    auto d = std::make_shared<CountingReceiveDelegate>();
    r->setDelegate(d);
    EXPECT_EQ(r->delegate(), d);
    d.reset();
    EXPECT_EQ(r->delegate(), nullptr);
}

// The old tap has left the list but not yet told every receiver when a new tap of the same name
// is made: the receivers still connected to the old one must end up on the new one.
TEST_F(PLTapReceiveTest, ReconnectsToATapMadeWhileTheOldOneWasLeaving)
{
    auto old = PLTapSend::create("Live", 2048);
    std::shared_ptr<CountingReceiveDelegate> firstD, secondD;
    auto first = receiver("Live", firstD);
    auto second = receiver("Live", secondD);
    std::shared_ptr<PLTapSend> replacement;
    // Runs while `old` is still going through its receivers: the first has been told, the second
    // is still connected to `old`. Later changes must not create again, since the name is then
    // taken and create would overwrite `replacement` with null.
    firstD->onChanged = [&] {
        if (!replacement)
            replacement = PLTapSend::create("Live", 2048);
    };
    old->prepareToBeDeleted();
    ASSERT_TRUE(replacement);
    EXPECT_EQ(first->sender(), replacement);
    EXPECT_EQ(second->sender(), replacement);
    EXPECT_EQ(replacement->receiverCount(), 2);
    EXPECT_EQ(old->receiverCount(), 0);
}

TEST_F(PLTapReceiveTest, MembershipMatchesTheConnectionAfterConcurrentChanges)
{
    auto a = PLTapSend::create("ta", 2048);
    auto b = PLTapSend::create("tb", 2048);
    auto r = PLTapReceive::create("ta");
    auto d = std::make_shared<CountingReceiveDelegate>();
    r->setDelegate(d);

    // Three threads work at once: one feeds frames to both taps, one flips the delivery mode and
    // this one switches the name, so the receiver moves between four lists while frames arrive.
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int i = 1; !stop.load(); ++i) {
            a->setBuffer(makeFrame(i));
            b->setBuffer(makeFrame(i));
        }
    });
    std::thread flipper([&] {
        for (int i = 0; i < 2000; ++i)
            r->setWantsEveryFrame(i % 2 == 0);
    });
    for (int i = 0; i < 2000; ++i)
        r->setName(i % 2 ? "ta" : "tb");
    // The flipper ends by itself; the producer runs until told, so frames keep coming through the
    // last flip. After both joins nothing else changes the counts.
    flipper.join();
    stop = true;
    producer.join();

    // Ended on "ta" (last i is odd), pulling (last flip set false).
    EXPECT_EQ(r->sender(), a);
    EXPECT_FALSE(r->wantsEveryFrame());
    EXPECT_EQ(a->receiverCount(), 1);
    EXPECT_EQ(b->receiverCount(), 0);
    const int frames = d->frames.load();
    // The producer's times start at 1, so -1 cannot be taken for a repeated frame; an every-frame
    // receiver would be called for it.
    a->setBuffer(makeFrame(-1));
    EXPECT_EQ(d->frames.load(), frames);   // in the pulling list only
}
