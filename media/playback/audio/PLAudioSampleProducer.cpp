/*
 * Picks the producer for a track and supplies the checks and time arithmetic that producers share.
 * Selection tries the cursor producer first and falls back to the asset reader. The helpers
 * validate the mix layout, detect segments whose media is stretched or squeezed, and convert the
 * track's time range to frames.
 */
#include "media/playback/audio/PLAudioSampleProducer.h"

#include "media/playback/audio/PLAVFAudioSampleProducer.h"
#include "media/playback/audio/PLSampleCursorAudioProducer.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PLAudioSampleProducer> PLAudioSampleProducerForTrack(const PLAssetTrack& track,
                                                                     const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                     PLError* error)
{
    if (!UserDefaults::standardUserDefaults().boolForKey(PLAudioCursorProducerDisabledKey) &&
        PLSampleCursorAudioProducer::isTrackEligible(track)) {
        // No error is passed, so a failure here leaves the caller's *error untouched before the
        // fallback runs.
        if (auto p = PLSampleCursorAudioProducer::create(track, mixLayout, nullptr))
            return p;
    }
    return PLAVFAudioSampleProducer::create(track, mixLayout, error);
}

bool PLAssetTrackSegmentIsScaled(const PLAssetTrackSegment& segment, double* sourceSeconds, double* targetSeconds)
{
    if (segment.isEmpty)
        return false;
    const double src = segment.sourceDuration.seconds();
    const double dst = segment.targetDuration.seconds();
    // Written before the finite check, so the caller gets the durations even when the answer is
    // false; only an empty segment leaves them unset.
    if (sourceSeconds)
        *sourceSeconds = src;
    if (targetSeconds)
        *targetSeconds = dst;
    if (!std::isfinite(src) || !std::isfinite(dst))
        return false;
    // Two ticks in seconds; a timescale below 1 adds nothing and avoids a division by zero.
    const auto ticks = [](const PLTime& t) { return t.timescale >= 1 ? 2.0 / t.timescale : 0.0; };
    // Timescales 600 and 44100 give 0.00333 + 0.00005, about 3.4 ms, which exceeds the 2 ms floor;
    // 48000 and 44100 give under 0.1 ms, so the floor applies.
    const double tolerance = std::max(0.002, ticks(segment.sourceDuration) + ticks(segment.targetDuration));
    return std::fabs(src - dst) > tolerance;
}

void PLAudioTrackFrameRange(const PLAssetTrack& track, double rate, int64_t* startFrame, int64_t* endFrame)
{
    *startFrame = *endFrame = 0;
    const double start = track.timeRangeStart.seconds();
    const double duration = track.timeRangeDuration.seconds();
    // About 2^60 frames. Holding start and duration each to this keeps llround in range and their
    // sum at most 2^61, below the end-of-track marker. At 48000, a start of 0.5 s and a duration
    // of 2 s give frames 24000 to 120000.
    const double limit = double(PLAudioSampleProducer::kEndOfTrackFrame) / 4;
    if (!std::isfinite(start) || !std::isfinite(duration) || !std::isfinite(rate) || rate <= 0 ||
        std::fabs(start * rate) > limit || std::fabs(duration * rate) > limit)
        return;
    *startFrame = std::max<int64_t>(0, std::llround(start * rate));
    *endFrame = *startFrame + std::llround(duration * rate);
}

std::optional<PLAudioChannelLayout> PLAudioSampleProducerMixLayout(const PLAssetTrack& track,
                                                                   const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                   PLError* error)
{
    if (track.mediaType != PLAssetTrack::MediaTypeAudio) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, 1);
        return std::nullopt;
    }
    const PLAudioChannelLayout mix = mixLayout.value_or(PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo));
    const int channels = PLAudioChannelLayoutNumberOfChannels(mix);
    // The upper bound matches the fixed array of kMaxChannels pointers that produceNextSampleBatch
    // fills.
    if (channels < 1 || channels > PLAudioSampleProducer::kMaxChannels) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, 3,
                             QStringLiteral("unsupported mix layout (tag 0x%1, %2 ch)").arg(mix.tag, 0, 16).arg(channels));
        return std::nullopt;
    }
    return mix;
}
