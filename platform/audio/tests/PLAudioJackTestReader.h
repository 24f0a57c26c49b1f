#pragma once
// Another program on a JACK server, for the audio tests: a plain JACK client (the jack C API, not
// our layer) with audio input ports "in_1".."in_N" whose last cycle's peak per port it keeps.
// It never starts a server. Test code: the process callback only stores atomics.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <jack/jack.h>

#include "platform/testing/PLWaitFor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <thread>

class PLAudioJackTestReader {
public:
    static constexpr int kPorts = 2;

    // server empty: the default server.
    explicit PLAudioJackTestReader(const char* name, const QString& server = QString())
    {
        jack_status_t status{};
        const QByteArray s = server.toUtf8();
        client_ = server.isEmpty() ? jack_client_open(name, JackNoStartServer, &status)
                                   : jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status, s.constData());
        if (!client_)
            return;
        ok_ = true;
        for (int i = 0; i < kPorts; ++i)
            ok_ = ok_ && (ports_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        jack_set_process_callback(client_, &PLAudioJackTestReader::process, this);
        jack_on_shutdown(client_, [](void* arg) { static_cast<PLAudioJackTestReader*>(arg)->lost_.store(true); }, this);
        ok_ = ok_ && jack_activate(client_) == 0;
    }
    ~PLAudioJackTestReader()
    {
        if (client_) {
            if (!lost_.load())   // a client whose server is gone is only closed
                jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    PLAudioJackTestReader(const PLAudioJackTestReader&) = delete;
    PLAudioJackTestReader& operator=(const PLAudioJackTestReader&) = delete;

    bool ok() const { return ok_; }
    QString clientName() const { return client_ ? QString::fromUtf8(jack_get_client_name(client_)) : QString(); }
    float peak(int port) const { return peak_[port].load(); }
    // Both ports' peaks near `level` in the same cycle.
    bool hears(float level, float tolerance = 0.05f) const
    {
        for (int i = 0; i < kPorts; ++i)
            if (std::fabs(peak(i) - level) > tolerance)
                return false;
        return true;
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<PLAudioJackTestReader*>(arg);
        for (int i = 0; i < kPorts; ++i) {
            const auto* b = static_cast<const float*>(jack_port_get_buffer(self->ports_[i], frames));
            float p = 0;
            for (jack_nframes_t k = 0; b && k < frames; ++k)
                p = std::max(p, std::fabs(b[k]));
            self->peak_[i].store(p);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[kPorts] = {};
    std::atomic<float> peak_[kPorts] = {};
    std::atomic<bool> lost_{false};
    bool ok_ = false;
};

// A JACK dummy server of its own for a test that stops and starts it.
class PLAudioJackTestServer {
public:
    explicit PLAudioJackTestServer(QString name) : name_(std::move(name)) {}
    ~PLAudioJackTestServer() { stop(); }
    const QString& name() const { return name_; }

    // A server that ends at once (another jackd starting beside it) is started again, ten times
    // at most.
    bool start()
    {
        // The server ends with this process, also when it is killed (a test past its time): a
        // server left behind takes one of the few places libjack has for servers on the machine.
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
            process_.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name_, QStringLiteral("-d"),
                                                     QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
                                                     QStringLiteral("-p"), QStringLiteral("256")});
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
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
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
    QProcess process_;
};
