// Another program for the LTC tests: plays LTC into a JACK port, prints the frames it decodes from
// a JACK port, and writes LTC WAV files. libltc and the JACK C API only (none of the application).
//
// Usage:
//   mirx_peer_ltc play   [options]        LTC out of the port "ltc out" until "quit" or EOF on stdin
//   mirx_peer_ltc listen [options]        prints every frame decoded from the port "ltc in"
//   mirx_peer_ltc write <file.wav> [options]   writes a 16-bit PCM WAV file and exits
// Options:
//   --fps 24|25|29.97|30      frame rate (default 25; 29.97 is drop frame)
//   --start HH:MM:SS:FF       first label (default 01:00:00:00; ';' before the frames also taken)
//   --client <name>           JACK client name (default "mirx_peer_ltc")
//   --connect <port>          play: connects "ltc out" to that port; listen: that port to "ltc in"
//                             (repeatable; full port names such as "Mirx:in_1")
//   --seconds <s>             play/listen: stop after that long (default: until quit);
//                             write: length of the LTC (default 10)
//   --lead <s>                write: silence before the LTC (default 0)
//   --rate <hz>               write: sample rate (default 48000; play/listen use the server's)
//   --channels <n> --channel <k>   write: n channels, the LTC on zero-based channel k (default 1, 0)
//   --volume <dBFS>           play/write: output level (libltc's default -3 dBFS)
// Joins JACK_DEFAULT_SERVER and never starts a server. Mirx's JACK back end lists a playing peer as
// an audio input and a listening one as an audio output, each named after its client (device UID
// "jack:<client name>"), so no --connect is needed to reach Mirx.
// Commands on stdin while playing, one a line:
//   seek HH:MM:SS:FF   (the next frame carries that label)   quit
//   signal silence | signal noise <times> | signal ltc
//                      (from the next cycle: silence, white noise peaking at <times> the LTC's
//                      level, or the LTC again from the frame where it stopped)
// Lines on stdout:
//   ready <client name> <port full name> <sample rate>
//   frame HH:MM:SS:FF <drop-frame bit 0|1> <reverse 0|1> <first sample> <last sample>   (listen;
//                                                  ';' before the frames when the bit is set)
//   xrun                                           (a cycle was lost)
//   lost <sample>                                  (listen: the server went past a cycle of ours
//                                                  before that sample of what was decoded)
//   wrote <file> <sample frames>                   (write)
//   ok <command> | error <what>
#include "platform/basics/tests/PLJackTestInputGuard.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <ltc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex outputLock;   // one whole line at a time from either thread

void printLine(const std::string& line)
{
    std::lock_guard g(outputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Options {
    std::string mode, file, client = "mirx_peer_ltc";
    double fps = 25, seconds = -1, lead = 0, volume = 0;   // seconds < 0: write 10, play/listen until quit
    bool volumeSet = false;
    int rate = 48000, channels = 1, channel = 0;
    int start[4] = {1, 0, 0, 0};
    std::vector<std::string> connect;
};

bool parseLabel(const std::string& text, int out[4])
{
    int h, m, s, f;
    char a, b, c;
    std::istringstream in(text);
    if (!(in >> h >> a >> m >> b >> s >> c >> f) || a != ':' || b != ':' || (c != ':' && c != ';' && c != '.'))
        return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || f < 0 || f > 29)
        return false;
    out[0] = h, out[1] = m, out[2] = s, out[3] = f;
    return true;
}

LTC_TV_STANDARD standardFor(double fps)
{
    if (fps == 24)
        return LTC_TV_FILM_24;
    if (fps == 25)
        return LTC_TV_625_50;
    if (fps == 30)
        return LTC_TV_1125_60;
    return LTC_TV_525_60;
}

SMPTETimecode timecodeOf(const int l[4])
{
    SMPTETimecode t{};
    std::memcpy(t.timezone, "+0000", 6);
    t.hours = static_cast<unsigned char>(l[0]);
    t.mins = static_cast<unsigned char>(l[1]);
    t.secs = static_cast<unsigned char>(l[2]);
    t.frame = static_cast<unsigned char>(l[3]);
    return t;
}

LTCEncoder* makeEncoder(const Options& o, double rate)
{
    LTCEncoder* e = ltc_encoder_create(rate, o.fps, standardFor(o.fps), 0);
    if (!e)
        return nullptr;
    if (o.volumeSet)
        ltc_encoder_set_volume(e, o.volume);
    SMPTETimecode t = timecodeOf(o.start);
    ltc_encoder_set_timecode(e, &t);
    return e;
}

bool parse(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.mode = argv[1];
    int i = 2;
    if (o.mode == "write") {
        if (argc < 3)
            return false;
        o.file = argv[2];
        i = 3;
    } else if (o.mode != "play" && o.mode != "listen") {
        return false;
    }
    for (; i < argc; ++i) {
        const std::string k = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        try {
            if (k == "--fps") {
                o.fps = std::stod(v);
                if (o.fps != 24 && o.fps != 25 && o.fps != 29.97 && o.fps != 30)
                    return false;
            } else if (k == "--start") {
                if (!parseLabel(v, o.start))
                    return false;
            } else if (k == "--client") {
                o.client = v;
            } else if (k == "--connect") {
                o.connect.push_back(v);
            } else if (k == "--seconds") {
                o.seconds = std::stod(v);
            } else if (k == "--lead") {
                o.lead = std::stod(v);
            } else if (k == "--rate") {
                o.rate = std::stoi(v);
            } else if (k == "--channels") {
                o.channels = std::stoi(v);
            } else if (k == "--channel") {
                o.channel = std::stoi(v);
            } else if (k == "--volume") {
                o.volume = std::stod(v);
                o.volumeSet = true;
            } else {
                return false;
            }
        } catch (...) {
            return false;
        }
    }
    return o.lead >= 0 && o.rate >= 8000 && o.rate <= 192000 && o.channels >= 1 && o.channels <= 32 &&
           o.channel >= 0 && o.channel < o.channels;
}

int writeFile(const Options& o)
{
    LTCEncoder* e = makeEncoder(o, o.rate);
    if (!e) {
        printLine("error encoder");
        return 1;
    }
    std::vector<float> ltc(std::size_t(std::llround(o.lead * o.rate)), 0.0f);
    const long frames = std::lround((o.seconds >= 0 ? o.seconds : 10) * o.fps);
    for (long f = 0; f < frames; ++f) {
        ltc_encoder_encode_frame(e);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
        for (int k = 0; k < n; ++k)
            ltc.push_back((float(buf[k]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    FILE* out = std::fopen(o.file.c_str(), "wb");
    if (!out) {
        printLine("error open " + o.file);
        return 1;
    }
    const uint32_t dataBytes = uint32_t(ltc.size() * std::size_t(o.channels) * 2);
    auto u32 = [out](uint32_t v) { std::fwrite(&v, 4, 1, out); };
    auto u16 = [out](uint16_t v) { std::fwrite(&v, 2, 1, out); };
    std::fwrite("RIFF", 1, 4, out);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, out);
    u32(16);
    u16(1);
    u16(uint16_t(o.channels));
    u32(uint32_t(o.rate));
    u32(uint32_t(o.rate * o.channels * 2));
    u16(uint16_t(o.channels * 2));
    u16(16);
    std::fwrite("data", 1, 4, out);
    u32(dataBytes);
    std::vector<int16_t> row(std::size_t(o.channels), 0);
    for (float s : ltc) {
        row[std::size_t(o.channel)] = int16_t(std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767));
        std::fwrite(row.data(), 2, row.size(), out);
    }
    const bool ok = std::fclose(out) == 0;
    printLine(ok ? "wrote " + o.file + " " + std::to_string(ltc.size()) : "error write " + o.file);
    return ok ? 0 : 1;
}

// The process callback's state: the encoder (play) or the ring to the decoding thread (listen).
struct Peer {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    bool playing = false;
    LTCEncoder* encoder = nullptr;
    std::vector<float> frame;   // the current LTC frame's samples
    std::size_t frameAt = 0, frameLength = 0;
    std::atomic<bool> seekPending{false};
    std::atomic<int> signal{0};            // 0 LTC, 1 silence, 2 noise
    std::atomic<float> noisePeak{0.0f};    // the noise's peak sample
    uint32_t noiseState = 2463534242u;     // xorshift
    int seekLabel[4] = {};
    jack_ringbuffer_t* ring = nullptr;
    std::optional<PLJackTestInputGuard> input;   // listening, while the client is open
    std::atomic<bool> xrun{false};
    // Listening: the samples handed to the decoder so far, and where cycles of ours were lost (a
    // start that does not follow the last cycle's), for the main loop to print.
    jack_nframes_t lastStart = 0, lastFrames = 0;
    bool started = false;
    std::uint64_t samples = 0;
    static constexpr int kLost = 64;
    std::uint64_t lost[kLost] = {};
    std::atomic<int> lostCount{0};
};

int process(jack_nframes_t n, void* arg)
{
    auto* p = static_cast<Peer*>(arg);
    if (!p->playing) {
        const std::size_t bytes = std::size_t(n) * sizeof(float);
        const auto markLost = [p] {
            const int k = p->lostCount.load(std::memory_order_relaxed);
            if (k < Peer::kLost) {
                p->lost[k] = p->samples;
                p->lostCount.store(k + 1, std::memory_order_release);
            }
        };
        const jack_nframes_t start = jack_last_frame_time(p->client);
        if (p->started && start - p->lastStart != p->lastFrames)
            markLost();
        p->started = true;
        p->lastStart = start;
        p->lastFrames = n;
        if (jack_ringbuffer_write_space(p->ring) < bytes) {
            p->xrun.store(true);
            markLost();
            return 0;
        }
        p->samples += n;
        if (p->input->readable()) {
            jack_ringbuffer_write(p->ring, static_cast<const char*>(jack_port_get_buffer(p->port, n)), bytes);
        } else {
            // Silence in its place keeps the decoder's sample positions.
            jack_ringbuffer_data_t room[2];
            jack_ringbuffer_get_write_vector(p->ring, room);
            const std::size_t first = std::min(bytes, room[0].len);
            std::memset(room[0].buf, 0, first);
            std::memset(room[1].buf, 0, bytes - first);
            jack_ringbuffer_write_advance(p->ring, bytes);
        }
        return 0;
    }
    auto* buf = static_cast<float*>(jack_port_get_buffer(p->port, n));
    if (const int signal = p->signal.load(); signal != 0) {
        const float peak = p->noisePeak.load();
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (signal == 1) {
                buf[i] = 0.0f;
                continue;
            }
            uint32_t& x = p->noiseState;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            buf[i] = (float(x) / 2147483648.0f - 1.0f) * peak;
        }
        return 0;
    }
    for (jack_nframes_t i = 0; i < n; ++i) {
        if (p->frameAt >= p->frameLength) {
            if (p->seekPending.exchange(false)) {
                SMPTETimecode t = timecodeOf(p->seekLabel);
                ltc_encoder_set_timecode(p->encoder, &t);
            }
            ltc_encoder_encode_frame(p->encoder);
            ltcsnd_sample_t* s = nullptr;
            const int count = ltc_encoder_get_bufferptr(p->encoder, &s, 1);
            p->frameLength = std::size_t(std::max(0, std::min(count, int(p->frame.size()))));
            for (std::size_t k = 0; k < p->frameLength; ++k)
                p->frame[k] = (float(s[k]) - 128.0f) / 127.0f;
            p->frameAt = 0;
            ltc_encoder_inc_timecode(p->encoder);
            if (p->frameLength == 0) {
                std::fill(buf + i, buf + n, 0.0f);
                return 0;
            }
        }
        buf[i] = p->frame[p->frameAt++];
    }
    return 0;
}

int xrunCallback(void* arg)
{
    static_cast<Peer*>(arg)->xrun.store(true);
    return 0;
}

std::string labelText(const SMPTETimecode& t, bool df)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", t.hours, t.mins, t.secs, df ? ';' : ':', t.frame);
    return text;
}

int runJack(const Options& o)
{
    Peer peer;
    peer.playing = o.mode == "play";
    jack_status_t status;
    // A busy machine's other servers starting or stopping can fail one open.
    for (int tries = 0; !peer.client && tries < 5; ++tries) {
        if (tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.client = jack_client_open(o.client.c_str(), JackNoStartServer, &status);
    }
    if (!peer.client) {
        printLine("error no JACK server");
        return 1;
    }
    const double rate = jack_get_sample_rate(peer.client);
    peer.port = jack_port_register(peer.client, peer.playing ? "ltc out" : "ltc in", JACK_DEFAULT_AUDIO_TYPE,
                                   peer.playing ? JackPortIsOutput : JackPortIsInput, 0);
    if (!peer.port) {
        printLine("error port");
        jack_client_close(peer.client);
        return 1;
    }
    LTCDecoder* decoder = nullptr;
    const float ltcPeak = std::pow(10.0f, float(o.volumeSet ? o.volume : -3.0) / 20.0f);
    if (peer.playing) {
        peer.encoder = makeEncoder(o, rate);
        peer.frame.assign(std::size_t(std::ceil(rate / 24)) + 2, 0.0f);
    } else {
        peer.ring = jack_ringbuffer_create(std::size_t(rate) * 4 * sizeof(float));
        decoder = ltc_decoder_create(int(rate / o.fps), 64);
        peer.input.emplace(peer.client);
    }
    jack_set_process_callback(peer.client, process, &peer);
    jack_set_xrun_callback(peer.client, xrunCallback, &peer);
    if (jack_activate(peer.client) != 0) {
        printLine("error activate");
        return 1;
    }
    const std::string own = jack_port_name(peer.port);
    for (const auto& other : o.connect) {
        const int rc = peer.playing ? jack_connect(peer.client, own.c_str(), other.c_str())
                                    : jack_connect(peer.client, other.c_str(), own.c_str());
        printLine((rc == 0 || rc == EEXIST ? "ok connect " : "error connect ") + other);
    }
    printLine("ready " + std::string(jack_get_client_name(peer.client)) + " " + own + " " + std::to_string(int(rate)));

    std::atomic<bool> quit{false};
    std::thread commands([&] {
        std::string line;
        while (!quit.load() && std::getline(std::cin, line)) {
            std::istringstream in(line);
            std::string cmd, arg;
            in >> cmd >> arg;
            if (cmd == "quit")
                break;
            int l[4];
            if (cmd == "seek" && peer.playing && parseLabel(arg, l)) {
                std::memcpy(peer.seekLabel, l, sizeof l);
                peer.seekPending.store(true);
                printLine("ok seek");
            } else if (cmd == "signal" && peer.playing && (arg == "silence" || arg == "ltc" || arg == "noise")) {
                double times = 1;
                if (arg == "noise" && !(in >> times))
                    times = 1;
                peer.noisePeak.store(float(times) * ltcPeak);
                peer.signal.store(arg == "ltc" ? 0 : arg == "silence" ? 1 : 2);
                printLine("ok signal " + arg);
            } else if (!cmd.empty()) {
                printLine("error " + cmd);
            }
        }
        quit.store(true);
    });
    commands.detach();   // a blocked read of stdin must not hold the exit

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds >= 0 ? o.seconds : 1e9);
    std::vector<float> chunk(4096);
    ltc_off_t position = 0;
    int printedLost = 0;
    while (!quit.load() && std::chrono::steady_clock::now() < until) {
        if (peer.xrun.exchange(false))
            printLine("xrun");
        for (const int k = peer.lostCount.load(std::memory_order_acquire); printedLost < k; ++printedLost)
            printLine("lost " + std::to_string(peer.lost[printedLost]));
        if (peer.playing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const std::size_t bytes = std::min(jack_ringbuffer_read_space(peer.ring), chunk.size() * sizeof(float));
        const std::size_t got = jack_ringbuffer_read(peer.ring, reinterpret_cast<char*>(chunk.data()), bytes - bytes % sizeof(float));
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ltc_decoder_write_float(decoder, chunk.data(), got / sizeof(float), position);
        position += ltc_off_t(got / sizeof(float));
        LTCFrameExt f;
        while (ltc_decoder_read(decoder, &f) > 0) {
            SMPTETimecode t;
            ltc_frame_to_time(&t, &f.ltc, 0);
            printLine("frame " + labelText(t, f.ltc.dfbit) + " " + std::to_string(f.ltc.dfbit) + " " + std::to_string(f.reverse ? 1 : 0) +
                      " " + std::to_string(f.off_start) + " " + std::to_string(f.off_end));
        }
    }
    if (peer.input)
        peer.input->stop();
    jack_deactivate(peer.client);
    jack_client_close(peer.client);
    if (peer.encoder)
        ltc_encoder_free(peer.encoder);
    if (decoder)
        ltc_decoder_free(decoder);
    if (peer.ring)
        jack_ringbuffer_free(peer.ring);
    std::fflush(stdout);
    std::_Exit(0);   // the command thread may still be reading stdin
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: mirx_peer_ltc play|listen [options] | write <file.wav> [options] (see the source's head)\n", stderr);
        return 2;
    }
    if (o.mode == "write")
        return writeFile(o);
    return runJack(o);
}
