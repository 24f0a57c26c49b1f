#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"

#include <QtGlobal>

#include <thread>

namespace {
// The exclusion whose pass runs on this thread: a Scope of it taken there would never get in.
thread_local const MediaPlayerAVFRenderExclusion* tPassOf = nullptr;
}

MediaPlayerAVFRenderExclusion::Scope::Scope(const MediaPlayerAVFRenderExclusion& exclusion, std::try_to_lock_t)
    : exclusion_(exclusion)
{
    if (exclusion_.renderLock_.try_lock())
        enter();
}

MediaPlayerAVFRenderExclusion::Scope::~Scope()
{
    if (owns_)
        unlock();
}

void MediaPlayerAVFRenderExclusion::Scope::lock()
{
    Q_ASSERT(tPassOf != &exclusion_);
    exclusion_.renderLock_.lock();
    enter();
}

void MediaPlayerAVFRenderExclusion::Scope::enter()
{
    owns_ = true;
    exclusion_.scopes_.fetch_add(1);
    Q_ASSERT(tPassOf != &exclusion_);
    // A pass that began before the count rose reads the holder still; one that begins after it
    // sees the count and leaves.
    while (exclusion_.passInFlight_.load())
        std::this_thread::yield();
}

void MediaPlayerAVFRenderExclusion::Scope::unlock()
{
    owns_ = false;
    exclusion_.scopes_.fetch_sub(1);
    exclusion_.renderLock_.unlock();
}

MediaPlayerAVFRenderExclusion::Pass::Pass(const MediaPlayerAVFRenderExclusion& exclusion) : exclusion_(exclusion)
{
    // The other side of a Scope: it counts itself in, then waits for the flag to fall.
    if (exclusion_.passInFlight_.exchange(true))
        return;   // another thread's pass of this player
    flagged_ = true;
    outer_ = tPassOf;
    if (exclusion_.scopes_.load() != 0)
        return;   // kept off without waiting: this frame is skipped
    tPassOf = &exclusion_;
    entered_ = true;
}

MediaPlayerAVFRenderExclusion::Pass::~Pass()
{
    if (!flagged_)
        return;
    tPassOf = outer_;
    exclusion_.passInFlight_.store(false);
}
