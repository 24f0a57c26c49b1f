#pragma once
// A PipeWire daemon of a test's own, listening in the run's private socket folder, which the
// shared test main names in PIPEWIRE_RUNTIME_DIR before any thread starts (the environment is
// never changed here: GL and PipeWire threads read it). One at a time per test program. A
// minimal configuration without D-Bus or a session manager, with a dummy driver so that linked
// nodes run. Restartable, to test a daemon that goes away and comes back. Video peers are
// GStreamer pipelines started through peer().
#include "platform/testing/PLChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

class PLPipeWireDaemon {
public:
    PLPipeWireDaemon()
    {
        QFile conf(dir_.filePath(QStringLiteral("pipewire.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(kConfig);
        conf.close();
    }
    ~PLPipeWireDaemon()
    {
        peers_.clear();
        stop();
    }

    static bool installed() { return PLChildProcess::execute(QStringLiteral("pipewire"), {QStringLiteral("--version")}, 10000) == 0; }

    // True once its socket is there.
    bool start()
    {
        if (runtimeDir().isEmpty())
            return false;
        daemon_ = std::make_unique<PLChildProcess>();
        if (!daemon_->start(QStringLiteral("pipewire"), {QStringLiteral("-c"), dir_.filePath(QStringLiteral("pipewire.conf"))}))
            return false;
        const QString socket = runtimeDir() + QStringLiteral("/pipewire-0");
        for (int i = 0; i < 1000; ++i) {
            if (QFile::exists(socket))
                return true;
            if (!daemon_->isRunning())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void stop()
    {
        if (!daemon_)
            return;
        daemon_->kill();
        daemon_->waitForFinished(5000);
        daemon_.reset();
        QFile::remove(runtimeDir() + QStringLiteral("/pipewire-0"));
        QFile::remove(runtimeDir() + QStringLiteral("/pipewire-0.lock"));
    }
    QString errors() const
    {
        if (runtimeDir().isEmpty())
            return QStringLiteral("PIPEWIRE_RUNTIME_DIR is not set (the shared test main sets it)");
        return daemon_ ? daemon_->readAllStandardError() : QString();
    }

    // A GStreamer pipeline ("videotestsrc ! ... ! pipewiresink"), running until dropped.
    PLChildProcess* peer(const QString& pipeline)
    {
        auto p = std::make_unique<PLChildProcess>();
        if (!p->start(QStringLiteral("gst-launch-1.0"), pipeline.split(QLatin1Char(' '), Qt::SkipEmptyParts)))
            return nullptr;
        peers_.push_back(std::move(p));
        return peers_.back().get();
    }
    void dropPeer(PLChildProcess* p)
    {
        std::erase_if(peers_, [p](const auto& q) { return q.get() == p; });
    }
    // A folder of this daemon's for a test's files.
    QString path() const { return dir_.path(); }
    static QString runtimeDir() { return qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR"); }

private:
    static constexpr const char* kConfig = R"(context.properties = {
    support.dbus = false
    core.daemon = true
    core.name = pipewire-0
}
context.spa-libs = {
    support.* = support/libspa-support
    video.convert.* = videoconvert/libspa-videoconvert
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 }
    }
]
)";
    QTemporaryDir dir_;
    std::unique_ptr<PLChildProcess> daemon_;
    std::vector<std::unique_ptr<PLChildProcess>> peers_;
};
