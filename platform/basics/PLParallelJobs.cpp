#include "platform/basics/PLParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt's pool hands a worker over under a lock of its own, which the thread sanitizer does not
// see (Qt is not built with it); say the hand-off orders what was written before it.
#if defined(__SANITIZE_THREAD__)
void handOver(const void* p)
{
    __tsan_release(const_cast<void*>(p));
}
void tookOver(const void* p)
{
    __tsan_acquire(const_cast<void*>(p));
}
#else
void handOver(const void*) {}
void tookOver(const void*) {}
#endif

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while *word is `expected`, at most `timeout` (nullptr: for good); false on time-out.
bool futexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout)
{
    const long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout,
                           nullptr, 0);
    return r == 0 || errno != ETIMEDOUT;
}

void futexWake(std::atomic<uint32_t>& word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One call's jobs, on the caller's stack: whoever takes an index runs that job.
struct Batch {
    Batch(const std::function<bool(int)>& j, int c) : job(j), count(c) {}
    const std::function<bool(int)>& job;
    const int count;
    alignas(64) std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    void work()
    {
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            if (!job(i))
                ok.store(false, std::memory_order_relaxed);
    }
};

// Where a call shows its batch to the workers. The state counts the workers inside; a worker
// gets in only while the slot is open and not closed, and reads the batch only once in, so the
// caller, having closed it and seen the last one leave, may let its batch go.
constexpr uint32_t kOpen = 1u << 31, kClosed = 1u << 30, kInside = kClosed - 1;

struct alignas(64) Slot {
    std::atomic<bool> taken{false};
    std::atomic<uint32_t> state{0};
    std::atomic<Batch*> batch{nullptr};
};

// Calls open at once on one pool; a call finding none free runs its jobs alone.
constexpr int kSlots = 16;
// A call wakes every sleeping worker it can use in one go: woken one from another, the last
// would join so late that the caller did their share. A worker finding jobs left wakes this many
// more, for the workers that fell asleep meanwhile.
constexpr int kWakesEach = 2;
// How long a worker sleeps unwoken before it goes back to the pool.
constexpr timespec kKeep{1, 0};
// Pauses a caller spins for its last helpers before it sleeps: they mostly finish together.
constexpr int kSpins = 64;

// The workers of one pool. Never freed: a pool's address may be used again by a new pool, whose
// workers then meet here too (the old pool, gone, waited for its own to leave).
class Gang {
public:
    Slot* open(Batch* b)
    {
        for (Slot& s : slots_) {
            bool free = false;
            if (!s.taken.load(std::memory_order_relaxed)
                && s.taken.compare_exchange_strong(free, true, std::memory_order_acquire)) {
                s.batch.store(b, std::memory_order_relaxed);
                s.state.store(kOpen, std::memory_order_release);
                return &s;
            }
        }
        return nullptr;
    }

    // Wakes or starts up to `helpers` workers for the batch just opened.
    void call(QThreadPool& pool, int helpers)
    {
        epoch_.fetch_add(1, std::memory_order_seq_cst);
        const int sleeping = idle_.load(std::memory_order_seq_cst);
        if (sleeping > 0)
            futexWake(epoch_, std::min(helpers, sleeping));
        int have = live_.load(std::memory_order_relaxed);
        if (have >= helpers)
            return;
        const int want = std::min(helpers, pool.maxThreadCount());
        while (have < want) {
            if (!live_.compare_exchange_weak(have, have + 1, std::memory_order_relaxed))
                continue;
            handOver(this);
            if (!pool.tryStart([this] {
                    tookOver(this);
                    serve();
                })) {
                live_.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
            ++have;
        }
    }

    // Waits for the workers inside, then frees the slot.
    static void close(Slot* s)
    {
        uint32_t st = s->state.fetch_or(kClosed, std::memory_order_acq_rel);
        for (int spin = 0; (st & kInside) && spin < kSpins; ++spin) {
            cpuRelax();
            st = s->state.load(std::memory_order_acquire);
        }
        while (st & kInside) {
            futexWait(s->state, st, nullptr);
            st = s->state.load(std::memory_order_acquire);
        }
        s->batch.store(nullptr, std::memory_order_relaxed);
        s->state.store(0, std::memory_order_relaxed);
        s->taken.store(false, std::memory_order_release);
    }

private:
    // A worker's life on a pool thread: jobs while any batch has some, else asleep.
    void serve()
    {
        for (;;) {
            const uint32_t seen = epoch_.load(std::memory_order_seq_cst);
            if (help())
                continue;
            idle_.fetch_add(1, std::memory_order_seq_cst);
            const bool woken = futexWait(epoch_, seen, &kKeep);
            idle_.fetch_sub(1, std::memory_order_relaxed);
            if (!woken && epoch_.load(std::memory_order_seq_cst) == seen) {
                live_.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
        }
    }

    // Takes jobs from every open batch; true when it ran any.
    bool help()
    {
        bool ran = false;
        for (Slot& s : slots_) {
            uint32_t st = s.state.load(std::memory_order_relaxed);
            while ((st & (kOpen | kClosed)) == kOpen) {
                if (!s.state.compare_exchange_weak(st, st + 1, std::memory_order_acquire, std::memory_order_relaxed))
                    continue;
                Batch* const b = s.batch.load(std::memory_order_relaxed);
                const int left = b->count - b->next.load(std::memory_order_relaxed);
                if (left > 0) {
                    const int sleeping = idle_.load(std::memory_order_relaxed);
                    if (left > 1 && sleeping > 0)
                        futexWake(epoch_, std::min({left - 1, sleeping, kWakesEach}));
                    b->work();
                    ran = true;
                }
                // Nothing of the batch is touched after this: the caller may be gone.
                if (s.state.fetch_sub(1, std::memory_order_release) == (kOpen | kClosed | 1))
                    futexWake(s.state, INT_MAX);
                break;
            }
        }
        return ran;
    }

    alignas(64) std::atomic<uint32_t> epoch_{0};   // a batch was opened; the workers sleep on it
    alignas(64) std::atomic<int> idle_{0};         // workers asleep
    std::atomic<int> live_{0};                     // workers started and not gone back
    Slot slots_[kSlots];
};

Gang& gangOf(QThreadPool& pool)
{
    thread_local const QThreadPool* lastPool = nullptr;
    thread_local Gang* lastGang = nullptr;
    if (lastPool == &pool)
        return *lastGang;
    static std::mutex lock;
    static auto* const gangs = new std::unordered_map<const QThreadPool*, Gang*>;
    std::lock_guard g(lock);
    Gang*& gang = (*gangs)[&pool];
    if (!gang)
        gang = new Gang;
    lastPool = &pool;
    lastGang = gang;
    return *gang;
}

// Closes the slot however the caller's share ends, a job throwing included.
struct Closing {
    Slot* slot;
    ~Closing() { Gang::close(slot); }
};

} // namespace

bool PLRunParallelJobs(QThreadPool& pool, int count, const std::function<bool(int)>& job)
{
    if (count <= 0)
        return true;
    Batch batch(job, count);
    if (count > 1) {
        Gang& gang = gangOf(pool);
        if (Slot* const slot = gang.open(&batch)) {
            {
                const Closing closing{slot};
                gang.call(pool, count - 1);
                batch.work();
            }
            // Read once the helpers are gone: their answers are in.
            return batch.ok.load(std::memory_order_relaxed);
        }
    }
    batch.work();
    return batch.ok.load(std::memory_order_relaxed);
}
