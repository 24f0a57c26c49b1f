// Another program on a JACK server for the audio tests: a bare JACK client (the jack C API, none of
// the application's audio layer) that reads or plays two audio ports. It runs apart from the test
// because libjack mishandles two clients of one process: a close that cancels the client's
// notification thread while that thread holds libjack's process-wide lock waits for the lock for
// good, and every client of the process with it.
//
// Usage: mirx_peer_jackaudio <client name> <server name, - for the default> <state file> read
//        mirx_peer_jackaudio <client name> <server name, - for the default> <state file> play <level>
//        mirx_peer_jackaudio <client name> <server name, - for the default> <state file> churn <us>
//        mirx_peer_jackaudio <client name> <server name, - for the default> <state file> swap <client>
// read: input ports "in_1", "in_2"; each one's peak of the last cycle goes to the state file.
// play: output ports "out_1", "out_2" with a 441 Hz sine of that level.
// churn: output ports as play's, silent, and input ports "churn_1".."churn_4" made and dropped
// again and again, that long apart: they take the numbers of ports that just went, and the server,
// writing its next table of connections all the while, often runs a cycle on the one before.
// swap: output ports "out_1", "out_2" joined to that client's first input ports, then each replaced
// by an input port of its own ("swap_1", "swap_2") that takes its number while the table of the
// cycle still joins it to the other client, again and again. Its process work leaves its ports
// alone: a lookup of one of them then would loop in libjack as the other client's read does. (It
// has process work all the same: a client without any is never done with its cycle, and the
// clients its ports feed wait for it.)
// The state file (PLAudioJackTestPeerState, made by the test) gets the client's name once it is
// open. It ends on "quit" or the end of its input, and with the program that started it; it never
// starts a server.
#include "platform/audio/tests/PLAudioJackTestPeerState.h"
#include "platform/basics/tests/PLJackTestInputGuard.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPorts = PLAudioJackTestPeerState::kPorts;

struct Peer {
    jack_client_t* client = nullptr;
    jack_port_t* ports[kPorts] = {};
    PLAudioJackTestPeerState* state = nullptr;
    std::optional<PLJackTestInputGuard> guard;   // reading only
    float level = 0;                             // playing only
    int churnUs = 0;                             // churning only
    std::uint64_t frame = 0;                     // process thread
    std::atomic<bool> serverGone{false};

    static int read(jack_nframes_t frames, void* arg)
    {
        auto* p = static_cast<Peer*>(arg);
        if (!p->guard->readable())
            return 0;
        for (int i = 0; i < kPorts; ++i) {
            const auto* b = static_cast<const float*>(jack_port_get_buffer(p->ports[i], frames));
            float peak = 0;
            for (jack_nframes_t k = 0; b && k < frames; ++k)
                peak = std::max(peak, std::fabs(b[k]));
            p->state->peak[i].store(peak, std::memory_order_relaxed);
        }
        return 0;
    }
    static int play(jack_nframes_t frames, void* arg)
    {
        auto* p = static_cast<Peer*>(arg);
        for (int i = 0; i < kPorts; ++i)
            if (auto* b = static_cast<float*>(jack_port_get_buffer(p->ports[i], frames)))
                for (jack_nframes_t k = 0; k < frames; ++k)
                    b[k] = p->level * float(std::sin(2 * M_PI * 441.0 * double(p->frame + k) / 48000.0));
        p->frame += frames;
        return 0;
    }
    static int idle(jack_nframes_t, void*) { return 0; }
    static int silence(jack_nframes_t frames, void* arg)
    {
        auto* p = static_cast<Peer*>(arg);
        for (int i = 0; i < kPorts; ++i)
            if (auto* b = static_cast<float*>(jack_port_get_buffer(p->ports[i], frames)))
                std::fill(b, b + frames, 0.f);
        return 0;
    }
};

PLAudioJackTestPeerState* mapState(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* m = ::mmap(nullptr, sizeof(PLAudioJackTestPeerState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return m == MAP_FAILED ? nullptr : static_cast<PLAudioJackTestPeerState*>(m);
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlives the test: a client left on the shared server is in every later test's graph.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 2;
    const bool reads = argc == 5 && std::strcmp(argv[4], "read") == 0;
    const bool plays = argc == 6 && std::strcmp(argv[4], "play") == 0;
    const bool churns = argc == 6 && std::strcmp(argv[4], "churn") == 0;
    const bool swaps = argc == 6 && std::strcmp(argv[4], "swap") == 0;
    if (!reads && !plays && !churns && !swaps) {
        std::fprintf(stderr, "usage: mirx_peer_jackaudio <client> <server|-> <state file> read | play <level> | churn <us> | swap <client>\n");
        return 2;
    }
    auto p = std::make_unique<Peer>();
    p->state = mapState(argv[3]);
    if (!p->state) {
        std::fprintf(stderr, "mirx_peer_jackaudio: cannot map %s\n", argv[3]);
        return 2;
    }
    const auto fail = [&](const char* why) {
        std::fprintf(stderr, "mirx_peer_jackaudio: %s\n", why);
        p->state->phase.store(PLAudioJackTestPeerState::Failed, std::memory_order_release);
        return 2;
    };
    const bool defaultServer = std::strcmp(argv[2], "-") == 0;
    jack_status_t status{};
    p->client = defaultServer ? jack_client_open(argv[1], JackNoStartServer, &status)
                              : jack_client_open(argv[1], jack_options_t(JackNoStartServer | JackServerName), &status, argv[2]);
    if (!p->client)
        return fail("no JACK server");
    for (int i = 0; i < kPorts; ++i) {
        const std::string name = (reads ? "in_" : "out_") + std::to_string(i + 1);
        p->ports[i] = jack_port_register(p->client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, reads ? JackPortIsInput : JackPortIsOutput, 0);
        if (!p->ports[i])
            return fail("ports cannot be made");
    }
    if (reads)
        p->guard.emplace(p->client);
    else if (plays)
        p->level = float(std::atof(argv[5]));
    else if (churns)
        p->churnUs = std::atoi(argv[5]);
    jack_set_process_callback(p->client, reads ? &Peer::read : plays ? &Peer::play : churns ? &Peer::silence : &Peer::idle, p.get());
    jack_on_shutdown(p->client, [](void* arg) { static_cast<Peer*>(arg)->serverGone.store(true); }, p.get());
    if (jack_activate(p->client) != 0)
        return fail("the client cannot be activated");
    std::strncpy(p->state->name, jack_get_client_name(p->client), PLAudioJackTestPeerState::kNameSize - 1);
    p->state->phase.store(PLAudioJackTestPeerState::Open, std::memory_order_release);

    std::atomic<bool> quit{false};
    std::thread churn;
    if (churns)
        churn = std::thread([&] {
            jack_port_t* churned[4] = {};
            while (!quit.load() && !p->serverGone.load()) {
                for (int i = 0; i < 4; ++i)
                    churned[i] = jack_port_register(p->client, ("churn_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsInput, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(p->churnUs));
                for (jack_port_t* port : churned)
                    if (port)
                        jack_port_unregister(p->client, port);
                std::this_thread::sleep_for(std::chrono::microseconds(p->churnUs));
            }
        });
    if (swaps)
        churn = std::thread([&] {
            const std::string fed = std::string("^") + argv[5] + ":";
            jack_port_t* swapped[kPorts] = {};
            for (std::uint64_t round = 0; !quit.load() && !p->serverGone.load(); ++round) {
                const char** theirs = jack_get_ports(p->client, fed.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
                for (int i = 0; i < kPorts && theirs && theirs[i]; ++i)
                    if (p->ports[i])
                        jack_connect(p->client, jack_port_name(p->ports[i]), theirs[i]);
                if (theirs)
                    jack_free(theirs);
                // A cycle or two on the table that joins them.
                std::this_thread::sleep_for(std::chrono::microseconds(4000 + 1500 * (round % 5)));
                for (int i = 0; i < kPorts; ++i) {
                    if (p->ports[i])
                        jack_port_unregister(p->client, p->ports[i]);
                    swapped[i] = jack_port_register(p->client, ("swap_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsInput, 0);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 4)));
                for (int i = 0; i < kPorts; ++i) {
                    if (swapped[i])
                        jack_port_unregister(p->client, swapped[i]);
                    p->ports[i] = jack_port_register(p->client, ("out_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                     JackPortIsOutput, 0);
                }
            }
        });
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    }
    quit.store(true);
    if (churn.joinable())
        churn.join();
    // libjack's close of a client whose server went away crashes or hangs; the end of the
    // process lets go of it.
    if (p->serverGone.load())
        std::_Exit(0);
    if (p->guard)
        p->guard->stop();
    jack_deactivate(p->client);
    jack_client_close(p->client);
    return 0;
}
