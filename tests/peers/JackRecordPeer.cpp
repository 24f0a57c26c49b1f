// Another program on a JACK server for the sound-timing cases: a bare JACK client (the jack C API,
// none of the application's audio layer) that records the ports it is given, cycle by cycle, and
// says which of its own cycles it cannot vouch for. A recorder woken late by the machine reads its
// sources' buffers after some of them began the next cycle, and hears a break in one source that
// the others do not show: a case must not lay that at the source's door.
//
// Usage: mirx_peer_jackrecord <client name> <frames> <out prefix> <port>...
// Records <frames> frames of each port (one input port "in_N" each, joined to it), from its first
// cycle on, then writes <out prefix>.f32 (the frames as 32-bit floats, the ports interleaved) and
// <out prefix>.cycles (a line a cycle: its first frame in the recording, its length, and "late"
// when its cycle did not follow the one before or the next began before it was done: it may hold
// frames of another cycle). It ends once both are written, with the program that started it,
// or when the server goes; it never starts a server.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Cycle {
    std::uint64_t at = 0;   // first frame in the recording
    jack_nframes_t frames = 0;
    bool late = false;
};

struct Recorder {
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
    std::vector<float> samples;   // interleaved, sized before the client is activated
    std::vector<Cycle> cycles;    // sized before too: one a cycle of the smallest period
    std::size_t want = 0;         // frames a port
    std::size_t at = 0;           // process thread
    std::size_t cycleCount = 0;   // process thread
    jack_nframes_t lastStart = 0, lastFrames = 0;
    std::atomic<bool> done{false}, serverGone{false};

    // Process thread: copies and marks, nothing else.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* r = static_cast<Recorder*>(arg);
        if (r->done.load(std::memory_order_relaxed))
            return 0;
        // The server's own count of its cycles, read live: a callback woken after its cycle reads a
        // later cycle's start (and the one after it the same again), and one still copying when
        // the next cycle begins sees the count move.
        const jack_nframes_t start = jack_last_frame_time(r->client);
        const bool followed = r->cycleCount == 0 || start - r->lastStart == r->lastFrames;
        r->lastStart = start;
        r->lastFrames = frames;
        const std::size_t n = std::min<std::size_t>(frames, r->want - r->at);
        const std::size_t channels = r->ports.size();
        for (std::size_t c = 0; c < channels; ++c) {
            const auto* b = static_cast<const float*>(jack_port_get_buffer(r->ports[c], frames));
            for (std::size_t i = 0; i < n; ++i)
                r->samples[(r->at + i) * channels + c] = b ? b[i] : 0.0f;
        }
        const bool inTime = jack_last_frame_time(r->client) == start;
        if (r->cycleCount < r->cycles.size())
            r->cycles[r->cycleCount++] = {r->at, frames, !followed || !inTime};
        r->at += n;
        if (r->at >= r->want || r->cycleCount >= r->cycles.size())
            r->done.store(true, std::memory_order_release);
        return 0;
    }
};

bool writeAll(const std::string& path, const void* data, std::size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlives the case: a client left on the server is in every later graph.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 2;
    if (argc < 5 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: mirx_peer_jackrecord <client> <frames> <out prefix> <port>...\n");
        return 2;
    }
    Recorder r;
    r.want = std::size_t(std::atol(argv[2]));
    const std::string out = argv[3];
    const int channels = argc - 4;
    r.samples.assign(r.want * std::size_t(channels), 0.0f);
    r.cycles.assign(r.want / 16 + 1, Cycle{});
    // The process thread never takes a page fault of its own buffers (written, so mapped, above).
    // Only what is mapped now: locking libjack's later mappings could pass a user's lock limit.
    (void)mlockall(MCL_CURRENT);

    jack_status_t status{};
    r.client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (!r.client) {
        std::fprintf(stderr, "mirx_peer_jackrecord: no JACK server (status %#x)\n", unsigned(status));
        return 2;
    }
    for (int c = 0; c < channels; ++c) {
        const std::string name = "in_" + std::to_string(c + 1);
        jack_port_t* p = jack_port_register(r.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!p) {
            std::fprintf(stderr, "mirx_peer_jackrecord: port %s cannot be made\n", name.c_str());
            return 2;
        }
        r.ports.push_back(p);
    }
    jack_set_process_callback(r.client, &Recorder::process, &r);
    jack_on_shutdown(r.client, [](void* arg) { static_cast<Recorder*>(arg)->serverGone.store(true); }, &r);
    if (jack_activate(r.client) != 0) {
        std::fprintf(stderr, "mirx_peer_jackrecord: the client cannot be activated\n");
        return 2;
    }
    for (int c = 0; c < channels; ++c)
        if (jack_connect(r.client, argv[4 + c], jack_port_name(r.ports[std::size_t(c)])) != 0) {
            std::fprintf(stderr, "mirx_peer_jackrecord: %s cannot be joined\n", argv[4 + c]);
            return 2;
        }
    while (!r.done.load(std::memory_order_acquire) && !r.serverGone.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (r.serverGone.load()) {
        std::fprintf(stderr, "mirx_peer_jackrecord: the server went\n");
        return 2;
    }
    jack_deactivate(r.client);
    jack_client_close(r.client);

    std::string cycles;
    for (std::size_t i = 0; i < r.cycleCount; ++i) {
        const Cycle& c = r.cycles[i];
        cycles += std::to_string(c.at) + " " + std::to_string(c.frames) + (c.late ? " late\n" : "\n");
    }
    if (!writeAll(out + ".f32", r.samples.data(), r.at * std::size_t(channels) * sizeof(float)) ||
        !writeAll(out + ".cycles", cycles.data(), cycles.size())) {
        std::fprintf(stderr, "mirx_peer_jackrecord: %s cannot be written\n", out.c_str());
        return 2;
    }
    return 0;
}
