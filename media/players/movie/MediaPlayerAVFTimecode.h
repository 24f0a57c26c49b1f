#pragma once
// Timecode follow of the movie player: with quantized playback on and a Timecode plugin picked as
// the sync source, the playhead follows the plugin's timecode (MovieTimecodeFollow) instead of
// the movie's rate. Values land in the input under its leaf lock on whatever thread delivers
// them; the render upkeep copies the newest (try-lock: a busy input waits for the next frame)
// and cues the holder. Entering, leaving and relocking, and the copy of the controls the follow
// reads, are done here too; the player owns this and reaches it through its calls, and this
// reaches the player through its public calls.
//
// Threads: the input from any thread. The follow state and the controls belong to the player's
// render exclusion (its renderLock_): written under it, read by the render pass without a lock,
// as the pass reads the holder. Enter, exit, relock and the controls' refresh on main.
#include "media/players/movie/MovieTimecodeFollow.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class MediaPlayerAVF;
class MediaPlayerAVFControls;
class MediaPlayerAVFRenderExclusion;
class PLMoviePlayerHolder;

class MediaPlayerAVFTimecode {
public:
    // All non-owning: `player` owns this and the others.
    MediaPlayerAVFTimecode(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion, const MediaPlayerAVFControls& controls)
        : player_(player), exclusion_(exclusion), items_(controls)
    {
    }

    // A value from the sync source at host time `hostTicks`; a value that is not finite is dropped.
    void receiveTime(double value, uint64_t hostTicks);
    // The source's frame rate; one that is not finite or not above 0 is dropped.
    void receiveFPS(double fps);
    double sourceFPS() const { return sourceFPS_.load(); }
    double startTime() const { return startTime_.load(); }
    void setStartTime(double t) { startTime_.store(t); }

    // Under the render exclusion.
    MovieTimecodeFollow& follow() { return follow_; }
    const MovieTimecodeFollow& follow() const { return follow_; }
    void setControls(const MovieTimecodeFollow::Controls& controls) { controls_ = controls; }
    // The render upkeep: the newest value cues the holder (nothing while not following).
    void consume(PLMoviePlayerHolder& holder, uint64_t now, bool yieldToGesture);

    // Main: the controls' copy as the follow reads them (rate, pause, span, loop mode, mode, start).
    void refreshControls();
    // Main: the follow starts (with a holder and a Timecode source applied), stops (the rate is
    // applied again unless the receiver latch holds the playhead) or relocks onto the source.
    void enter();
    void exit();
    void relock();
    // Any thread but the render pass (they take the render exclusion).
    bool following() const;
    bool clampedBlack() const;
    double followTime() const;

private:
    MediaPlayerAVF& player_;
    const MediaPlayerAVFRenderExclusion& exclusion_;
    const MediaPlayerAVFControls& items_;   // the player's controls
    mutable std::mutex inputLock_;   // leaf: input_
    MovieTimecodeFollow::Input input_;
    std::atomic<double> sourceFPS_{0.0};
    std::atomic<double> startTime_{0.0};
    MovieTimecodeFollow follow_;
    MovieTimecodeFollow::Controls controls_;
};
