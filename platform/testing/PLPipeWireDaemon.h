#pragma once
// A PipeWire daemon of a test's own: a private runtime folder (XDG_RUNTIME_DIR is pointed at it
// for this process and the programs it starts) and a minimal configuration without D-Bus or a
// session manager, with a dummy driver so that linked nodes run. Restartable, to test a daemon
// that goes away and comes back. Video peers are GStreamer pipelines started through peer().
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
        QDir(dir_.path()).mkpath(QStringLiteral("conf"));
        QFile conf(dir_.filePath(QStringLiteral("conf/pipewire.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(kConfig);
        conf.close();
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
        qunsetenv("PIPEWIRE_REMOTE");
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }
    ~PLPipeWireDaemon()
    {
        peers_.clear();
        stop();
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    static bool installed() { return PLChildProcess::execute(QStringLiteral("pipewire"), {QStringLiteral("--version")}, 10000) == 0; }

    // True once its socket is there.
    bool start()
    {
        daemon_ = std::make_unique<PLChildProcess>();
        if (!daemon_->start(QStringLiteral("pipewire"), {QStringLiteral("-c"), dir_.filePath(QStringLiteral("conf/pipewire.conf"))}))
            return false;
        const QString socket = dir_.filePath(QStringLiteral("pipewire-0"));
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
        QFile::remove(dir_.filePath(QStringLiteral("pipewire-0")));
        QFile::remove(dir_.filePath(QStringLiteral("pipewire-0.lock")));
    }
    QString errors() const { return daemon_ ? daemon_->readAllStandardError() : QString(); }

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
    QString path() const { return dir_.path(); }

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
    QByteArray oldRuntime_;
    bool hadRuntime_ = false;
    std::unique_ptr<PLChildProcess> daemon_;
    std::vector<std::unique_ptr<PLChildProcess>> peers_;
};
