#pragma once
// Another program on the JACK server the tests run on: a client that plays a 441 Hz sine of a given
// level on its two output ports, which the built-in devices controller lists as an input device
// "jack:<client name>". Its process callback runs on JACK's thread and only writes its ports.
#include <QString>

#include <jack/jack.h>

#include <cmath>
#include <cstdint>
#include <string>

// Plays a sine of `level` on two output ports.
class JackSineClient {
public:
    JackSineClient(const char* name, float level) : level_(level)
    {
        jack_status_t status{};
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (!client_)
            return;
        ok_ = true;
        for (int i = 0; i < 2; ++i)
            ok_ = ok_ && (ports_[i] = jack_port_register(client_, ("out_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                         JackPortIsOutput, 0));
        jack_set_process_callback(client_, &JackSineClient::process, this);
        ok_ = ok_ && jack_activate(client_) == 0;
    }
    ~JackSineClient()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return ok_; }
    QString clientName() const { return client_ ? QString::fromUtf8(jack_get_client_name(client_)) : QString(); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackSineClient*>(arg);
        for (int i = 0; i < 2; ++i) {
            auto* b = static_cast<float*>(jack_port_get_buffer(self->ports_[i], frames));
            for (jack_nframes_t k = 0; k < frames; ++k)
                b[k] = self->level_ * float(std::sin(2 * M_PI * 441.0 * double(self->frame_ + k) / 48000.0));
        }
        self->frame_ += frames;
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {};
    bool ok_ = false;
    const float level_;
    uint64_t frame_ = 0;
};
