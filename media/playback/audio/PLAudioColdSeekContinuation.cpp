/*
 * Chooses a read time for each piece by trying the clock's time, then a newly landed cold seek,
 * then the continued time, and otherwise reports silence. The state lives between calls: pick
 * decides and moves the fade gain, and didRender records where the piece ended so that the next
 * pick can go on from there. A piece that was rendered must therefore be reported before the next
 * pick.
 */
#include "media/playback/audio/PLAudioColdSeekContinuation.h"

#include "media/playback/audio/PLAudioFrameIndex.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioTrackDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRunwaySteps = 4;

} // namespace

void PLAudioColdSeekContinuation::setEnabled(bool enabled)
{
    enabled_.store(enabled);
    if (!enabled)
        requestReset();
}

PLAudioColdSeekContinuation::Pick PLAudioColdSeekContinuation::pick(const Piece& piece, PLAudioSampleCache* cache,
                                                                    PLAudioTrackDecoder& decoder)
{
    const double t = piece.time;
    const double r = piece.rate;
    const double outRate = piece.outRate;
    const double now = piece.now;
    const double native = decoder.nativeSampleRate();

    // Other threads only raise the counter; the state itself is cleared here, on the render
    // thread, so it needs no lock. Several requests between two picks act as one.
    const uint64_t resetCount = resetCount_.load();
    if (resetCount != resetCheck_) {
        resetCheck_ = resetCount;
        active_ = false;
        timeValid_ = false;
        stage1GenSeeded_ = false;
        devValid_ = false;
        fadeGain_ = 1.0f;
    }

    // Device samples skipped since the last piece (an overrun) move the continued time on too.
    if (piece.sampleTimeValid && devValid_ && outRate > 0) {
        // If 512 frames were rendered but the device time moved by 1024, the extra 512 frames at
        // 48000 Hz and rate 1 add about 10.7 ms. A device time that went backwards is ignored.
        const int64_t g = piece.deviceSampleTime - devSampleTime_;
        if (g >= 0 && g != int64_t(devRenderedFrames_))
            time_ += double(g - int64_t(devRenderedFrames_)) / outRate * devBlockRate_;
    }
    // Holds until didRender sets it again, so the same gap is not added twice when a pick is not
    // followed by a render.
    devValid_ = false;

    Pick out;
    out.time = t;
    if (!std::isfinite(t) || !std::isfinite(r)) {
        // The renderers index samples with these.
        out.ok = false;
        return out;
    }
    if (!enabled_.load() || !cache || !(native > 0) || !(outRate > 0))
        return out;

    // The generation seen first counts as already landed; otherwise a landing from before the
    // reset would look like a new one.
    if (!stage1GenSeeded_) {
        stage1GenLanded_ = decoder.stage1Generation();
        stage1GenSeeded_ = true;
    }
    // Media seconds the piece covers, negative in reverse play.
    const double span = double(piece.frames) * r / outRate;
    const uint64_t generation = decoder.stage1Generation();
    auto fadeInFromHere = [&] {
        if (fadeGain_ < 1.0f) {
            out.fading = true;
            out.fromGain = fadeGain_;
            out.toGain = 1.0f;
        }
        fadeGain_ = 1.0f;
    };
    // Both ends of the piece must be renderable. Taking the clock's time also marks the current
    // generation as handled, so a later miss does not jump back to an old landing.
    if (isRenderableTimeInSeconds(t, *cache, decoder) && isRenderableTimeInSeconds(t + span, *cache, decoder)) {
        out.time = t;
        fadeInFromHere();
        active_ = false;
        stage1GenLanded_ = generation;
        return out;
    }
    // Each new generation is tried once, even when its landing frame turns out not to be
    // renderable.
    if (generation != stage1GenLanded_) {
        stage1GenLanded_ = generation;
        const double L = double(decoder.stage1LandingFrame()) / native;
        if (isRenderableTimeInSeconds(L, *cache, decoder) && isRenderableTimeInSeconds(L + span, *cache, decoder)) {
            out.time = L;
            active_ = true;
            timeValid_ = true;
            time_ = L;
            anchorSeconds_ = now;
            fadeInFromHere();
            return out;
        }
    }
    // Nothing was playing, or the fade-out has finished: silence until one of the two cases above
    // succeeds.
    if (!timeValid_) {
        out.ok = false;
        return out;
    }
    if (!active_) {
        active_ = true;
        anchorSeconds_ = now;
    }
    const double runway = renderableRunwaySecondsFromTime(time_, r, *cache, decoder);
    // Once begun, a fade-out continues on every continued piece. It also starts when decoded audio
    // would not outlast this piece plus a full fade: 480 frames at 48000 Hz and rate 1 need 0.010
    // + 0.015 = 0.025 s.
    if (fadeGain_ < 1.0f || now - anchorSeconds_ > kLimitSeconds
        || runway < std::fabs(span) + std::fabs(r) * kFadeSeconds) {
        // A 10 ms piece takes two thirds off the gain, so 1 falls to about 0.33 and the next piece
        // reaches 0. That last piece is still rendered with its ramp; only later ones are silent.
        const float next = std::max(0.0f, fadeGain_ - float((double(piece.frames) / outRate) / kFadeSeconds));
        out.fading = true;
        out.fromGain = fadeGain_;
        out.toGain = next;
        fadeGain_ = next;
        if (next <= 0.0f)
            timeValid_ = false;
    }
    out.time = time_;
    return out;
}

void PLAudioColdSeekContinuation::didRender(const Piece& piece, double readTime)
{
    if (piece.outRate > 0) {
        time_ = readTime + double(piece.frames) * piece.rate / piece.outRate;
        // Only at full gain, so that rendering the last piece of a fade-out does not revive the
        // continued time pick has just dropped.
        if (fadeGain_ >= 1.0f)
            timeValid_ = true;
    }
    devValid_ = piece.sampleTimeValid;
    devSampleTime_ = piece.deviceSampleTime;
    devRenderedFrames_ = piece.frames;
    devBlockRate_ = piece.rate;
}

bool PLAudioColdSeekContinuation::isRenderableFrame(int64_t frame, PLAudioSampleCache& cache,
                                                    const PLAudioTrackDecoder& decoder)
{
    // Frames outside the track count as renderable, so a clock time before its start or past its
    // end does not trigger a continuation.
    const int64_t total = cache.totalFrames();
    if (total <= 0 || frame < decoder.trackStartFrame() || frame >= total)
        return true;
    return cache.segmentContainingFrame(frame) != nullptr;
}

bool PLAudioColdSeekContinuation::isRenderableTimeInSeconds(double seconds, PLAudioSampleCache& cache,
                                                            const PLAudioTrackDecoder& decoder)
{
    int64_t frame = 0;
    if (!PLAudioFrameIndex::fromSeconds(seconds, decoder.nativeSampleRate(), &frame))
        return false;
    return isRenderableFrame(frame, cache, decoder);
}

double PLAudioColdSeekContinuation::renderableRunwaySecondsFromTime(double seconds, double rate,
                                                                    PLAudioSampleCache& cache,
                                                                    const PLAudioTrackDecoder& decoder)
{
    // Counted in the decoder's chunks: a chunk is decoded whole or not at all.
    constexpr int64_t chunk = PLAudioTrackDecoder::kChunkFrames;
    const double native = decoder.nativeSampleRate();
    int64_t d = 0;
    if (!(native > 0) || !PLAudioFrameIndex::fromSeconds(seconds, native, &d))
        return 0;
    int64_t travelled = 0;
    // The step limit bounds the cache lookups per call, so the result is at most four chunks'
    // worth of time, plus any stretch before frame 0.
    for (int step = 0; step < kRunwaySteps; ++step) {
        if (!isRenderableFrame(d, cache, decoder))
            break;
        int64_t next = 0;
        // The mask rounds down to a chunk start and needs a power-of-two chunk size. If a chunk
        // were 4096 frames, frame 5000 would step forward to 8192 (3192 frames) or back to 4095
        // (905 frames).
        if (rate >= 0)
            next = d < 0 ? 0 : (d & ~(chunk - 1)) + chunk;
        else
            next = (d & ~(chunk - 1)) - 1;
        travelled += next > d ? next - d : d - next;
        d = next;
    }
    return double(travelled) / native;
}
