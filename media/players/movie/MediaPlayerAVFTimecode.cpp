// Timecode follow: the sync source's Timecode plugin drives the playhead. Values land in tcInput_
// under tcLock_ on whatever thread delivers them; the render upkeep copies the newest (try-lock:
// a busy input waits for the next frame) and cues the holder through MovieTimecodeFollow.
#include "media/players/movie/MediaPlayerAVF.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <cmath>

namespace {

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

void MediaPlayerAVF::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double value)
{
    if (deleted() || !receiver || receiver->timeMode() != TimeCodeClockReceiver::TimeModeTimecode || !std::isfinite(value))
        return;
    const uint64_t now = _hostTicksNow();
    std::lock_guard g(tcLock_);
    tcInput_.value = value;
    tcInput_.hostTime = now;
    ++tcInput_.seq;
}

void MediaPlayerAVF::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
{
    if (deleted() || !receiver || receiver->timeMode() != TimeCodeClockReceiver::TimeModeTimecode || !std::isfinite(fps) || fps <= 0)
        return;
    tcSourceFPS_.store(fps);
}

void MediaPlayerAVF::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver)
{
    if (receiver != timeSource_.get() || pickerUpdating_ || !isMainThread())
        return;
    // A Timecode plugin came, went or was renamed: the picker falls back when it lost its choice.
    clockPluginsChanged();
}

bool MediaPlayerAVF::_wantsTimecodeFollow() const
{
    return quantizedPlaybackButton_->intValue() == 1 && appliedSyncMode() == 2;
}

void MediaPlayerAVF::_refreshTcControls()
{
    const auto items = panelItems();
    MovieTimecodeFollow::Controls c;
    if (items) {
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
    c.mode = timecodeFollowMode_.load() == 1 ? MovieTimecodeFollow::Relative : MovieTimecodeFollow::Absolute;
    c.tcStart = tcStartTime_.load();
    RenderExclusion render(*this);
    tcControls_ = c;
}

void MediaPlayerAVF::setTcStartTime(double t)
{
    if (!std::isfinite(t))
        return;
    tcStartTime_.store(t);
    _refreshTcControls();
}

void MediaPlayerAVF::_enterTimecodeFollow()
{
    _refreshTcControls();
    {
        RenderExclusion render(*this);
        if (tcFollow_.following || !playerHolder() || appliedSyncMode_ != 2)
            return;
        tcFollow_.following = true;
        tcFollow_.relock();
        _updateHostOwnsPlayhead();
    }
}

void MediaPlayerAVF::_exitTimecodeFollow()
{
    bool latched = false;
    {
        RenderExclusion render(*this);
        if (!tcFollow_.following || appliedSyncMode_ == 2)
            return;
        tcFollow_.exit();
        _updateHostOwnsPlayhead();
        latched = scratchingViaReceiver_;
    }
    if (!latched)
        rateSliderUsed();
}

void MediaPlayerAVF::_relockTimecodeFollow()
{
    _refreshTcControls();
    RenderExclusion render(*this);
    tcFollow_.relock();
}

void MediaPlayerAVF::_consumeTimecode(PLMoviePlayerHolder& holder)
{
    if (!tcFollow_.following)
        return;
    MovieTimecodeFollow::Input input;
    {
        std::unique_lock g(tcLock_, std::try_to_lock);
        if (!g.owns_lock())
            return;   // a value is being written: taken at the next frame
        input = tcInput_;
    }
    MovieTimecodeFollow::Controls c = tcControls_;
    c.yieldToGesture = tcYieldToGesture_;
    HolderTarget target(holder);
    tcFollow_.consume(input, _hostTicksNow(), c, target);
}

bool MediaPlayerAVF::timecodeFollowing() const
{
    RenderExclusion render(*this);
    return tcFollow_.following;
}

bool MediaPlayerAVF::timecodeClampedBlack() const
{
    RenderExclusion render(*this);
    return tcFollow_.following && tcFollow_.clampedBlack;
}

double MediaPlayerAVF::timecodeFollowTime() const
{
    RenderExclusion render(*this);
    return tcFollow_.followTime;
}
