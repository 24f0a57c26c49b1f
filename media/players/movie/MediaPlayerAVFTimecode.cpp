/*
 * Turns incoming timecode values into scratch cues on the movie holder. receiveTime files the
 * newest value on the thread that delivers it; consume, called in the render pass, copies it
 * together with a snapshot of the controls and hands both to the follow, which steers the holder
 * through a small adapter. refreshControls builds that snapshot from the panel and publishes it
 * under the render exclusion, so the pass reads it without a lock. enter needs the Timecode source
 * applied beforehand, and exit does nothing until that source has been replaced.
 */
#include "media/players/movie/MediaPlayerAVFTimecode.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MediaPlayerAVFControls.h"
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <cmath>

namespace {

using RenderExclusion = MediaPlayerAVFRenderExclusion::Scope;

// The holder as follow drives it (made on the stack in the render pass).
class HolderTarget final : public MovieTimecodeFollowHolder {
public:
    explicit HolderTarget(PLMoviePlayerHolder& holder) : holder_(holder) {}
    double currentTime() const override { return holder_.currentTime(); }
    bool isScratching() const override { return holder_.isScratching(); }
    void beginScratching() override { holder_.beginScratching(); }
    void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) override
    {
        holder_.cueScratchToTimeInSeconds(seconds, atHostTime, velocity);
    }

private:
    PLMoviePlayerHolder& holder_;
};

} // namespace

void MediaPlayerAVFTimecode::receiveTime(double value, uint64_t hostTicks)
{
    if (!std::isfinite(value))
        return;
    std::lock_guard g(inputLock_);
    // The three fields change together under the lock, so a reader gets a value with its own host
    // time. The count rises even when the same value arrives twice.
    input_.value = value;
    input_.hostTime = hostTicks;
    ++input_.seq;
}

void MediaPlayerAVFTimecode::receiveFPS(double fps)
{
    if (!std::isfinite(fps) || fps <= 0)
        return;
    sourceFPS_.store(fps);
}

void MediaPlayerAVFTimecode::consume(PLMoviePlayerHolder& holder, uint64_t now, bool yieldToGesture)
{
    if (!follow_.following)
        return;
    MovieTimecodeFollow::Input input;
    {
        std::unique_lock g(inputLock_, std::try_to_lock);
        if (!g.owns_lock())
            return;   // a value is being written: taken at the next frame
        input = input_;
    }
    // A copy, so the gesture flag holds for this frame alone and the shared controls stay as
    // refreshControls left them.
    MovieTimecodeFollow::Controls c = controls_;
    c.yieldToGesture = yieldToGesture;
    HolderTarget target(holder);
    follow_.consume(input, now, c, target);
}

void MediaPlayerAVFTimecode::refreshControls()
{
    const auto items = items_.panelItems();
    MovieTimecodeFollow::Controls c;
    if (items) {
        // Pause is kept apart from the rate: paused at 1.5 in reverse, the follow gets paused set
        // and a rate of -1.5, not 0.
        c.paused = items->playPause && items->playPause->intValue() == 1;
        c.rate = items->rate ? items->rate->rangedValue() : 1.0;
        if (items->reverse && items->reverse->intValue() == 1)
            c.rate = -c.rate;
        if (items->time) {
            c.in = items->time->convertValToRanged(items->time->minEnv());
            c.out = items->time->convertValToRanged(items->time->maxEnv());
        }
        c.loopMode = items->loopMode ? items->loopMode->indexOfSelectedItem() : MovieTimecodeFollow::Loop;
    }
    if (!std::isfinite(c.rate))
        c.rate = 0;
    c.mode = player_.timecodeFollowMode() == 1 ? MovieTimecodeFollow::Relative : MovieTimecodeFollow::Absolute;
    c.tcStart = startTime();
    RenderExclusion render(exclusion_);
    setControls(c);
}

void MediaPlayerAVFTimecode::enter()
{
    refreshControls();
    {
        RenderExclusion render(exclusion_);
        if (follow_.following || !player_.playerHolder() || player_.appliedSyncMode() != 2)
            return;
        // Set before the ownership update, which reads it to decide whether the holder goes into
        // scratching.
        follow_.following = true;
        follow_.relock();
        player_._updateHostOwnsPlayhead();
    }
}

void MediaPlayerAVFTimecode::exit()
{
    bool latched = false;
    {
        RenderExclusion render(exclusion_);
        if (!follow_.following || player_.appliedSyncMode() == 2)
            return;
        follow_.exit();
        player_._updateHostOwnsPlayhead();
        latched = player_.scratchingViaReceiver();
    }
    // Called after the scope has ended, because rateSliderUsed reads the panel's controls before
    // it takes the exclusion itself.
    if (!latched)
        player_.rateSliderUsed();
}

void MediaPlayerAVFTimecode::relock()
{
    // Controls first, so the first consume after the relock already works with the current span,
    // rate and mode.
    refreshControls();
    RenderExclusion render(exclusion_);
    follow_.relock();
}

bool MediaPlayerAVFTimecode::following() const
{
    RenderExclusion render(exclusion_);
    return follow_.following;
}

bool MediaPlayerAVFTimecode::clampedBlack() const
{
    RenderExclusion render(exclusion_);
    return follow_.following && follow_.clampedBlack;
}

double MediaPlayerAVFTimecode::followTime() const
{
    RenderExclusion render(exclusion_);
    return follow_.followTime;
}
