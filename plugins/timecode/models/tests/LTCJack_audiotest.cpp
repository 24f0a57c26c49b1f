// LTC through real JACK ports on a dummy server of the test's own (real time where the system
// allows it), with the LTC peer (tests/peers) as the other program: the peer's 25 fps LTC from
// 01:00:00:00 decodes in a receiver at the peer +1 per frame, and a sender's LTC into the peer's
// input decodes there as consecutive labels. On a shared server another program's late client
// makes every client there lose cycles, and the lost samples would break the labels.
#include "plugins/timecode/models/LTCGlobalController.h"
#include "plugins/timecode/models/LTCReceiver.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/LTCSender.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/testing/PLWaitFor.h"

#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

QString clientName(const char* role)
{
    return QStringLiteral("MirxLTC%1-%2").arg(QLatin1String(role)).arg(getpid());
}

// The peer, started with `args`, until its "ready" line.
class Peer {
public:
    explicit Peer(const QStringList& args)
    {
        process.setProgram(QStringLiteral(MIRX_PEER_LTC));
        process.setArguments(args);
        process.start();
        ready = process.waitForStarted(5000) && readLine(QStringLiteral("ready "), 10000).startsWith(QStringLiteral("ready "));
    }
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(3000);
        }
    }
    // The next line that starts with `prefix` (others are skipped); empty after `ms`.
    QString readLine(const QString& prefix, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (!process.canReadLine() && !process.waitForReadyRead(100))
                continue;
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line == QStringLiteral("xrun"))
                    ++xruns;
                if (line.startsWith(prefix))
                    return line;
            }
        }
        return QString();
    }
    QProcess process;
    bool ready = false;
    int xruns = 0;   // the cycles it said it lost
};

// The control tick, as the timecode tick drives it: every receiver decodes what it queued.
class Ticker {
public:
    Ticker()
        : thread_([this] {
              while (!stop_.load()) {
                  LTCGlobalController::global().processBufferQueues();
                  std::this_thread::sleep_for(std::chrono::milliseconds(16));
              }
          })
    {
    }
    ~Ticker()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the receiver reported on the ticks, for the test thread.
class Recorder : public LTCResultsReceiverDelegate {
public:
    void ltcResultsReceiverChanged(LTCResultsReceiver*) override { changes.fetch_add(1); }
    std::atomic<int> changes{0};
};

} // namespace

// This program's clients and the peers it starts use the server while it lives.
class OwnJackServer {
public:
    OwnJackServer() : server_(QStringLiteral("mirx-ltc-%1").arg(getpid()), PLAudioJackTestServer::Timing::RealTimeWhereAllowed)
    {
        started_ = server_.start();
        if (started_) {
            hadServer_ = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
            previous_ = qgetenv("JACK_DEFAULT_SERVER");
            qputenv("JACK_DEFAULT_SERVER", server_.name().toUtf8());
        }
    }
    ~OwnJackServer()
    {
        server_.stop();
        if (!started_)
            return;
        if (hadServer_)
            qputenv("JACK_DEFAULT_SERVER", previous_);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
    bool started() const { return started_; }
    PLAudioJackTestServer& server() { return server_; }

private:
    PLAudioJackTestServer server_;
    QByteArray previous_;
    bool hadServer_ = false;
    bool started_ = false;
};

TEST(LTCOverJack, ThePeersLTCDecodesFramePerFrameAndOurLTCDecodesInThePeer)
{
    OwnJackServer server;
    ASSERT_TRUE(server.started()) << "this test starts a JACK dummy server of its own with jackd (jackd2)";
    Peer player({"play", "--fps", "25", "--start", "01:00:00:00", "--client", clientName("Play")});
    if (!player.ready)
        GTEST_FAIL() << "the LTC peer found no JACK server (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    // Steps around the audio back end's process work time it: a late cycle is ours only if that
    // work took the CPU for long or slept.
    const std::shared_ptr<PLJackClient> jack = PLJackClient::acquire(clientName("Mirx"));
    ASSERT_TRUE(jack->isConnected());
    PLAudioJackWorkTimer work;
    int timeFrom = -1, timeTo = -1;
    const auto unhook = qScopeGuard([&] {
        for (int p : {timeFrom, timeTo})
            if (p >= 0)
                jack->removeProcess(p);
    });
    timeFrom = jack->addProcess(&PLAudioJackWorkTimer::start, &work);
    ASSERT_GE(timeFrom, 0);
    jack->setProcessGeneration(timeFrom, jack->generation());
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(clientName("Mirx")));
    timeTo = jack->addProcess(&PLAudioJackWorkTimer::stop, &work);
    ASSERT_GT(timeTo, timeFrom);
    jack->setProcessGeneration(timeTo, jack->generation());
    std::shared_ptr<PLAudioDevice> input;
    ASSERT_TRUE(PLWaitFor([&] { return (input = PLAudioManager::defaultManager().deviceWithUID("jack:" + clientName("Play"))) != nullptr; }));

    auto results = LTCResultsReceiver::create();
    auto recorder = std::make_shared<Recorder>();
    results->setDelegate(recorder);
    results->setInputDeviceByName(input->MirxName().isNull() ? input->deviceName() : input->MirxName(), 0);
    results->setEnabled(true);
    {
        Ticker ticker;
        EXPECT_TRUE(PLWaitFor([&] { return results->fps() == 25.0 && results->signalDetected(); })) << results->fps();
        EXPECT_EQ(results->sampleRate(), 48000);
        EXPECT_GT(recorder->changes.load(), 0);
        // From 01:00:00:00 on, one label a frame: over a second the time runs on by about a second.
        double first = -1;
        ASSERT_TRUE(PLWaitFor([&] { return (first = results->currentTime()) >= 3600; }));
        double last = first;
        PLWaitFor([&] {
            const double t = results->currentTime();
            if (t >= 0) {
                EXPECT_LE(t - last, 3.0 / 25) << "a jump from " << last << " to " << t;
                EXPECT_GE(t, last);
                last = t;
            }
            return false;
        }, std::chrono::milliseconds(1000));
        EXPECT_NEAR(last - first, 1.0, 0.3);
    }
    EXPECT_EQ(results->receiver()->droppedFrames(), 0u);
    results->prepareToBeDeleted();

    // Ours into the peer.
    Peer listener({"listen", "--fps", "25", "--client", clientName("Listen")});
    ASSERT_TRUE(listener.ready);
    std::shared_ptr<PLAudioDevice> output;
    ASSERT_TRUE(PLWaitFor([&] {
        return (output = PLAudioManager::defaultManager().outputDeviceWithUID("jack:" + clientName("Listen"), QString())) != nullptr;
    }));
    auto sender = LTCSender::create();
    sender->setFormat(1);
    sender->seekToTimeInSeconds(36000);
    sender->setOutputDeviceByName(output->MirxName().isNull() ? output->deviceName() : output->MirxName());
    EXPECT_EQ(sender->sampleRate(), 48000);
    // Labels heard across a cycle the peer lost say nothing of ours: they are taken again, unless
    // the server logged our client late in a cycle it kept (in its callback still, not merely
    // woken and left without the CPU by the kernel, as the peer is then too) while its work held
    // the CPU for long or slept (with neither, it was preempted).
    QStringList frames;
    QString firstLabel;
    PLAudioJackTestServer::Cycles cycles;
    PLAudioJackWorkTimer::Work spent;
    bool peerLost = true;
    const auto slow = [&] { return PLAudioJackWorkTimer::lateIsOurs(cycles.lateCycles, spent, PLAudioJackTestServer::kCycleNs); };
    for (int take = 0; take < 8 && (peerLost || cycles.lateCycles) && !slow(); ++take) {
        work.take();
        const qint64 logFrom = server.server().logEnd();
        const int xruns = listener.xruns;
        frames.clear();
        for (int i = 0; i < 30; ++i) {
            const QString line = listener.readLine(QStringLiteral("frame "), 3000);
            if (line.isEmpty())
                break;
            frames.append(line.section(' ', 1, 1));
        }
        if (take == 0 && !frames.isEmpty())
            firstLabel = frames.first();
        cycles = server.server().cyclesSince(logFrom, clientName("Mirx"));
        spent = work.take();
        peerLost = listener.xruns != xruns;
    }
    EXPECT_FALSE(slow()) << "the server logged our client late in " << cycles.lateCycles
                         << " cycles it kept, " << qPrintable(PLAudioJackWorkTimer::describe(spent));
    EXPECT_GT(work.cycles.load(), 100) << "the audio work was timed";
    EXPECT_FALSE(peerLost) << "the peer lost a cycle in every take; our client was not given the CPU in "
                           << cycles.unscheduledCycles << " cycles of the last";
    ASSERT_EQ(frames.size(), 30);
    EXPECT_TRUE(firstLabel.startsWith("10:00:00:")) << firstLabel.toStdString();
    for (int i = 1; i < frames.size(); ++i) {
        const auto f = [](const QString& l) { return l.section(':', 2, 2).toInt() * 25 + l.section(':', 3, 3).toInt(); };
        EXPECT_EQ(f(frames[i]), f(frames[i - 1]) + 1) << frames[i - 1].toStdString() << " then " << frames[i].toStdString();
    }
    sender->prepareToBeDeleted();
    controller.reset();
}
