// A second Ableton Link peer for the tests: a plain Link session (ableton-link-dev, none of the
// application's shim) that joins the session and reports what it sees. With MIRX_NETWORK=loopback
// it looks for peers on the loopback interface only, as the application does.
//
// Usage: mirx_peer_link [start tempo]   (default 120; enabled with start/stop sync at once)
// Commands on stdin, one a line: tempo <bpm> | play <0|1> | status | quit (EOF quits too)
// Lines on stdout (times: Link's clock, CLOCK_MONOTONIC_RAW in microseconds):
//   ready
//   peers <count> <micros>
//   tempo <bpm> <micros>          a peer changed the tempo
//   playing <0|1> <micros>
//   status <peers> <tempo> <playing 0|1> <phase for quantum 4> <micros>
//   ok <command> | error <command>
#include <ableton/Link.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex outputLock;

template <class... A>
void printLine(const char* format, A... args)
{
    std::lock_guard g(outputLock);
    std::printf(format, args...);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

long long micros(const ableton::Link& link)
{
    return static_cast<long long>(link.clock().micros().count());
}

} // namespace

int main(int argc, char** argv)
{
    const double start = argc > 1 ? std::atof(argv[1]) : 120.0;
    ableton::Link link(start > 0 ? start : 120.0);
    link.setNumPeersCallback([&](std::size_t n) { printLine("peers %zu %lld", n, micros(link)); });
    link.setTempoCallback([&](double bpm) { printLine("tempo %.6f %lld", bpm, micros(link)); });
    link.setStartStopCallback([&](bool playing) { printLine("playing %d %lld", playing ? 1 : 0, micros(link)); });
    link.enableStartStopSync(true);
    link.enable(true);
    printLine("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        bool ok = true;
        if (cmd == "tempo") {
            double bpm = 0;
            in >> bpm;
            ok = bpm > 0;
            if (ok) {
                auto state = link.captureAppSessionState();
                state.setTempo(bpm, link.clock().micros());
                link.commitAppSessionState(state);
            }
        } else if (cmd == "play") {
            int on = -1;
            in >> on;
            ok = on == 0 || on == 1;
            if (ok) {
                auto state = link.captureAppSessionState();
                state.setIsPlaying(on == 1, link.clock().micros());
                link.commitAppSessionState(state);
            }
        } else if (cmd == "status") {
            const auto now = link.clock().micros();
            const auto state = link.captureAppSessionState();
            printLine("status %zu %.6f %d %.6f %lld", link.numPeers(), state.tempo(), state.isPlaying() ? 1 : 0,
                      state.phaseAtTime(now, 4.0), static_cast<long long>(now.count()));
        } else {
            ok = false;
        }
        if (cmd != "status")
            printLine("%s %s", ok ? "ok" : "error", line.c_str());
    }
    link.enable(false);
    return 0;
}
