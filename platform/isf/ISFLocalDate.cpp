/*
 * Turns wall-clock milliseconds into a local date using zone offsets looked up ahead of time. A
 * Keeper thread makes a new window each minute and publishes it; now borrows the current one and
 * leaves the arithmetic to dateAt. Before start, and once the Keeper is being destroyed, zero
 * offsets are used, which gives UTC.
 */
#include "platform/isf/ISFLocalDate.h"

#include "platform/basics/PLPublished.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kDayMs = 86400000;

// Rounds down for negative times too, given a positive b: floorDiv(-1, 60000) is -1, where plain
// division would give 0 and put the moment in the wrong minute.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int offsetAt(qint64 wallMs)
{
    const std::time_t secs = std::time_t(floorDiv(wallMs, 1000));
    std::tm tm{};
    // A failed lookup counts as UTC.
    if (!localtime_r(&secs, &tm))
        return 0;
    return int(tm.tm_gmtoff);
}

qint64 wallNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::atomic<bool> gKeeperGone{false};

// Keeps the published window: wakes at each minute's start, and ends with the program.
class Keeper {
public:
    // The first window is made before the thread starts, so a reader never has to wait for the
    // first wake-up.
    Keeper() : window_(std::make_shared<const ISFZoneWindow>(ISFLocalDateClock::windowAt(wallNowMs())))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Keeper()
    {
        // Set before anything is torn down, so that later calls of now use UTC. The join then ends
        // the thread before the members it uses are destroyed.
        gKeeperGone.store(true, std::memory_order_release);
        {
            std::lock_guard g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    const PLPublished<const ISFZoneWindow>& window() const { return window_; }

private:
    void run()
    {
        std::unique_lock g(lock_);
        while (!stop_) {
            // At 20 seconds into a minute, the wait is 60000 - 20000 + 50 = 40050 ms.
            const qint64 now = wallNowMs();
            // A little past the minute's start, so that the new window is there before a pass
            // needs it; the pass reads the one after the boundary meanwhile.
            const qint64 wait = kMinuteMs - (now - floorDiv(now, kMinuteMs) * kMinuteMs) + 50;
            wake_.wait_for(g, std::chrono::milliseconds(wait), [this] { return stop_; });
            if (stop_)
                break;
            // The lock guards only stop_, so it is not held during the zone lookup. A stop that
            // arrives meanwhile is seen by the loop's condition.
            g.unlock();
            tzset();   // a zone changed meanwhile is seen
            window_.publish(std::make_shared<const ISFZoneWindow>(ISFLocalDateClock::windowAt(wallNowMs())));
            g.lock();
        }
    }

    PLPublished<const ISFZoneWindow> window_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

std::atomic<Keeper*> gKeeper{nullptr};

} // namespace

namespace ISFLocalDateClock {

ISFZoneWindow windowAt(qint64 wallMs)
{
    ISFZoneWindow w;
    // The boundary is always later than wallMs: 120000 gives 180000, with offsets taken at 120000
    // and 180000.
    w.boundaryMs = (floorDiv(wallMs, kMinuteMs) + 1) * kMinuteMs;
    w.offsetBefore = offsetAt(w.boundaryMs - kMinuteMs);
    w.offsetAfter = offsetAt(w.boundaryMs);
    return w;
}

ISFLocalDate dateAt(qint64 wallMs, const ISFZoneWindow& window)
{
    const qint64 local = wallMs + qint64(wallMs < window.boundaryMs ? window.offsetBefore : window.offsetAfter) * 1000;
    const qint64 days = floorDiv(local, kDayMs);
    // Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years are counted from March here, so a leap day falls at the end and January and February
    // belong to the next calendar year. Day 0 gives doy 306, mp 10 and yoe 369 in era 4, which is
    // 1 January 1970.
    const qint64 mp = (5 * doy + 2) / 153;
    ISFLocalDate date;
    date.day = int(doy - (153 * mp + 2) / 5 + 1);
    date.month = int(mp < 10 ? mp + 3 : mp - 9);
    date.year = int(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
    date.seconds = double(local - days * kDayMs) / 1000.0;
    return date;
}

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static Keeper keeper;
        // The release store pairs with the acquire load in now, so a reader that sees the pointer
        // sees a fully built Keeper.
        gKeeper.store(&keeper, std::memory_order_release);
    });
}

ISFLocalDate now(qint64 wallMs)
{
    const Keeper* keeper = gKeeper.load(std::memory_order_acquire);
    if (!keeper || gKeeperGone.load(std::memory_order_acquire))
        return dateAt(wallMs, ISFZoneWindow{});
    const auto window = keeper->window().borrow();
    return dateAt(wallMs, window ? *window : ISFZoneWindow{});
}

} // namespace ISFLocalDateClock
