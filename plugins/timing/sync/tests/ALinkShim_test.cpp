#include "plugins/timing/sync/ALinkShim.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/testing/PLWaitFor.h"

#include <filesystem>
#include <thread>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

namespace {

// The phase a shim reports now.
double phaseOf(const ALinkShim& shim)
{
    double beat = -1, bpm = -1;
    EXPECT_TRUE(shim.getBeat(&beat, &bpm));
    return beat;
}

double tempoOf(const ALinkShim& shim)
{
    double beat = -1, bpm = -1;
    EXPECT_TRUE(shim.getBeat(&beat, &bpm));
    return bpm;
}

// Phases wrap: 3.999 and 0.001 are close for a quantum of 4.
double phaseDistance(double a, double b, double quantum)
{
    const double d = std::fmod(std::fabs(a - b), quantum);
    return std::min(d, quantum - d);
}

// Whether a phase read between two moments is the one due at some moment in between, within
// `tolerance`: a reader put aside by a busy machine reads the phase of the moment it read the
// clock, which may lie anywhere from `from` (due then) to `to`.
bool phaseWithin(double phase, double from, double to, double tolerance, double quantum)
{
    const double past = std::fmod(std::fmod(phase - from, quantum) + quantum, quantum);
    return past <= to - from + tolerance || quantum - past < tolerance;
}

// Threads of this process, or its open sockets.
int countEntries(const char* dir, bool socketsOnly)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!socketsOnly) {
            ++n;
            continue;
        }
        std::error_code lec;
        n += std::filesystem::read_symlink(e.path(), lec).string().rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return n;
}

// Counts the notifications that run on the thread that made it (the switch-on ones); Link's own
// callbacks come on its threads.
class CountingDelegate : public ALinkShimDelegate {
public:
    void linkShimPropertiesUpdated(ALinkShim*) override { properties += std::this_thread::get_id() == owner ? 1 : 0; }
    void linkShimNumPeersUpdated(ALinkShim*) override { peers += std::this_thread::get_id() == owner ? 1 : 0; }
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> properties{0}, peers{0};
};

// Reads the beat back in each properties notification, as a clock does on Link's thread.
class PhaseReadingDelegate : public ALinkShimDelegate {
public:
    struct Reading {
        double phase = -1, bpm = -1;
        std::chrono::steady_clock::time_point before, at;   // around the read
    };
    void linkShimPropertiesUpdated(ALinkShim* shim) override
    {
        Reading r;
        r.before = std::chrono::steady_clock::now();
        shim->getBeat(&r.phase, &r.bpm);
        r.at = std::chrono::steady_clock::now();
        std::lock_guard g(lock_);
        last_ = r;
        ++count_;
    }
    int readings() const
    {
        std::lock_guard g(lock_);
        return count_;
    }
    Reading last() const
    {
        std::lock_guard g(lock_);
        return last_;
    }

private:
    mutable std::mutex lock_;
    Reading last_;
    int count_ = 0;
};

} // namespace

TEST(ALinkShim, ANewShimIsADisabledSessionAtSixtyBPM)
{
    ALinkShim shim;
    EXPECT_DOUBLE_EQ(tempoOf(shim), 60.0);
    EXPECT_EQ(shim.numberOfPeers(), 0u);
    EXPECT_FALSE(shim.enabled());
    EXPECT_DOUBLE_EQ(shim.beatsPerMeasure(), 4.0);
    EXPECT_FALSE(shim.playing());
    EXPECT_FALSE(shim.delegate());
}

TEST(ALinkShim, BeatsPerMeasureRefusesWhatIsNoLength)
{
    ALinkShim shim;
    for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        shim.setBeatsPerMeasure(bad);
        EXPECT_DOUBLE_EQ(shim.beatsPerMeasure(), 4.0) << bad;
    }
    shim.setBeatsPerMeasure(3);
    EXPECT_DOUBLE_EQ(shim.beatsPerMeasure(), 3.0);
    shim.setBeat(2.9, 600, true);   // ten beats a second: the phase wraps within the test
    for (int i = 0; i < 50; ++i) {
        const double p = phaseOf(shim);
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 3.0);
    }
}

TEST(ALinkShim, TempoIsKeptWithinLinksRangeAndNonNumbersAreRefused)
{
    const struct {
        double requested, session;
    } cases[] = {
        {120, 120}, {1200, 999}, {999, 999}, {5, 20}, {0, 20}, {-30, 20},
        {std::nan(""), 60}, {std::numeric_limits<double>::infinity(), 60}, {-std::numeric_limits<double>::infinity(), 60},
    };
    for (const auto& c : cases) {
        ALinkShim shim;
        shim.setBeat(1, c.requested, true);
        EXPECT_DOUBLE_EQ(tempoOf(shim), c.session) << c.requested;
    }
    ALinkShim shim;
    shim.setBeat(std::nan(""), 100, true);
    EXPECT_DOUBLE_EQ(tempoOf(shim), 60.0) << "a beat that is no number changes nothing";
}

TEST(ALinkShim, TheSessionsOwnTempoForcesTheBeatEvenUnforced)
{
    ALinkShim shim;
    shim.setBeat(0, 60, true);
    shim.setBeat(6.5, 60, false);   // same tempo: forced at now
    EXPECT_LT(phaseDistance(phaseOf(shim), 2.5, 4), 0.05);
}

TEST(ALinkShim, AnUnforcedTempoChangeKeepsTheComingMeasureBoundary)
{
    // From beat 0 at 60 BPM, the old tempo reaches session beat b at b seconds. At 75 BPM the
    // boundary requested there leaves now at phase (bar - 1.25 * bar) mod 4. The two commits come
    // one right after the other, and Link's thread works through them later, rewriting the state
    // from the older one before it reaches the newer: every read from the change on, on this
    // thread until Link has told of the new tempo and by the delegate it tells on its own thread
    // (a clock takes the beat over there), sees the new tempo with the boundary kept.
    const struct {
        double beat;
        double nextBar;
    } cases[] = {{6.5, 8}, {8, 12}, {0.25, 4}, {3.999, 4}};
    for (const auto& c : cases) {
        ALinkShim shim;
        auto d = std::make_shared<PhaseReadingDelegate>();
        shim.setDelegate(d);
        shim.setBeat(0, 60, true);
        const auto start = std::chrono::steady_clock::now();
        shim.setBeat(c.beat, 75, false);
        const double expected = std::fmod(std::fmod(c.nextBar - 1.25 * c.nextBar, 4) + 4, 4);
        const auto expectedAt = [&](std::chrono::steady_clock::time_point at) {
            return expected + 1.25 * std::chrono::duration<double>(at - start).count();
        };
        int reads = 0, wrong = 0;
        double firstWrongPhase = -1, firstWrongBPM = -1;
        for (int told = -1; told < 20 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5); ++reads) {
            double beat = -1, bpm = -1;
            const auto before = std::chrono::steady_clock::now();
            ASSERT_TRUE(shim.getBeat(&beat, &bpm));
            const auto after = std::chrono::steady_clock::now();
            if (bpm != 75.0 || !phaseWithin(beat, expectedAt(before), expectedAt(after), 0.05, 4)) {
                if (!wrong++) {
                    firstWrongPhase = beat;
                    firstWrongBPM = bpm;
                }
            }
            if (told >= 0 || d->readings() > 0)
                ++told;   // a few more reads once Link's thread has got to the change
        }
        EXPECT_EQ(wrong, 0) << c.beat << " next bar " << c.nextBar << ": " << wrong << " of " << reads
                            << " reads wrong, the first at phase " << firstWrongPhase << ", " << firstWrongBPM << " BPM";
        ASSERT_TRUE(PLWaitFor([&] { return d->readings() > 0; }, std::chrono::seconds(5))) << "told of the new tempo";
        const PhaseReadingDelegate::Reading r = d->last();
        EXPECT_DOUBLE_EQ(r.bpm, 75.0) << c.beat;
        EXPECT_TRUE(phaseWithin(r.phase, expectedAt(r.before), expectedAt(r.at), 0.05, 4))
            << c.beat << ": read by the delegate at phase " << r.phase;
    }
}

TEST(ALinkShim, FlagsAndSwitchOnNotificationsWithoutPeers)
{
    ALinkShim shim;
    auto d = std::make_shared<CountingDelegate>();
    shim.setDelegate(d);
    EXPECT_EQ(shim.delegate(), d);
    shim.setStartStopSyncEnabled(true);
    EXPECT_TRUE(shim.startStopSyncEnabled());
    shim.setPlaying(true);
    EXPECT_TRUE(shim.playing());
    shim.setPlaying(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));   // Link orders start/stop changes by their microsecond
    shim.setPlaying(false);
    EXPECT_FALSE(shim.playing());
    shim.setStartStopSyncEnabled(false);
    EXPECT_FALSE(shim.startStopSyncEnabled());
    shim.setEnabled(true);
    shim.setEnabled(false);
    EXPECT_EQ(d->properties.load(), 0) << "switching on with no peer, or off, tells nobody";
    d.reset();
    shim.setPlaying(true);   // a delegate gone: nobody to tell, nothing breaks
}

TEST(ALinkShim, ATornDownShimLeavesNoSessionThreadOrSocket)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    const int threads = countEntries("/proc/self/task", false);
    const int sockets = countEntries("/proc/self/fd", true);
    {
        ALinkShim shim;
        shim.setEnabled(true);
        EXPECT_TRUE(shim.enabled());
        EXPECT_GT(countEntries("/proc/self/task", false), threads) << "Link runs threads of its own";
        shim.prepareToBeDeleted();
        EXPECT_TRUE(shim.deleted());
        // A joined thread may linger in /proc for a moment after it has ended.
        EXPECT_TRUE(PLWaitFor([&] { return countEntries("/proc/self/task", false) == threads; }, std::chrono::seconds(2)));
        EXPECT_EQ(countEntries("/proc/self/fd", true), sockets);
        double beat = 7, bpm = 7;
        EXPECT_FALSE(shim.getBeat(&beat, &bpm));
        EXPECT_EQ(beat, 7);
        EXPECT_EQ(bpm, 7);
        EXPECT_FALSE(shim.enabled());
        shim.setEnabled(true);
        shim.setBeat(1, 100, true);
        shim.setPlaying(true);
        EXPECT_FALSE(shim.enabled());
        EXPECT_EQ(shim.numberOfPeers(), 0u);
    }
    {
        ALinkShim dropped;   // destroyed without being prepared
        dropped.setEnabled(true);
    }
    EXPECT_TRUE(PLWaitFor([&] { return countEntries("/proc/self/task", false) == threads; }, std::chrono::seconds(2)));
    EXPECT_EQ(countEntries("/proc/self/fd", true), sockets);
}
