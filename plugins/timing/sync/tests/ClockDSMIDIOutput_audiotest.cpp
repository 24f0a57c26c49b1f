// MIDI clock out through JACK to another program on the server (the bare JACK client of
// tests/peers), which records every event with the frame it arrived at. Each test starts a JACK
// dummy server of its own (real time where the system allows it): a client of another program
// that is late on a shared server makes every client there lose its cycles, and the grid's
// timing would say nothing of ours.
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "tests/PeerProcess.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

const QString kClient = QStringLiteral("MirxTest");
constexpr std::uint64_t kSecond = 1000000000ull;
constexpr int kTries = 5;   // the dummy server without real-time priority may lose a cycle

struct Heard {
    int input = -1;
    std::uint64_t frame = 0;
    std::int64_t hostNs = 0;
    QByteArray hex;
};

class JackClockOut : public testing::Test {
protected:
    // One server for the program's tests: one stopped under a client still open leaves libjack
    // hanging in its close.
    static void SetUpTestSuite()
    {
        server = new PLAudioJackTestServer(QStringLiteral("mirx-clock-%1").arg(getpid()), PLAudioJackTestServer::Timing::RealTimeWhereAllowed);
        serverStarted = server->start();
        hadServer = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
        previousServer = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", server->name().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        if (hadServer)
            qputenv("JACK_DEFAULT_SERVER", previousServer);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
    void SetUp() override
    {
        ASSERT_TRUE(serverStarted) << "this test starts a JACK dummy server of its own with jackd (jackd2)";
        // Clock goes to every destination of the chosen port name: this program's peer records
        // under a name no other program uses.
        clockIn = QStringLiteral("clock in %1").arg(QCoreApplication::applicationPid());
        peer = std::make_unique<PeerProcess>(QStringLiteral(MIRX_PEER_JACKCLOCK), QStringList{"mirxclockrec", clockIn});
        ASSERT_TRUE(peer->started());
        // Under the full parallel load, joining the server takes the peer more than ten seconds now
        // and then.
        const QByteArray ready = peer->waitForPrefix("ready ", 30000);
        ASSERT_FALSE(ready.isEmpty()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                                      << qgetenv("JACK_DEFAULT_SERVER").constData() << "); the server said:\n"
                                      << server->log().constData();
        peerName = QString::fromUtf8(ready.mid(6));
        serverRealtime = peer->lines().contains("server realtime 1");
        jack = PLJackClient::acquire(kClient);
        ASSERT_TRUE(jack->isConnected());
        timeFrom = jack->addProcess(&PLAudioJackWorkTimer::start, &work);
        ASSERT_GE(timeFrom, 0);
        jack->setProcessGeneration(timeFrom, jack->generation());
        before = jack->addProcess(&dsptest::CountedCycles::arm, &counted);
        ASSERT_GE(before, 0);
        jack->setProcessGeneration(before, jack->generation());
        backend = std::make_shared<PLMIDIJackBackend>(kClient);
        PLMIDIManagerSettings s;
        s.clientName = kClient;
        s.backends = {backend};
        manager = std::make_shared<PLMIDIManager>(std::move(s));
        manager->generalInit();
        ASSERT_TRUE(manager->findDestNodeWithFullName(peerName + ":" + clockIn)) << "the peer's input is a destination";
        // Not listening to any peer's output (the other programs' too): a connection each way is a
        // loop, and JACK hands one direction over a cycle late.
        ASSERT_TRUE(manager->findSourceNodeWithFullName(peerName + ":clock out"));
        for (const PLMIDINode::Ptr& source : manager->sourceArray().lockCreateArrayCopy())
            source->setEnabled(false);
        out = std::make_unique<ClockDSMIDIOutput>(manager);
        out->setActiveStateForDeviceNamed(clockIn, true);
        // The back end's process work is in place once its ports are.
        after = jack->addProcess(&dsptest::CountedCycles::disarm, &counted);
        ASSERT_GT(after, before);
        jack->setProcessGeneration(after, jack->generation());
        timeTo = jack->addProcess(&PLAudioJackWorkTimer::stop, &work);
        ASSERT_GT(timeTo, after);
        jack->setProcessGeneration(timeTo, jack->generation());
    }
    void TearDown() override
    {
        if (jack) {
            for (int p : {timeFrom, before, after, timeTo})
                if (p >= 0)
                    jack->removeProcess(p);
        }
        out.reset();
        if (manager)
            manager->prepareToBeDeleted();
        manager.reset();
        backend.reset();
        jack.reset();
        peer.reset();
    }
    // What the peer (or another one) heard since the last call; false when it lost a cycle meanwhile.
    bool take(QList<Heard>* heard, PeerProcess* from = nullptr)
    {
        PeerProcess& p = from ? *from : *peer;
        bool clean = true;
        for (const QByteArray& line : p.takeLines()) {
            if (line == "xrun")
                clean = false;
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 5 && f[0] == "in")
                heard->append({f[1].toInt(), f[2].toULongLong(), f[3].toLongLong(), f[4]});
        }
        return clean;
    }
    // `clean` (when given) turns false if the peer lost a cycle while it waited.
    QList<Heard> waitFor(int count, int input = 0, PeerProcess* from = nullptr, bool* clean = nullptr)
    {
        PeerProcess& p = from ? *from : *peer;
        QList<Heard> all;
        for (int i = 0; i < 40; ++i) {
            if (!take(&all, &p) && clean)
                *clean = false;
            if (std::count_if(all.cbegin(), all.cend(), [&](const Heard& h) { return h.input == input; }) >= count)
                break;
            p.waitForLine([](const QByteArray&) { return false; }, 50);
        }
        return all;
    }

    static inline PLAudioJackTestServer* server = nullptr;
    static inline bool serverStarted = false;
    static inline QByteArray previousServer;
    static inline bool hadServer = false;
    std::shared_ptr<PLJackClient> jack;
    dsptest::CountedCycles counted;   // by steps before and after the MIDI back end's process work
    int before = -1, after = -1;   // the counting steps
    PLAudioJackWorkTimer work;      // by steps around those
    int timeFrom = -1, timeTo = -1;
    QString clockIn;   // the peer's recording input
    std::unique_ptr<PeerProcess> peer;
    QString peerName;
    bool serverRealtime = false;   // whether the server runs its clients' cycles in real time
    std::shared_ptr<PLMIDIJackBackend> backend;
    std::shared_ptr<PLMIDIManager> manager;
    std::unique_ptr<ClockDSMIDIOutput> out;
};

QByteArray hexOf(const QList<Heard>& heard, int input)
{
    QByteArrayList parts;
    for (const Heard& h : heard)
        if (h.input == input)
            parts.append(h.hex);
    return parts.join(' ');
}

} // namespace

TEST_F(JackClockOut, TheOutsideClientSeesTheTransportAndSongPositionBytes)
{
    // The virtual destination too, once the peer listens to it.
    const QString own = backend->jackClientName() + QStringLiteral(":From ") + kClient;
    peer->send(QStringLiteral("connect %1 -> %2:bare in").arg(own, peerName));
    ASSERT_FALSE(peer->waitForPrefix("ok connect").isEmpty());
    out->setUseVirtualDest(true);
    const QByteArray expected = "fa f22c02 fc fb f20001 f8";
    bool heard = false;
    QList<Heard> got;
    for (int i = 0; i < kTries && !heard; ++i) {
        take(&got);
        got.clear();
        out->sendClockStartWithTime(0);
        out->updateToSongPosition(300);
        out->sendClockTickWithTime(ClockDSMIDIOutput::nowInNanoseconds() + kSecond / 100);
        out->sendClockStopWithTime(0);   // at once: before the tick that waits for its time
        out->sendClockContinueWithTime(0);
        out->updateToSongPosition(128 + 16384);
        bool clean = true;
        got = waitFor(6, 0, nullptr, &clean);
        heard = take(&got) && clean && hexOf(got, 0) == expected && hexOf(got, 1) == expected;
    }
    EXPECT_TRUE(heard) << hexOf(got, 0).constData() << " / " << hexOf(got, 1).constData();
}

// A tick of a clock's grid: its host time, and the clock.
struct Stamp {
    std::uint64_t ns = 0;
    int clock = 0;
};

// How the heard clocks miss their grids. Each clock's ticks step along a line in frames fitted to
// the server's host-time estimates, so a clock's step from one tick to the next strays from the
// step before by three frames at most (the rounding to frames of both, and the line's small
// corrections): a tick sent late at the start of the next cycle, or put on its cycle's estimate
// off the line, breaks that. And each tick is near its stamp by the receiver's estimate of its
// frame: within the rounding on a server that runs in real time, whose estimate holds steady;
// within nearNs on one that does not, whose estimate wanders by a millisecond and more when its
// cycles wake late and catch up on a busy machine, and which the line follows over many ticks
// rather than carrying the wander into the frames.
QStringList offGrid(const QList<Heard>& got, const QList<Stamp>& stamps, std::int64_t nearNs)
{
    constexpr std::int64_t kStrayFrames = 3;
    QStringList bad;
    if (got.size() != stamps.size())
        bad.append(QStringLiteral("heard %1 of %2").arg(got.size()).arg(stamps.size()));
    std::map<int, QList<std::int64_t>> frames;   // of each clock's ticks
    for (qsizetype k = 0; k < std::min(got.size(), stamps.size()); ++k) {
        const std::int64_t off = got[k].hostNs - std::int64_t(stamps[k].ns);
        QList<std::int64_t>& f = frames[stamps[k].clock];
        f.append(std::int64_t(got[k].frame));
        const qsizetype n = f.size();
        const std::int64_t stray = n >= 3 ? std::llabs((f[n - 1] - f[n - 2]) - (f[n - 2] - f[n - 3])) : 0;
        if (got[k].hex != "f8" || std::llabs(off) > nearNs || stray > kStrayFrames || (k > 0 && got[k].frame < got[k - 1].frame))
            bad.append(QStringLiteral("clock %1: %2 %3 ns off, its step %4 frames off the one before")
                           .arg(k)
                           .arg(QString::fromLatin1(got[k].hex))
                           .arg(off)
                           .arg(stray));
    }
    return bad;
}

// Where the server's host-time estimate of its frames (as the receiver reads it) jumps between two
// heard ticks by more than it wanders: a cycle of a server without real time woke late or caught up.
// The line the ticks step along follows such a jump over some ticks, and by more at once early in
// a grid; what a try shows then is the server's timing, not the ticks', and it is made again.
QString estimateJump(const QList<Heard>& got)
{
    constexpr double kFrameNs = 1e9 / 48000;
    constexpr double kJumpNs = 100000;
    for (qsizetype k = 1; k < got.size(); ++k) {
        const double jump = double(got[k].hostNs - got[k - 1].hostNs) - double(std::int64_t(got[k].frame - got[k - 1].frame)) * kFrameNs;
        if (std::fabs(jump) > kJumpNs)
            return QStringLiteral("the server's estimate jumped %1 ns by clock %2").arg(std::llround(jump)).arg(k);
    }
    return {};
}

// How far the server's host-time estimate of its frames (as the receiver reads it) moved against
// the frames over the heard ticks: the dummy driver keeps the host clock's rate, so on a steady
// server this is the rounding. A loaded machine wakes the server's cycles late now and then and
// its estimate follows, without a jump or a logged overrun; the ticks, put on frames by the
// estimate their cycle had, are off their stamps by as much.
std::int64_t estimateWanderNs(const QList<Heard>& got)
{
    constexpr double kFrameNs = 1e9 / 48000;
    double lo = 0, hi = 0;
    for (qsizetype k = 1; k < got.size(); ++k) {
        const double d = double(got[k].hostNs - got[0].hostNs) - double(std::int64_t(got[k].frame - got[0].frame)) * kFrameNs;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return std::llround(hi - lo);
}

TEST_F(JackClockOut, TicksArriveOnTheFramesOfTheirGrid)
{
    // Two clocks to one destination, half a tick apart: each clock waits for its own time, also
    // behind the other's that come later. The grid runs on for its lease past the last call, so a
    // control tick that stalls after one call loses no tick and moves none.
    ClockDSMIDIOutput second(manager);
    second.setActiveStateForDeviceNamed(clockIn, true);
    const struct {
        const char* what;
        int clocks;
        int calls;
    } cases[] = {{"one clock", 1, 15}, {"two clocks", 2, 15}, {"one call, then a stalled control tick", 1, 1}};
    // The back end's cycles while it writes the grids: a callback that waits is late whatever the
    // machine, so it is counted, not timed.
    counted.wanted.store(std::numeric_limits<int>::max(), std::memory_order_release);
    for (const auto& c : cases) {
        const std::uint64_t measure = 2 * kSecond;   // 120 BPM in 4/4
        const std::uint64_t interval = measure / 96;
        ClockDSMIDIOutput* outs[] = {out.get(), &second};
        QStringList bad{"no try"};
        QList<Heard> got;
        // A clock handed over after its cycle ran comes late: on this busy machine the calls
        // schedule well ahead. A try the server or the kernel spoiled (a lost cycle, a jump of the
        // server's estimate, its timer late, our thread woken and not given the CPU) is made again;
        // one off with none of that is ours and ends the case.
        bool ours = false;
        for (int i = 0; i < 2 * kTries && !bad.isEmpty() && !ours; ++i) {
            // Clocks an earlier try still had on their way would count in this one.
            std::uint64_t pending = 0;
            for (const ClockDSMIDIOutput* o : outs)
                pending = std::max(pending, o->lastTickTime());
            while (ClockDSMIDIOutput::nowInNanoseconds() < pending + ClockDSMIDIOutput::kGridLease + kSecond / 10)
                QThread::msleep(10);
            take(&got);
            got.clear();
            const std::uint64_t missed = backend->missedCycles();
            const qint64 logFrom = server->logEnd();
            work.take();
            const std::uint64_t downbeat = ClockDSMIDIOutput::nowInNanoseconds() + 50000000;
            for (int k = 0; k < c.clocks; ++k)
                outs[k]->prepareClockWithMeasureDuration(measure, downbeat + std::uint64_t(k) * interval / 2);
            std::uint64_t lastCall = 0;
            for (int tick = 0; tick < c.calls; ++tick) {
                for (int k = 0; k < c.clocks; ++k) {
                    lastCall = ClockDSMIDIOutput::nowInNanoseconds();
                    outs[k]->scheduleTicksToTime(lastCall + kSecond / 10);
                }
                QThread::msleep(16);
            }
            QList<Stamp> stamps;
            for (int k = 0; k < c.clocks; ++k)
                for (std::uint64_t t = outs[k]->downbeatTime(); t < lastCall + ClockDSMIDIOutput::kGridLease; t += interval)
                    stamps.append({t, k});
            std::sort(stamps.begin(), stamps.end(), [](const Stamp& a, const Stamp& b) { return a.ns < b.ns; });
            ASSERT_GE(stamps.size(), 9 * c.clocks);
            bool clean = true;
            got = waitFor(int(stamps.size()), 0, nullptr, &clean);
            clean = take(&got) && clean;
            const PLAudioJackTestServer::Cycles cycles = server->cyclesSince(logFrom, backend->jackClientName());
            const PLAudioJackWorkTimer::Work spent = work.take();
            // In real time, the rounding and what the server's estimate moved meanwhile; without,
            // under half a cycle (256 frames). A grid put a cycle off is further.
            constexpr std::int64_t frameNs = 1000000000 / 48000 + 1;
            bad = offGrid(got, stamps, serverRealtime ? 2 * frameNs + estimateWanderNs(got) : 2500000);
            if (!bad.isEmpty() && cycles.overruns)
                bad.append(QStringLiteral("the server's timer woke late %1 times (by up to %2 us)")
                               .arg(cycles.overruns)
                               .arg(cycles.largestOverrunUs));
            if (!bad.isEmpty() && cycles.lateCycles)
                bad.append(QStringLiteral("the server logged our client late in %1 cycles it kept, %2")
                               .arg(cycles.lateCycles)
                               .arg(PLAudioJackWorkTimer::describe(spent)));
            if (!clean)
                bad.append("the peer lost a cycle");
            if (backend->missedCycles() != missed)
                bad.append("this client missed a cycle or came to it late");
            const QString jump = estimateJump(got);
            if (!jump.isEmpty())
                bad.append(jump);
            if (!bad.isEmpty() && cycles.unscheduledCycles)
                bad.append(QStringLiteral("our client was woken and not given the CPU in %1 cycles").arg(cycles.unscheduledCycles));
            // Without real time the server's estimate wanders with no line in its log: only its log's
            // word against our client counts then. Late with its work short and awake, our client was preempted.
            ours = !bad.isEmpty() &&
                   (PLAudioJackWorkTimer::lateIsOurs(cycles.lateCycles, spent, PLAudioJackTestServer::kCycleNs) || (serverRealtime && clean && jump.isEmpty() && !cycles.overruns &&
                                                                        !cycles.unscheduledCycles && !cycles.lateCycles));
        }
        EXPECT_TRUE(bad.isEmpty()) << c.what << ": " << qPrintable(bad.join("; "));
    }
    counted.wanted.store(0, std::memory_order_release);
    EXPECT_GT(counted.cycles.load(), 100);
    EXPECT_GT(work.cycles.load(), 100) << "the MIDI work was timed";
    EXPECT_EQ(counted.allocations.load(), 0) << "the MIDI back end's process work allocated";
    EXPECT_EQ(counted.locks.load(), 0) << "the MIDI back end's process work took a lock";
    EXPECT_EQ(counted.syscalls.load(), 0) << "the MIDI back end's process work called into the kernel";
}

// Input from another program: the process thread copies it into the back end's ring and wakes no
// one (a semaphore post is a syscall whenever the drain thread waits), and the drain thread, which
// looks at the ring on its own, hands each event on within two milliseconds of the start of the
// cycle that carried it (the sender puts them on a cycle's first frame).
TEST_F(JackClockOut, InputIsHandedOnSoonAfterItsCycleWithNoSyscallOnTheProcessThread)
{
    // A sender of its own, which no clock of ours goes to: a loop would hand its input over a
    // cycle late.
    PeerProcess sender(QStringLiteral(MIRX_PEER_JACKCLOCK), {QStringLiteral("mirxmidisend"), clockIn + QStringLiteral(" unused")});
    ASSERT_TRUE(sender.started());
    const QByteArray ready = sender.waitForPrefix("ready ", 30000);
    ASSERT_FALSE(ready.isEmpty());
    const QString from = QString::fromUtf8(ready.mid(6)) + QStringLiteral(":clock out");
    struct Arrival {
        std::int64_t atNs;          // CLOCK_MONOTONIC, as the sink was called
        std::uint64_t arrival;      // the event's frame, in ns of the server's rate
        std::uint8_t status;
    };
    std::mutex lock;
    QList<Arrival> arrived;
    const auto monotonicNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    const auto input = backend->openSource(*PLMIDIPortInfo::fromClientPortName(from, from), [&](const unsigned char* bytes, std::size_t n) {
        const Arrival a{monotonicNs(), PLMIDIInputQueue::arrivalTime(), n ? bytes[0] : std::uint8_t(0)};
        std::lock_guard g(lock);
        arrived.append(a);
    });
    ASSERT_TRUE(input);
    const auto count = [&](std::uint8_t status) {
        std::lock_guard g(lock);
        return std::count_if(arrived.cbegin(), arrived.cend(), [&](const Arrival& a) { return a.status == status; });
    };

    // 48 clocks a second come in while the back end's cycles are counted.
    sender.send(QStringLiteral("clock 120"));
    ASSERT_TRUE(PLWaitFor([&] { return count(0xF8) > 10; })) << "no clock came in";
    const auto clocksBefore = count(0xF8);
    counted.wanted.store(400, std::memory_order_release);
    ASSERT_TRUE(PLWaitFor([&] { return counted.cycles.load() >= 400; }, std::chrono::seconds(60))) << counted.cycles.load();
    sender.send(QStringLiteral("clock 0"));
    EXPECT_GT(count(0xF8) - clocksBefore, 50) << "input came in while the cycles were counted";
    EXPECT_EQ(counted.allocations.load(), 0) << "the MIDI back end's process work allocated";
    EXPECT_EQ(counted.locks.load(), 0) << "the MIDI back end's process work took a lock";
    EXPECT_EQ(counted.syscalls.load(), 0) << "the MIDI back end's process work called into the kernel";

    // One note at a time, each on its cycle's first frame: from that cycle's start in host time
    // (the server's estimate, read right after) to the sink.
    QList<std::int64_t> delays;
    for (int k = 0; k < 40; ++k) {
        {
            std::lock_guard g(lock);
            arrived.clear();
        }
        sender.send(QStringLiteral("send 903c%1").arg(k + 1, 2, 16, QLatin1Char('0')));
        if (!PLWaitFor([&] { return count(0x90) > 0; }, std::chrono::seconds(1)))
            continue;   // a cycle the server lost
        Arrival a;
        {
            std::lock_guard g(lock);
            a = *std::find_if(arrived.cbegin(), arrived.cend(), [](const Arrival& x) { return x.status == 0x90; });
        }
        // How long before now the cycle began, on JACK's clock, and how long before now the note
        // reached the sink, on ours: two durations, whatever the clocks' origins.
        std::int64_t cycleAgoNs = 0, nowNs = 0;
        ASSERT_TRUE(jack->withClient(jack->generation(), [&](jack_client_t* c) {
            const std::uint64_t rate = jack_get_sample_rate(c);
            const std::uint64_t frame = a.arrival / kSecond * rate + std::uint64_t(std::llround(double(a.arrival % kSecond) * double(rate) / 1e9));
            nowNs = monotonicNs();
            cycleAgoNs = (std::int64_t(jack_get_time()) - std::int64_t(jack_frames_to_time(c, jack_nframes_t(frame)))) * 1000;
        }));
        delays.append(cycleAgoNs - (nowNs - a.atNs));
    }
    ASSERT_GE(delays.size(), 30) << "notes that never came";
    std::sort(delays.begin(), delays.end());
    const std::int64_t median = delays[delays.size() / 2];
    EXPECT_LE(median, 2000000) << "from the cycle's start to the sink: median " << median << " ns, the slowest " << delays.last() << " ns";
    EXPECT_GE(delays.first(), -100000) << "a note handed on before its cycle began: the delays are not measured from the right cycle";
}

// A running clock's grid handed again (a new serial for the same measure, the grid stopped and
// handed again after a few ticks, the same measure prepared again on a downbeat already sent):
// the receiver hears the clocks on the same frames, none twice and none between two (its anchor
// sent again at a cycle's start made steps of 1000, 128 and 872 frames).
TEST_F(JackClockOut, AGridHandedAgainSendsNoTickBetweenTwo)
{
    const std::uint64_t measure = 2 * kSecond;   // 120 BPM in 4/4: 1000 frames a tick
    const std::uint64_t interval = measure / 96;
    QStringList bad{"no try"};
    for (int i = 0; i < 2 * kTries && !bad.isEmpty(); ++i) {
        while (ClockDSMIDIOutput::nowInNanoseconds() < out->lastTickTime() + ClockDSMIDIOutput::kGridLease + kSecond / 10)
            QThread::msleep(10);
        QList<Heard> got;
        take(&got);
        got.clear();
        const std::uint64_t missed = backend->missedCycles();
        const std::uint64_t downbeat = ClockDSMIDIOutput::nowInNanoseconds() + 50000000;
        out->prepareClockWithMeasureDuration(measure, downbeat);
        std::uint64_t lastCall = 0;
        for (int tick = 0; tick < 100; ++tick) {
            if (tick == 25)
                out->setMeasureDuration(measure);
            if (tick == 50)
                out->stopTicks();
            if (tick == 75)
                out->prepareClockWithMeasureDuration(measure, downbeat + 20 * interval);
            if (tick < 50 || tick > 55) {
                lastCall = ClockDSMIDIOutput::nowInNanoseconds();
                out->scheduleTicksToTime(lastCall + kSecond / 60);
            }
            QThread::msleep(16);
        }
        out->stopTicks();
        QThread::msleep(200);
        bool clean = take(&got);
        bad.clear();
        std::uint64_t previous = 0;
        int heard = 0;
        for (const Heard& h : got) {
            if (h.input != 0 || h.hex != "f8")
                continue;
            ++heard;
            // Whole intervals apart: one, or more where the grid was stopped.
            const std::int64_t step = previous ? std::int64_t(h.frame - previous) : 1000;
            const std::int64_t whole = (step + 500) / 1000;
            if (whole < 1 || std::llabs(step - whole * 1000) > 1)
                bad.append(QStringLiteral("a step of %1 frames at %2").arg(step).arg(h.frame));
            previous = h.frame;
        }
        if (heard < 60)
            bad.append(QStringLiteral("%1 clocks heard").arg(heard));
        if (!bad.isEmpty() && (!clean || backend->missedCycles() != missed))
            continue;   // the server's or the kernel's doing: made again
        break;
    }
    EXPECT_TRUE(bad.isEmpty()) << qPrintable(bad.join("; "));
}

// The peer's own sending, which the clock-following tests rely on: 24 clocks per quarter note on
// their frames, after a start, with song position and stop as asked.
TEST_F(JackClockOut, ThePeerSendsTwentyFourClocksPerQuarterWithTransport)
{
    // Heard by a second peer: back into the sender itself is a loop, which JACK hands over a cycle
    // late, and now and then by two when other programs' clients come and go.
    PeerProcess listener(QStringLiteral(MIRX_PEER_JACKCLOCK), {QStringLiteral("mirxclockhear"), clockIn + QStringLiteral(" listener")});
    ASSERT_TRUE(listener.started());
    const QByteArray ready = listener.waitForPrefix("ready ", 30000);
    ASSERT_FALSE(ready.isEmpty());
    peer->send(QStringLiteral("connect %1:clock out -> %2:bare in").arg(peerName, QString::fromUtf8(ready.mid(6))));
    ASSERT_FALSE(peer->waitForPrefix("ok connect").isEmpty());
    bool clean = false;
    QList<Heard> got;
    PLAudioJackTestServer::Cycles cycles;
    // Only the peer and the server are judged here: a try with a lost cycle is theirs, made again.
    for (int i = 0; i < 2 * kTries && !clean; ++i) {
        const qint64 logFrom = server->logEnd();
        take(&got, &listener);
        take(&got);
        got.clear();
        peer->send("spp 300");
        peer->send("clock 120");   // 48 clocks a second: one every 1000 frames at 48 kHz
        bool listened = true;
        got = waitFor(30, 1, &listener, &listened);
        peer->send("clock 0");
        peer->send("stop");
        QList<Heard> rest = waitFor(1, 1, &listener, &listened);
        got += rest;
        QThread::msleep(100);
        clean = take(&got, &listener) && listened;
        QList<Heard> sent;
        clean = take(&sent) && clean;   // the sender's lost cycles too
        cycles = server->cyclesSince(logFrom, backend->jackClientName());
        QList<Heard> heard;
        for (const Heard& h : got)
            if (h.input == 1)
                heard.append(h);
        if (!clean || heard.size() < 33)
            continue;
        EXPECT_EQ(heard[0].hex, "f22c02");
        EXPECT_EQ(heard[1].hex, "fa");
        EXPECT_EQ(heard.last().hex, "fc");
        std::uint64_t previous = 0;
        for (qsizetype k = 2; k + 1 < heard.size(); ++k) {
            EXPECT_EQ(heard[k].hex, "f8") << k;
            if (previous) {
                EXPECT_EQ(heard[k].frame - previous, 1000u) << k;
            }
            previous = heard[k].frame;
        }
    }
    EXPECT_TRUE(clean) << "every try lost a cycle; in the last the server's timer woke late " << cycles.overruns
                       << " times (by up to " << cycles.largestOverrunUs << " us) and our client was late in " << cycles.lateCycles
                       << " cycles it kept";
}

// How the tests' server reads its own log: a client in its callback past the cycle is its own
// fault; one woken and not given the CPU is the kernel's, unless it was still in the callback of
// the cycle before; and nothing counts in a cycle after the server's own timer woke late.
TEST(JackTestServerLog, TellsAClientsOwnLatenessFromTheKernelsAndTheServers)
{
    const QByteArray unfinished = "JackEngine::XRun: client = us was not finished, state = ";
    const QByteArray error = "JackAudioDriver::ProcessGraphAsyncMaster: Process error\n";
    const QByteArray overrun = "JackTimedDriver::Process XRun = 7000 usec\n";
    const struct {
        const char* what;
        QByteArray log;
        int late, unscheduled, overruns;
    } cases[] = {
        {"in its callback", unfinished + "Running\n" + error, 1, 0, 0},
        {"finished after its cycle", "JackEngine::XRun: client us finished after current callback\n" + error, 1, 0, 0},
        {"woken, not given the CPU", unfinished + "Triggered\n" + error, 0, 1, 0},
        {"still in the cycle before's callback", unfinished + "Running\n" + error + unfinished + "Triggered\n" + error, 2, 0, 0},
        {"after the server's timer woke late", overrun + unfinished + "Running\n" + error, 0, 0, 1},
        {"another client", "JackEngine::XRun: client = usb was not finished, state = Running\n" + error, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("mirx-log-%1").arg(getpid());
        {
            QFile f(QDir::temp().filePath(name + QStringLiteral(".log")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("jackdmp 1.9.21\n" + c.log);
        }
        PLAudioJackTestServer server(name);
        const PLAudioJackTestServer::Cycles got = server.cyclesSince(0, QStringLiteral("us"));
        EXPECT_EQ(got.lateCycles, c.late) << c.what;
        EXPECT_EQ(got.unscheduledCycles, c.unscheduled) << c.what;
        EXPECT_EQ(got.overruns, c.overruns) << c.what;
    }
}
