#include "platform/audio/PLPulseBackend.h"
#include "platform/audio/tests/PLAudioPulseTestServer.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace {

// A null sink of the case's own ("mirx_null_4711") on the Pulse server the test run started
// (PULSE_SERVER, scripts/test), or, without one, on a server of the case's own in a temporary
// folder. Cases that stop the server or hang on its default sink always have their own.
class PulseAudio : public ::testing::Test {
protected:
    virtual bool needsOwnServer() const { return false; }
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed (scripts/setup installs them)";
        sink = QStringLiteral("mirx_null_%1").arg(getpid());
        second = sink + QStringLiteral("_second");
        if (!needsOwnServer() && qEnvironmentVariableIsSet("PULSE_SERVER")) {
            address = qEnvironmentVariable("PULSE_SERVER");
            sinkModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink, QStringLiteral("rate=48000")});
            if (sinkModule.isEmpty())
                GTEST_SKIP() << "the Pulse server of PULSE_SERVER (" << qPrintable(address) << ") does not answer";
        } else {
            if (const QString why = own.start(sink); !why.isEmpty())
                GTEST_SKIP() << qPrintable(why);
            address = own.address;
        }
        backend = std::make_unique<PLPulseBackend>(QStringLiteral("MirxAudioTest"), address);
        backend->setDevicesChangedHandler([this] { ++changes; });
    }
    void TearDown() override
    {
        backend.reset();
        if (!sinkModule.isEmpty())
            pactl({QStringLiteral("unload-module"), sinkModule});
        stopServer();
    }
    bool startServer() { return own.restart(); }
    void stopServer() { own.stop(); }
    // The peak of what the null sink's monitor gives, read with parec until it is near `level`.
    float monitorPeak(float level)
    {
        QProcess parec;
        parec.setProcessEnvironment(toolEnvironment());
        parec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--format=float32le"),
                                              QStringLiteral("--channels=2"), QStringLiteral("--rate=48000"), QStringLiteral("--raw")});
        QByteArray bytes;
        float peak = 0;
        PLWaitFor([&] {
            parec.waitForReadyRead(50);
            bytes += parec.readAllStandardOutput();
            const auto* f = reinterpret_cast<const float*>(bytes.constData());
            peak = 0;
            for (qsizetype i = bytes.size() / 4 / 2; i < bytes.size() / 4; ++i)   // the later half: past the start
                peak = std::max(peak, std::fabs(f[i]));
            return bytes.size() > 48000 * 8 && std::fabs(peak - level) < 0.05f;
        });
        parec.kill();
        parec.waitForFinished(5000);
        return peak;
    }
    // pactl/parec against our server.
    QProcessEnvironment toolEnvironment() const { return PLAudioPulseTestServer::toolEnvironment(address); }
    QString pactl(const QStringList& args) const { return PLAudioPulseTestServer::pactl(address, args); }
    static bool listed(const QList<PLAudioDeviceInfo>& list, const QString& uid)
    {
        return std::any_of(list.begin(), list.end(), [&](const PLAudioDeviceInfo& d) { return d.uid == uid; });
    }

    PLAudioPulseTestServer own;   // without a shared server
    QString sink, second;         // this case's null sinks
    QString sinkModule;           // loaded into the shared server
    QString address;
    std::unique_ptr<PLPulseBackend> backend;
    std::atomic<int> changes{0};
};

TEST_F(PulseAudio, ListsTheNullSinkAndItsMonitorAndFollowsSinksComingAndGoing)
{
    ASSERT_TRUE(backend->isAvailable());
    const QList<PLAudioDeviceInfo> list = backend->devices();
    const auto find = [&](const QString& uid) {
        for (const PLAudioDeviceInfo& d : list)
            if (d.uid == uid)
                return d;
        return PLAudioDeviceInfo{};
    };
    const PLAudioDeviceInfo ours = find("pulse:" + sink);
    const PLAudioDeviceInfo monitor = find("pulse:" + sink + ".monitor");
    EXPECT_EQ(ours.outputChannels, 2);
    EXPECT_EQ(ours.inputChannels, 0);
    EXPECT_EQ(ours.sampleRates, QList<double>{48000});
    EXPECT_EQ(monitor.inputChannels, 2);
    EXPECT_TRUE(monitor.virtualDevice);
    EXPECT_EQ(backend->defaultOutputUID(), "pulse:" + pactl({QStringLiteral("get-default-sink")}));

    const int before = changes;
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), "sink_name=" + second});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(PLWaitFor([&] { return changes > before && listed(backend->devices(), "pulse:" + second); }));
    const int loaded = changes;
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(PLWaitFor([&] { return changes > loaded && !listed(backend->devices(), "pulse:" + second); }));
}

// The device-list owner may let go of the backend from its change handler: the backend then
// ends on its own notifier thread, which must neither join itself nor touch it afterwards.
TEST_F(PulseAudio, AChangeHandlerMayLetGoOfTheBackend)
{
    ASSERT_TRUE(backend->isAvailable());
    std::shared_ptr<PLPulseBackend> owned(backend.release());
    std::weak_ptr<PLPulseBackend> weak = owned;
    std::mutex m;
    std::shared_ptr<PLPulseBackend> held = owned;   // the last owner, dropped by the handler
    owned.reset();
    std::atomic<bool> ended{false};
    held->setDevicesChangedHandler([&, weak] {
        std::shared_ptr<PLPulseBackend> last;
        {
            std::lock_guard g(m);
            last = std::move(held);
        }
        last.reset();   // the backend ends here, on its notifier thread
        ended = weak.expired();
    });
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), "sink_name=" + second});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(PLWaitFor([&] { return ended.load(); }));
    pactl({QStringLiteral("unload-module"), module});
}

TEST_F(PulseAudio, ASinePlayedIntoTheNullSinkIsReadBackFromItsMonitor)
{
    std::atomic<int> calls{0};
    auto stream = backend->openOutput({"pulse:" + sink, 2, 48000, 512},
                                      [&calls, phase = 0.0](float* out, std::uint32_t frames, std::uint64_t) mutable {
                                          for (std::uint32_t i = 0; i < frames; ++i) {
                                              out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(phase));
                                              phase += 2 * M_PI * 440 / 48000;
                                          }
                                          ++calls;
                                      });
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(stream->currentDeviceUID(), "pulse:" + sink);
    EXPECT_EQ(stream->format().maxFrames, 512u);

    const float peak = monitorPeak(0.5f);
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    EXPECT_GT(calls.load(), 0);

    // The monitor as an input: what plays into the sink comes back.
    std::atomic<float> heard{0};
    auto input = backend->openInput({"pulse:" + sink + ".monitor", 2, 48000, 512},
                                    [&](const float* s, std::uint32_t frames, std::uint64_t) {
                                        float p = 0;
                                        for (std::uint32_t i = 0; i < 2 * frames; ++i)
                                            p = std::max(p, std::fabs(s[i]));
                                        heard = p;
                                    });
    ASSERT_TRUE(input);
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(heard - 0.5f) < 0.05f; })) << heard.load();
}

// pacat plays a sine of its own; its sink input is captured alone, and our own output is no
// application of the list.
TEST_F(PulseAudio, CapturesOneApplicationThroughItsSinkInput)
{
    const QString raw = own.writeSine(0.25f, 30);   // 30 s: plays for the whole test
    ASSERT_FALSE(raw.isEmpty());
    const int before = changes;   // programs coming are told (the calls may be one for both streams)
    auto ours = backend->openOutput({"pulse:" + sink, 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        for (std::uint32_t i = 0; i < 2 * frames; ++i)
            out[i] = 0.5f;   // a level pacat's stream does not have
    });
    ASSERT_TRUE(ours);
    QProcess pacat;
    ASSERT_TRUE(PLAudioPulseTestServer::play(pacat, address, raw, sink));
    const qint64 pacatID = pacat.processId();
    const auto playing = [&](qint64 processID) {
        const QList<PLAudioApplicationInfo> apps = backend->applications();
        const auto at = std::find_if(apps.begin(), apps.end(), [&](const PLAudioApplicationInfo& a) { return a.processID == processID; });
        return at == apps.end() ? PLAudioApplicationInfo{} : *at;
    };
    PLAudioApplicationInfo app;
    EXPECT_TRUE(PLWaitFor([&] { return !(app = playing(pacatID)).id.isEmpty(); }));
    EXPECT_TRUE(playing(getpid()).id.isEmpty());   // ours left out
    EXPECT_GT(changes.load(), before);
    std::atomic<float> heard{0};
    auto capture = backend->openApplicationCapture(app.id, {QString(), 2, 48000, 512},
                                                   [&](const float* s, std::uint32_t frames, std::uint64_t) {
                                                       float p = 0;
                                                       for (std::uint32_t i = 0; i < 2 * frames; ++i)
                                                           p = std::max(p, std::fabs(s[i]));
                                                       heard = p;
                                                   });
    ASSERT_TRUE(capture);
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(heard - 0.25f) < 0.03f; })) << heard.load();
    pacat.kill();
    pacat.waitForFinished(5000);
    EXPECT_TRUE(PLWaitFor([&] { return playing(pacatID).id.isEmpty(); }));
    EXPECT_FALSE(backend->openApplicationCapture(app.id, {}, [](const float*, std::uint32_t, std::uint64_t) {}));
}

// The server moves a stream whose sink goes onto its default sink, and the server's restart:
// cases with a server of their own.
class PulseAudioOwnServer : public PulseAudio {
protected:
    bool needsOwnServer() const override { return true; }
};

TEST_F(PulseAudioOwnServer, AStreamWhoseSinkGoesPlaysOnTheDefaultAndGoesBack)
{
    const QStringList load = {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), "sink_name=" + second};
    QString module = pactl(load);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(PLWaitFor([&] { return listed(backend->devices(), "pulse:" + second); }));
    PLLogCapture log;
    auto stream = backend->openOutput({"pulse:" + second, 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        std::fill(out, out + 2 * frames, 0.3f);
    });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->currentDeviceUID(), "pulse:" + second);
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(PLWaitFor([&] { return stream->isRunning() && stream->currentDeviceUID() == "pulse:" + sink; }))
        << qPrintable(stream->currentDeviceUID());
    EXPECT_NEAR(monitorPeak(0.3f), 0.3f, 0.05f);
    module = pactl(load);
    EXPECT_TRUE(PLWaitFor([&] { return stream->currentDeviceUID() == "pulse:" + second; })) << qPrintable(stream->currentDeviceUID());
    // The server reports the stream's new sink before the follow that moved it has logged the move.
    const QByteArray gone = ("is gone; the stream uses \"pulse:" + sink + "\"").toLocal8Bit();
    const QByteArray back = ("is back on \"pulse:" + second + "\"").toLocal8Bit();
    EXPECT_TRUE(PLWaitFor([&] { return log.count(back.constData()) > 0; }));
    EXPECT_EQ(log.count(gone.constData()), 1);
    EXPECT_EQ(log.count(back.constData()), 1);
}

TEST_F(PulseAudioOwnServer, AStreamResumesWhenTheServerIsBack)
{
    auto stream = backend->openOutput({QString(), 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        std::fill(out, out + 2 * frames, 0.3f);
    });
    ASSERT_TRUE(stream);
    EXPECT_NEAR(monitorPeak(0.3f), 0.3f, 0.05f);
    PLLogCapture log;
    stopServer();
    EXPECT_TRUE(PLWaitFor([&] { return !backend->isAvailable() && !stream->isRunning(); }));
    EXPECT_TRUE(backend->devices().isEmpty());
    EXPECT_FALSE(backend->openOutput({}, [](float*, std::uint32_t, std::uint64_t) {}));
    ASSERT_TRUE(startServer());
    EXPECT_TRUE(PLWaitFor([&] { return backend->isAvailable() && stream->isRunning(); }));
    EXPECT_NEAR(monitorPeak(0.3f), 0.3f, 0.05f);
    EXPECT_EQ(log.count("the server went away"), 1);
    EXPECT_EQ(log.count("no server ("), 0);   // the outage was said once
}

} // namespace
