// Feeds the MIDI clock follower a stream of transport events as a sender (or anything writing to
// the follower's nodes) may deliver them. Two header bytes pick the meter (beats, divisions) and
// a third whether the MIDI system stamps arrivals (JACK) or the follower times them on handling.
// Then events: a status byte, its data, and a time delta (nanoseconds, 7 bits a byte, the high
// bit for more):
//   F8 clock, FA start, FB continue, FC stop, F2 lsb msb song position (8 bits each, so past
//   the 14 bits too), F4 + 8 bytes a song position as any double (an OSC sender's),
//   F9 b a meter change, FF the stamps start over (a restarted server).
// After every event: the position is finite and within the measure, the count never negative,
// the division within the meter, and a measured tempo finite and within the clock's range.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/timing/models/ClockDSMIDIFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint64_t kLongest = std::uint64_t(1) << 62;   // ns, some 146 years

struct Reader {
    const uint8_t* data;
    size_t size;
    bool more() const { return size > 0; }
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    std::uint64_t delta()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 63 && size; shift += 7) {
            const uint8_t b = byte();
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    ClockDSMIDIFollower follower;
    ClockDSMIDIFollower::Clock c;
    c.beatsPerMeasure = in.byte() % 64 + 1;
    c.divisions = in.byte() % 64 + 1;
    c.measureDuration = ClockDSTempo::clampedMeasureDuration(c.beatsPerMeasure * 60.0 / 120.0, c.beatsPerMeasure);
    const bool stamped = in.byte() & 1;

    // Nanoseconds: the steady clock (the engine's seconds restart with a start) and the MIDI
    // system's stamps, which run on (and start over with a restarted server).
    std::uint64_t t = 0, watchStart = 0, stamp = 1;
    const auto advance = [&](std::uint64_t d) {
        d = std::min(d, kLongest - t);
        t += d;
        stamp += std::min(d, kLongest - stamp);
    };
    const auto divisionInMeter = [&] { return c.currentDivision >= 0 && c.currentDivision < c.divisionCount(); };
    bool running = false;
    while (in.more()) {
        const uint8_t status = in.byte();
        switch (status) {
        case 0xF8: {
            advance(in.delta());
            const double now = double(t - watchStart) / 1e9;
            const auto step = follower.clock(c, now, stamped ? stamp : 0);
            running = true;
            if (step.tempoChanged) {
                const double bpm = c.bpm();
                fuzz::check(std::isfinite(bpm) && bpm >= ClockDSTempo::kMinBPM && bpm <= ClockDSTempo::kMaxBPM);
            }
            fuzz::check(step.newDivision || !step.tempoChanged);
            fuzz::check(divisionInMeter());
            break;
        }
        case 0xFA:   // as the engine's restart
            advance(in.delta());
            watchStart = t;
            c.measuresElapsed = 0;
            c.measurePosition = 0.0;
            c.currentDivision = 0;
            c.lastBeatTime = 0.0;
            running = true;
            break;
        case 0xFB:
            advance(in.delta());
            running = true;
            break;
        case 0xFC:
            advance(in.delta());
            if (running)
                follower.interrupt();
            running = false;
            break;
        case 0xF2: {
            const int lsb = in.byte(), msb = in.byte();
            advance(in.delta());
            const int v = follower.songPosition(c, double(lsb | msb << 7));
            fuzz::check(v >= 0 && v <= ClockDSMIDIFollower::kSongPositionMax && divisionInMeter());
            break;
        }
        case 0xF4: {
            uint8_t raw[8];
            for (auto& b : raw)
                b = in.byte();
            double sixteenths;
            std::memcpy(&sixteenths, raw, sizeof sixteenths);
            advance(in.delta());
            const int v = follower.songPosition(c, sixteenths);
            fuzz::check(v >= 0 && v <= ClockDSMIDIFollower::kSongPositionMax && divisionInMeter());
            break;
        }
        case 0xF9:
            c.beatsPerMeasure = in.byte() % 64 + 1;
            c.divisions = in.byte() % 64 + 1;
            advance(in.delta());
            break;
        case 0xFF:
            stamp = 1 + in.byte();
            advance(in.delta());
            break;
        default:
            break;
        }
        fuzz::check(std::isfinite(c.measurePosition) && c.measurePosition >= 0.0 && c.measurePosition < 1.0);
        fuzz::check(c.measuresElapsed >= 0);
        fuzz::check(std::isfinite(c.measureDuration) && c.measureDuration > 0.0);
    }
    return 0;
}
