/*
 * Checks MIDI clock output from end to end: a ClockDSMIDIOutput sends through a PLMIDIManager into
 * an in-process backend, and the tests read back the bytes and time stamps that arrived there. The
 * fixture builds backend, manager and output anew for each test, with destination A switched on
 * and B left off. Timing tests first call prepareClockWithMeasureDuration to set the tick interval
 * and downbeat, then scheduleTicksToTime to send ticks up to a target. The rest cover message
 * bytes, routing, snapshots and the state after teardown.
 */
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kSecond = 1000000000ull;
// Truncation makes 96 ticks span 1999999968 ns, 32 ns short of two seconds, so expected stamps are
// multiples of this value and not fractions of the measure.
constexpr std::uint64_t kTwoSecondInterval = 20833333;   // 2 s / 96, truncated

// A manager over in-process ports: destinations "A" and "B" and the manager's virtual one.
class ClockOutTest : public testing::Test {
protected:
    // Only A is enabled here, and tests rely on B staying off to show that nothing leaks to it.
    // The backend needs to be in the settings before they are moved into the manager.
    void SetUp() override
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        aId = backend->addDestination("Synth", "A");
        bId = backend->addDestination("Drums", "B");
        PLMIDIManagerSettings s;
        s.clientName = QStringLiteral("Test");
        s.backends = {backend};
        manager = std::make_shared<PLMIDIManager>(std::move(s));
        manager->generalInit();
        out = std::make_unique<ClockDSMIDIOutput>(manager);
        out->setActiveStateForDeviceNamed("A", true);
    }
    void TearDown() override
    {
        // The output goes first, while its manager is still in working order.
        out.reset();
        manager->prepareToBeDeleted();
    }
    // Covers destination A only and accumulates over the whole test, so a test making several
    // calls must skip the stamps it has already seen.
    QList<std::uint64_t> stamps() const { return backend->stampsAtDestination(aId); }
    // Joins the messages in order of arrival, so message boundaries are lost and expectations are
    // written as one run of hex.
    QByteArray bytesAt(const QString& id) const
    {
        QByteArray all;
        for (const QByteArray& b : backend->receivedAtDestination(id))
            all += b;
        return all;
    }
    QByteArray virtualBytes() const
    {
        QByteArray all;
        for (const QByteArray& b : backend->receivedFromVirtualDestination(manager->sendingNodeName()))
            all += b;
        return all;
    }
    // A downbeat far enough ahead that no tick of a call is in the past.
    static std::uint64_t future() { return ClockDSMIDIOutput::nowInNanoseconds() + 100 * kSecond; }

    std::shared_ptr<PLMIDIVirtualBackend> backend;
    // Ids returned by the backend, used to read back what arrived; the output itself is addressed
    // by the names "A" and "B".
    QString aId, bId;
    std::shared_ptr<PLMIDIManager> manager;
    std::unique_ptr<ClockDSMIDIOutput> out;
};

// A call sends ticks until the last one is at or after the target. For target 50000000 that means
// going on past 41666666 to 62499999.
TEST_F(ClockOutTest, TicksFallOnTheGridToTheNanosecond)
{
    const std::uint64_t base = future();
    out->prepareClockWithMeasureDuration(2 * kSecond, base);
    struct Call {
        std::uint64_t target;   // after base
        QList<std::uint64_t> sent;
        std::uint64_t last;
    };
    // The rows depend on their order, since each continues from the last tick of the row before.
    // The final pair pins the boundary: a target equal to the last tick sends nothing, one
    // nanosecond more sends the next tick.
    const Call calls[] = {
        {50000000, {0, 20833333, 41666666, 62499999}, 62499999},   // fresh grid: the downbeat first
        {60000000, {}, 62499999},                                  // the last tick is already past the target
        {66666666, {83333332}, 83333332},
        {83333332, {}, 83333332},                                  // a target on the last tick
        {83333333, {104166665}, 104166665},
    };
    // Number of stamps already checked; after the loop it is the total, which the byte check below
    // turns into the expected count of F8 bytes.
    qsizetype seen = 0;
    for (const Call& c : calls) {
        out->scheduleTicksToTime(base + c.target);
        const QList<std::uint64_t> all = stamps();
        QList<std::uint64_t> fresh;
        for (qsizetype i = seen; i < all.size(); ++i)
            fresh.append(all[i] - base);
        seen = all.size();
        EXPECT_EQ(fresh, c.sent) << "target " << c.target;
        EXPECT_EQ(out->lastTickTime(), base + c.last) << "target " << c.target;
        EXPECT_EQ(out->downbeatTime(), base);
    }
    EXPECT_EQ(bytesAt(aId), QByteArray(seen, char(0xF8)));
    EXPECT_TRUE(bytesAt(bId).isEmpty()) << "B is not switched on";
}

TEST_F(ClockOutTest, ACallSendsAtMostTwentyTicksAndTheNextGoesOn)
{
    const std::uint64_t base = future();
    out->prepareClockWithMeasureDuration(2 * kSecond, base);
    // One second needs about 48 intervals, more than one call may send, so the limit ends the call
    // and not the target.
    out->scheduleTicksToTime(base + kSecond);
    QList<std::uint64_t> expected;
    for (std::uint64_t k = 0; k <= 20; ++k)
        expected.append(base + k * kTwoSecondInterval);
    EXPECT_EQ(stamps(), expected) << "the downbeat and 20 more";
    out->scheduleTicksToTime(base + kSecond);
    // The second call adds 20 ticks without repeating the downbeat: 21 + 20 = 41. Its last stamp,
    // 833333320 ns after base, is still short of the target.
    ASSERT_EQ(stamps().size(), 41);
    EXPECT_EQ(stamps().last(), base + 40 * kTwoSecondInterval);
}

// A downbeat of 0 means none is set. The target then becomes the downbeat, and as that first tick
// already reaches the target, it is the only one sent.
TEST_F(ClockOutTest, NoDownbeatAnchorsTheGridAtTheTarget)
{
    const std::uint64_t target = future();
    out->prepareClockWithMeasureDuration(2 * kSecond, 0);
    out->scheduleTicksToTime(target);
    EXPECT_EQ(stamps(), QList<std::uint64_t>{target});
    EXPECT_EQ(out->downbeatTime(), target);
    EXPECT_EQ(out->lastTickTime(), target);
}

TEST_F(ClockOutTest, PastTicksAreSkippedAndTheGridKeepsItsPhase)
{
    struct Case {
        const char* what;
        std::uint64_t duration;
        std::uint64_t ago;   // the downbeat before now
    };
    const Case cases[] = {
        {"a one second stall", 2 * kSecond, kSecond},
        {"an hour on a 1 ns grid", 96, 3600 * kSecond},   // stepping tick by tick would take ages
    };
    for (const Case& c : cases) {
        // Each case needs an empty backend, because the checks index stamps from 0. After the loop
        // gtest runs TearDown again, so it has to cope with an output already reset and a manager
        // already prepared for deletion.
        SetUp();
        const std::uint64_t interval = c.duration / 96;
        const std::uint64_t before = ClockDSMIDIOutput::nowInNanoseconds();
        // The monotonic clock counts from boot: on a machine up for less than the case's span the
        // downbeat goes back as far as there is (0 would mean "no downbeat").
        const std::uint64_t downbeat = before - std::min(c.ago, before - 1);
        out->prepareClockWithMeasureDuration(c.duration, downbeat);
        // About 16.7 ms ahead. On the 1 ns grid that is over 16 million ticks, so the call stops
        // at its limit, giving at most 21 stamps with the downbeat.
        out->scheduleTicksToTime(before + kSecond / 60);
        const std::uint64_t after = ClockDSMIDIOutput::nowInNanoseconds();
        const QList<std::uint64_t> s = stamps();
        ASSERT_GE(s.size(), 2) << c.what;
        EXPECT_LE(s.size(), 21) << c.what;
        EXPECT_EQ(s.first(), downbeat) << c.what << ": a fresh grid starts at its downbeat, past or not";
        EXPECT_GE(s[1], before) << c.what;
        // The output reads the clock itself at some moment between before and after, so the two
        // readings bracket the tick. One interval earlier must lie before that moment, or a tick
        // that was still due has been skipped.
        EXPECT_LT(s[1] - interval, after) << c.what << ": the first tick not in the past";
        for (qsizetype i = 1; i < s.size(); ++i) {
            EXPECT_EQ((s[i] - downbeat) % interval, 0u) << c.what;
            // The gap from the downbeat to the second stamp spans all the skipped ticks, so it is
            // a multiple of the interval; only later gaps must be exactly one.
            if (i > 1) {
                EXPECT_EQ(s[i] - s[i - 1], interval) << c.what;
            }
        }
        EXPECT_EQ(out->lastTickTime(), s.last()) << c.what;
        TearDown();
    }
}

TEST_F(ClockOutTest, NothingIsScheduledForABadDurationOrAPastTarget)
{
    PLLogCapture log;
    struct Case {
        const char* what;
        std::uint64_t duration;
        bool pastTarget;
    };
    // A duration of 95 divides by 96 to an interval of 0, just as no duration does. Those two rows
    // use a target in the future, so the duration alone must stop them.
    const Case cases[] = {
        {"no duration", 0, false},
        {"below 96 ns", 95, false},
        {"a target before now", 2 * kSecond, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t base = future();
        out->prepareClockWithMeasureDuration(c.duration, base);
        // Puts the last tick at a known value, so the check for 0 below shows that the refused
        // call left it alone.
        out->setLastTickTime(0);
        out->scheduleTicksToTime(c.pastTarget ? 1000 : base);
        EXPECT_TRUE(stamps().isEmpty()) << c.what;
        EXPECT_EQ(out->lastTickTime(), 0u) << c.what;
        EXPECT_EQ(out->downbeatTime(), base) << c.what;
    }
    EXPECT_TRUE(log.has("ERR: time 1000 was before now "));
}

TEST_F(ClockOutTest, ANewDownbeatRestartsTheGridEvenJustPast)
{
    const std::uint64_t base = future();
    out->prepareClockWithMeasureDuration(2 * kSecond, base);
    // Sends four ticks, up to 62499999 after base, which is why the new grid's downbeat is
    // expected at index 4.
    out->scheduleTicksToTime(base + 50000000);
    const std::uint64_t justPast = ClockDSMIDIOutput::nowInNanoseconds() - 1000;
    out->prepareClockWithMeasureDuration(kSecond, justPast);
    // The old last tick lies about 100 seconds ahead, beyond the next target. Unless it is
    // cleared, the new grid would count as already sent.
    EXPECT_EQ(out->lastTickTime(), 0u);
    out->scheduleTicksToTime(ClockDSMIDIOutput::nowInNanoseconds() + kSecond / 60);
    const QList<std::uint64_t> s = stamps();
    ASSERT_GE(s.size(), 6);
    EXPECT_EQ(s[4], justPast);
    for (qsizetype i = 5; i < s.size(); ++i)
        EXPECT_EQ((s[i] - justPast) % (kSecond / 96), 0u);
}

// The low seven bits go first: 300 is 2 * 128 + 44, giving 2c then 02. Only 14 bits are kept, so
// 16384 wraps to 0 and -1 becomes 16383.
TEST_F(ClockOutTest, SongPositionTravelsLowSevenBitsFirstInFourteenBits)
{
    const struct {
        std::int32_t position;
        const char* hex;
    } cases[] = {
        {0, "f20000"}, {1, "f20100"}, {127, "f27f00"}, {128, "f20001"}, {300, "f22c02"},
        {16383, "f27f7f"}, {16384, "f20000"}, {16385, "f20100"}, {-1, "f27f7f"},
    };
    for (const auto& c : cases) {
        const PLMIDIMessage::Ptr m = ClockDSMIDIOutput::songPositionMessage(c.position);
        ASSERT_TRUE(m) << c.position;
        EXPECT_EQ(m->bytes().toHex(), QByteArray(c.hex)) << c.position;
    }
    // The five seconds passed as the time must not show up in the stamp, which is 0.
    out->updateToSongPosition(300, 5 * kSecond);
    EXPECT_EQ(bytesAt(aId).toHex(), QByteArray("f22c02"));
    EXPECT_EQ(stamps(), QList<std::uint64_t>{0}) << "a song position always goes at once";
}

TEST_F(ClockOutTest, FanOutReachesTheVirtualDestinationAndTheEnabledOnesOnly)
{
    out->setActiveStateForDeviceNamed("B", false);
    out->setActiveStateForDeviceNamed("Gone", true);   // no such destination: skipped
    out->setUseVirtualDest(true);
    const std::uint64_t t = future();
    out->sendClockStartWithTime(0);
    out->sendClockTickWithTime(t);
    out->sendClockStopWithTime(t + 1);
    out->sendClockContinueWithTime(0);
    out->updateToSongPosition(16);
    EXPECT_EQ(bytesAt(aId).toHex(), QByteArray("faf8fcfbf21000"));
    EXPECT_EQ(virtualBytes().toHex(), QByteArray("faf8fcfbf21000"));
    EXPECT_TRUE(bytesAt(bId).isEmpty());
    // Clock messages carry the time they were given, with 0 passed on unchanged; the last 0
    // belongs to the song position.
    EXPECT_EQ(stamps(), (QList<std::uint64_t>{0, t, t + 1, 0, 0}));
    EXPECT_TRUE(out->activeDevicesDict().contains("Gone")) << "an absent destination keeps its choice";
}

TEST_F(ClockOutTest, OneDestinationByNameOrTheVirtualOne)
{
    out->sendClockStartWithTime(0, "B");
    // A null name selects the virtual destination, which works here without setUseVirtualDest. An
    // unknown name such as "Nobody" is dropped, so no fb byte turns up anywhere.
    out->sendClockStopWithTime(0, QString());
    out->sendClockContinueWithTime(0, "Nobody");
    out->updateToSongPosition(1, 0, "B");
    out->sendClockTickWithTime(0, "B");
    EXPECT_EQ(bytesAt(bId).toHex(), QByteArray("faf20100f8")) << "B is reached by name though not switched on";
    EXPECT_EQ(virtualBytes().toHex(), QByteArray("fc"));
    EXPECT_TRUE(bytesAt(aId).isEmpty());
}

TEST_F(ClockOutTest, SnapshotsKeepTheChoices)
{
    out->setActiveStateForDeviceNamed("B", false);
    out->setActiveStateForDeviceNamed("", true);   // refused
    out->setUseVirtualDest(true);
    const QVariantMap snap = out->createSnapshot();
    EXPECT_EQ(snap.value("outs").toMap(), (QVariantMap{{"A", true}, {"B", false}}));
    EXPECT_EQ(snap.value("vd"), QVariant(true));

    const struct {
        const char* what;
        QVariantMap snapshot;
        QHash<QString, bool> devices;
        // Expected state after loading; devices and vd must match exactly, with nothing left from
        // before.
        bool vd;
    } cases[] = {
        {"round trip", snap, {{"A", true}, {"B", false}}, true},
        {"no outs, no vd", QVariantMap{{"x", 1}}, {}, false},
        {"wrong types", QVariantMap{{"outs", QVariantMap{{"A", "yes"}, {"B", true}}}, {"vd", "true"}}, {{"B", true}}, false},
    };
    for (const auto& c : cases) {
        ClockDSMIDIOutput other(manager);
        // Seeds state that no snapshot contains, so the comparison fails if loading merges into
        // the old choices instead of replacing them.
        other.setActiveStateForDeviceNamed("Old", true);
        other.setUseVirtualDest(true);
        other.loadSnapshot(c.snapshot);
        EXPECT_EQ(other.activeDevicesDict(), c.devices) << c.what;
        EXPECT_EQ(other.useVirtualDest(), c.vd) << c.what;
    }
    ClockDSMIDIOutput untouched(manager);
    untouched.setActiveStateForDeviceNamed("A", true);
    // An empty map counts as no snapshot, unlike the map holding only "x" above, which clears the
    // choices.
    untouched.loadSnapshot({});
    EXPECT_TRUE(untouched.activeStateForDeviceNamed("A")) << "a missing snapshot changes nothing";
}

TEST_F(ClockOutTest, ATornDownOutputSendsNothing)
{
    out->setUseVirtualDest(true);
    // The manager stays alive, so the silence checked below comes from the output alone. After
    // this call the choices are gone and new ones are refused.
    out->prepareToBeDeleted();
    EXPECT_TRUE(out->activeDevicesDict().isEmpty());
    EXPECT_FALSE(out->activeStateForDeviceNamed("A"));
    out->setActiveStateForDeviceNamed("A", true);
    EXPECT_FALSE(out->activeStateForDeviceNamed("A"));
    EXPECT_FALSE(out->createSnapshot().contains("outs"));
    const std::uint64_t base = future();
    out->prepareClockWithMeasureDuration(2 * kSecond, base);
    // From here each route is tried once: scheduled ticks, fan-out, a destination by name, the
    // virtual one and a song position.
    out->scheduleTicksToTime(base);
    out->sendClockStartWithTime(0);
    out->sendClockStartWithTime(0, "A");
    out->sendClockStartWithTime(0, QString());
    out->updateToSongPosition(3);
    EXPECT_TRUE(bytesAt(aId).isEmpty());
    EXPECT_TRUE(virtualBytes().isEmpty());
}

} // namespace
