// The shim against a second Link peer (tests/peers, a plain Link session in another process) on
// the loopback interface.
#include "plugins/timing/sync/ALinkShim.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PeerProcess.h"

#include <QList>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Link's clock.
long long linkMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    // The cast comes before the multiplication, so the sum is done in 64 bits, and the nanoseconds
    // are cut to whole microseconds: 5 s and 1999 ns give 5000001.
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Notes every notification with whether it ran on the thread that made the delegate.
class RecordingDelegate : public ALinkShimDelegate {
public:
    struct Note {
        bool properties;
        bool onCaller;
    };
    void linkShimPropertiesUpdated(ALinkShim*) override { add(true); }
    void linkShimNumPeersUpdated(ALinkShim*) override { add(false); }
    // Both flags must match: count(false, true) is the peer-count notifications that ran on the
    // owner's thread. The test thread calls this while Link's thread may be adding, hence the
    // lock.
    int count(bool properties, bool onCaller) const
    {
        std::lock_guard g(lock_);
        return int(std::count_if(notes_.cbegin(), notes_.cend(),
                                 [&](const Note& n) { return n.properties == properties && n.onCaller == onCaller; }));
    }

private:
    void add(bool properties)
    {
        std::lock_guard g(lock_);
        notes_.append({properties, std::this_thread::get_id() == owner_});
    }
    // Taken at construction, so the delegate has to be made on the thread that later calls the
    // shim, or onCaller says nothing useful.
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex lock_;
    QList<Note> notes_;
};

class LinkPeer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
        delegate = std::make_shared<RecordingDelegate>();
        // The delegate is in place before the session is switched on, so that a peer found at once
        // is noted too.
        shim.setDelegate(delegate);
        shim.setStartStopSyncEnabled(true);
        shim.setEnabled(true);
        peer = std::make_unique<PeerProcess>(QStringLiteral(MIRX_PEER_LINK), QStringList{"120"});
        ASSERT_TRUE(peer->started());
        ASSERT_FALSE(peer->waitForPrefix("ready").isEmpty());
        // Other programs on this machine may run Link sessions too: at least one peer.
        ASSERT_FALSE(peer->waitForLine([](const QByteArray& l) { return l.startsWith("peers ") && l.split(' ')[1].toInt() >= 1; })
                         .isEmpty())
            << "the peer finds the shim's session";
        // Each side finds the other on its own: the peer listing the shim does not mean that the
        // shim has counted the peer yet.
        ASSERT_TRUE(PLWaitFor([&] { return shim.numberOfPeers() >= 1; }));
    }
    void TearDown() override
    {
        peer.reset();
        shim.prepareToBeDeleted();
    }
    // The tempo and Link time of the peer's next tempo line near `bpm`; -1 when none comes.
    long long peerSawTempo(double bpm)
    {
        // The size is checked first, so a shorter line never reaches f[1]. A line "tempo 140
        // 5000001" matches a bpm of 140 and gives 5000001.
        const QByteArray line = peer->waitForLine([&](const QByteArray& l) {
            const QList<QByteArray> f = l.split(' ');
            return f.size() == 3 && f[0] == "tempo" && std::fabs(f[1].toDouble() - bpm) < 0.01;
        }, 3000);
        return line.isEmpty() ? -1 : line.split(' ')[2].toLongLong();
    }

    ALinkShim shim;
    std::shared_ptr<RecordingDelegate> delegate;
    std::unique_ptr<PeerProcess> peer;
};

} // namespace

TEST_F(LinkPeer, APeerJoiningIsToldOnLinksThread)
{
    EXPECT_TRUE(PLWaitFor([&] { return delegate->count(false, false) >= 1; }));
    // Nothing in SetUp may report the peer synchronously from the test's own calls.
    EXPECT_EQ(delegate->count(false, true), 0);
}

TEST_F(LinkPeer, TheSecondPeerFollowsTheTempoWithinOneBeat)
{
    const struct {
        double bpm;
        bool force;
        bool timed;   // at 999 BPM a beat is 60 ms: only that the tempo arrives clamped
    } cases[] = {{140, false, true}, {97.5, true, true}, {1200, false, false}};
    for (const auto& c : cases) {
        const double expected = std::min(c.bpm, 999.0);
        // Link sessions of other programs on this machine may join and change the tempo
        // meanwhile: a case is tried again then.
        long long late = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            double beat = 0, bpm = 0;
            ASSERT_TRUE(shim.getBeat(&beat, &bpm));
            // Setting a tempo the session already has would give the peer no change to report: at
            // 140 with 140 expected, 141 goes in first.
            if (std::fabs(bpm - expected) < 0.01)
                shim.setBeat(beat, expected + 1, true);   // a change the peer can see
            peer->forget();
            // Read before the call, so the delay includes the time spent in setBeat. The
            // difference means something only because the peer stamps its lines by the same clock.
            const long long set = linkMicros();
            // Four beats on is the same phase in the default measure of four: from phase 1.5 the
            // request is 5.5.
            shim.setBeat(beat + 4, c.bpm, c.force);
            const long long seen = peerSawTempo(expected);
            if (seen < 0)
                continue;
            late = seen - set;
            // A beat in microseconds is 60e6 over the tempo, 428571 at 140 BPM. A timed case that
            // comes later than that is tried again, and `late` keeps the last delay seen for the
            // checks below.
            if (!c.timed || late < static_cast<long long>(60e6 / expected))
                break;
        }
        ASSERT_GE(late, 0) << "the peer never saw " << expected;
        if (c.timed)
            EXPECT_LT(late, static_cast<long long>(60e6 / expected)) << c.bpm << ": more than one beat later";
    }
}

TEST_F(LinkPeer, APeersTempoAndTransportReachTheDelegateOnLinksThread)
{
    peer->send("tempo 90");
    EXPECT_TRUE(PLWaitFor([&] {
        double beat = 0, bpm = 0;
        return shim.getBeat(&beat, &bpm) && std::fabs(bpm - 90) < 0.01;
    }));
    // Waited for separately, as the new tempo can be readable before the notification has run.
    EXPECT_TRUE(PLWaitFor([&] { return delegate->count(true, false) >= 1; }));

    // The transport crosses only because SetUp switched start/stop sync on at the shim.
    peer->send("play 1");
    EXPECT_TRUE(PLWaitFor([&] { return shim.playing(); }));
    peer->send("play 0");
    EXPECT_TRUE(PLWaitFor([&] { return !shim.playing(); }));
}

TEST_F(LinkPeer, SwitchingOnWithAPeerTellsTheCallerOnce)
{
    // Starts from a known stopped state, since a session joined on this machine may already be
    // playing; the next call is then a real switch-on.
    shim.setPlaying(false);
    shim.setPlaying(true);
    EXPECT_EQ(delegate->count(true, true), 1);
    EXPECT_FALSE(peer->waitForPrefix("playing 1").isEmpty()) << "the peer starts too";
    shim.setPlaying(true);   // already playing
    shim.setStartStopSyncEnabled(true);   // already on
    EXPECT_EQ(delegate->count(true, true), 1);
    // Switching off adds no notification on this thread, switching on again adds one: the count
    // goes from 1 to 2.
    shim.setStartStopSyncEnabled(false);
    shim.setStartStopSyncEnabled(true);
    EXPECT_EQ(delegate->count(true, true), 2);
}

namespace {

// Lets go of the last reference to its shim when a peer joins, on Link's thread.
class ReleasingDelegate : public ALinkShimDelegate {
public:
    void linkShimNumPeersUpdated(ALinkShim*) override
    {
        // Declared outside the guarded block, so the shim is destroyed after the lock is let go. A
        // later notification swaps out a null pointer and releases nothing.
        std::shared_ptr<ALinkShim> last;
        {
            std::lock_guard g(lock);
            last.swap(shim);
        }
        last.reset();
        // Set only after the reset, so a test that sees the flag knows this reference is gone.
        released = true;
    }
    std::mutex lock;
    std::shared_ptr<ALinkShim> shim;
    std::atomic<bool> released{false};
};

// Each entry of the directory is one thread of this process. If it cannot be opened, the iterator
// equals the end one and the result is 0.
int threadCount()
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

} // namespace

TEST(LinkPeerTeardown, AShimReleasedInItsOwnNotificationEndsItsSessionAfterwards)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    // The baseline is taken before the shim exists, so Link's threads are not in it.
    const int threads = threadCount();
    auto delegate = std::make_shared<ReleasingDelegate>();
    {
        auto shim = std::make_shared<ALinkShim>();
        shim->setDelegate(delegate);
        shim->setEnabled(true);
        std::lock_guard g(delegate->lock);
        // After the move the local pointer is null, so leaving the block destroys nothing and the
        // delegate holds the only reference.
        delegate->shim = std::move(shim);
    }
    // Started only after the handover, so that its joining finds a shim to release.
    PeerProcess peer(QStringLiteral(MIRX_PEER_LINK), QStringList{"120"});
    ASSERT_TRUE(peer.started());
    EXPECT_TRUE(PLWaitFor([&] { return delegate->released.load(); })) << "no peer joined";
    // A thread cannot join itself, so a session released on Link's own thread has to finish ending
    // after the callback returns; the count is polled rather than read once.
    EXPECT_TRUE(PLWaitFor([&] { return threadCount() == threads; }, std::chrono::seconds(5)))
        << "Link's threads outlive the shim";
}
