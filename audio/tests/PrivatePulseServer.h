/*
 * Runs a throwaway pulseaudio process and a pacat client that plays into it, with environment
 * variables pointing the server into a temporary folder, away from the user's own. start() must
 * succeed before playSine(), since it sets the socket address pacat is given. The folder is
 * declared before the processes and so outlives them on destruction.
 */
#pragma once
// A Pulse server of the test's own (one null sink, the default output, on a socket in a temporary
// folder), and pacat playing a sine into it as another program would.
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

class PrivatePulseServer {
public:
    // Empty when it started, else why not.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
            return QStringLiteral("pulseaudio and pulseaudio-utils are not installed (scripts/setup installs them)");
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString conf = dir.filePath(QStringLiteral("pa.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("no configuration");
        file.write("load-module module-null-sink sink_name=mirx_null rate=48000\n"
                   "load-module module-native-protocol-unix\n");
        file.close();
        // Must name the socket the server creates in PULSE_RUNTIME_PATH, set to the same folder
        // below.
        address = QStringLiteral("unix:") + dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Staying in the foreground keeps the server a child that terminate() can reach, -n leaves
        // out the default startup script, and an idle time of -1 stops it from exiting while no
        // client is connected.
        server.start(QStringLiteral("pulseaudio"), {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("-F"), conf,
                                                   QStringLiteral("--exit-idle-time=-1")});
        // A started process is not yet listening; the socket file appears only once the protocol
        // module has loaded, so wait for that too.
        if (!server.waitForStarted() || !PLWaitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("native"))); }))
            return QStringLiteral("the Pulse server did not start here: ") + QString::fromUtf8(server.readAll());
        return {};
    }
    ~PrivatePulseServer()
    {
        // The player stops before the server it is connected to.
        for (QProcess* p : {&player, &server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            p->waitForFinished();
        }
    }
    // pacat plays a sine of that peak for a minute; its process id.
    qint64 playSine(float peak)
    {
        QFile raw(dir.filePath(QStringLiteral("sine.raw")));
        if (!raw.open(QIODevice::WriteOnly))
            return 0;
        // 60 s of stereo at 48000 is 5,760,000 floats, about 23 MB in memory and on disk.
        std::vector<float> samples(48000 * 2 * 60);
        for (std::size_t i = 0; i < samples.size() / 2; ++i)
            samples[2 * i] = samples[2 * i + 1] = float(peak * std::sin(2 * M_PI * 300 * double(i) / 48000));
        raw.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        // Closing flushes the samples, so pacat finds the whole file.
        raw.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address);
        player.setProcessEnvironment(env);
        player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--format=float32le"), QStringLiteral("--channels=2"),
                                               QStringLiteral("--rate=48000"), QStringLiteral("--raw"), raw.fileName()});
        // Zero means failure, here as above when the file cannot be opened.
        return player.waitForStarted() ? player.processId() : 0;
    }

    QTemporaryDir dir;
    QProcess server, player;
    QString address;
};
