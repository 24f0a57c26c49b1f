// Preloaded into a program under test (LD_PRELOAD): counts what the program's JACK process callback
// does that a real-time thread must not. It wraps jack_set_process_callback, so the program's
// callback runs between an arm and a disarm of a flag of the calling thread; while it is armed,
// pthread mutex locks and trylocks, malloc, calloc, realloc, free and the aligned allocations, and
// the calls into the kernel that wake or wait for another thread (semaphore posts and waits,
// condition signals and waits, sleeps, polls) of that thread count. Other threads and the rest of
// the cycle (libjack's own work) are not counted.
//
// MIRX_RT_COUNT_FILE names a file rewritten about every 100 ms from a thread of the shim's own:
//   cycles <n>
//   locks <n>
//   allocations <n>
//   syscalls <n>
//   site <lock|alloc|syscall> <object>+0x<offset> [<symbol>]   (the first few callers, one a line)
//   wall_us <mean> <p99> <max>    (each callback's time, from its call to its return)
//   cpu_us <mean> <p99> <max>     (the thread's CPU time in it: what it spent, not waited)
// A program without the variable runs as if the shim were not there.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <string>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Static TLS: the flag must be there before any allocation of the thread, without one.
__thread int armed __attribute__((tls_model("initial-exec"))) = 0;

std::atomic<std::uint64_t> cycles{0}, locks{0}, allocations{0}, syscalls{0};

enum class Kind : char { lock, alloc, syscall };

constexpr int kSites = 16;
struct Site {
    std::atomic<void*> at{nullptr};
    Kind kind = Kind::alloc;
};
Site sites[kSites];
std::atomic<int> siteCount{0};

[[gnu::noinline]] void note(Kind kind, void* caller)
{
    (kind == Kind::lock ? locks : kind == Kind::alloc ? allocations : syscalls).fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < siteCount.load(std::memory_order_acquire); ++i)
        if (sites[i].at.load(std::memory_order_relaxed) == caller)
            return;
    const int k = siteCount.load(std::memory_order_relaxed);
    if (k < kSites) {
        sites[k].kind = kind;
        sites[k].at.store(caller, std::memory_order_relaxed);
        siteCount.store(k + 1, std::memory_order_release);   // the one process thread writes
    }
}

// Callback times in microseconds: a sum, a maximum and a histogram of 10 µs steps for the p99.
struct Times {
    static constexpr int kSteps = 1000;   // up to 10 ms; longer ones in the last step
    std::atomic<std::uint64_t> sumNs{0}, maxNs{0};
    std::atomic<std::uint32_t> steps[kSteps] = {};

    void add(std::uint64_t ns)
    {
        // The one process thread writes: no locked instruction.
        sumNs.store(sumNs.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
        if (ns > maxNs.load(std::memory_order_relaxed))
            maxNs.store(ns, std::memory_order_relaxed);
        std::atomic<std::uint32_t>& step = steps[std::min<std::uint64_t>(ns / 10000, kSteps - 1)];
        step.store(step.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    void write(FILE* f, const char* name, std::uint64_t n) const
    {
        std::uint64_t seen = 0;
        int p99 = 0;
        for (; p99 < kSteps; ++p99) {
            seen += steps[p99].load(std::memory_order_relaxed);
            if (seen * 100 >= n * 99)
                break;
        }
        std::fprintf(f, "%s %.1f %d %.1f\n", name, n ? sumNs.load() / 1e3 / double(n) : 0.0, (p99 + 1) * 10,
                     maxNs.load() / 1e3);
    }
};
Times wallTimes, cpuTimes;

std::uint64_t nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

struct Wrapped {
    JackProcessCallback fn;
    void* arg;
};

int countedProcess(jack_nframes_t frames, void* arg)
{
    auto* w = static_cast<Wrapped*>(arg);
    const std::uint64_t wall = nowNs(CLOCK_MONOTONIC), cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
    armed = 1;
    const int r = w->fn(frames, w->arg);
    armed = 0;
    cpuTimes.add(nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu);
    wallTimes.add(nowNs(CLOCK_MONOTONIC) - wall);
    cycles.fetch_add(1, std::memory_order_relaxed);
    return r;
}

const char* kindName(Kind k) { return k == Kind::lock ? "lock" : k == Kind::alloc ? "alloc" : "syscall"; }

void writeCounts(const char* path)
{
    const std::string tmp = std::string(path) + ".tmp";
    armed = 0;
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "cycles %llu\nlocks %llu\nallocations %llu\nsyscalls %llu\n", (unsigned long long)cycles.load(),
                 (unsigned long long)locks.load(), (unsigned long long)allocations.load(),
                 (unsigned long long)syscalls.load());
    wallTimes.write(f, "wall_us", cycles.load());
    cpuTimes.write(f, "cpu_us", cycles.load());
    const int n = siteCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        void* at = sites[i].at.load(std::memory_order_relaxed);
        Dl_info info{};
        if (dladdr(at, &info) && info.dli_fname)
            std::fprintf(f, "site %s %s+0x%lx %s\n", kindName(sites[i].kind), info.dli_fname,
                         (unsigned long)((char*)at - (char*)info.dli_fbase), info.dli_sname ? info.dli_sname : "?");
        else
            std::fprintf(f, "site %s %p ?\n", kindName(sites[i].kind), at);
    }
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

void* writer(void* path)
{
    for (;;) {
        writeCounts(static_cast<const char*>(path));
        timespec ts{0, 100 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return nullptr;
}

void startWriter()
{
    static std::atomic<bool> started{false};
    const char* path = std::getenv("MIRX_RT_COUNT_FILE");
    if (!path || started.exchange(true))
        return;
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&t, &attr, writer, const_cast<char*>(path));
    pthread_attr_destroy(&attr);
}

// The real call of that name, looked up once and without a guarded static (whose guard may lock
// a mutex itself).
template <typename Fn>
Fn real(std::atomic<Fn>& slot, const char* name)
{
    Fn f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}
std::atomic<int (*)(pthread_mutex_t*)> realLock{nullptr}, realTrylock{nullptr};
std::atomic<int (*)(sem_t*)> realSemPost{nullptr}, realSemWait{nullptr};
std::atomic<int (*)(pthread_cond_t*)> realCondSignal{nullptr}, realCondBroadcast{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> realCondWait{nullptr};
std::atomic<int (*)(const timespec*, timespec*)> realNanosleep{nullptr};
std::atomic<int (*)(clockid_t, int, const timespec*, timespec*)> realClockNanosleep{nullptr};
std::atomic<int (*)(pollfd*, nfds_t, int)> realPoll{nullptr};

[[gnu::constructor]] void resolve()
{
    real(realLock, "pthread_mutex_lock");
    real(realTrylock, "pthread_mutex_trylock");
    real(realSemPost, "sem_post");
    real(realSemWait, "sem_wait");
    real(realCondSignal, "pthread_cond_signal");
    real(realCondBroadcast, "pthread_cond_broadcast");
    real(realCondWait, "pthread_cond_wait");
    real(realNanosleep, "nanosleep");
    real(realClockNanosleep, "clock_nanosleep");
    real(realPoll, "poll");
}

}   // namespace

extern "C" {

int jack_set_process_callback(jack_client_t* client, JackProcessCallback fn, void* arg)
{
    using Real = int (*)(jack_client_t*, JackProcessCallback, void*);
    const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
    if (!real)
        return -1;
    if (!fn || !std::getenv("MIRX_RT_COUNT_FILE"))
        return real(client, fn, arg);
    startWriter();
    // One a registration, kept: a cycle of a closing client may still read it.
    auto* w = new Wrapped{fn, arg};
    return real(client, &countedProcess, w);
}

int pthread_mutex_lock(pthread_mutex_t* m)
{
    if (armed)
        note(Kind::lock, __builtin_return_address(0));
    return real(realLock, "pthread_mutex_lock")(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    if (armed)
        note(Kind::lock, __builtin_return_address(0));
    return real(realTrylock, "pthread_mutex_trylock")(m);
}

void* malloc(size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    return __libc_malloc(n);
}

void* calloc(size_t k, size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    return __libc_calloc(k, n);
}

void* realloc(void* p, size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    return __libc_realloc(p, n);
}

void free(void* p)
{
    if (armed && p)
        note(Kind::alloc, __builtin_return_address(0));
    __libc_free(p);
}

void* memalign(size_t align, size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    return __libc_memalign(align, n);
}

void* aligned_alloc(size_t align, size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    return __libc_memalign(align, n);
}

int posix_memalign(void** out, size_t align, size_t n)
{
    if (armed)
        note(Kind::alloc, __builtin_return_address(0));
    if (align < sizeof(void*) || (align & (align - 1)))
        return 22;   // EINVAL
    void* p = __libc_memalign(align, n);
    if (!p)
        return 12;   // ENOMEM
    *out = p;
    return 0;
}

#define MIRX_COUNTED_SYSCALL(ret, name, slot, params, args)        \
    ret name params                                               \
    {                                                             \
        if (armed)                                                \
            note(Kind::syscall, __builtin_return_address(0));     \
        return real(slot, #name) args;                            \
    }
MIRX_COUNTED_SYSCALL(int, sem_post, realSemPost, (sem_t* s), (s))
MIRX_COUNTED_SYSCALL(int, sem_wait, realSemWait, (sem_t* s), (s))
MIRX_COUNTED_SYSCALL(int, pthread_cond_signal, realCondSignal, (pthread_cond_t* c), (c))
MIRX_COUNTED_SYSCALL(int, pthread_cond_broadcast, realCondBroadcast, (pthread_cond_t* c), (c))
MIRX_COUNTED_SYSCALL(int, pthread_cond_wait, realCondWait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
MIRX_COUNTED_SYSCALL(int, nanosleep, realNanosleep, (const timespec* t, timespec* left), (t, left))
MIRX_COUNTED_SYSCALL(int, clock_nanosleep, realClockNanosleep, (clockid_t c, int flags, const timespec* t, timespec* left),
                     (c, flags, t, left))
MIRX_COUNTED_SYSCALL(int, poll, realPoll, (pollfd* fds, nfds_t n, int timeout), (fds, n, timeout))
#undef MIRX_COUNTED_SYSCALL

}   // extern "C"
