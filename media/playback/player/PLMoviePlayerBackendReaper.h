#pragma once
// Where the movie players' old backends go: each is retired whole on one process-wide reaper
// queue, counted, so that callers can hold loads back while teardowns pile up. Past 8 in flight a
// caller off the main thread tears its backend down itself; a teardown that took over 1.5 s, or
// such a retire, latches a 5 s hold of load admission, as do more than 3 teardowns in flight.
//
// Threads: any; the teardowns run on the reaper queue, one at a time.
#include <cstdint>
#include <memory>

class PLMoviePlayerBackend;
class SerialQueue;

class PLMoviePlayerBackendReaper {
public:
    static void retire(std::shared_ptr<PLMoviePlayerBackend> backend);
    static void noteLoadDistress();
    static bool loadAdmissionHeld();
    static int32_t retiresInFlight();
    // Quit: waits up to `seconds` for the teardowns still under way; true when none is.
    static bool waitForRetiresForExit(double seconds);
    static void clearLoadDistressLatchForTesting();
    // The reaper queue itself, for the process's lifetime (a last owner on a player's own queue
    // hands that queue here to be let go).
    static SerialQueue& queue();
};
