#pragma once
// The data byte of a MIDI timecode quarter frame: piece 0-7 of the labels of a time (whole
// frames at `frames` a second, hours mod 24, a negative or unknown time is 0), the last piece
// with the rate code (0-3). Pure: the JACK process callback builds its quarter frames with it.
#include <algorithm>
#include <cmath>
#include <cstdint>

struct PLMIDIQuarterFrame {
    struct Labels {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
    };

    static Labels labels(double t, int frames)
    {
        Labels l;
        if (!(t > 0) || !std::isfinite(t) || frames <= 0)
            return l;
        // The tolerance on the whole count: a time a hair below a whole second carries into it.
        const double total = std::floor(t * frames + 0.000001);
        const double whole = std::floor(total / frames);
        l.frames = std::clamp(int(total - whole * frames), 0, frames - 1);
        const auto s = static_cast<long long>(std::fmod(whole, 86400.0));
        l.seconds = int(s % 60);
        l.minutes = int((s / 60) % 60);
        l.hours = int(s / 3600);
        return l;
    }

    static std::uint8_t data(int piece, double seconds, int frames, int rateCode)
    {
        const Labels l = labels(seconds, frames);
        int nibble = 0;
        switch (piece & 7) {
        case 0: nibble = l.frames & 0x0F; break;
        case 1: nibble = (l.frames >> 4) & 0x01; break;
        case 2: nibble = l.seconds & 0x0F; break;
        case 3: nibble = (l.seconds >> 4) & 0x03; break;
        case 4: nibble = l.minutes & 0x0F; break;
        case 5: nibble = (l.minutes >> 4) & 0x03; break;
        case 6: nibble = l.hours & 0x0F; break;
        default: nibble = ((l.hours >> 4) & 0x01) | ((rateCode & 3) << 1); break;
        }
        return std::uint8_t(((piece & 7) << 4) | nibble);
    }
};
