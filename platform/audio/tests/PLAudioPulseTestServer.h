#pragma once
// A Pulse server of the test's own, for the audio tests: one null sink (the default output) on a
// socket in a temporary folder, pactl against it, and pacat playing a sine into it as another
// program would. Test code: one thread.
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

class PLAudioPulseTestServer {
public:
    // Empty when it started with a null sink of that name, else why not.
    QString start(const QString& sinkName = QStringLiteral("mirx_null"))
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            return QStringLiteral("pulseaudio and pulseaudio-utils are not installed (scripts/setup installs them)");
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        sink = sinkName;
        conf = dir.filePath(QStringLiteral("pa.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("no configuration");
        file.write("load-module module-null-sink sink_name=" + sink.toUtf8() + " rate=48000\nload-module module-native-protocol-unix\n");
        file.close();
        address = QStringLiteral("unix:") + dir.filePath(QStringLiteral("native"));
        if (!restart())
            return QStringLiteral("the Pulse server did not start here: ") + QString::fromUtf8(server.readAll());
        return {};
    }
    // Starts the server again after stop(); true once it answers with its sink.
    bool restart()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("pulseaudio"), {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("-F"), conf,
                                                   QStringLiteral("--exit-idle-time=-1")});
        return server.waitForStarted() && PLWaitFor([&] { return pactl({QStringLiteral("info")}).contains(sink); });
    }
    static void stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    void stop() { stop(server); }
    ~PLAudioPulseTestServer()
    {
        stop(player);
        stop(server);
    }

    // pactl/pacat/parec against this server (or the one at `at`).
    QProcessEnvironment toolEnvironment() const { return toolEnvironment(address); }
    static QProcessEnvironment toolEnvironment(const QString& at)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), at);
        return env;
    }
    QString pactl(const QStringList& args) const { return pactl(address, args); }
    static QString pactl(const QString& at, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(toolEnvironment(at));
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(10000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // A raw file of a 300 Hz stereo sine of that peak, 48 kHz float; empty when it cannot be written.
    QString writeSine(float peak, int seconds)
    {
        QFile raw(dir.filePath(QStringLiteral("sine.raw")));
        if (!raw.open(QIODevice::WriteOnly))
            return {};
        std::vector<float> samples(std::size_t(48000) * 2 * seconds);
        for (std::size_t i = 0; i < samples.size() / 2; ++i)
            samples[2 * i] = samples[2 * i + 1] = float(peak * std::sin(2 * M_PI * 300 * double(i) / 48000));
        raw.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        return raw.fileName();
    }
    // pacat (`p`) plays the raw file into the sink (empty: the default one) of the server at `at`.
    static bool play(QProcess& p, const QString& at, const QString& raw, const QString& device = {})
    {
        p.setProcessEnvironment(toolEnvironment(at));
        QStringList args{QStringLiteral("--playback")};
        if (!device.isEmpty())
            args << QStringLiteral("--device=") + device;
        args << QStringLiteral("--format=float32le") << QStringLiteral("--channels=2") << QStringLiteral("--rate=48000") << QStringLiteral("--raw") << raw;
        p.start(QStringLiteral("pacat"), args);
        return p.waitForStarted();
    }
    // pacat plays a sine of that peak for a minute; its process id.
    qint64 playSine(float peak)
    {
        const QString raw = writeSine(peak, 60);
        return !raw.isEmpty() && play(player, address, raw) ? player.processId() : 0;
    }

    QTemporaryDir dir;
    QProcess server, player;
    QString sink, conf, address;
};
