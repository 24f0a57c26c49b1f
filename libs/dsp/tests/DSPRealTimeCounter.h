#pragma once
// Counts what a real-time path must not do: heap allocations (malloc and friends, which operator
// new uses) and lock acquisitions (pthread mutexes, which std::mutex and std::recursive_mutex use,
// read-write locks, semaphore waits), made by one thread while it is armed; and apart, the calls
// that go into the kernel (a semaphore post wakes its waiter through the kernel; sleeps, poll). The functions are
// wrapped for the whole test program; the wrappers are weak, so several files of one program may
// include this header and the linker keeps one copy.
// Qt's mutexes take their uncontended path inline, without a call, and are not seen.
// A path that draws with GL may count only its own code's: what the GL driver (Mesa) does inside
// a GL call, called from the driver's own libraries, is then left out.
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DSP_COUNTS_REAL_TIME 0   // the sanitizers own malloc and the locks
#else
#define DSP_COUNTS_REAL_TIME 1
#endif

namespace dsptest {

struct RealTimeCounts {
    long allocations = 0;
    long locks = 0;
    long syscalls = 0;   // not in clean(): some paths post a semaphore on purpose
    bool clean() const { return allocations == 0 && locks == 0; }
};

#if DSP_COUNTS_REAL_TIME
inline __thread bool tRealTimeArmed = false;
inline __thread bool tRealTimeSkipsDriver = false;
inline __thread RealTimeCounts tRealTimeCounts;

// Counting on the thread that calls it, from now until disarm.
inline void armRealTimeCounter(bool skipDriver = false)
{
    tRealTimeCounts = {};
    tRealTimeSkipsDriver = skipDriver;
    tRealTimeArmed = true;
}
inline RealTimeCounts disarmRealTimeCounter()
{
    tRealTimeArmed = false;
    return tRealTimeCounts;
}
#else
inline void armRealTimeCounter(bool = false) {}
inline RealTimeCounts disarmRealTimeCounter() { return {}; }
#endif

// What fn does on this thread.
template <typename F>
RealTimeCounts realTimeCountsDuring(F&& fn)
{
    armRealTimeCounter();
    fn();
    return disarmRealTimeCounter();
}

// What fn's own code does on this thread, leaving out the GL driver's work inside its GL calls.
template <typename F>
RealTimeCounts realTimeCountsOfOwnCodeDuring(F&& fn)
{
    armRealTimeCounter(true);
    fn();
    return disarmRealTimeCounter();
}

// Counting steps for a real-time thread's cycles (a JACK client's process work): arm runs before
// the work to count, disarm after it, each cycle, until `wanted` cycles were counted. What the
// armed cycles did is summed for the test (atomics).
struct CountedCycles {
    std::atomic<int> wanted{0};
    std::atomic<int> cycles{0};
    std::atomic<long> allocations{0}, locks{0}, syscalls{0};
    bool armed = false;   // the real-time thread only

    static void arm(std::uint32_t, void* arg)
    {
        auto* c = static_cast<CountedCycles*>(arg);
        if (c->wanted.load(std::memory_order_acquire) <= c->cycles.load(std::memory_order_relaxed))
            return;
        c->armed = true;
        armRealTimeCounter();
    }
    static void disarm(std::uint32_t, void* arg)
    {
        auto* c = static_cast<CountedCycles*>(arg);
        if (!c->armed)
            return;
        c->armed = false;
        const RealTimeCounts once = disarmRealTimeCounter();
        c->allocations.fetch_add(once.allocations);
        c->locks.fetch_add(once.locks);
        c->syscalls.fetch_add(once.syscalls);
        c->cycles.fetch_add(1, std::memory_order_release);
    }
};

} // namespace dsptest

#if DSP_COUNTS_REAL_TIME
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace dsptest::detail {
// Whether the code at `caller` is the GL driver's (Mesa's libraries, and the LLVM it compiles with).
// The answer for each loaded object is kept per thread: a GL path asks thousands of times.
inline bool isDriverCode(const void* caller)
{
    struct Known {
        const char* start = nullptr;
        const char* end = nullptr;
        bool driver = false;
    };
    static thread_local Known known[16];
    static thread_local unsigned next = 0;
    const char* at = static_cast<const char*>(caller);
    for (const Known& k : known)
        if (at >= k.start && at < k.end)
            return k.driver;
    dl_find_object found{};
    if (_dl_find_object(const_cast<void*>(caller), &found) != 0)
        return false;
    static const char* const kDriverLibraries[] = {"_dri.so", "libgallium", "libGLX", "libglapi", "libGLdispatch",
                                                   "libGL.so", "libEGL", "libLLVM"};
    const char* name = found.dlfo_link_map ? found.dlfo_link_map->l_name : nullptr;
    bool driver = false;
    for (const char* library : kDriverLibraries)
        if (name && __builtin_strstr(name, library))
            driver = true;
    known[next++ % 16] = {static_cast<const char*>(found.dlfo_map_start), static_cast<const char*>(found.dlfo_map_end), driver};
    return driver;
}
inline bool counts(const void* caller)
{
    if (!tRealTimeArmed)
        return false;
    if (!tRealTimeSkipsDriver)
        return true;
    tRealTimeArmed = false;   // the look's own work is not the path's
    const bool driver = isDriverCode(caller);
    tRealTimeArmed = true;
    return !driver;
}
inline void noteAllocation(const void* caller)
{
    if (counts(caller))
        ++tRealTimeCounts.allocations;
}
inline void noteLock(const void* caller = nullptr)
{
    if (counts(caller))
        ++tRealTimeCounts.locks;
}
inline void noteSyscall(const void* caller)
{
    if (counts(caller))
        ++tRealTimeCounts.syscalls;
}
// The C library's own function of that name (found once; dlsym takes no lock of ours).
template <typename Fn>
Fn next(Fn& cache, const char* name)
{
    if (!cache)
        cache = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return cache;
}
} // namespace dsptest::detail

#define DSP_RT_WEAK __attribute__((weak))
extern "C" {
DSP_RT_WEAK void* malloc(size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    return __libc_malloc(size);
}
DSP_RT_WEAK void* calloc(size_t count, size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
DSP_RT_WEAK void* realloc(void* p, size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
DSP_RT_WEAK void* aligned_alloc(size_t alignment, size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
DSP_RT_WEAK void* memalign(size_t alignment, size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
DSP_RT_WEAK int posix_memalign(void** out, size_t alignment, size_t size)
{
    dsptest::detail::noteAllocation(__builtin_return_address(0));
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;   // ENOMEM
}
DSP_RT_WEAK void free(void* p)
{
    __libc_free(p);
}

#define DSP_WRAP_LOCK(name, T)                                                                                                                 \
    DSP_RT_WEAK int name(T* lock)                                                                                                              \
    {                                                                                                                                          \
        static int (*real)(T*) = nullptr;                                                                                                      \
        dsptest::detail::noteLock(__builtin_return_address(0));                                                                        \
        return dsptest::detail::next(real, #name)(lock);                                                                                       \
    }
DSP_WRAP_LOCK(pthread_mutex_lock, pthread_mutex_t)
DSP_WRAP_LOCK(pthread_mutex_trylock, pthread_mutex_t)
DSP_WRAP_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t)
DSP_WRAP_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t)
DSP_WRAP_LOCK(pthread_rwlock_tryrdlock, pthread_rwlock_t)
DSP_WRAP_LOCK(pthread_rwlock_trywrlock, pthread_rwlock_t)
DSP_WRAP_LOCK(pthread_spin_lock, pthread_spinlock_t)
DSP_WRAP_LOCK(sem_wait, sem_t)
#undef DSP_WRAP_LOCK
DSP_RT_WEAK int pthread_mutex_timedlock(pthread_mutex_t* lock, const struct timespec* until)
{
    static int (*real)(pthread_mutex_t*, const struct timespec*) = nullptr;
    dsptest::detail::noteLock(__builtin_return_address(0));
    return dsptest::detail::next(real, "pthread_mutex_timedlock")(lock, until);
}
DSP_RT_WEAK int sem_timedwait(sem_t* sem, const struct timespec* until)
{
    static int (*real)(sem_t*, const struct timespec*) = nullptr;
    dsptest::detail::noteLock(__builtin_return_address(0));
    return dsptest::detail::next(real, "sem_timedwait")(sem, until);
}
DSP_RT_WEAK int sem_post(sem_t* sem)
{
    static int (*real)(sem_t*) = nullptr;
    dsptest::detail::noteSyscall(__builtin_return_address(0));
    return dsptest::detail::next(real, "sem_post")(sem);
}
DSP_RT_WEAK int nanosleep(const struct timespec* length, struct timespec* left)
{
    static int (*real)(const struct timespec*, struct timespec*) = nullptr;
    dsptest::detail::noteSyscall(__builtin_return_address(0));
    return dsptest::detail::next(real, "nanosleep")(length, left);
}
DSP_RT_WEAK int clock_nanosleep(clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
{
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*) = nullptr;
    dsptest::detail::noteSyscall(__builtin_return_address(0));
    return dsptest::detail::next(real, "clock_nanosleep")(clock, flags, until, left);
}
DSP_RT_WEAK int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*real)(struct pollfd*, nfds_t, int) = nullptr;
    dsptest::detail::noteSyscall(__builtin_return_address(0));
    return dsptest::detail::next(real, "poll")(fds, count, timeout);
}
}
#endif
