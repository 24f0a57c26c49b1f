/*
 * Tears old backends down on a serial queue and turns how that goes into a yes or no for new
 * loads. Two process-wide atomics carry the state: a count raised before the work is queued and
 * lowered once the backend reference is dropped, and a host time until which loads are held.
 * loadAdmissionHeld and the exit wait only read them, so no lock is needed.
 */
#include "media/playback/player/PLMoviePlayerBackendReaper.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/static/PLMoviePlayerBackend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPollUntil.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>

namespace {

constexpr int32_t kRetireCap = 8;               // queued teardowns before a caller pays itself
// Compared with >, so three teardowns in flight still admit a load and the fourth holds it.
constexpr int32_t kAdmissionRetireLimit = 3;
constexpr double kDistressHoldSeconds = 5.0;
constexpr double kSlowTeardownSeconds = 1.5;

std::atomic<int32_t> gRetiresInFlight{0};
std::atomic<double> gDistressLatch{0};

double processHostSecondsNow() { return PLPlaybackClock::hostSecondsForHostTime(PLPlaybackClock::hostTimeNow()); }

} // namespace

SerialQueue& PLMoviePlayerBackendReaper::queue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.PLMoviePlayer.backendReaper"));   // lives as long as the process
    return *queue;
}

void PLMoviePlayerBackendReaper::retire(std::shared_ptr<PLMoviePlayerBackend> backend)
{
    if (!backend)
        return;
    const int32_t previous = gRetiresInFlight.fetch_add(1);
    // fetch_add returns the count before this retire, so with eight under way the ninth takes this
    // branch. On the main thread it is queued all the same. The place is given back first because
    // this backend never enters the queue.
    if (previous >= kRetireCap && !isMainThread()) {
        gRetiresInFlight.fetch_sub(1);
        PLLog("*** over-cap synchronous backend retire on the load path- noting fig distress");
        noteLoadDistress();
        backend->prepareToBeDeleted();
        return;
    }
    queue().async([backend = std::move(backend)]() mutable {
        const double t0 = processHostSecondsNow();
        backend->prepareToBeDeleted();
        const double t = processHostSecondsNow() - t0;
        if (t > kSlowTeardownSeconds) {
            PLLog("*** slow backend teardown (%0.2fs)- noting fig distress", t);
            noteLoadDistress();
        }
        backend.reset();   // the teardown is over only when the backend is gone too
        gRetiresInFlight.fetch_sub(1);
    });
}

void PLMoviePlayerBackendReaper::noteLoadDistress()
{
    const double n = processHostSecondsNow();
    // Logs only when no hold is running, while the exchange below moves the end each time: noted
    // at 100 s and again at 103 s, the hold ends at 108 s.
    if (!(n < gDistressLatch.load()))
        PLLog("*** fig distress: latched- load admission holds for the next %0.1fs", kDistressHoldSeconds);
    gDistressLatch.exchange(n + kDistressHoldSeconds);
}

bool PLMoviePlayerBackendReaper::loadAdmissionHeld()
{
    if (gRetiresInFlight.load() > kAdmissionRetireLimit)
        return true;
    return gDistressLatch.load() > processHostSecondsNow();
}

int32_t PLMoviePlayerBackendReaper::retiresInFlight() { return gRetiresInFlight.load(); }

bool PLMoviePlayerBackendReaper::waitForRetiresForExit(double seconds)
{
    return PLPollUntil([] { return gRetiresInFlight.load() == 0; }, seconds);
}

void PLMoviePlayerBackendReaper::clearLoadDistressLatchForTesting() { gDistressLatch.store(0); }
