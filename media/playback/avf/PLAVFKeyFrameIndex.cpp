#include "media/playback/avf/PLAVFKeyFrameIndex.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Closer than this ahead of what was decoded last, decoding on beats seeking to a key frame.
constexpr double kSequentialLimitSeconds = 1.0;

// Decode times lie at most this far before the pictures' times.
constexpr double kMaxDecodeDelaySeconds = 1.0;

// In the stream's time base, so that a key frame's time is the very one its decoded picture has.
double keyFrameNear(AVStream* st, double seconds, int64_t delay, int flags)
{
    const double tb = av_q2d(st->time_base);
    if (!(tb > 0) || !std::isfinite(seconds) || std::abs(seconds / tb) > 9.0e18)
        return std::numeric_limits<double>::infinity();
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, int64_t(std::llround(seconds / tb)) - delay, flags);
    // Without an index the answer is unknown: as if past anything decoded.
    return e && (e->flags & AVINDEX_KEYFRAME) ? double(e->timestamp + delay) * tb : std::numeric_limits<double>::infinity();
}
}

PLAVFKeyFrameIndex::PLAVFKeyFrameIndex(AVStream* stream, double frameDuration)
    : stream_(stream), frameDuration_(frameDuration)
{
    // A file with B-frames indexes its packets by decode time, which starts before the first
    // picture's time by the reordering delay (the same for every key frame).
    const double tb = stream ? av_q2d(stream->time_base) : 0;
    const AVIndexEntry* first = stream ? avformat_index_get_entry(stream, 0) : nullptr;
    if (tb > 0 && first && stream->start_time != AV_NOPTS_VALUE) {
        const int64_t delay = stream->start_time - first->timestamp;
        if (delay > 0 && double(delay) * tb <= kMaxDecodeDelaySeconds) {
            delayTicks_ = delay;
            decodeDelay_ = double(delay) * tb;
        }
    }
}

double PLAVFKeyFrameIndex::atOrBefore(double seconds) const
{
    return keyFrameNear(stream_, seconds, delayTicks_, AVSEEK_FLAG_BACKWARD);
}

double PLAVFKeyFrameIndex::after(double seconds) const
{
    return keyFrameNear(stream_, seconds, delayTicks_, 0);
}

bool PLAVFKeyFrameIndex::decodesOnTo(double need, const DecoderAt& at) const
{
    const double eps = frameDuration_ * 0.01;
    // Decoding on reaches `need`: from the last picture, or (before the first one after a seek,
    // while the decoder's frame threads fill) from the key frame before the seek target.
    const double from = at.haveDecoded ? at.lastDecoded : at.lastSeekNeed;
    // After a seek the decoder climbs from the key frame up to the target, however far behind
    // it lies: a seek again would only land on the same key frame. Nor is a seek worth it when
    // the key frame before `need` is not past what was decoded last.
    const double reach = at.positioned ? std::max(from, at.lastSeekNeed) : from;
    return (at.haveDecoded || at.positioned) && !at.atEnd && need > from - eps
           && (need - reach < kSequentialLimitSeconds || (at.haveDecoded && atOrBefore(need) <= from + eps));
}

bool PLAVFKeyFrameIndex::seekLandsBehind(double need, const DecoderAt& at) const
{
    const double eps = frameDuration_ * 0.01;
    if (at.atEnd || !(at.haveDecoded || at.positioned))
        return false;
    const double from = at.haveDecoded ? at.lastDecoded : atOrBefore(at.lastSeekNeed);
    return std::isfinite(from) && need > from - eps && atOrBefore(need) <= from + eps;
}
