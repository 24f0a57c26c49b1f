#include "platform/audio/PLPulseBackend.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

// A Pulse server of the test's own with one null sink, on a socket in a temporary folder.
class PulseAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed (scripts/setup installs them)";
        ASSERT_TRUE(dir.isValid());
        conf = dir.filePath(QStringLiteral("pa.conf"));
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("load-module module-null-sink sink_name=mirx_null rate=48000\n"
                   "load-module module-native-protocol-unix\n");
        file.close();
        address = QStringLiteral("unix:") + dir.filePath(QStringLiteral("native"));
        if (!startServer())
            GTEST_SKIP() << "the Pulse server did not start here: " << server.readAll().constData();
        backend = std::make_unique<PLPulseBackend>(QStringLiteral("MirxAudioTest"), address);
        backend->setDevicesChangedHandler([this] { ++changes; });
    }
    void TearDown() override
    {
        backend.reset();
        stopServer();
    }
    bool startServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("pulseaudio"), {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("-F"), conf,
                                                   QStringLiteral("--exit-idle-time=-1")});
        return server.waitForStarted() && PLWaitFor([&] { return pactl({QStringLiteral("info")}).contains("mirx_null"); });
    }
    void stopServer()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        server.waitForFinished();
    }
    // The peak of what the null sink's monitor gives, read with parec until it is near `level`.
    float monitorPeak(float level)
    {
        QProcess parec;
        parec.setProcessEnvironment(toolEnvironment());
        parec.start(QStringLiteral("parec"), {QStringLiteral("--device=mirx_null.monitor"), QStringLiteral("--format=float32le"),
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
        parec.waitForFinished();
        return peak;
    }
    // pactl/parec against our server.
    QProcessEnvironment toolEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address);
        return env;
    }
    QString pactl(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(toolEnvironment());
        p.start(QStringLiteral("pactl"), args);
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static bool listed(const QList<PLAudioDeviceInfo>& list, const QString& uid)
    {
        return std::any_of(list.begin(), list.end(), [&](const PLAudioDeviceInfo& d) { return d.uid == uid; });
    }

    QTemporaryDir dir;
    QString conf;
    QProcess server;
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
    const PLAudioDeviceInfo sink = find(QStringLiteral("pulse:mirx_null"));
    const PLAudioDeviceInfo monitor = find(QStringLiteral("pulse:mirx_null.monitor"));
    EXPECT_EQ(sink.outputChannels, 2);
    EXPECT_EQ(sink.inputChannels, 0);
    EXPECT_EQ(sink.sampleRates, QList<double>{48000});
    EXPECT_EQ(monitor.inputChannels, 2);
    EXPECT_TRUE(monitor.virtualDevice);
    EXPECT_EQ(backend->defaultOutputUID(), "pulse:mirx_null");

    const int before = changes;
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=mirx_second")});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(PLWaitFor([&] { return changes > before && listed(backend->devices(), QStringLiteral("pulse:mirx_second")); }));
    const int loaded = changes;
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(PLWaitFor([&] { return changes > loaded && !listed(backend->devices(), QStringLiteral("pulse:mirx_second")); }));
}

TEST_F(PulseAudio, ASinePlayedIntoTheNullSinkIsReadBackFromItsMonitor)
{
    std::atomic<int> calls{0};
    auto stream = backend->openOutput({QStringLiteral("pulse:mirx_null"), 2, 48000, 512},
                                      [&calls, phase = 0.0](float* out, std::uint32_t frames, std::uint64_t) mutable {
                                          for (std::uint32_t i = 0; i < frames; ++i) {
                                              out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(phase));
                                              phase += 2 * M_PI * 440 / 48000;
                                          }
                                          ++calls;
                                      });
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(stream->currentDeviceUID(), "pulse:mirx_null");
    EXPECT_EQ(stream->format().maxFrames, 512u);

    const float peak = monitorPeak(0.5f);
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    EXPECT_GT(calls.load(), 0);

    // The monitor as an input: what plays into the sink comes back.
    std::atomic<float> heard{0};
    auto input = backend->openInput({QStringLiteral("pulse:mirx_null.monitor"), 2, 48000, 512},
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
    QFile raw(dir.filePath(QStringLiteral("sine.raw")));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    std::vector<float> samples(48000 * 2 * 30);   // 30 s: plays for the whole test
    for (std::size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(0.25 * std::sin(2 * M_PI * 300 * double(i) / 48000));
    raw.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    raw.close();
    const int before = changes;   // programs coming are told (the calls may be one for both streams)
    auto ours = backend->openOutput({QString(), 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        for (std::uint32_t i = 0; i < 2 * frames; ++i)
            out[i] = 0.5f;   // a level pacat's stream does not have
    });
    ASSERT_TRUE(ours);
    QProcess pacat;
    pacat.setProcessEnvironment(toolEnvironment());
    pacat.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--format=float32le"), QStringLiteral("--channels=2"),
                                          QStringLiteral("--rate=48000"), QStringLiteral("--raw"), raw.fileName()});
    ASSERT_TRUE(pacat.waitForStarted());
    PLAudioApplicationInfo app;
    EXPECT_TRUE(PLWaitFor([&] {
        const QList<PLAudioApplicationInfo> apps = backend->applications();
        for (const PLAudioApplicationInfo& a : apps)
            if (a.processID == pacat.processId())
                app = a;
        return !app.id.isEmpty() && apps.size() == 1;   // ours left out
    }));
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
    pacat.waitForFinished();
    EXPECT_TRUE(PLWaitFor([&] { return backend->applications().isEmpty(); }));
    EXPECT_FALSE(backend->openApplicationCapture(app.id, {}, [](const float*, std::uint32_t, std::uint64_t) {}));
}

TEST_F(PulseAudio, AStreamWhoseSinkGoesPlaysOnTheDefaultAndGoesBack)
{
    const QStringList load = {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=mirx_second")};
    QString module = pactl(load);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(PLWaitFor([&] { return listed(backend->devices(), QStringLiteral("pulse:mirx_second")); }));
    PLLogCapture log;
    auto stream = backend->openOutput({QStringLiteral("pulse:mirx_second"), 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        std::fill(out, out + 2 * frames, 0.3f);
    });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->currentDeviceUID(), "pulse:mirx_second");
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(PLWaitFor([&] { return stream->isRunning() && stream->currentDeviceUID() == "pulse:mirx_null"; }))
        << qPrintable(stream->currentDeviceUID());
    EXPECT_NEAR(monitorPeak(0.3f), 0.3f, 0.05f);
    module = pactl(load);
    EXPECT_TRUE(PLWaitFor([&] { return stream->currentDeviceUID() == "pulse:mirx_second"; })) << qPrintable(stream->currentDeviceUID());
    EXPECT_EQ(log.count("is gone; the stream uses \"pulse:mirx_null\""), 1);
    EXPECT_EQ(log.count("is back on \"pulse:mirx_second\""), 1);
}

TEST_F(PulseAudio, AStreamResumesWhenTheServerIsBack)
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
