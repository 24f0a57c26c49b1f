#pragma once
// Another program on the JACK server the tests run on: a client that plays a 441 Hz sine of a given
// level on its two output ports, which the built-in devices controller lists as an input device
// "jack:<client name>". It is the audio tests' peer program, in a process of its own.
#include "platform/audio/tests/PLAudioJackTestReader.h"

// Plays a sine of `level` on two output ports (server empty: the default server).
class JackSineClient : public PLAudioJackTestClient {
public:
    JackSineClient(const char* name, float level, const QString& server = QString())
    {
        open(name, server, {QStringLiteral("play"), QString::number(double(level))});
    }
};
