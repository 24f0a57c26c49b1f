#include "platform/basics/PLParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt's pool hands the task over under a lock of its own, which the thread sanitizer does not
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

} // namespace

bool PLRunParallelJobs(QThreadPool& pool, int count, const std::function<bool(int)>& job)
{
    if (count <= 0)
        return true;
    struct Shared {
        Shared(const std::function<bool(int)>& j, int c) : job(j), count(c) {}
        const std::function<bool(int)>& job;
        const int count;
        std::atomic<int> next{0};
        std::atomic<bool> ok{true};
        std::mutex m;
        std::condition_variable done;
        int running = 0;
        void work()
        {
            for (int i; (i = next.fetch_add(1)) < count;)
                if (!job(i))
                    ok = false;
        }
    } shared(job, count);
    Shared* const s = &shared;
    const int helpers = std::min(count - 1, pool.maxThreadCount());
    for (int h = 0; h < helpers; ++h) {
        {
            std::lock_guard g(s->m);
            ++s->running;
        }
        handOver(s);
        const bool started = pool.tryStart([s] {
            tookOver(s);
            s->work();
            std::lock_guard g(s->m);
            if (--s->running == 0)
                s->done.notify_all();
        });
        if (!started) {
            std::lock_guard g(s->m);
            --s->running;
            break;
        }
    }
    s->work();
    std::unique_lock g(s->m);
    s->done.wait(g, [s] { return s->running == 0; });
    return s->ok;
}
