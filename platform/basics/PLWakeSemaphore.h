/*
 * Counts posts, each of which lets one wait through, with waits that resume when a signal handler
 * interrupts them.
 */
#pragma once
// A counting semaphore a real-time thread can post without a lock (sem_post), waited for against
// the monotonic clock.
#include <semaphore.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <ctime>

class PLWakeSemaphore {
public:
    PLWakeSemaphore() { sem_init(&sem_, 0, 0); }
    ~PLWakeSemaphore() { sem_destroy(&sem_); }
    PLWakeSemaphore(const PLWakeSemaphore&) = delete;
    PLWakeSemaphore& operator=(const PLWakeSemaphore&) = delete;

    void signal() { sem_post(&sem_); }
    void waitForever()
    {
        while (sem_wait(&sem_) != 0 && errno == EINTR) {
        }
    }
    // True when signalled within `seconds`.
    bool wait(double seconds)
    {
        // The deadline is an absolute time, so a retry after EINTR does not lengthen the wait.
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const double whole = std::floor(std::max(seconds, 0.0));
        deadline.tv_sec += time_t(whole);
        deadline.tv_nsec += long((std::max(seconds, 0.0) - whole) * 1e9);
        // The nanoseconds must stay below one second or the wait is refused as invalid. From 0.5 s
        // past, a 1.75 s wait gives 1250000000, carried to 2 s and 250000000.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        for (;;) {
            if (sem_clockwait(&sem_, CLOCK_MONOTONIC, &deadline) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

private:
    sem_t sem_;
};
