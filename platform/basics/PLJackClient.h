#pragma once
// The program's one JACK client on a server, shared by everything that uses JACK (MIDI, audio):
// libjack does not survive two clients of one process losing their server (the second close
// crashes), so there is only ever one. It is opened by the first user under that user's name
// (JACK numbers a name that is taken), never starts a server, and while no server runs it is
// looked for every half second; a server that stops is noticed once for all users, the client
// closed, and a new one opened when the server is back: a new generation. Users register their
// ports again on each generation and tell which generation their process work belongs to; it is
// not called for any other.
// Threads: any for acquiring, withClient and the registrations (one lock; withClient holds it
// while its function runs, so that the client is not closed under it: take no lock of yours in
// that function that a listener may wait for). Process work runs on JACK's process thread and
// must neither allocate, lock, log nor block. The client's own thread ("PLJack") opens and closes
// the client and calls the listeners (briefly: they only wake their own threads).
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef std::uint32_t jack_nframes_t;

class PLJackClient {
public:
    static constexpr int kMaxProcesses = 16;
    static constexpr int kLookAgainMs = 500;

    using Process = void (*)(jack_nframes_t frames, void* arg);

    // The program's client on that server (empty: the default one, JACK_DEFAULT_SERVER), made
    // for the first caller under its name and shared while anyone holds it. The first look for
    // the server is made before this returns.
    static std::shared_ptr<PLJackClient> acquire(const QString& clientName, const QString& serverName = QString());

    // At quit, before the application object goes: every client of the program closes now, also
    // one that users still hold (a device kept past its controller), so that none of libjack's
    // threads nor the client's own calls our objects while the program's teardown frees them.
    // Its users then find no connection for good (each close waits a few seconds at most for
    // libjack).
    static void closeForExit();

    ~PLJackClient();
    PLJackClient(const PLJackClient&) = delete;
    PLJackClient& operator=(const PLJackClient&) = delete;

    // The connection there is now: 0 while there is none (no server, or it just went away).
    std::uint64_t generation() const;
    bool isConnected() const { return generation() != 0; }
    // Our client's name on the server; empty while there is no client (a lost one is closed).
    QString name() const;
    QString serverName() const;
    // There is a client: a live one, or a lost one not closed yet.
    bool isOpen() const;
    // libjack has not come back from opening or closing the client for seconds: it hangs (it can,
    // for good, when a server stops under a client), and JACK stays away until the program ends.
    // Nothing else waits for that call.
    bool isStuck() const;

    // Whether process work may read this input port of ours now, asked just before it is read:
    // not from the going of a port that may be joined to it until the server's table has let go
    // of that join. The number is free at once, and a new input port given it while the old table
    // still joins it to one of ours sends libjack's buffer lookup round that loop until the stack
    // runs out. The notice of the going comes on another thread, maybe after the cycle began: so
    // the ports the client's thread last saw joined to ours are also asked whether they are output
    // ports still (libjack marks a port that went as an input; the cycle's table may join it to
    // ours yet), and once a port went anywhere since the look, the cycle's count of joins must be
    // the one seen and a port of ours not looked at yet is not read. Process thread: no lock, no
    // allocation.
    bool inputReadable(jack_port_t* port) const;

    // The server's first frame of the cycle being processed, as read when its callback began,
    // before any process work ran: work that runs later in the callback may see a cycle that began
    // meanwhile, which is not the one it was called for. False when there was no client to read.
    // Process thread only.
    bool cycleFirstFrame(jack_nframes_t& frame) const;

    // Calls fn with the client while that generation is the present one; false (fn not called)
    // otherwise. fn may register ports, connect them, list the graph.
    bool withClient(std::uint64_t generation, const std::function<void(jack_client_t*)>& fn);

    // Work for every process cycle: -1 when all kMaxProcesses are taken. It runs from the first
    // cycle of the generation given to setProcessGeneration (once its ports of that generation
    // are there) until the server goes away.
    int addProcess(Process fn, void* arg);
    void setProcessGeneration(int process, std::uint64_t generation);
    // No call of it is under way or follows when this returns (a stalled server is waited for a
    // second at most).
    void removeProcess(int process);

    // Called on the client's thread, after the connection came or went, or clients or ports
    // appeared or went. Removing waits for a call under way.
    int addListener(std::function<void()> changed);
    void removeListener(int listener);

    struct Impl;

private:
    explicit PLJackClient(std::shared_ptr<Impl> d);
    std::shared_ptr<Impl> d_;
};
