#include "platform/basics/PLParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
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

// Pauses a caller spins for its last helpers before it sleeps: they mostly finish together.
constexpr int kSpins = 64;

// The jobs of a call that hands them on, in the order they ended: entry k is job + 1 once the
// k-th to end has (0 until then).
struct Ended {
    explicit Ended(int count) : order(new std::atomic<int>[size_t(count)])
    {
        for (int k = 0; k < count; ++k)
            order[size_t(k)].store(0, std::memory_order_relaxed);
    }
    std::unique_ptr<std::atomic<int>[]> order;
    alignas(64) std::atomic<int> tail{0};
    // Bumped after each entry; the caller sleeps on it, saying so in `sleeping`.
    alignas(64) std::atomic<uint32_t> signal{0};
    std::atomic<bool> sleeping{false};

    void add(int job)
    {
        order[size_t(tail.fetch_add(1, std::memory_order_relaxed))].store(job + 1, std::memory_order_release);
        signal.fetch_add(1, std::memory_order_seq_cst);
        if (sleeping.load(std::memory_order_seq_cst))
            futexWake(signal, 1);
    }
};

// The jobs a call runs before those it hands on, and what runs once between: none of the later
// jobs is taken before between() has returned.
struct First {
    First(const std::function<bool(int)>& j, int c, const std::function<void()>& b) : job(j), between(b), count(c)
    {
    }
    const std::function<bool(int)>& job;
    const std::function<void()>& between;
    const int count;
    alignas(64) std::atomic<int> next{0};
    std::atomic<int> ended{0};
    // 1 once between() returned; those waiting for it sleep on it, counted in `sleeping`.
    alignas(64) std::atomic<uint32_t> ready{0};
    std::atomic<int> sleeping{0};

    int left() const { return std::max(count - next.load(std::memory_order_relaxed), 0); }
};

// One call's jobs, on the caller's stack: whoever takes an index runs that job. A call that hands
// its jobs on keeps both ends of what is left in one word, so that its caller can take the last.
struct Batch {
    Batch(const std::function<bool(int)>& j, int c, Ended* e = nullptr, First* f = nullptr)
        : job(j), count(c), ended(e), first(f), ends(uint64_t(uint32_t(c)) << 32)
    {
    }
    const std::function<bool(int)>& job;
    const int count;
    Ended* const ended;
    First* const first;
    alignas(64) std::atomic<int> next{0};
    std::atomic<uint64_t> ends;   // with `ended`: the first job left, and the last + 1 above it
    std::atomic<bool> ok{true};

    // The next job from the front (or, for the caller of a call handing on, the back); -1 when
    // every job was taken.
    int take(bool fromBack)
    {
        if (!ended) {
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            return i < count ? i : -1;
        }
        uint64_t e = ends.load(std::memory_order_relaxed);
        for (;;) {
            const auto front = uint32_t(e), back = uint32_t(e >> 32);
            if (front >= back)
                return -1;
            const uint64_t want = fromBack ? uint64_t(back - 1) << 32 | front : uint64_t(back) << 32 | (front + 1);
            if (ends.compare_exchange_weak(e, want, std::memory_order_relaxed))
                return int(fromBack ? back - 1 : front);
        }
    }
    // How many jobs are not taken yet.
    int left() const
    {
        if (!ended)
            return std::max(count - next.load(std::memory_order_relaxed), 0);
        const uint64_t e = ends.load(std::memory_order_relaxed);
        return std::max(int(uint32_t(e >> 32)) - int(uint32_t(e)), 0) + (first ? first->left() : 0);
    }
    // Runs first jobs while any is left, then returns once between() has.
    void workFirst()
    {
        First& f = *first;
        for (int i; (i = f.next.fetch_add(1, std::memory_order_relaxed)) < f.count;) {
            if (!f.job(i))
                ok.store(false, std::memory_order_relaxed);
            // The last to end sees every other's work through the counter.
            if (f.ended.fetch_add(1, std::memory_order_acq_rel) + 1 == f.count) {
                f.between();
                f.ready.store(1, std::memory_order_seq_cst);
                if (f.sleeping.load(std::memory_order_seq_cst) > 0)
                    futexWake(f.ready, INT_MAX);
                return;
            }
        }
        // Spinning longer only costs: the caller, first to start, is mostly first to end too.
        for (int spin = 0; spin < kSpins && !f.ready.load(std::memory_order_relaxed); ++spin)
            cpuRelax();
        if (f.ready.load(std::memory_order_acquire))
            return;
        f.sleeping.fetch_add(1, std::memory_order_seq_cst);
        while (!f.ready.load(std::memory_order_seq_cst))
            futexWait(f.ready, 0, nullptr);
        f.sleeping.fetch_sub(1, std::memory_order_relaxed);
    }
    // Runs a job; false once every job was taken.
    bool runOne(bool fromBack = false)
    {
        const int i = take(fromBack);
        if (i < 0)
            return false;
        if (!job(i))
            ok.store(false, std::memory_order_relaxed);
        if (ended)
            ended->add(i);
        return true;
    }
    void work()
    {
        if (first)
            workFirst();
        while (runOne()) {
        }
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
// would join so late that the caller did their share (a call handing on after first jobs is the
// exception, below). A worker finding jobs left wakes this many more, for the workers that fell
// asleep meanwhile.
constexpr int kWakesEach = 2;
// How long a worker sleeps unwoken before it goes back to the pool.
constexpr timespec kKeep{1, 0};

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

    // Wakes or starts up to `helpers` workers for the batch just opened, waking at most `direct`
    // itself: those woken wake more as they come.
    void call(QThreadPool& pool, int helpers, int direct = INT_MAX)
    {
        epoch_.fetch_add(1, std::memory_order_seq_cst);
        const int sleeping = idle_.load(std::memory_order_seq_cst);
        if (sleeping > 0)
            futexWake(epoch_, std::min({helpers, sleeping, direct}));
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
                const int left = b->left();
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

namespace {

bool handOn(QThreadPool& pool, First* first, int count, const std::function<bool(int)>& job,
            const std::function<void(int)>& done)
{
    Ended ended(count);
    Batch batch(job, count, &ended, first);
    Gang& gang = gangOf(pool);
    Slot* const slot = gang.open(&batch);
    if (!slot) {
        if (first)
            batch.workFirst();
        for (int i = 0; i < count; ++i) {
            if (!job(i))
                batch.ok.store(false, std::memory_order_relaxed);
            done(i);
        }
        return batch.ok.load(std::memory_order_relaxed);
    }
    {
        const Closing closing{slot};
        // With first jobs the caller wakes only a few workers, the rest woken by those that come:
        // a wake costs the waker about 8 us on a virtual machine's idle cores, and all woken at
        // once slowed the caller's own first job too (0.27 ms against 0.12 for the vector scope's
        // ranges). For plain calls the same showed no gain, the caller taking the late ones' share.
        if (first) {
            gang.call(pool, std::max(first->count - 1, count), kWakesEach);
            batch.workFirst();
        } else {
            gang.call(pool, count);
        }
        bool untaken = true;
        for (int handed = 0; handed < count;) {
            const std::atomic<int>& entry = ended.order[size_t(handed)];
            if (const int v = entry.load(std::memory_order_acquire)) {
                done(v - 1);
                ++handed;
                continue;
            }
            // Jobs are left and no helper is at them (yet): the caller runs one, from the back (the
            // jobs come busiest first), so that it is soon free to hand on again.
            if (untaken && !(slot->state.load(std::memory_order_acquire) & kInside)) {
                if ((untaken = batch.runOne(true)))
                    continue;
            }
            // The helpers take what is left: wait for the next to end, spinning a little first.
            for (int spin = 0; spin < kSpins && !entry.load(std::memory_order_relaxed); ++spin)
                cpuRelax();
            if (entry.load(std::memory_order_acquire))
                continue;
            ended.sleeping.store(true, std::memory_order_seq_cst);
            const uint32_t seen = ended.signal.load(std::memory_order_seq_cst);
            if (!entry.load(std::memory_order_seq_cst))
                futexWait(ended.signal, seen, nullptr);
            ended.sleeping.store(false, std::memory_order_relaxed);
        }
    }
    return batch.ok.load(std::memory_order_relaxed);
}

} // namespace

bool PLRunParallelJobsHandingOn(QThreadPool& pool, int count, const std::function<bool(int)>& job,
                                const std::function<void(int)>& done)
{
    return count <= 0 || handOn(pool, nullptr, count, job, done);
}

bool PLRunParallelJobsHandingOn(QThreadPool& pool, int firstCount, const std::function<bool(int)>& first,
                                const std::function<void()>& between, int count,
                                const std::function<bool(int)>& job, const std::function<void(int)>& done)
{
    if (firstCount <= 0) {
        between();
        return PLRunParallelJobsHandingOn(pool, count, job, done);
    }
    First jobs(first, firstCount, between);
    return handOn(pool, &jobs, std::max(count, 0), job, done);
}
