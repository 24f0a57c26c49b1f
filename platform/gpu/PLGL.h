#pragma once
// Small helpers over the GL 4.5 core functions of the context current on the calling thread.
// Any thread.
#include <QtGui/qopengl.h>

#include <atomic>

class QOpenGLContext;
class QOpenGLFunctions_4_5_Core;

namespace PLGL {

// The 4.5 core functions of the current context, or nullptr when no context is current or the
// current one is not a 4.5 core context.
QOpenGLFunctions_4_5_Core* functions();

// Whether the context current on this thread is in the share group of the render device, so
// that textures, buffers and fences of this layer are valid in it.
bool shareGroupIsCurrent();

// Logs every pending GL error with `where` and answers true when there was none.
bool checkErrors(QOpenGLFunctions_4_5_Core* gl, const char* where);

// Clears pending GL errors without logging (before a call whose error we test ourselves).
void clearErrors(QOpenGLFunctions_4_5_Core* gl);

// The contexts whose GL went, in the order they went, for the kept answers below: a context
// gone elsewhere leaves a thread's answer for a context still alive good, with no lookup again
// (Qt's lookup allocates, and a render pass asks). One writer at a time (under its user's lock);
// readers take no lock.
class GoneContexts {
public:
    unsigned count() const { return count_.load(std::memory_order_acquire); }
    void note(QOpenGLContext* ctx)
    {
        const unsigned n = count_.load(std::memory_order_relaxed);
        slots_[n % kSlots].store(ctx, std::memory_order_relaxed);
        count_.store(n + 1, std::memory_order_release);
    }
    // Whether ctx may be among those gone from `since` to `now` (a new context may have taken a
    // dead one's address); more than the record holds counts as maybe.
    bool mayHaveGone(QOpenGLContext* ctx, unsigned since, unsigned now) const
    {
        if (now - since > kSlots)
            return true;
        for (unsigned i = since; i != now; ++i)
            if (slots_[i % kSlots].load(std::memory_order_relaxed) == ctx)
                return true;
        return count() - since > kSlots;   // overwritten while read
    }

private:
    static constexpr unsigned kSlots = 64;
    std::atomic<unsigned> count_{0};
    std::atomic<QOpenGLContext*> slots_[kSlots] = {};
};

// A thread's last answer for the context current then (kept thread_local by its user), good while
// that context has not gone: `gone` is the count read before the lookup that gave the answer.
template <class T>
struct KeptAnswer {
    T* find(QOpenGLContext* ctx, const GoneContexts& goneContexts)
    {
        if (!answer || context != ctx)
            return nullptr;
        const unsigned now = goneContexts.count();
        if (seen != now) {
            if (goneContexts.mayHaveGone(ctx, seen, now))
                return nullptr;
            seen = now;
        }
        return answer;
    }
    T* keep(QOpenGLContext* ctx, T* kept, unsigned gone)
    {
        context = ctx;
        answer = kept;
        seen = gone;
        return kept;
    }
    QOpenGLContext* context = nullptr;
    T* answer = nullptr;
    unsigned seen = 0;
};

}
