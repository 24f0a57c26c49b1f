#pragma once
// Other programs on a JACK server for the audio tests, and a JACK server of a test's own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <jack/jack.h>

#include "platform/audio/tests/PLAudioJackTestPeerState.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLJackTestPeer.h"
#include "platform/testing/PLWaitFor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <utility>

// A client's own process work in each cycle, from a step put before it to one put after it
// (PLJackClient::addProcess): the longest CPU time it took, and the cycles in which its thread
// slept in it (a voluntary switch: a lock, a fault read from disk, a call that waits). A cycle the
// server logged late ("lateCycles") is the client's own when its work held the CPU for long or
// slept; with neither, its thread was preempted, the machine's doing.
struct PLAudioJackWorkTimer {
    std::atomic<std::int64_t> longestNs{0};
    std::atomic<int> sleptCycles{0};
    std::atomic<int> cycles{0};   // timed so far
    std::int64_t startedNs = -1;  // the process thread only; -1: no start step this cycle
    long startedSwitches = 0;

    struct Work {
        std::int64_t longestNs = 0;
        int sleptCycles = 0;
    };

    static std::int64_t threadNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    static long voluntarySwitches()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_nvcsw;
    }
    static void start(jack_nframes_t, void* arg)
    {
        auto* t = static_cast<PLAudioJackWorkTimer*>(arg);
        t->startedSwitches = voluntarySwitches();
        t->startedNs = threadNs();
    }
    static void stop(jack_nframes_t, void* arg)
    {
        auto* t = static_cast<PLAudioJackWorkTimer*>(arg);
        if (t->startedNs < 0)
            return;
        const std::int64_t took = threadNs() - std::exchange(t->startedNs, -1);
        if (voluntarySwitches() != t->startedSwitches)
            t->sleptCycles.fetch_add(1, std::memory_order_relaxed);
        t->cycles.fetch_add(1, std::memory_order_relaxed);
        std::int64_t longest = t->longestNs.load(std::memory_order_relaxed);
        while (took > longest && !t->longestNs.compare_exchange_weak(longest, took, std::memory_order_relaxed)) {
        }
    }
    // What the work did since the last call.
    Work take()
    {
        return {longestNs.exchange(0, std::memory_order_relaxed), sleptCycles.exchange(0, std::memory_order_relaxed)};
    }
    // Whether the late cycles of `late` (0: none) are the client's own, on a server of cycleNs cycles.
    static bool lateIsOurs(int late, const Work& w, std::int64_t cycleNs)
    {
        return late && (w.longestNs >= cycleNs / 4 || w.sleptCycles);
    }
    static QString describe(const Work& w)
    {
        return QStringLiteral("its work's longest cycle %1 us of CPU, %2 cycles in which it slept").arg(w.longestNs / 1000).arg(w.sleptCycles);
    }
};

// Another program on a JACK server for the audio tests: the peer program (mirx_peer_jackaudio,
// tests/peers) with `kPorts` audio ports "<prefix>_1".."<prefix>_N" of one direction, as a client of
// its own process. libjack mishandles a second client in the test's process: closing one while
// its notification thread holds libjack's process-wide lock (another client just came or went)
// waits for that lock for good, ours with it. A peer that does not end when asked is killed.
class PLAudioJackTestClient {
public:
    static constexpr int kPorts = PLAudioJackTestPeerState::kPorts;

    PLAudioJackTestClient(const PLAudioJackTestClient&) = delete;
    PLAudioJackTestClient& operator=(const PLAudioJackTestClient&) = delete;

    bool ok() const { return state_ && state_->phase.load(std::memory_order_acquire) == PLAudioJackTestPeerState::Open; }
    QString clientName() const { return ok() ? QString::fromUtf8(state_->name) : QString(); }
    // The peer program has not ended (crashed) since it opened its client.
    bool isRunning() { return peer_.isRunning(); }
    // What the peer program said (libjack's complaints), for a failure message.
    QByteArray errors() { return peer_.readAllStandardError(); }

protected:
    PLAudioJackTestClient() = default;
    ~PLAudioJackTestClient() { close(); }

    // server empty: the default server. `mode`: the peer's mode and its argument
    // (JackAudioPeer.cpp). Returns once the peer's client is open or it failed.
    void open(const char* name, const QString& server, const QStringList& mode)
    {
        if (!stateFile_.open() || !stateFile_.resize(sizeof(PLAudioJackTestPeerState)))
            return;
        uchar* m = stateFile_.map(0, sizeof(PLAudioJackTestPeerState));
        if (!m)
            return;
        state_ = reinterpret_cast<PLAudioJackTestPeerState*>(m);
        // Without it every case would skip as if no server ran.
        const QString program = PLJackTestPeerProgram(QStringLiteral("mirx_peer_jackaudio"));
        if (!peer_.start(program, QStringList{QString::fromUtf8(name), server.isEmpty() ? QStringLiteral("-") : server,
                                              stateFile_.fileName()} + mode))
            qFatal("the JACK peer program %s cannot be started", qPrintable(program));
        PLWaitFor([&] { return state_->phase.load(std::memory_order_acquire) != PLAudioJackTestPeerState::Starting || !peer_.isRunning(); });
    }
    // Its client is gone from the server when this returns (or the peer was killed).
    void close() { PLJackTestPeerQuit(peer_); }

    QTemporaryFile stateFile_;
    PLAudioJackTestPeerState* state_ = nullptr;   // mapped from stateFile_
    PLChildProcess peer_;
};

// Another program on a JACK server, for the audio tests: input ports "in_1".."in_N" whose last
// cycle's peak per port it keeps. Its process work leaves its ports alone while the server's table
// of connections still joins them to a port that went.
class PLAudioJackTestReader : public PLAudioJackTestClient {
public:
    // server empty: the default server.
    explicit PLAudioJackTestReader(const char* name, const QString& server = QString())
    {
        open(name, server, {QStringLiteral("read")});
    }

    float peak(int port) const { return state_ ? state_->peak[port].load(std::memory_order_relaxed) : 0.f; }
    // Both ports' peaks near `level` in the same cycle.
    bool hears(float level, float tolerance = 0.05f) const
    {
        for (int i = 0; i < kPorts; ++i)
            if (std::fabs(peak(i) - level) > tolerance)
                return false;
        return true;
    }
};

// A JACK dummy server of its own for a test that stops and starts it, or that times what crosses
// it: no other program's client can stall its cycles. Real time (as on stage) only when asked and
// the system allows it; its messages go to a log the test reads (cyclesSince).
class PLAudioJackTestServer {
public:
    static constexpr int kRate = 48000;
    static constexpr int kPeriodFrames = 256;
    static constexpr std::int64_t kCycleNs = std::int64_t(kPeriodFrames) * 1000000000 / kRate;
    enum class Timing { Plain, RealTimeWhereAllowed };
    explicit PLAudioJackTestServer(QString name, Timing timing = Timing::Plain)
        : name_(std::move(name)),
          logPath_(QDir::temp().filePath(name_ + QStringLiteral(".log"))),
          realTime_(timing == Timing::RealTimeWhereAllowed && QProcess::execute(QStringLiteral("chrt"), {"-f", "1", "true"}) == 0)
    {
    }
    ~PLAudioJackTestServer()
    {
        stop();
        QFile::remove(logPath_);
    }
    const QString& name() const { return name_; }
    bool realTime() const { return realTime_; }
    // The server's process, 0 while none runs (a test stops and continues it to stall it).
    qint64 pid() const { return process_.processId(); }

    // A server that ends at once (another jackd starting beside it) is started again, ten times
    // at most; a real-time one that never comes up is tried without real time the last time.
    bool start()
    {
        // The server ends with this process, also when it is killed (a test past its time): a
        // server left behind takes one of the few places libjack has for servers on the machine.
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(logPath_, QIODevice::Append);
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
            if (attempt == 9)
                realTime_ = false;
            process_.start(QStringLiteral("jackd"), {realTime_ ? QStringLiteral("-R") : QStringLiteral("--no-realtime"), QStringLiteral("-n"),
                                                     name_, QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                                     QString::number(kRate), QStringLiteral("-p"), QString::number(kPeriodFrames)});
            if (!process_.waitForStarted())
                return false;
            bool up = false;
            PLWaitFor([&] {
                if (process_.state() == QProcess::NotRunning)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return up = running();
            });
            if (up)
                return true;
            stop();
        }
        return false;
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        const qint64 from = logEnd();
        end();
        // A server that ends while it waits for a client that went without a word (a test that
        // stalled it) keeps its place in libjack's machine-wide table of servers for good. A
        // server of the same name takes the place back and, ended cleanly, frees it.
        if (!reclaiming_ && log().mid(from).contains("ClientDeactivate wait error")) {
            reclaiming_ = true;
            if (start())
                end();
            reclaiming_ = false;
        }
    }

private:
    void end()
    {
        process_.terminate();
        // A server waits 5 s for each client that went without a word before it ends.
        if (!process_.waitForFinished(15000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

public:
    // What the server said, for a test's failure message.
    QByteArray log() const
    {
        QFile f(logPath_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Where the log ends now: cyclesSince(logEnd()) covers what happens from here on.
    qint64 logEnd() const { return QFileInfo(logPath_).size(); }

    // What the server logged of its cycles since byte `from` of its log. Its dummy driver's timer
    // woke late ("overruns", the largest by how much): the machine stalled the server itself, so
    // its estimate of the frames' times moved and whoever ran then was caught. In a bad cycle the
    // server itself kept, `client` was in its callback still ("Running"), finished after its
    // cycle, or was still in the callback of the cycle before ("lateCycles"): the client's own
    // lateness. Woken and never given the CPU ("Triggered", its thread still in libjack's wait)
    // is the kernel's ("unscheduledCycles"): no line of the client's code ran late.
    struct Cycles {
        int overruns = 0;
        qint64 largestOverrunUs = 0;
        int lateCycles = 0;
        int unscheduledCycles = 0;
    };
    Cycles cyclesSince(qint64 from, const QString& client) const
    {
        Cycles c;
        QFile f(logPath_);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
            return c;
        bool overranSinceBadCycle = false, late = false, unscheduled = false, runningBefore = false, running = false;
        const QByteArray unfinished = "client = " + client.toUtf8() + " was not finished";
        const QByteArray after = "client " + client.toUtf8() + " finished after";
        for (QByteArray line; !(line = f.readLine()).isEmpty();) {
            if (const qsizetype at = line.indexOf("JackTimedDriver::Process XRun = "); at >= 0) {
                ++c.overruns;
                c.largestOverrunUs = std::max(c.largestOverrunUs, line.mid(at + 32).split(' ').first().toLongLong());
                overranSinceBadCycle = true;
            } else if (line.contains(unfinished)) {
                // Triggered right after a cycle it overran: its thread was still in that callback.
                if (line.contains("state = Triggered") && !runningBefore)
                    unscheduled = true;
                else
                    late = true;
                running = line.contains("state = Running");
            } else if (line.contains(after)) {
                late = true;
            } else if (line.contains("Process error")) {
                if (!overranSinceBadCycle) {
                    c.lateCycles += late;
                    c.unscheduledCycles += unscheduled && !late;
                }
                runningBefore = running;
                late = unscheduled = running = overranSinceBadCycle = false;
            }
        }
        return c;
    }

private:
    // Asked of another process: a client of this one would hold libjack's state of the server.
    bool running() const
    {
        QProcess probe;
        probe.start(QStringLiteral("jack_wait"), {QStringLiteral("-s"), name_, QStringLiteral("-c")});
        if (!probe.waitForFinished(5000)) {
            probe.kill();
            probe.waitForFinished(1000);
            return false;
        }
        return probe.readAllStandardOutput().startsWith("running");
    }

    QString name_;
    QString logPath_;
    bool realTime_;
    QProcess process_;
    bool reclaiming_ = false;
};
