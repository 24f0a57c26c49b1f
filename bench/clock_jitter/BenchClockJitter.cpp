// MIDI clock out at 120 BPM from a clock engine (ClockDS in the internal mode, its MIDI clock
// output over the JACK MIDI backend, as in the application) against a bare JACK client that sends
// the same clocks from its own process callback, on a dummy-driver server this bench starts (or the
// one JACK_DEFAULT_SERVER names). The engine's control tick comes unevenly, 5 to 60 ms apart, as on
// a loaded machine. An outside client (tests/peers' mirx_peer_jackclock) records both streams with
// the frame each clock arrived at; the jitter of a stream is how far each interval between two
// clocks lies from the stream's median interval, by frames (as a receiver on the server plays it).
// Printed: ticks heard and lost, xruns, median, p99 and worst jitter of both, and last the ratio of
// the p99 jitters (ours / bare, each at least one frame).
//     build/bench/clock_jitter/bench_clock_jitter [--baseline] [seconds, default 60]
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/midi/PLMIDIJackBackend.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/timing/models/ClockDS.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr std::int64_t kFrameNs = 1000000000 / kRate + 1;
constexpr std::uint64_t kMeasureNs = 2000000000;   // 120 BPM in 4/4

// A child that ends with this process; its output is read a line at a time. A peer leaves when
// its input closes; jackd when it is asked to.
class Child {
public:
    Child(const QString& program, const QStringList& args, bool quitsOnEndOfInput = true) : quitsOnEnd_(quitsOnEndOfInput)
    {
        p_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(program, args);
        p_.waitForStarted();
    }
    ~Child()
    {
        p_.closeWriteChannel();
        if (quitsOnEnd_ && p_.waitForFinished(3000))
            return;
        p_.terminate();
        if (!p_.waitForFinished(10000))   // jackd may take seconds to leave cleanly
            p_.kill();
        p_.waitForFinished(2000);
    }
    bool running() const { return p_.state() == QProcess::Running; }
    void send(const QByteArray& line)
    {
        p_.write(line + '\n');
        p_.waitForBytesWritten(2000);
    }
    // The next line starting with `prefix` (read lines kept); empty after `ms`.
    QByteArray waitFor(const QByteArray& prefix, int ms = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (p_.canReadLine()) {
                const QByteArray l = p_.readLine().trimmed();
                lines_.append(l);
                if (l.startsWith(prefix))
                    return l;
            }
            if (std::chrono::steady_clock::now() >= end || !running())
                return {};
            p_.waitForReadyRead(50);
        }
    }
    QList<QByteArray> drain()
    {
        waitFor("\x01", 300);   // nothing starts so: reads all there is
        return lines_;
    }

private:
    const bool quitsOnEnd_;
    QProcess p_;
    QList<QByteArray> lines_;
};

struct Jitter {
    int ticks = 0, gaps = 0;
    double medianNs = 0, p99Ns = 0, worstNs = 0, intervalNs = 0;
};

// The clocks of one recorder input, after its first start when it has one.
Jitter jitterOf(const QList<QByteArray>& lines, int input)
{
    std::vector<std::int64_t> times;
    for (const QByteArray& l : lines) {
        const QList<QByteArray> f = l.split(' ');
        if (f.size() == 5 && f[0] == "in" && f[1].toInt() == input && f[4] == "f8")
            times.push_back(f[2].toLongLong() * 1000000000 / kRate);
    }
    Jitter j;
    j.ticks = int(times.size());
    if (times.size() < 3)
        return j;
    std::vector<std::int64_t> intervals;
    for (size_t i = 1; i < times.size(); ++i)
        intervals.push_back(times[i] - times[i - 1]);
    std::vector<std::int64_t> sorted = intervals;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const std::int64_t median = sorted[sorted.size() / 2];
    std::vector<double> dev;
    for (std::int64_t v : intervals) {
        // A clock lost on the way (a lost cycle) leaves a gap of two intervals: counted, not jitter.
        if (v > median * 3 / 2) {
            ++j.gaps;
            continue;
        }
        dev.push_back(std::fabs(double(v - median)));
    }
    std::sort(dev.begin(), dev.end());
    j.intervalNs = double(median);
    j.medianNs = dev[dev.size() / 2];
    j.p99Ns = dev[std::min(dev.size() - 1, dev.size() * 99 / 100)];
    j.worstNs = dev.back();
    return j;
}

// Whether the default server takes clients, tried every 100 ms.
bool serverAnswers(int tries)
{
    for (int i = 0; i < tries; ++i) {
        jack_status_t status{};
        if (jack_client_t* c = jack_client_open("jitterprobe", JackNoStartServer, &status)) {
            jack_client_close(c);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

int fail(const char* why)
{
    std::fprintf(stderr, "bench_clock_jitter: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const double seconds = std::max(1.0, args.number(0, 60));
    const QString peerProgram = QStringLiteral(MIRX_PEER_JACKCLOCK);

    // The server the test scripts run (JACK_DEFAULT_SERVER) when there is one, else one of its own.
    std::unique_ptr<Child> jackd;
    if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER") || !serverAnswers(1)) {
        // One fixed name: JACK takes back the entry of a server of the same name that died without
        // leaving, and a name per run would fill its table of servers for good.
        const QString server = QStringLiteral("mirxclockjitter");
        // Real time where the system allows it, as a performer's server runs: both sides then
        // meet the scheduling of a show.
        const bool realtime = QProcess::execute(QStringLiteral("chrt"), {"-f", "1", "true"}) == 0;
        jackd = std::make_unique<Child>(QStringLiteral("jackd"), QStringList{realtime ? "-R" : "--no-realtime", "-n", server, "-d", "dummy", "-r",
                                                                           QString::number(kRate), "-p", QString::number(kPeriod)},
                                        false);
        if (!jackd->running())
            return fail("jackd does not start");
        qputenv("JACK_DEFAULT_SERVER", server.toUtf8());
        if (!serverAnswers(100))
            return fail("the JACK server does not answer");
    }

    Child recorder(peerProgram, {"jitterrec"});
    Child bare(peerProgram, {"jitterbare"});
    const QByteArray recName = recorder.waitFor("ready ").mid(6), bareName = bare.waitFor("ready ").mid(6);
    if (recName.isEmpty() || bareName.isEmpty())
        return fail("the peers do not join the server");
    bare.send("connect " + bareName + ":clock out -> " + recName + ":bare in");
    if (bare.waitFor("ok connect").isEmpty())
        return fail("the bare client cannot be connected");

    PLMIDIManagerSettings s;
    s.clientName = QStringLiteral("MirxBench");
    if (!args.baselineOnly)
        s.backends = {std::make_shared<PLMIDIJackBackend>(s.clientName)};
    auto manager = std::make_shared<PLMIDIManager>(std::move(s));
    manager->generalInit();
    // Not listening to the peers: a connection each way would be a loop, one direction a cycle late.
    for (const PLMIDINode::Ptr& n : manager->sourceArray().lockCreateArrayCopy())
        n->setEnabled(false);
    if (!args.baselineOnly && !manager->findDestNodeWithFullName(QString::fromUtf8(recName) + ":clock in"))
        return fail("the recorder is no MIDI destination");
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    ClockDSSettings settings;
    settings.midiManager = manager;
    settings.defaults = &defaults;
    const ClockDS::Ptr clock = ClockDS::createWithClockPlugin(QStringLiteral("BenchClock"), {}, settings);
    ClockDSMIDIOutput& out = *clock->midiClockOutController();
    out.setActiveStateForDeviceNamed(QStringLiteral("clock in"), true);
    if (!args.baselineOnly)
        std::printf("baseline by hand (the bare client alone): %s --baseline [seconds]\n", argv[0]);

    std::printf("MIDI clock at 120 BPM for %.0f s on JACK server %s\n", seconds, qgetenv("JACK_DEFAULT_SERVER").constData());
    std::fflush(stdout);
    bare.send("clock 120");
    // A new engine runs at 120 BPM in 4/4 (kMeasureNs): its grid goes on from its creation.
    // The control tick as on a loaded machine: steps 5 to 60 ms apart in a fixed pattern.
    const auto start = std::chrono::steady_clock::now();
    int late = 0, step = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        clock->clockDSProc();
        const int ms = 5 + (step++ * 37) % 56;
        if (ms > 34)
            ++late;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }
    bare.send("clock 0");
    QThread::msleep(300);
    clock->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    manager.reset();   // our JACK client leaves before the server stops

    const QList<QByteArray> lines = recorder.drain();
    const int xruns = int(std::count(lines.cbegin(), lines.cend(), QByteArray("xrun")));
    const Jitter ours = jitterOf(lines, 0), base = jitterOf(lines, 1);
    const int expected = int(seconds * 48);
    std::printf("ticks heard: ours %d, bare %d (about %d due); gaps of a lost clock: ours %d, bare %d\n", ours.ticks,
                base.ticks, expected, ours.gaps, base.gaps);
    std::printf("xruns (lost cycles) %d; control ticks more than two frames (at 60 Hz) apart %d\n", xruns, late);
    std::printf("interval: ours %.0f ns, bare %.0f ns (nominal %llu)\n", ours.intervalNs, base.intervalNs,
                static_cast<unsigned long long>(kMeasureNs / 96));
    std::printf("jitter ours: median %.1f us, p99 %.1f us, worst %.1f us\n", ours.medianNs / 1000, ours.p99Ns / 1000,
                ours.worstNs / 1000);
    std::printf("jitter bare: median %.1f us, p99 %.1f us, worst %.1f us\n", base.medianNs / 1000, base.p99Ns / 1000,
                base.worstNs / 1000);
    if (args.baselineOnly)
        return base.ticks < 3 ? fail("too few clocks heard") : 0;
    if (ours.ticks < 3 || base.ticks < 3)
        return fail("too few clocks heard");
    const double ratio = std::max(ours.p99Ns, double(kFrameNs)) / std::max(base.p99Ns, double(kFrameNs));
    benchPrintRatio(ratio, "p99 jitter, ours / bare (each at least one frame; aim: 2 or less, ours under 1 ms)");
    return 0;
}
