#pragma once
// Keeps a plain JACK client's process work (a test's peer, not our layer) off its input ports from
// a port's going until the server's table of connections has let go of it. The gone port's number
// is free at once, and a new input port given it while the old table still joins it to one of
// ours sends libjack's buffer lookup round that loop until the stack runs out.
// It takes the client's port registration callback: made before the client is activated, stopped
// before the client is closed. readable() is for the process callback: no lock, no allocation.
#include "platform/basics/PLJackTable.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <semaphore.h>
#include <thread>

class PLJackTestInputGuard {
public:
    explicit PLJackTestInputGuard(jack_client_t* client) : client_(client)
    {
        sem_init(&wake_, 0, 0);
        jack_set_port_registration_callback(client_, &PLJackTestInputGuard::portRegistered, this);
        thread_ = std::thread([this] { run(); });
    }
    ~PLJackTestInputGuard()
    {
        stop();
        sem_destroy(&wake_);
    }
    PLJackTestInputGuard(const PLJackTestInputGuard&) = delete;
    PLJackTestInputGuard& operator=(const PLJackTestInputGuard&) = delete;

    bool readable() const { return settled_.load(std::memory_order_acquire) == gone_.load(std::memory_order_acquire); }

    // The table is not looked at after this (the client may close).
    void stop()
    {
        if (!thread_.joinable())
            return;
        stopping_.store(true);
        sem_post(&wake_);
        thread_.join();
    }

private:
    // libjack's notification thread, which its close cancels anywhere: an atomic and a post.
    static void portRegistered(jack_port_id_t, int registered, void* arg)
    {
        auto* g = static_cast<PLJackTestInputGuard*>(arg);
        if (!registered) {
            g->gone_.fetch_add(1, std::memory_order_acq_rel);
            sem_post(&g->wake_);
        }
    }

    void run()
    {
        while (!stopping_.load()) {
            const std::uint64_t gone = gone_.load(std::memory_order_acquire);
            if (settled_.load(std::memory_order_relaxed) == gone) {
                while (sem_wait(&wake_) != 0 && errno == EINTR) {
                }
                continue;
            }
            if (tableSettled())
                settled_.store(gone, std::memory_order_release);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Every port joined to one of the client's inputs is an output port still.
    bool tableSettled() const
    {
        bool settled = true;
        PLJackForEachInput(client_, [](jack_port_t*) {}, [&](jack_port_t*, jack_port_t* src) { settled = settled && PLJackIsLiveOutput(src); });
        return settled;
    }

    jack_client_t* const client_;
    std::atomic<std::uint64_t> gone_{0}, settled_{0};
    std::atomic<bool> stopping_{false};
    sem_t wake_;
    std::thread thread_;
};
