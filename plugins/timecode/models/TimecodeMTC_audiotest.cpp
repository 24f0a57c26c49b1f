// MIDI timecode through JACK, both ways, on a dummy server of this test's own: the outputs'
// generator reaches another program every 1/120 s at 30 fps, on the frames of its stamps, and the
// source follows another program's 30 fps timecode within a frame. The other program is a bare
// JACK client of its own process (the jack C API, none of the application's MIDI layer) that
// records what reaches its input with the frame it arrived at and sends quarter frames from its
// process callback on the frame where each falls.
#include "control/input/M5MIDIManager.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/PLMIDITimecode.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLJackTestPeer.h"
#include "control/routing/MIDISender.h"
#include "plugins/timecode/models/TimecodePluginReceiver.h"
#include "plugins/timecode/models/TimecodePluginSender.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QThread>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

constexpr double kRate = 48000;
constexpr double kPeerStart = 3600.0;   // the peer sends from 01:00:00:00
constexpr std::uint64_t kTick = 16666667;   // ns, a control tick at 60 Hz

QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

// The other program: the MIDI clock peer (mirx_peer_jackclock, tests/peers), a client of its own
// process, whose "mtc in" records and whose "mtc out" sends 30 fps quarter frames from 01:00:00:00
// once asked.
class MTCPeer : public PLJackClockTestPeer {
public:
    using Event = PLJackClockTestPeer::Event;
    MTCPeer() : PLJackClockTestPeer(QString::fromUtf8(ownName("MTCPeer")), QStringLiteral("mtc in"), QStringLiteral("mtc out")) {}
    QString name() const { return clientName(); }
    bool startSending() { return command(QStringLiteral("mtc 30 %1").arg(kPeerStart)); }
    // Where its timecode stands: at a CLOCK_MONOTONIC time (ns) and in seconds, once sending.
    struct Reading {
        std::int64_t hostNs = 0;
        double seconds = 0;
    };
    std::optional<Reading> positionNow()
    {
        QStringList printed;
        if (!command(QStringLiteral("mtc now"), &printed))
            return std::nullopt;
        for (const QString& l : std::as_const(printed))
            if (const QStringList f = l.split(QLatin1Char(' ')); f.size() == 4 && f[0] == QLatin1String("mtc") && f[1] == QLatin1String("now"))
                return Reading{f[2].toLongLong(), f[3].toDouble()};
        return std::nullopt;
    }
};

std::uint64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

class JackMTC : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "this test starts a JACK dummy server of its own with jackd (jackd2)";
        hadServer = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
        previousServer = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
        peer = std::make_unique<MTCPeer>();
        ASSERT_TRUE(peer->ok()) << peer->errors().constData();
        backend = std::make_shared<PLMIDIJackBackend>(QStringLiteral("MirxTC"));
    }
    void TearDown() override
    {
        backend.reset();
        peer.reset();
        if (hadServer)
            qputenv("JACK_DEFAULT_SERVER", previousServer);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
    PLAudioJackTestServer server{QString::fromUtf8(ownName("mirx-tc")), PLAudioJackTestServer::Timing::RealTimeWhereAllowed};
    QByteArray previousServer;
    bool hadServer = false;
    std::unique_ptr<MTCPeer> peer;
    std::shared_ptr<PLMIDIJackBackend> backend;
};

} // namespace

TEST_F(JackMTC, OutputsQuarterFramesEvery120thOfASecond)
{
    // Steps around the MIDI back end's process work time it: a late cycle is ours only if that
    // work took the CPU for long or slept.
    const std::shared_ptr<PLJackClient> jack = PLJackClient::acquire(QStringLiteral("MirxTC"));
    ASSERT_TRUE(jack->isConnected());
    PLAudioJackWorkTimer work;
    int before = -1, after = -1;
    const auto unhook = qScopeGuard([&] {
        for (int p : {before, after})
            if (p >= 0)
                jack->removeProcess(p);
    });
    before = jack->addProcess(&PLAudioJackWorkTimer::start, &work);
    ASSERT_GE(before, 0);
    jack->setProcessGeneration(before, jack->generation());
    PLMIDIManagerSettings s;
    s.clientName = QStringLiteral("MirxTC");
    s.backends = {backend};
    auto manager = std::make_shared<PLMIDIManager>(std::move(s));
    manager->generalInit();
    const QString dest = peer->name() + QStringLiteral(":mtc in");
    ASSERT_TRUE(manager->findDestNodeWithFullName(dest)) << "the peer's input is a destination";
    auto out = TimecodePluginSender::create({manager, nullptr, {}});
    out->setType(TimecodePluginSender::KindMTC);
    out->midiSender()->switchToOutPortAtIndex(manager->destArray().lockIndexOfIdenticalPtr(manager->findDestNodeWithFullName(dest)));
    out->_reloadMIDIClock();
    ASSERT_TRUE(out->mtcClockRunning());
    after = jack->addProcess(&PLAudioJackWorkTimer::stop, &work);
    ASSERT_GT(after, before);
    jack->setProcessGeneration(after, jack->generation());

    // The quarter frames are judged on the server's estimate of their frames' times, the one our
    // client places its stamps by: a dummy server whose timer woke late starts its frames' line
    // again later, and a gap counted in frames across that says how far the server moved, not
    // where our client put the quarter frame. A run spoiled by the server or the kernel (its timer
    // late, a cycle with no estimate, a client woken and not given the CPU) is tried again; one
    // off with nothing of theirs to show for it (on a real-time server, whose log shows them) is
    // ours, and fails at once.
    // The control tick steady, and stalled 150 ms (its thread blocked) mid-run: the quarter
    // frames go on on their grid all the same.
    const struct {
        const char* what;
        std::uint64_t stallNs;
    } cases[] = {{"steady control tick", 0}, {"control tick stalled 150 ms", 150000000}};
    for (const auto& c : cases) {
        bool clean = false, ours = false;
        QString why;
        for (int attempt = 0; attempt < 8 && !clean && !ours; ++attempt) {
            peer->take();
            work.take();
            const qint64 logFrom = server.logEnd();
            const std::uint64_t missed = backend->missedCycles();
            const double t0 = 600 + attempt * 10;
            const std::uint64_t start = monotonicNs();
            std::uint64_t next = start, stall = 0;
            std::uint64_t lastTick = monotonicNs();
            bool stalled = false;
            while (monotonicNs() - start < 1200000000ull) {   // 1.2 s of control ticks with a running time
                if (c.stallNs && !stalled && monotonicNs() - start > 600000000ull) {
                    stalled = true;
                    usleep(useconds_t(c.stallNs / 1000));
                }
                const std::uint64_t tickAt = monotonicNs();
                stall = std::max(stall, tickAt - lastTick);
                lastTick = tickAt;
                out->gotNewValue(t0 + double(tickAt - start) / 1e9);
                out->tick();
                next += kTick;
                const std::uint64_t now = monotonicNs();
                if (next > now)
                    usleep(useconds_t((next - now) / 1000));
            }
            QThread::msleep(100);
            QList<MTCPeer::Event> quarters;
            for (const MTCPeer::Event& e : peer->take())
                if (e.input == 0 && e.bytes.size() == 2 && std::uint8_t(e.bytes[0]) == 0xF1)
                    quarters.append(e);
            const PLAudioJackTestServer::Cycles cycles = server.cyclesSince(logFrom, backend->jackClientName());
            const PLAudioJackTestServer::Cycles bare = server.cyclesSince(logFrom, peer->name());
            const PLAudioJackWorkTimer::Work spent = work.take();
            const auto record = [&] {
                return QStringLiteral("; the server's timer woke late %1 times (by up to %2 us); our client was late in %3 cycles it "
                                      "kept and not given the CPU in %4, the bare peer in %5 and %6%7; the control tick's longest gap %8 ms; "
                                      "the MIDI work: %9")
                    .arg(cycles.overruns)
                    .arg(cycles.largestOverrunUs)
                    .arg(cycles.lateCycles)
                    .arg(cycles.unscheduledCycles)
                    .arg(bare.lateCycles)
                    .arg(bare.unscheduledCycles)
                    .arg(backend->missedCycles() != missed ? QStringLiteral("; our client came to a cycle late") : QString())
                    .arg(double(stall) / 1e6)
                    .arg(PLAudioJackWorkTimer::describe(spent));
            };
            // The first group follows the restart at t0; look at the steady part after it.
            if (quarters.size() < 120) {
                why = QStringLiteral("only %1 quarter frames").arg(quarters.size()) + record();
                continue;
            }
            bool untimed = false;
            int judged = 0;
            clean = true;
            PLMIDITimecode follower;
            for (qsizetype i = 16; i < quarters.size(); ++i) {
                follower.addQuarterFrame(std::uint8_t(quarters[i].bytes[1]));
                if (quarters[i].hostNs < 0 || quarters[i - 1].hostNs < 0) {
                    untimed = true;
                    continue;
                }
                ++judged;
                const double gap = double(quarters[i].hostNs - quarters[i - 1].hostNs) / 1e9;
                if (std::abs(gap - 1.0 / 120) > 0.001) {
                    clean = false;
                    why = QStringLiteral("gap of %1 ms at %2 (%3 frames)")
                              .arg(gap * 1000)
                              .arg(i)
                              .arg(qint64(quarters[i].frame - quarters[i - 1].frame)) +
                          record();
                    break;
                }
            }
            if (clean && judged < 100) {
                clean = false;
                why = QStringLiteral("the server timed %1 of the gaps").arg(judged) + record();
            }
            if (!clean) {
                // Late with its work short and awake: preempted, not slow.
                ours = PLAudioJackWorkTimer::lateIsOurs(cycles.lateCycles, spent, PLAudioJackTestServer::kCycleNs) || (server.realTime() && !untimed && !cycles.overruns && !cycles.unscheduledCycles &&
                                                                           !cycles.lateCycles && !bare.lateCycles && !bare.unscheduledCycles);
                continue;
            }
            // What the peer assembled stands where the time was: t0 plus the run, within a frame.
            EXPECT_TRUE(follower.valid());
            EXPECT_DOUBLE_EQ(follower.fps(), 30.0);
            const double span = double(quarters.last().frame - quarters[0].frame) / kRate;
            EXPECT_NEAR(follower.seconds(), t0 + span, 0.1) << c.what << ": t0 " << t0;
        }
        EXPECT_TRUE(clean) << c.what << ": " << qPrintable(why);
    }
    EXPECT_GT(work.cycles.load(), 100) << "the MIDI work was timed";
    out->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}

namespace {
// What the source followed, and when (CLOCK_MONOTONIC ns) each value came.
class Follow : public TimecodePluginReceiverDelegate {
public:
    void receiverGotNewValue(TimecodePluginReceiver*, double seconds) override
    {
        const std::uint64_t at = monotonicNs();
        std::lock_guard g(lock);
        values.append(seconds);
        heardAt.append(at);
    }
    QString receiverForbiddenAddress(TimecodePluginReceiver*) override { return QStringLiteral("/TC/Timecode"); }
    std::mutex lock;
    QList<double> values;
    QList<std::uint64_t> heardAt;
};
} // namespace

TEST_F(JackMTC, FollowsAnotherProgramWithinAFrame)
{
    auto space = OSCAddressSpace::createWithName();
    M5MIDIManagerSettings s;
    s.midi.clientName = QStringLiteral("MirxTC");
    s.midi.backends = {backend};
    s.space = space;
    auto manager = M5MIDIManager::create(std::move(s));
    const QString source = peer->name() + QStringLiteral(":mtc out");
    ASSERT_TRUE(manager->findSourceNodeWithFullName(source));
    for (const PLMIDINode::Ptr& n : manager->sourceArray().lockCreateArrayCopy())
        n->setEnabled(n->fullName() == source);

    TimecodePluginReceiver::Settings rs;
    rs.midiManager = manager;
    rs.space = space;
    rs.withLTC = false;
    auto rxr = TimecodePluginReceiver::create(rs);
    auto follow = std::make_shared<Follow>();
    rxr->setDelegate(follow);
    space->findNodeForAddress(QStringLiteral("/MIDI/%1/MTC").arg(source), true);
    rxr->setType(TimecodePluginReceiver::KindMTC);
    rxr->setMIDIDeviceName(source);
    ASSERT_EQ(rxr->midiDeviceName(), source);

    ASSERT_TRUE(peer->startSending());
    // The peer's time runs on JACK's frames, which a dummy server on a busy machine runs a little
    // slower than the host's clock: where it stood at each value comes from the line between two
    // readings of it, one at each end.
    std::optional<MTCPeer::Reading> first, last;
    ASSERT_TRUE(PLWaitFor([&] { return (first = peer->positionNow()).has_value(); })) << "the peer's timecode runs";
    ASSERT_TRUE(PLWaitFor([&] {
        std::lock_guard g(follow->lock);
        return follow->values.size() > 240;   // two seconds of quarter frames
    }));
    last = peer->positionNow();
    ASSERT_TRUE(last && last->hostNs > first->hostNs);
    const double perNs = (last->seconds - first->seconds) / double(last->hostNs - first->hostNs);
    EXPECT_NEAR(perNs * 1e9, 1.0, 0.1) << "the peer's time runs at the host's pace, near enough";
    EXPECT_DOUBLE_EQ(rxr->sourceSMPTEFPS(), 30.0) << "the rate of the source that sent it";
    std::lock_guard g(follow->lock);
    // The time is the peer's own: 01:00:00:00 plus 1.75 frames once the first group is whole,
    // then a quarter frame (1/120 s) on with every piece.
    EXPECT_NEAR(follow->values.first(), kPeerStart + 7.0 / 120, 1e-9);
    // A cycle of the peer's that ran late loses its pieces: the assembly starts again (the time
    // stays) and then goes on on the same grid.
    int steps = 0;
    for (qsizetype i = 1; i < follow->values.size(); ++i) {
        const double quarters = (follow->values[i] - follow->values[i - 1]) * 120;
        ASSERT_NEAR(quarters, std::round(quarters), 1e-6) << i;
        ASSERT_GE(std::round(quarters), 0) << i;
        steps += std::round(quarters) == 1;
    }
    EXPECT_GE(steps, (follow->values.size() - 1) * 9 / 10);
    // And it arrives while the peer is still within that frame: the median delivery (a lost
    // cycle of the dummy server, a late wake-up of the MIDI thread, delays a few).
    QList<double> offsets;
    for (qsizetype i = 0; i < follow->values.size(); ++i)
        offsets.append(follow->values[i] - (first->seconds - double(first->hostNs - std::int64_t(follow->heardAt[i])) * perNs));
    std::sort(offsets.begin(), offsets.end());
    EXPECT_LT(std::abs(offsets[offsets.size() / 2]), 1.0 / 30);
    EXPECT_NEAR(rxr->lastReceivedTimeInSeconds(), follow->values.last(), 1e-9);
    rxr->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
