#pragma once
// Another program on the JACK server, for the audio tests: a plain JACK client (the jack C API,
// not our layer) with a MIDI output port "out" and input port "in". send() puts one event into
// the next process cycle; received() gives the events that reached "in". It joins the default
// server (JACK_DEFAULT_SERVER) and never starts one. Test code: the process callback only moves
// bytes through lock-free ring buffers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include "platform/basics/tests/PLJackTestInputGuard.h"
#include "platform/testing/PLWaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

// The dummy server runs without real-time priority: on a busy machine it drops whole cycles (an
// xrun), and the MIDI events of such a cycle are gone. So a test sends again until what it waits
// for has arrived, forgetting what it heard before each try.
inline bool PLMIDIDeliver(const std::function<void()>& send, const std::function<bool()>& arrived,
                          const std::function<void()>& forget = {}, int tries = 10)
{
    for (int i = 0; i < tries; ++i) {
        if (forget)
            forget();
        send();
        if (PLWaitFor(arrived, std::chrono::seconds(1)))
            return true;
    }
    return false;
}

class PLMIDIJackTestPeer {
public:
    explicit PLMIDIJackTestPeer(const char* name)
    {
        jack_status_t status{};
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (!client_)
            return;
        toSend_ = jack_ringbuffer_create(1 << 16);
        received_ = jack_ringbuffer_create(1 << 16);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        guard_.emplace(client_);
        jack_set_process_callback(client_, &PLMIDIJackTestPeer::process, this);
        jack_on_shutdown(client_, [](void* self) { static_cast<PLMIDIJackTestPeer*>(self)->lost_.store(true); }, this);
        ok_ = out_ && in_ && jack_activate(client_) == 0;
    }
    ~PLMIDIJackTestPeer()
    {
        if (guard_)
            guard_->stop();
        // A client whose server went away is left to the end of the process, with the buffers its
        // threads may still read: libjack's close of it has crashed and hung for good.
        if (lost_.load())
            return;
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        if (toSend_)
            jack_ringbuffer_free(toSend_);
        if (received_)
            jack_ringbuffer_free(received_);
    }
    PLMIDIJackTestPeer(const PLMIDIJackTestPeer&) = delete;
    PLMIDIJackTestPeer& operator=(const PLMIDIJackTestPeer&) = delete;

    bool ok() const { return ok_; }
    QString clientName() const { return client_ ? QString::fromUtf8(jack_get_client_name(client_)) : QString(); }
    QString outPort() const { return clientName() + QStringLiteral(":out"); }
    QString inPort() const { return clientName() + QStringLiteral(":in"); }

    // One event of up to 255 bytes, sent as given (whole or not).
    bool send(const QByteArray& bytes)
    {
        if (bytes.isEmpty() || bytes.size() > 255)
            return false;
        std::lock_guard g(sendLock_);   // one writer of the ring
        const std::uint8_t n = std::uint8_t(bytes.size());
        if (jack_ringbuffer_write_space(toSend_) < 1 + std::size_t(n))
            return false;
        jack_ringbuffer_write(toSend_, reinterpret_cast<const char*>(&n), 1);
        jack_ringbuffer_write(toSend_, bytes.constData(), n);
        return true;
    }
    // Events that reached "in" since the last call.
    QList<QByteArray> takeReceived()
    {
        QList<QByteArray> out;
        std::uint8_t n = 0;
        while (jack_ringbuffer_read_space(received_) >= 1) {
            jack_ringbuffer_peek(received_, reinterpret_cast<char*>(&n), 1);
            if (jack_ringbuffer_read_space(received_) < 1 + std::size_t(n))
                break;
            jack_ringbuffer_read_advance(received_, 1);
            QByteArray b(n, '\0');
            jack_ringbuffer_read(received_, b.data(), n);
            out.append(b);
        }
        return out;
    }
    bool connect(const QString& from, const QString& to)
    {
        return client_ && jack_connect(client_, from.toUtf8().constData(), to.toUtf8().constData()) == 0;
    }
    // Every MIDI port of the server that takes input (true) or gives output.
    QStringList ports(bool inputs) const
    {
        QStringList out;
        const char** p = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
        for (const char** i = p; i && *i; ++i)
            out.append(QString::fromUtf8(*i));
        if (p)
            jack_free(p);
        return out;
    }
    jack_port_t* addOutput(const char* name)
    {
        return jack_port_register(client_, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    void removePort(jack_port_t* port) { jack_port_unregister(client_, port); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<PLMIDIJackTestPeer*>(arg);
        void* outBuf = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(outBuf);
        std::uint8_t n = 0;
        jack_nframes_t t = 0;
        while (jack_ringbuffer_read_space(self->toSend_) >= 1) {
            jack_ringbuffer_peek(self->toSend_, reinterpret_cast<char*>(&n), 1);
            if (jack_ringbuffer_read_space(self->toSend_) < 1 + std::size_t(n))
                break;
            jack_ringbuffer_read_advance(self->toSend_, 1);
            char bytes[256];
            jack_ringbuffer_read(self->toSend_, bytes, n);
            jack_midi_event_write(outBuf, t < frames ? t++ : frames - 1, reinterpret_cast<jack_midi_data_t*>(bytes), n);
        }
        if (!self->guard_->readable())
            return 0;
        void* inBuf = jack_port_get_buffer(self->in_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(inBuf);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, inBuf, i) != 0 || e.size == 0 || e.size > 255)
                continue;
            if (jack_ringbuffer_write_space(self->received_) < 1 + e.size)
                break;
            const std::uint8_t size = std::uint8_t(e.size);
            jack_ringbuffer_write(self->received_, reinterpret_cast<const char*>(&size), 1);
            jack_ringbuffer_write(self->received_, reinterpret_cast<const char*>(e.buffer), e.size);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_ringbuffer_t* toSend_ = nullptr;
    jack_ringbuffer_t* received_ = nullptr;
    std::optional<PLJackTestInputGuard> guard_;   // of "in", while the client is open
    std::mutex sendLock_;
    std::atomic<bool> lost_{false};
    bool ok_ = false;
};
