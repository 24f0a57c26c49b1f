// Another program on the JACK server for the MIDI clock tests and benchmark: a bare JACK client
// (the jack C API, none of the application's MIDI layer). It sends MIDI clock at 24 per quarter
// note from its own process callback, on the frame where each clock falls, with start, stop,
// continue and song position on request, MIDI timecode quarter frames on request, and records
// everything that reaches its two inputs with the frame it arrived at.
//
// It is also the MIDI tests' other program: any message sent, ports listed, added and removed.
//
// Usage: mirx_peer_jackclock [client name [clock in port name [clock out port name]]]   (joins
// JACK_DEFAULT_SERVER, never starts a server)
// Ports: "clock out" (what it sends), "clock in" and "bare in" (recorded apart). Senders pick their
// destinations by port name, so programs sharing a server give "clock in" a name of their own.
// A clock out port name of "-" makes none: a recorder only. A program that listens to every port
// (as Mirx does) would join a recorder's output to its input, a loop: JACK then runs the recorder
// before that program each cycle, so it reads the program's output of the cycle before, and reads
// it once more whenever the program missed a cycle, hearing its last events twice. A recorder
// refuses the commands that send.
// Commands on stdin, one a line:
//   connect <from port> <to port>      clock <bpm>   (start 0xFA, then clocks; 0 stops them)
//   start | stop | continue | spp <sixteenths> | clocks <n> (a burst in one cycle) | quit   (EOF quits too)
//   mtc <fps 24|25|30> <seconds>      (quarter frames from that time, on their frames; mtc 0 0 stops)
//   mtc now                            (where the running timecode is: its own clock is JACK's frames)
//   send <hex bytes>                   (one message of up to 255 bytes out of "clock out", as given)
//   ports <in|out>                     (every MIDI port of the server that takes input, or gives output)
//   add <port> | remove <port>         (a MIDI output port of its own, never written to)
// Lines on stdout:
//   server realtime <0|1>                           whether the server runs its clients' cycles in real time
//   ready <client name>
//   in <input 0|1> <frame> <host ns> <hex bytes>    frame: JACK frame time of the event;
//                                                    host ns: that frame in CLOCK_MONOTONIC ns (-1: the
//                                                    server had no estimate of its time)
//   port <name>                                      before the answer to "ports"
//   xrun                                             a cycle was lost (its events may be too)
//   again <frame> <frames>                           a callback began on the same frame as the one
//                                                    before, frames long: the server ran us twice
//                                                    in one cycle (a sender that finished late, or
//                                                    again), and what a sender did not write anew
//                                                    since is read again; the events follow
//   mtc now <host ns> <seconds>                      the timecode's time at that CLOCK_MONOTONIC time
//   ok <command> | error <command>
#include "platform/basics/PLJackCycleFrames.h"
#include "platform/basics/tests/PLJackTestInputGuard.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>

namespace {

struct Event {
    std::uint8_t input;
    std::uint8_t size;
    std::uint8_t bytes[255];
    std::uint64_t frame;
    std::int64_t hostNs;
};

struct Outgoing {
    std::uint8_t size;
    std::uint8_t bytes[255];
};

std::mutex outputLock;   // one whole line at a time from either thread

void printLine(const std::string& line)
{
    std::lock_guard g(outputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Peer {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    jack_ringbuffer_t* received = jack_ringbuffer_create(1 << 20);
    jack_ringbuffer_t* toSend = jack_ringbuffer_create(1 << 19);   // a burst of clocks at most
    std::atomic<double> clockBPM{0};   // asked for by the main thread
    std::atomic<int> mtcFPS{0};
    std::atomic<double> mtcFrom{0};
    std::atomic<int> mtcSerial{0};     // a new request restarts the quarter frames
    std::atomic<std::int64_t> mtcStartedAt{-1};   // the JACK frame the running timecode started on
    std::atomic<int> xruns{0};
    std::atomic<std::uint64_t> lostEvents{0};
    std::atomic<bool> serverGone{false};
    std::optional<PLJackTestInputGuard> inputs;   // of both inputs, while the client is open
    // process thread only
    double runningBPM = 0;
    double nextClockFrame = 0;
    int runningMTCSerial = 0;
    double mtcStartFrame = 0;
    std::uint64_t mtcQuarter = 0;
    PLJackCycleFrames cycleFrames;
    bool ranBefore = false;
    jack_nframes_t lastCycle = 0;
    static constexpr std::uint8_t kAgain = 0xFF;   // a record of no event (see "again"); its hostNs holds the cycle's length

    static int process(jack_nframes_t frames, void* arg) { return static_cast<Peer*>(arg)->run(frames); }
    static int xrun(void* arg)
    {
        ++static_cast<Peer*>(arg)->xruns;
        return 0;
    }

    int run(jack_nframes_t frames)
    {
        const jack_nframes_t cycle = jack_nframes_t(cycleFrames.next(jack_last_frame_time(client), frames));
        // A server that caught up after a stall skips cycles without calling anyone's xrun
        // callback: what came and went in them was lost all the same.
        if (cycleFrames.skipped())
            ++xruns;
        if (ranBefore && cycle == lastCycle) {
            Event again{};
            again.input = kAgain;
            again.frame = cycle;
            again.hostNs = frames;
            if (jack_ringbuffer_write_space(received) >= sizeof again)
                jack_ringbuffer_write(received, reinterpret_cast<const char*>(&again), sizeof again);
        }
        ranBefore = true;
        lastCycle = cycle;
        const std::int64_t shift = monotonicNs() - std::int64_t(jack_get_time()) * 1000;
        for (int i = 0; i < 2 && inputs->readable(); ++i) {
            void* buf = jack_port_get_buffer(in[i], frames);
            const jack_nframes_t n = jack_midi_get_event_count(buf);
            for (jack_nframes_t k = 0; k < n; ++k) {
                jack_midi_event_t e;
                if (jack_midi_event_get(&e, buf, k) != 0 || e.size == 0 || e.size > sizeof Event::bytes)
                    continue;
                Event r{};
                r.input = std::uint8_t(i);
                r.size = std::uint8_t(e.size);
                std::memcpy(r.bytes, e.buffer, e.size);
                r.frame = std::uint64_t(cycle) + e.time;
                const jack_time_t at = jack_frames_to_time(client, jack_nframes_t(r.frame));
                r.hostNs = at ? std::int64_t(at) * 1000 + shift : -1;
                if (jack_ringbuffer_write_space(received) >= sizeof r)
                    jack_ringbuffer_write(received, reinterpret_cast<const char*>(&r), sizeof r);
                else
                    ++lostEvents;
            }
        }
        if (!out)
            return 0;
        void* outBuf = jack_port_get_buffer(out, frames);
        jack_midi_clear_buffer(outBuf);
        Outgoing o{};
        while (jack_ringbuffer_read_space(toSend) >= sizeof o) {
            jack_ringbuffer_read(toSend, reinterpret_cast<char*>(&o), sizeof o);
            if (jack_midi_data_t* room = jack_midi_event_reserve(outBuf, 0, o.size))
                std::memcpy(room, o.bytes, o.size);
        }
        const double bpm = clockBPM.load();
        if (bpm != runningBPM) {
            runningBPM = bpm;
            nextClockFrame = double(cycle);
            if (bpm > 0)
                if (jack_midi_data_t* room = jack_midi_event_reserve(outBuf, 0, 1))
                    room[0] = 0xFA;
        }
        if (const int serial = mtcSerial.load(); serial != runningMTCSerial) {
            runningMTCSerial = serial;
            mtcStartFrame = double(cycle);
            mtcQuarter = 0;
            mtcStartedAt.store(std::int64_t(cycle));
        }
        if (const int fps = mtcFPS.load(); fps > 0)
            sendQuarterFrames(outBuf, cycle, frames, fps);
        if (runningBPM > 0) {
            const double perClock = double(jack_get_sample_rate(client)) * 60.0 / (runningBPM * 24.0);
            while (nextClockFrame < double(cycle) + frames) {
                const double at = std::floor(nextClockFrame) - double(cycle);
                if (jack_midi_data_t* room = jack_midi_event_reserve(outBuf, jack_nframes_t(at < 0 ? 0 : at), 1))
                    room[0] = 0xF8;
                nextClockFrame += perClock;
            }
        }
        return 0;
    }

    // Quarter frame q falls on frame start + q × rate / (4 × fps); every piece of a group of eight
    // carries the labels of the frame where the group starts.
    void sendQuarterFrames(void* outBuf, jack_nframes_t cycle, jack_nframes_t frames, int fps)
    {
        const double per = double(jack_get_sample_rate(client)) / (4.0 * fps);
        const int code = fps == 24 ? 0 : fps == 25 ? 1 : 3;
        for (;;) {
            const double at = std::floor(mtcStartFrame + double(mtcQuarter) * per) - double(cycle);
            if (at >= frames)
                break;
            const std::uint64_t q = mtcQuarter++;
            if (at < 0)
                continue;
            const int piece = int(q % 8);
            const long long total = std::llround(mtcFrom.load() * fps) + static_cast<long long>((q - q % 8) / 4);
            const int f = int(total % fps), sec = int(total / fps % 60), m = int(total / fps / 60 % 60),
                      h = int(total / fps / 3600 % 24);
            const int nibbles[8] = {f & 15, f >> 4, sec & 15, sec >> 4, m & 15, m >> 4, h & 15, (h >> 4) | (code << 1)};
            if (jack_midi_data_t* room = jack_midi_event_reserve(outBuf, jack_nframes_t(at), 2)) {
                room[0] = 0xF1;
                room[1] = jack_midi_data_t((piece << 4) | nibbles[piece]);
            }
        }
    }

    bool queue(std::initializer_list<std::uint8_t> bytes) { return queue(bytes.begin(), bytes.size()); }
    bool queue(const std::uint8_t* bytes, std::size_t size)
    {
        if (size < 1 || size > sizeof Outgoing::bytes)
            return false;
        Outgoing o{};
        o.size = std::uint8_t(size);
        std::copy(bytes, bytes + size, o.bytes);
        if (jack_ringbuffer_write_space(toSend) < sizeof o)
            return false;
        jack_ringbuffer_write(toSend, reinterpret_cast<const char*>(&o), sizeof o);
        return true;
    }

    void printReceived()
    {
        Event r{};
        while (jack_ringbuffer_read_space(received) >= sizeof r) {
            jack_ringbuffer_read(received, reinterpret_cast<char*>(&r), sizeof r);
            if (r.input == kAgain) {
                printLine("again " + std::to_string(r.frame) + " " + std::to_string(r.hostNs));
                continue;
            }
            char head[96];
            std::snprintf(head, sizeof head, "in %d %llu %lld ", int(r.input), static_cast<unsigned long long>(r.frame),
                          static_cast<long long>(r.hostNs));
            std::string line = head;
            for (int i = 0; i < r.size; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", r.bytes[i]);
                line += hex;
            }
            printLine(line);
        }
        for (int x = xruns.exchange(0); x > 0; --x)
            printLine("xrun");
        if (lostEvents.exchange(0))
            printLine("xrun");   // the record ring overflowed: as good as a lost cycle
    }
};

bool handle(Peer& p, const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (!p.out)
        for (const char* sending : {"clock", "clocks", "mtc", "send", "start", "stop", "continue", "spp"})
            if (cmd == sending)
                return false;
    if (cmd == "connect") {
        std::string rest;
        std::getline(in, rest);
        // Port names may hold blanks: the two names are split at " -> " when present, else at the
        // first blank.
        std::string from, to;
        const auto arrow = rest.find(" -> ");
        if (arrow != std::string::npos) {
            from = rest.substr(0, arrow);
            to = rest.substr(arrow + 4);
        } else {
            std::istringstream parts(rest);
            parts >> from >> to;
        }
        auto trim = [](std::string s) {
            const auto b = s.find_first_not_of(' ');
            const auto e = s.find_last_not_of(' ');
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        const int rc = jack_connect(p.client, trim(from).c_str(), trim(to).c_str());
        return rc == 0 || rc == EEXIST;
    }
    if (cmd == "clock") {
        double bpm = -1;
        in >> bpm;
        if (!(bpm >= 0) || bpm > 1000)
            return false;
        p.clockBPM.store(bpm);
        return true;
    }
    if (cmd == "clocks") {   // a burst: that many timing clocks at once, in one cycle
        int n = -1;
        in >> n;
        if (n < 1 || n > 512)
            return false;
        for (int i = 0; i < n; ++i)
            if (!p.queue({0xF8}))
                return false;
        return true;
    }
    if (line == "mtc now") {
        const std::int64_t started = p.mtcStartedAt.load();
        if (started < 0 || p.mtcFPS.load() <= 0)
            return false;
        // Frames wrap at 2^32: the distance since the start taken in that width.
        const jack_time_t now = jack_get_time();
        const std::uint32_t since = std::uint32_t(jack_time_to_frames(p.client, now)) - std::uint32_t(started);
        const double seconds = p.mtcFrom.load() + double(since) / double(jack_get_sample_rate(p.client));
        const std::int64_t hostNs = monotonicNs() - (std::int64_t(jack_get_time()) - std::int64_t(now)) * 1000;
        char text[96];
        std::snprintf(text, sizeof text, "mtc now %lld %.6f", static_cast<long long>(hostNs), seconds);
        printLine(text);
        return true;
    }
    if (cmd == "mtc") {
        int fps = -1;
        double from = -1;
        in >> fps >> from;
        if ((fps != 0 && fps != 24 && fps != 25 && fps != 30) || !(from >= 0) || from > 86400)
            return false;
        p.mtcFrom.store(from);
        p.mtcFPS.store(fps);
        ++p.mtcSerial;
        return true;
    }
    if (cmd == "send") {
        std::string hex;
        in >> hex;
        std::uint8_t bytes[sizeof Outgoing::bytes];
        if (hex.empty() || hex.size() % 2 || hex.size() / 2 > sizeof bytes)
            return false;
        for (std::size_t i = 0; i < hex.size() / 2; ++i) {
            char* end = nullptr;
            const std::string two = hex.substr(2 * i, 2);
            bytes[i] = std::uint8_t(std::strtoul(two.c_str(), &end, 16));
            if (end != two.c_str() + 2)
                return false;
        }
        return p.queue(bytes, hex.size() / 2);
    }
    if (cmd == "ports") {
        std::string which;
        in >> which;
        if (which != "in" && which != "out")
            return false;
        const char** ports = jack_get_ports(p.client, nullptr, JACK_DEFAULT_MIDI_TYPE, which == "in" ? JackPortIsInput : JackPortIsOutput);
        for (const char** i = ports; i && *i; ++i)
            printLine(std::string("port ") + *i);
        if (ports)
            jack_free(ports);
        return true;
    }
    if (cmd == "add" || cmd == "remove") {
        std::string name;
        std::getline(in >> std::ws, name);
        if (name.empty())
            return false;
        if (cmd == "add")
            return jack_port_register(p.client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) != nullptr;
        jack_port_t* port = jack_port_by_name(p.client, (std::string(jack_get_client_name(p.client)) + ":" + name).c_str());
        return port && jack_port_is_mine(p.client, port) && port != p.out && jack_port_unregister(p.client, port) == 0;
    }
    if (cmd == "start")
        return p.queue({0xFA});
    if (cmd == "stop")
        return p.queue({0xFC});
    if (cmd == "continue")
        return p.queue({0xFB});
    if (cmd == "spp") {
        long position = -1;
        in >> position;
        if (position < 0 || position > 16383)
            return false;
        return p.queue({0xF2, std::uint8_t(position & 0x7F), std::uint8_t((position >> 7) & 0x7F)});
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "mirxclockpeer";
    const char* clockIn = argc > 2 ? argv[2] : "clock in";
    const char* clockOut = argc > 3 ? argv[3] : "clock out";
    Peer p;
    jack_status_t status{};
    // A busy machine's other servers starting or stopping can fail one open.
    for (int tries = 0; !p.client && tries < 5; ++tries) {
        if (tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.client = jack_client_open(name, JackNoStartServer, &status);
    }
    if (!p.client) {
        std::fprintf(stderr, "mirx_peer_jackclock: no JACK server (JACK_DEFAULT_SERVER=%s)\n",
                     std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : "");
        return 2;
    }
    const bool sends = std::strcmp(clockOut, "-") != 0;
    if (sends)
        p.out = jack_port_register(p.client, clockOut, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    p.in[0] = jack_port_register(p.client, clockIn, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    p.in[1] = jack_port_register(p.client, "bare in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    p.inputs.emplace(p.client);
    jack_set_process_callback(p.client, &Peer::process, &p);
    jack_set_xrun_callback(p.client, &Peer::xrun, &p);
    jack_on_shutdown(p.client, [](void* arg) { static_cast<Peer*>(arg)->serverGone.store(true); }, &p);
    if ((sends && !p.out) || !p.in[0] || !p.in[1] || jack_activate(p.client) != 0) {
        std::fprintf(stderr, "mirx_peer_jackclock: ports cannot be made\n");
        jack_client_close(p.client);
        return 2;
    }
    printLine(std::string("server realtime ") + (jack_is_realtime(p.client) ? "1" : "0"));
    printLine(std::string("ready ") + jack_get_client_name(p.client));

    std::atomic<bool> done{false};
    std::thread printer([&] {
        while (!done.load()) {
            p.printReceived();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        p.printReceived();
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line.empty())
            continue;
        const bool ok = handle(p, line);
        printLine((ok ? "ok " : "error ") + line);
    }
    done.store(true);
    printer.join();
    p.inputs->stop();
    if (p.serverGone.load())
        std::fflush(stdout), std::_Exit(0);   // libjack's close of a client whose server went away crashes or hangs
    jack_deactivate(p.client);
    jack_client_close(p.client);
    jack_ringbuffer_free(p.received);
    jack_ringbuffer_free(p.toSend);
    return 0;
}
