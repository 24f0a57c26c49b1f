#pragma once
// Another program on the JACK server the tests run on: a client that plays a 441 Hz sine of a given
// level on its two output ports, which the built-in devices controller lists as an input device
// "jack:<client name>". Its process callback runs on JACK's thread and only writes its ports.
#include "platform/audio/tests/PLAudioJackTestReader.h"

#include <cmath>
#include <cstdint>

// Plays a sine of `level` on two output ports (server empty: the default server).
class JackSineClient : public PLAudioJackTestClient {
public:
    JackSineClient(const char* name, float level, const QString& server = QString()) : level_(level)
    {
        open(name, server, true, &JackSineClient::process, this);
    }
    ~JackSineClient() { close(); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackSineClient*>(arg);
        for (int i = 0; i < kPorts; ++i) {
            auto* b = static_cast<float*>(jack_port_get_buffer(self->ports_[i], frames));
            for (jack_nframes_t k = 0; k < frames; ++k)
                b[k] = self->level_ * float(std::sin(2 * M_PI * 441.0 * double(self->frame_ + k) / 48000.0));
        }
        self->frame_ += frames;
        return 0;
    }
    const float level_;
    uint64_t frame_ = 0;
};
