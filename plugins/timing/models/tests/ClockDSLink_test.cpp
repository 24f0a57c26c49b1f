#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/tests/ClockDSTestSupport.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/timing/sync/ALinkShim.h"

#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace clocktest;

namespace {

double phaseDistance(double a, double b, double quantum)
{
    const double d = std::fmod(std::fabs(a - b), quantum);
    return std::min(d, quantum - d);
}

struct Session {
    double beat = -1, bpm = -1;
};

Session readSession(const ALinkShim& shim)
{
    Session s;
    EXPECT_TRUE(shim.getBeat(&s.beat, &s.bpm));
    return s;
}

class ClockLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        name = uniqueName("Linked");
        clock = ClockDS::createWithClockPlugin(name, {}, time.settings());
    }
    void TearDown() override { clock->prepareToBeDeleted(); }
    std::shared_ptr<OSCNode> node(const QString& leaf) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf));
    }
    ManualClock time;
    QString name;
    ClockDS::Ptr clock;
};

} // namespace

TEST_F(ClockLinkTest, TheClockTakesOverTheSessionsTempoAndPhase)
{
    auto link = clock->link();
    link->setBeat(1.0, 100.0, true);
    clock->linkShimPropertiesUpdated(link.get());
    const Session s = readSession(*link);
    EXPECT_NEAR(clock->measureDuration(), 2.4, 1e-9) << "100 BPM at 4 beats";
    EXPECT_NEAR(lastValue(node("BPM")), 100.0, 1e-3);
    clock->clockDSProc();
    EXPECT_LT(phaseDistance(clock->measurePosition() * 4, s.beat, 4), 0.02) << "the clock is at the session's beat";

    // Taken over, not pushed back: the session keeps its own tempo and beat.
    EXPECT_DOUBLE_EQ(readSession(*link).bpm, 100.0);

    clock->setMode(ClockDS::ModeAudioTempo);
    link->setBeat(0, 140.0, true);
    clock->linkShimPropertiesUpdated(link.get());
    EXPECT_NEAR(clock->measureDuration(), 2.4, 1e-9) << "the audio mode only pushes";
}

TEST_F(ClockLinkTest, StartStopSyncCouplesTheRunningState)
{
    auto link = clock->link();
    link->setPlaying(false);
    clock->linkShimPropertiesUpdated(link.get());
    EXPECT_TRUE(clock->clockRunning()) << "without start/stop sync the clock keeps running";

    clock->setStartStopSyncEnabled(true);
    EXPECT_TRUE(clock->startStopSyncEnabled());
    clock->linkShimPropertiesUpdated(link.get());
    EXPECT_FALSE(clock->clockRunning());
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 0.0);
}

TEST_F(ClockLinkTest, LinkIsRefusedWhileFollowingMIDIClock)
{
    clock->setMode(ClockDS::ModeMIDIClock);
    clock->setAbletonLinkEnabled(true);
    EXPECT_FALSE(clock->abletonLinkEnabled());
    EXPECT_FALSE(clock->link()->enabled());
}

TEST_F(ClockLinkTest, ATappedTempoReachesTheSessionOnceOnTheNextStep)
{
    auto link = clock->link();
    link->setEnabled(true);
    link->setBeat(0, 90.0, true);
    // As the tap controller applies a tap: not pushed by the change itself...
    clock->setUpdatingFromLinkCallback(true);
    clock->setMeasureDuration(2.0, 0.5);
    clock->setUpdatingFromLinkCallback(false);
    clock->setPushLinkOnTaskBeatClock(true);
    EXPECT_DOUBLE_EQ(readSession(*link).bpm, 90.0);
    // ...but forced by the next internal step.
    time.advance(0.01);
    clock->clockDSProc();
    EXPECT_FALSE(clock->pushLinkOnTaskBeatClock());
    const Session s = readSession(*link);
    EXPECT_DOUBLE_EQ(s.bpm, 120.0);
    EXPECT_LT(phaseDistance(s.beat, 4 * clock->measurePosition(), 4), 0.02);

    // An ordinary tempo change is pushed at once.
    clock->setMeasureDuration(1.6);
    EXPECT_DOUBLE_EQ(readSession(*link).bpm, 150.0);
    link->setEnabled(false);
}

TEST_F(ClockLinkTest, AClockAloneImposesItsTempoWhenLinkIsSwitchedOn)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    clock->setMeasureDuration(2.5);   // 96 BPM
    clock->setAbletonLinkEnabled(true);
    EXPECT_TRUE(clock->abletonLinkEnabled());
    EXPECT_TRUE(PLWaitFor([&] { return readSession(*clock->link()).bpm == 96.0; }));
}

TEST_F(ClockLinkTest, ASecondPeerFollowsTheClockAndTheClockFollowsIt)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    // On the steady clock, as in the program: the session's time and the engine's advance together.
    auto engine = ClockDS::createWithClockPlugin(uniqueName("Peered"), {}, ClockDSSettings{{}, quietMIDI(), nullptr});
    ALinkShim peer;
    peer.setEnabled(true);
    engine->setAbletonLinkEnabled(true);
    ASSERT_TRUE(PLWaitFor([&] { return peer.numberOfPeers() >= 1 && engine->abletonLinkNumPeers() >= 1; },
                          std::chrono::seconds(20)))
        << "two sessions on the loopback interface find each other";

    engine->setMeasureDuration(1.6);   // 150 BPM
    EXPECT_TRUE(PLWaitFor([&] { return readSession(peer).bpm == 150.0; }));

    peer.setBeat(0, 100.0, true);
    ASSERT_TRUE(PLWaitFor([&] { return std::fabs(engine->bpm() - 100.0) < 1e-6; }));
    engine->clockDSProc();
    // Within a beat, and in fact within a small part of one.
    EXPECT_LT(phaseDistance(4 * engine->measurePosition(), readSession(peer).beat, 4), 0.1);
    engine->prepareToBeDeleted();
    peer.prepareToBeDeleted();
}

namespace {
// Threads of this process, or its open sockets.
int countEntries(const char* dir, bool socketsOnly)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code lec;
        n += !socketsOnly || std::filesystem::read_symlink(e.path(), lec).string().rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return n;
}
// Threads of this process named by Link ("Link Main", "Link Dispatcher", ...).
int linkThreads()
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream f(e.path() / "comm");
        std::string name;
        std::getline(f, name);
        n += name.rfind("Link", 0) == 0 ? 1 : 0;
    }
    return n;
}

std::string threadNames()
{
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream f(e.path() / "comm");
        std::string n;
        std::getline(f, n);
        out += n + ",";
    }
    return out;
}
} // namespace

TEST_F(ClockLinkTest, ATornDownClockLeavesNoSessionThreadOrSocket)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    clock->prepareToBeDeleted();   // only the clock made here has a session
    ASSERT_TRUE(PLWaitFor([] { return linkThreads() == 0; })) << threadNames();
    const int sockets = countEntries("/proc/self/fd", true);
    auto engine = ClockDS::createWithClockPlugin(uniqueName("Gone"), {}, time.settings());
    engine->setAbletonLinkEnabled(true);
    ASSERT_TRUE(PLWaitFor([&] { return readSession(*engine->link()).bpm == 120.0; }));
    EXPECT_GT(linkThreads(), 0);
    EXPECT_GT(countEntries("/proc/self/fd", true), sockets);
    engine->prepareToBeDeleted();
    EXPECT_FALSE(engine->abletonLinkEnabled());
    EXPECT_EQ(linkThreads(), 0) << threadNames();
    EXPECT_EQ(countEntries("/proc/self/fd", true), sockets);
}

TEST_F(ClockLinkTest, DriftOfMoreThanAHundredthOfABeatRealignsAtTheNextCheck)
{
    const struct {
        double drift;   // beats the session is ahead of the clock at the check
        bool realigned;
    } cases[] = {{0.02, true}, {0.005, false}, {-0.03, true}};
    auto link = clock->link();
    // Only the check may realign here: the session's own notifications would make the clock follow
    // each forced beat at once.
    link->setDelegate({});
    link->setEnabled(true);
    double checkedAt = 0.0;
    for (const auto& c : cases) {
        // Steps within the 5 s leave a drifted session alone.
        time.advance(0.3);
        link->setBeat(4 * std::fmod(time.now->load() / 2.0, 1.0) + 1.5, 120.0, true);
        clock->clockDSProc();
        EXPECT_GT(phaseDistance(4 * clock->measurePosition(), readSession(*link).beat, 4), 0.05);
        // The first step more than 5 s after the last check compares.
        time.set(checkedAt + 5.1);
        checkedAt = time.now->load();
        const double expected = 4 * std::fmod(checkedAt / 2.0, 1.0);   // the clock's beat then, at 120 BPM
        link->setBeat(expected + c.drift, 120.0, true);
        clock->clockDSProc();
        clock->clockDSProc();   // the realigning step ends early; the next shows the position
        const double beat = 4 * clock->measurePosition();
        if (c.realigned)
            EXPECT_LT(phaseDistance(beat, expected + c.drift, 4), 0.002) << c.drift;
        else
            EXPECT_LT(phaseDistance(beat, expected, 4), 1e-9) << c.drift;
        // Realigning re-anchors the clock; keep the expected phase arithmetic on the new anchor.
        clock->setMeasureDuration(2.0, std::fmod(checkedAt / 2.0, 1.0));
    }
    link->setEnabled(false);
}
