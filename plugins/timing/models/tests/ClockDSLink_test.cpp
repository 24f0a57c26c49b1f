#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/tests/ClockDSTestSupport.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/timing/sync/ALinkShim.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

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
    // The clock's session with its notifications kept from the clock: the test calls the clock
    // itself, so that a notification arriving late on Link's thread cannot move it meanwhile. The
    // watch counts the peers that came and went.
    std::shared_ptr<ALinkShim> quietLink()
    {
        auto link = clock->link();
        link->setDelegate(peerWatch);
        return link;
    }
    struct PeerWatch : ALinkShimDelegate {
        void linkShimNumPeersUpdated(ALinkShim*) override { ++changes; }
        std::atomic<int> changes{0};
    };
    std::shared_ptr<PeerWatch> peerWatch = std::make_shared<PeerWatch>();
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
    auto link = quietLink();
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
    auto link = quietLink();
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

// An enabled session takes a commit in on Link's own thread: a capture right after it may still
// show the state before. These wait (a bounded time) for the session to show what was committed.
bool sessionShows(const ALinkShim& link, double bpm, double beat = -1)
{
    return PLWaitFor([&] {
        const Session s = readSession(link);
        return s.bpm == bpm && (beat < 0 || phaseDistance(s.beat, beat, link.beatsPerMeasure()) < 0.002);
    }, std::chrono::seconds(2));
}

// The session's tempo once no commit is on its way any more.
double settledTempo(const ALinkShim& link)
{
    double last = readSession(link).bpm;
    PLWaitFor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double now = readSession(link).bpm;
        return std::exchange(last, now) == now;
    }, std::chrono::seconds(2));
    return last;
}

// Sessions of other test programs on this machine may join an enabled session and move it, and a
// capture may briefly show an older state again. A scenario is run again (a few times at most)
// until no peer came or went while it ran and the session held still where it says so (stable).
template <class Scenario>
auto runWithoutOtherPeers(const ALinkShim& link, const std::atomic<int>& peerChanges, Scenario scenario)
{
    auto attempt = [&] {
        const int before = peerChanges.load();
        const bool aloneBefore = link.numberOfPeers() == 0;
        auto result = scenario();
        result.alone = aloneBefore && link.numberOfPeers() == 0 && peerChanges.load() == before;
        return result;
    };
    auto result = attempt();
    for (int tries = 0; tries < 5 && !(result.alone && result.stable); ++tries) {
        PLWaitFor([&] { return link.numberOfPeers() == 0; }, std::chrono::seconds(5));
        result = attempt();
    }
    return result;
}

TEST_F(ClockLinkTest, ATappedTempoReachesTheSessionOnceOnTheNextStep)
{
    auto link = quietLink();
    link->setEnabled(true);
    struct Result {
        bool alone = false, stable = true;
        double afterTap = 0, afterStep = 0, phase = 0, phaseSince = 0, afterChange = 0;
        bool flagCleared = false;
    };
    const Result r = runWithoutOtherPeers(*link, peerWatch->changes, [&] {
        Result out;
        clock->setMeasureDuration(2.0);
        link->setBeat(0, 90.0, true);
        sessionShows(*link, 90.0);
        // As the tap controller applies a tap: not pushed by the change itself...
        clock->setUpdatingFromLinkCallback(true);
        clock->setMeasureDuration(2.0, 0.5);
        clock->setUpdatingFromLinkCallback(false);
        clock->setPushLinkOnTaskBeatClock(true);
        out.afterTap = settledTempo(*link);
        // ...but forced by the next internal step.
        time.advance(0.01);
        const auto pushed = std::chrono::steady_clock::now();
        clock->clockDSProc();
        out.flagCleared = !clock->pushLinkOnTaskBeatClock();
        sessionShows(*link, 120.0);
        const Session s = readSession(*link);
        // The session's beat goes on in real time from the push; the clock's stays on the test's time.
        out.phaseSince = std::chrono::duration<double>(std::chrono::steady_clock::now() - pushed).count() * 120.0 / 60.0;
        out.afterStep = s.bpm;
        out.phase = phaseDistance(s.beat, 4 * clock->measurePosition(), 4);
        // An ordinary tempo change is pushed at once.
        clock->setMeasureDuration(1.6);
        sessionShows(*link, 150.0);
        out.afterChange = readSession(*link).bpm;
        return out;
    });
    ASSERT_TRUE(r.alone) << "Link sessions of other programs kept joining";
    EXPECT_DOUBLE_EQ(r.afterTap, 90.0);
    EXPECT_TRUE(r.flagCleared);
    EXPECT_DOUBLE_EQ(r.afterStep, 120.0);
    EXPECT_LT(r.phase, 0.02 + r.phaseSince) << r.phaseSince << " beats went by between the push and the reading";
    EXPECT_DOUBLE_EQ(r.afterChange, 150.0);
    link->setEnabled(false);
}

TEST_F(ClockLinkTest, AClockAloneImposesItsTempoWhenLinkIsSwitchedOn)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    struct Result {
        bool alone = false, stable = true, enabled = false, imposed = false;
    };
    clock->link()->setDelegate(peerWatch);   // the clock is told nothing; its first push is timed
    const Result r = runWithoutOtherPeers(*clock->link(), peerWatch->changes, [&] {
        Result out;
        clock->setAbletonLinkEnabled(false);
        clock->link()->setBeat(0, 60.0, true);
        clock->setMeasureDuration(2.5);   // 96 BPM
        clock->setAbletonLinkEnabled(true);
        out.enabled = clock->abletonLinkEnabled();
        out.imposed = PLWaitFor([&] { return readSession(*clock->link()).bpm == 96.0; });
        return out;
    });
    ASSERT_TRUE(r.alone) << "Link sessions of other programs kept joining";
    EXPECT_TRUE(r.enabled);
    EXPECT_TRUE(r.imposed);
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
    PLWaitFor([] { return false; }, std::chrono::milliseconds(30));   // the first push is due meanwhile
    EXPECT_GT(linkThreads(), 0);
    EXPECT_GT(countEntries("/proc/self/fd", true), sockets);
    engine->prepareToBeDeleted();
    EXPECT_FALSE(engine->abletonLinkEnabled());
    EXPECT_EQ(linkThreads(), 0) << threadNames();
    // Other objects may close a socket of theirs meanwhile; none of the session's stays open.
    EXPECT_LE(countEntries("/proc/self/fd", true), sockets);
}

TEST_F(ClockLinkTest, DriftOfMoreThanAHundredthOfABeatRealignsAtTheNextCheck)
{
    // At Link's slowest tempo (20 BPM, a 12 s measure) the session, which runs on the real clock
    // while this clock stands still between steps, moves only 1/3000 of a beat in a millisecond.
    constexpr double kMeasure = 12.0;
    constexpr double kBPM = 20.0;
    const struct {
        double drift;   // beats the session is ahead of the clock at the check
        bool realigned;
    } cases[] = {{0.02, true}, {0.005, false}, {-0.03, true}};
    auto link = quietLink();
    link->setEnabled(true);
    struct Result {
        bool alone = false, stable = true;
        QList<double> untouched, atCheck, session, expected;   // per case
    };
    auto phaseAt = [&](double t) { return std::fmod(t / kMeasure, 1.0); };
    const Result r = runWithoutOtherPeers(*link, peerWatch->changes, [&] {
        Result out;
        double checkedAt = time.now->load() + 5.5;
        clock->setMeasureDuration(kMeasure, phaseAt(time.now->load()));
        for (const auto& c : cases) {
            // Steps within the 5 s leave a drifted session alone.
            time.advance(0.3);
            const double off = 4 * phaseAt(time.now->load()) + 1.5;
            link->setBeat(off, kBPM, true);
            sessionShows(*link, kBPM, off);
            clock->clockDSProc();
            out.untouched.append(phaseDistance(4 * clock->measurePosition(), readSession(*link).beat, 4));
            // The first step more than 5 s after the last check compares.
            time.set(checkedAt);
            const double expected = 4 * phaseAt(checkedAt);   // the clock's beat then
            link->setBeat(expected + c.drift, kBPM, true);
            sessionShows(*link, kBPM, expected + c.drift);
            const double before = readSession(*link).beat;
            clock->clockDSProc();
            out.session.append(readSession(*link).beat);
            out.stable = out.stable && phaseDistance(before, out.session.last(), 4) < 0.002;
            clock->clockDSProc();   // the realigning step ends early; the next shows the position
            out.atCheck.append(4 * clock->measurePosition());
            out.expected.append(expected);
            // Realigning re-anchored the clock; put it back on the expected phase for the next case.
            clock->setMeasureDuration(kMeasure, phaseAt(checkedAt));
            checkedAt += 5.5;
        }
        return out;
    });
    ASSERT_TRUE(r.alone) << "Link sessions of other programs kept joining";
    ASSERT_TRUE(r.stable) << "the session kept jumping while the clock checked it";
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        EXPECT_GT(r.untouched[i], 0.05) << c.drift;
        if (c.realigned)
            EXPECT_LT(phaseDistance(r.atCheck[i], r.session[i], 4), 0.002) << c.drift;
        else
            EXPECT_LT(phaseDistance(r.atCheck[i], r.expected[i], 4), 1e-9) << c.drift;
    }
    link->setEnabled(false);
}
