#include "media/players/movie/MediaPlayerAVFTimecode.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"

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

void MediaPlayerAVFTimecode::receiveTime(double value, uint64_t hostTicks)
{
    if (!std::isfinite(value))
        return;
    std::lock_guard g(inputLock_);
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
    MovieTimecodeFollow::Controls c = controls_;
    c.yieldToGesture = yieldToGesture;
    HolderTarget target(holder);
    follow_.consume(input, now, c, target);
}
