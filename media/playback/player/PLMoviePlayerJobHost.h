#pragma once
// What the movie player's jobs (its transport and its scratching) reach back for: the player
// implements it and gives itself to each job it owns. The jobs guard their fields with the
// player's property lock, which they are given too: the calls named …Locked are made with it
// held and never take it; the others take it themselves, so they are never called with it held.
//
// Threads: as the calls of the job that makes them; none of them waits.
#include <cstdint>
#include <memory>

class PLMoviePlayerAudioSource;
class PLMoviePlayerBackend;
class SerialQueue;

class PLMoviePlayerJobHost {
public:
    // The current backend and its audio source, asked anew (either may be null).
    virtual std::shared_ptr<PLMoviePlayerBackend> currentBackend() const = 0;
    virtual std::shared_ptr<PLMoviePlayerAudioSource> currentAudioSource() const = 0;
    // The player's work queue (realigns, the scratch hold tick, chase stops); null once let go.
    virtual std::shared_ptr<SerialQueue> workQueue() const = 0;
    // The player, weakly: queued work locks it before it touches the job, so the job outlives it.
    virtual std::weak_ptr<void> weakOwner() = 0;
    virtual uint64_t hostTicksNow() const = 0;
    // The clock moved in a way the backend cannot follow: the loop observation starts over and
    // the backend is realigned.
    virtual void settle() = 0;
    // The clock wrapped while playing: the delegate and the notification hear it on main.
    virtual void announceLoop(bool reverseFlag) = 0;

    // With the property lock held.
    virtual bool playableLocked() const = 0;   // loaded and not being deleted
    virtual bool deletedLocked() const = 0;
    virtual std::shared_ptr<PLMoviePlayerBackend> loadedBackendLocked() const = 0;   // null until loaded
    virtual int64_t audioPitchModeLocked() const = 0;

protected:
    ~PLMoviePlayerJobHost() = default;
};
