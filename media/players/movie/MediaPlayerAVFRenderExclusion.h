#pragma once
// The movie player's render exclusion: its renderLock_ (recursive), taken so that the render pass
// stays off while it is held. Every use of the holder that must not interleave with rendering, the
// transport and nudge state and the timecode follow state are used under a Scope. The pass takes
// no lock: it skips its frame (the last one stays up) while a Scope is held, and a Scope being
// taken waits for a pass in flight to leave (a pass only reads, never waits: the wait is short).
//
// Threads: Scopes on any thread but inside a pass of the same player: a pass that took one would
// wait on the lock of a writer that waits for the pass to leave. A Pass on the render thread.
#include <atomic>
#include <mutex>

class MediaPlayerAVFRenderExclusion {
public:
    // renderLock_ taken (or tried), with the render pass kept off while it is held.
    class Scope {
    public:
        explicit Scope(const MediaPlayerAVFRenderExclusion& exclusion) : exclusion_(exclusion) { lock(); }
        Scope(const MediaPlayerAVFRenderExclusion& exclusion, std::try_to_lock_t);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        void lock();
        void unlock();
        bool owns_lock() const { return owns_; }

    private:
        void enter();
        const MediaPlayerAVFRenderExclusion& exclusion_;
        bool owns_ = false;
    };

    // A render pass of the player: entered when no Scope is held and no other thread's pass of
    // this player runs; only an entered pass reads the holder. Takes no lock, allocates nothing.
    class Pass {
    public:
        explicit Pass(const MediaPlayerAVFRenderExclusion& exclusion);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        bool entered() const { return entered_; }

    private:
        const MediaPlayerAVFRenderExclusion& exclusion_;
        const MediaPlayerAVFRenderExclusion* outer_ = nullptr;
        bool flagged_ = false;   // this pass raised the in-flight flag
        bool entered_ = false;
    };

private:
    mutable std::recursive_mutex renderLock_;
    mutable std::atomic<int> scopes_{0};          // Scopes held
    mutable std::atomic<bool> passInFlight_{false};   // a render pass reads the holder
};
