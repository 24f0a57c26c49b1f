/*
 * Decodes one audio track packet by packet and hands out float batches, folded to the mix channels
 * and placed on the movie's timeline. Setup turns the track's non-empty segments into whole-frame
 * spans; a run must then be begun, which seeks to the first span. Each batch request drains the
 * decoder, feeds it when it is dry and maps the result through the current span, while spans
 * played at another speed also go through a stage buffer and linear interpolation. The shared
 * nextOutputMediaFrame_ is the media position of the next converted sample, so it must advance by
 * exactly what was converted.
 */
#include "media/playback/audio/PLSampleCursorAudioProducer.h"

#include "media/playback/PLAudioFormatFunctions.h"
#include "media/playback/audio/PLAudioTrackStream.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The first character lands in the top byte, so "aac " gives 0x61616320. The array reference
// admits only literals of four characters plus the terminator, and the uint8_t casts keep a
// negative char from spreading its sign bits.
constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

constexpr int kMaxSourceChannels = 1024;
// Counts refused packets and failed receives together. A decoded frame or a new segment sets the
// count back to 0, so scattered damage is skipped and the 65th failure in a row ends the run.
constexpr int kMaxDecodeErrorsInARow = 64;
constexpr double kFrameLimit = 1e15;   // frames a time may stand for before it counts as nonsense

// Rounds to the nearest frame: 0.5 s at 44100 Hz gives 22050. A NaN, infinite or huge product
// returns false and leaves *out untouched, which also keeps llround within the 64-bit range.
bool frames(double seconds, double rate, int64_t* out)
{
    const double f = seconds * rate;
    if (!std::isfinite(f) || std::fabs(f) > kFrameLimit)
        return false;
    *out = std::llround(f);
    return true;
}

// Shared by the log lines of the helpers that run beneath a batch request, so they all report
// under one name.
const char* const kProduce = "-[PLSampleCursorAudioProducer produceNextSampleBatch:frameCount:startFrame:]";

} // namespace

// Looks up what create needs to place a codec's output: packets to decode ahead of a start, the
// anchor offset of the converted samples and the priming trim. Formats without an entry, such as
// lpcm, get the default-constructed value.
PLAudioCodecPriming PLAudioCodecPriming::forFormatID(uint32_t formatID)
{
    if (formatID == fourCC(".mp2"))
        return {3, 481, 0};
    if (formatID == fourCC(".mp3"))
        return {3, 1105, 0};
    if (formatID == fourCC("aac "))
        return {2, 1024, 0};
    if (formatID == fourCC("aach") || formatID == fourCC("aacp"))
        return {2, 3072, 0};
    if (formatID == fourCC("ac-3") || formatID == fourCC("ec-3"))
        return {2, 256, 0};
    if (formatID == fourCC("opus"))
        return {4, 312, 120};
    return {};
}

// Every format description has to pass, not just the first, because create takes the rate, the
// codec priming and the channel fold from the first one alone and applies them to the whole track.
bool PLSampleCursorAudioProducer::isTrackEligible(const PLAssetTrack& track)
{
    if (track.mediaType != PLAssetTrack::MediaTypeAudio || track.assetPath.isEmpty() || track.streamIndex < 0 ||
        !PLNativeFileName::isFile(track.assetPath) || track.formatDescriptions.isEmpty())
        return false;
    static const uint32_t kFormats[] = {fourCC(".mp2"), fourCC(".mp3"), fourCC("aac "), fourCC("aach"), fourCC("aacp"),
                                        fourCC("alac"), fourCC("alaw"), fourCC("flac"), fourCC("ima4"), fourCC("lpcm"),
                                        fourCC("opus"), fourCC("ulaw")};
    double rate = 0;
    for (const auto& fd : track.formatDescriptions) {
        const auto asbd = PLAudioPlayableStreamDescription(fd.audio.get());
        if (!asbd || asbd->channelsPerFrame > uint32_t(kMaxSourceChannels))
            return false;
        // A rate of 0 means none has been taken yet; later descriptions must match it exactly,
        // since all frame positions are counted at one rate.
        if (rate == 0)
            rate = asbd->sampleRate;
        else if (asbd->sampleRate != rate)
            return false;
        const uint32_t id = asbd->formatID;
        const bool dolby = id == fourCC("ac-3") || id == fourCC("ec-3");
        // The two Dolby formats are judged by channel count instead of the list: six-channel ac-3
        // is refused here, while six-channel aac passes.
        if (dolby ? asbd->channelsPerFrame > 2 : std::find(std::begin(kFormats), std::end(kFormats), id) == std::end(kFormats))
            return false;
    }
    return rate > 0 && std::isfinite(rate);
}

// Either allocation can give null; create checks both before the object is used.
PLSampleCursorAudioProducer::PLSampleCursorAudioProducer()
    : packet_(av_packet_alloc()), frame_(av_frame_alloc())
{
}

PLSampleCursorAudioProducer::~PLSampleCursorAudioProducer()
{
    // Has to come before the frees, as it still unreferences the frame.
    endRun();
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

std::shared_ptr<PLSampleCursorAudioProducer> PLSampleCursorAudioProducer::create(const PLAssetTrack& track,
                                                                                 const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                                 PLError* error)
{
    // Writes the error only if the caller gave a place for it. The returned nullptr converts to an
    // empty shared_ptr.
    const auto fail = [&](qint64 code, const QString& text) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, code, text);
        return nullptr;
    };
    // This helper is handed the error pointer itself, so its refusal returns directly and isn't
    // overwritten by fail.
    const auto checked = PLAudioSampleProducerMixLayout(track, mixLayout, error);
    if (!checked)
        return nullptr;
    const PLAudioChannelLayout mix = *checked;
    const int mixChannels = PLAudioChannelLayoutNumberOfChannels(mix);
    if (!isTrackEligible(track))
        return fail(3, QStringLiteral("track ineligible for the cursor producer"));
    const auto asbd = PLAudioPlayableStreamDescription(track.formatDescriptions.first().audio.get());
    const double rate = asbd ? asbd->sampleRate : 0;
    // Written as a negation so that NaN is refused too. The upper bound keeps the later rounding
    // of the rate to int in range.
    if (!(rate > 0) || rate > 1e7)
        return fail(3, QStringLiteral("couldn't determine the track's sample rate"));

    std::shared_ptr<PLSampleCursorAudioProducer> p(new PLSampleCursorAudioProducer());
    if (!p->packet_ || !p->frame_)
        return fail(3, QStringLiteral("no memory"));
    p->track_ = track;
    p->mixChannelLayout_ = mix;
    p->channelCount_ = uint32_t(mixChannels);
    p->nativeSampleRate_ = rate;
    PLAudioTrackFrameRange(track, rate, &p->trackStartFrame_, &p->trackEndFrame_);

    // Empty segments are left out, so a gap in the movie yields no batches and the start frame
    // simply jumps to the next mapped segment.
    for (const auto& s : track.segments) {
        if (s.isEmpty)
            continue;
        Segment seg;
        int64_t targetDuration = 0, sourceDuration = 0;
        // A segment with an unusable time is skipped and doesn't fail the whole track; only having
        // no segment left does.
        if (!frames(s.targetStart.seconds(), rate, &seg.movieStart) || !frames(s.targetDuration.seconds(), rate, &targetDuration) ||
            !frames(s.sourceStart.seconds(), rate, &seg.mediaStart) || !frames(s.sourceDuration.seconds(), rate, &sourceDuration))
            continue;
        seg.movieEnd = seg.movieStart + targetDuration;
        // Unscaled segments use the movie length for the media too, so rounding the two durations
        // separately can't make them differ by a frame. A scaled one keeps its own count: 2 s of
        // media shown in 1 s at 48000 Hz gives 96000 media frames over 48000 movie frames.
        seg.mediaCount = PLAssetTrackSegmentIsScaled(s) ? sourceDuration : targetDuration;
        // Both lengths must be above 0 because the mapping methods and the resampler divide by
        // them.
        if (seg.movieEnd <= seg.movieStart || seg.mediaCount <= 0 || seg.mediaStart < 0)
            continue;
        p->hasScaledSpans_ = p->hasScaledSpans_ || seg.isScaled();
        p->segments_.push_back(seg);
    }
    if (p->segments_.empty())
        return fail(3, QStringLiteral("track has no mapped segments"));

    const PLAudioCodecPriming priming = PLAudioCodecPriming::forFormatID(asbd->formatID);
    p->preRollPackets_ = priming.preRollPackets;
    p->converterAnchorOffset_ = priming.converterAnchorOffset;
    // At least 1, so the pre-roll distance, packets times frames per packet, doesn't collapse to 0
    // when the description gives no packet size.
    p->framesPerPacket_ = std::max<uint32_t>(asbd->framesPerPacket, 1);
    // An opus description with 0 or 1 frames per packet is counted as 960, so that 4 pre-roll
    // packets, for instance, move the seek back by 3840 frames.
    if (asbd->formatID == fourCC("opus") && asbd->framesPerPacket < 2)
        p->framesPerPacket_ = 960;
    // Decided by the first mapped segment only, then added to the media position of every segment.
    // If that segment starts after media frame 0, nothing is trimmed.
    p->primingTrimMediaFrames_ = p->segments_.front().mediaStart == 0 ? priming.primingFrames : 0;
    for (uint32_t c = 0; c < p->channelCount_; ++c)
        p->outBuffers_[c].assign(size_t(kOutFrames), 0.0f);
    return p;
}

// Picks the first segment that ends after the frame, which relies on segments_ being in movie
// order. A frame inside a gap maps to the start of the following segment; one past the last
// segment returns false and leaves both outputs unset.
bool PLSampleCursorAudioProducer::_mapMovieFrame(int64_t movieFrame, uint32_t* segment, int64_t* mediaFrame) const
{
    for (uint32_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        if (s.movieEnd <= movieFrame)
            continue;
        int64_t rel = std::max(movieFrame, s.movieStart) - s.movieStart;
        // The product of two frame counts can exceed 64 bits, hence the wider type. With 96000
        // media frames over 48000 movie frames, an offset of 1000 becomes 2000.
        if (s.isScaled())
            rel = int64_t((__int128)s.mediaCount * rel / (s.movieEnd - s.movieStart));
        *segment = i;
        *mediaFrame = primingTrimMediaFrames_ + s.mediaStart + rel;
        return true;
    }
    return false;
}

// The inverse mapping, without clamping: for an unscaled segment with media start 1000, movie
// start 5000 and no trim, media frame 900 gives 4900. Results before the segment are expected
// after a pre-roll, and the caller cuts them.
int64_t PLSampleCursorAudioProducer::_movieFrameForMedia(int64_t mediaFrame, const Segment& s) const
{
    const int64_t rel = mediaFrame - (s.mediaStart + primingTrimMediaFrames_);
    if (!s.isScaled())
        return s.movieStart + rel;
    return s.movieStart + int64_t((__int128)rel * (s.movieEnd - s.movieStart) / s.mediaCount);
}

bool PLSampleCursorAudioProducer::_openGenerator()
{
    // The open stream outlives a run and is reused by the next; resetForRetry is what discards it.
    if (generator_)
        return true;
    auto g = std::make_unique<PLAudioTrackStream>();
    PLAudioTrackStream::Options options;
    // The edits are already applied through segments_; letting the stream apply them as well would
    // shift the samples twice.
    options.ignoreEditList = true;
    options.readTimeLimitSeconds = PLAssetTrack::kReadTimeLimitSeconds;
    QString message;
    if (!g->open(track_.assetPath, track_.streamIndex, options, &message)) {
        PLLog("\t\terr: couldn't make sample buffer generator in %s (%s)", "-[PLSampleCursorAudioProducer beginRunFromFrame:toFrame:]",
              PLLogBounded(message).constData());
        return false;
    }
    // Stored only after a successful open, so a failed one leaves generator_ null and the next run
    // tries again.
    generator_ = std::move(g);
    return true;
}

// Keeps the fold while the decoder's channel count stays the same and rebuilds it when that
// changes in mid-stream.
bool PLSampleCursorAudioProducer::_ensureDecoderForFrame(const AVFrame* frame)
{
    const int channels = frame->ch_layout.nb_channels;
    if (fold_ && decodeChannelCount_ == channels)
        return true;
    fold_.reset();
    // The fold follows the channels the decoder really gives, from the track's description.
    const PLAudioFormatDescription* fd = track_.formatDescriptions.first().audio.get();
    auto f = PLAudioChannelFoldForFormatDescription(fd, mixChannelLayout_);
    // The fold must read exactly the planes the decoder delivers and write exactly the mix
    // channels. A mismatch ends the run, since folding anyway would index planes that don't exist.
    if (!f || f->sourceChannelCount() != channels || f->mixChannelCount() != int(channelCount_)) {
        PLLog("\t\terr: no channel fold for %u ch in %s", unsigned(std::max(channels, 0)), kProduce);
        return false;
    }
    fold_ = f;
    decodeChannelCount_ = channels;
    foldSources_.resize(size_t(channels));
    return true;
}

// Decoded frames into outBuffers_, folded to the mix channels: up to kOutFrames, or what the
// decoder has without more input. -1 on failure.
int64_t PLSampleCursorAudioProducer::_convertPendingOnce()
{
    AVCodecContext* dec = generator_->decoder();
    const int rate = int(std::lround(nativeSampleRate_));
    int64_t produced = 0;
    while (produced < kOutFrames) {
        // A decoded frame may hold more than the output has room for; frameOffset_ marks what is
        // used, and the next call goes on from there before receiving another frame.
        if (frameOffset_ >= frameFrames_) {
            av_frame_unref(frame_);
            frameOffset_ = frameFrames_ = 0;
            const int rc = avcodec_receive_frame(dec, frame_);
            // Needing input and being fully drained both just stop the loop. A result of 0 tells
            // the caller to feed the decoder, and _feedDecoder works out which of the two it was.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                break;
            if (rc < 0) {
                if (++decodeErrorsInARow_ > kMaxDecodeErrorsInARow) {
                    PLLog("\t\terr: converter fill %d in %s", rc, kProduce);
                    return -1;
                }
                continue;
            }
            decodeErrorsInARow_ = 0;
            if (!_ensureDecoderForFrame(frame_))
                return -1;
            framePlanes_.resize(size_t(decodeChannelCount_));
            const int64_t n = generator_->planarFloat(frame_, rate, decodeChannelCount_, framePlanes_.data(),
                                                      int(framePlanes_.size()));
            if (n < 0) {
                PLLog("\t\terr: converter fill %d in %s", -1, kProduce);
                return -1;
            }
            frameFrames_ = n;
            // Goes back to the top because the conversion may give 0 frames, in which case the
            // next decoded frame is fetched.
            continue;
        }
        const int64_t n = std::min(frameFrames_ - frameOffset_, kOutFrames - produced);
        if (fold_->isPassThrough()) {
            for (uint32_t c = 0; c < channelCount_; ++c)
                std::memcpy(outBuffers_[c].data() + produced, framePlanes_[c] + frameOffset_, size_t(n) * sizeof(float));
        } else {
            // The fold takes plain channel pointers, so each is moved past the samples already
            // used.
            for (int s = 0; s < decodeChannelCount_; ++s)
                foldSources_[size_t(s)] = framePlanes_[size_t(s)] + frameOffset_;
            float* into[kMaxChannels] = {};
            for (uint32_t c = 0; c < channelCount_; ++c)
                into[c] = outBuffers_[c].data() + produced;
            fold_->foldChannels(foldSources_.data(), int(n), into);
        }
        produced += n;
        frameOffset_ += n;
    }
    return produced;
}

// Returns 1 to try converting again, 0 when the input has ended and been flushed, and -1 when the
// run failed. Callers convert first and feed only on an empty result, so the decoder has been
// drained before it gets a packet.
int PLSampleCursorAudioProducer::_feedDecoder()
{
    AVCodecContext* dec = generator_->decoder();
    if (cursorExhausted_) {
        if (eosFlushed_)
            return 0;
        // The null packet puts the decoder into draining, which releases samples it still holds
        // back. It goes in once; the next call that finds the decoder empty returns 0.
        eosFlushed_ = true;
        avcodec_send_packet(dec, nullptr);
        return 1;
    }
    if (!_pullNextGeneratorBatch())
        return lastRunFailed_ ? -1 : 1;   // an exhausted cursor leads to the flush next time
    return 1;
}

// One more packet into the decoder (FFmpeg's packets stand for the platform's runs of packets).
bool PLSampleCursorAudioProducer::_pullNextGeneratorBatch()
{
    if (!cursorValid_ || cursorExhausted_)
        return false;
    const int rc = generator_->readPacket(packet_);
    if (rc < 0) {
        // End of file and an interrupted read count as a normal end, and the samples already in
        // the decoder still come out. Other errors mark the run as failed.
        if (rc != AVERROR_EOF && rc != AVERROR_EXIT) {
            PLLog("\t\terr: generator read failed in %s: %d", kProduce, rc);
            lastRunFailed_ = true;
        }
        cursorExhausted_ = true;
        return false;
    }
    // A seek may land on a packet other than the one asked for, so the first packet's own
    // timestamp replaces the position assumed by _beginSegmentIndex. With a time base of 1/48000,
    // a stamp of 10240 at 48000 Hz and no anchor offset, counting starts at 10240. Without a
    // timestamp the assumed position stays.
    if (awaitingFirstPacket_) {
        awaitingFirstPacket_ = false;
        const double tb = av_q2d(generator_->stream()->time_base);
        const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        int64_t f = 0;
        if (ts != AV_NOPTS_VALUE && frames(double(ts) * tb, nativeSampleRate_, &f))
            nextOutputMediaFrame_ = f + converterAnchorOffset_;
    }
    const int sent = avcodec_send_packet(generator_->decoder(), packet_);
    av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN) && ++decodeErrorsInARow_ > kMaxDecodeErrorsInARow) {
        PLLog("\t\terr: converter fill %d in %s", sent, kProduce);
        lastRunFailed_ = true;
        return false;
    }
    return true;
}

bool PLSampleCursorAudioProducer::_beginSegmentIndex(uint32_t index, int64_t atMovieFrame)
{
    const Segment& s = segments_[index];
    const int64_t a = std::max(atMovieFrame, s.movieStart);
    // Steps back by the pre-roll so the decoder has settled when the wanted samples arrive. In an
    // unscaled segment from media frame 0, a start 48000 frames in, with 2 packets of 1024 and no
    // trim, seeks to 45952.
    int64_t target = s.mediaStart + (a - s.movieStart) + primingTrimMediaFrames_ - int64_t(preRollPackets_) * framesPerPacket_;
    if (firstSampleMediaFrame_ >= 0)
        target = std::max(target, firstSampleMediaFrame_);
    target = std::max<int64_t>(target, 0);
    // If the exact seek fails, a second one goes to the first known sample, or to 0 before that is
    // measured.
    if (!generator_->seekToSeconds(double(target) / nativeSampleRate_) &&
        !generator_->seekToSeconds(firstSampleMediaFrame_ >= 0 ? double(firstSampleMediaFrame_) / nativeSampleRate_ : 0)) {
        PLLog("\t\terr: couldn't make sample cursor in %s", "-[PLSampleCursorAudioProducer _beginSegmentIndex:atMovieFrame:]");
        return false;
    }
    // What is left of the frame decoded at the old position would otherwise be delivered under the
    // new segment's times.
    av_frame_unref(frame_);
    frameOffset_ = frameFrames_ = 0;
    decodeErrorsInARow_ = 0;
    // A provisional position, corrected by the first packet that carries a timestamp.
    nextOutputMediaFrame_ = target + converterAnchorOffset_;
    awaitingFirstPacket_ = true;
    cursorValid_ = true;
    runSegmentIndex_ = index;
    cursorExhausted_ = eosFlushed_ = needSegmentAdvance_ = false;
    scaledNextMovieFrame_ = a;
    _resetScaledStage();
    return true;
}

// False when no segment is left or the next begins at or after the run's end, and also when
// seeking to it fails. The callers end the run in each case.
bool PLSampleCursorAudioProducer::_advancePastCurrentSegment()
{
    needSegmentAdvance_ = false;
    const uint32_t next = runSegmentIndex_ + 1;
    if (next >= segments_.size() || segments_[next].movieStart >= runEndFrame_)
        return false;
    return _beginSegmentIndex(next, segments_[next].movieStart);
}

bool PLSampleCursorAudioProducer::beginRunFromFrame(int64_t from, int64_t to)
{
    endRun();
    lastRunFailed_ = runDone_ = false;
    // Cleared at the start of each run, so an abort meant for an earlier one doesn't stop this
    // one.
    abortFlag_.store(false, std::memory_order_release);
    runEndFrame_ = to;
    if (!_openGenerator()) {
        lastRunFailed_ = true;
        return false;
    }
    // Measured once and kept for later runs as the lower bound for seeks. The 0 is stored first so
    // that a failed probe leaves a usable value and isn't repeated. The probe moves the read
    // position, which the seek in _beginSegmentIndex then sets anew.
    if (firstSampleMediaFrame_ < 0) {
        firstSampleMediaFrame_ = 0;
        if (generator_->seekToSeconds(0) && generator_->readPacket(packet_) == 0) {
            const double tb = av_q2d(generator_->stream()->time_base);
            const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
            int64_t f = 0;
            if (ts != AV_NOPTS_VALUE && frames(double(ts) * tb, nativeSampleRate_, &f))
                firstSampleMediaFrame_ = std::max<int64_t>(f, 0);
            av_packet_unref(packet_);
        }
    }
    uint32_t index = 0;
    int64_t media = 0;
    // When nothing is mapped between from and to, the run still begins successfully but without a
    // valid cursor, so the first batch request returns false with no failure recorded.
    if (_mapMovieFrame(from, &index, &media) && segments_[index].movieStart < to) {
        if (!_beginSegmentIndex(index, from))
            return false;
        if (abortFlag_.load(std::memory_order_acquire)) {
            cursorValid_ = false;
            return false;
        }
    }
    runActive_ = true;
    return true;
}

bool PLSampleCursorAudioProducer::produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount,
                                                         int64_t& startFrame)
{
    // Loops until there is a batch or the run ends, because one pass may only feed a packet,
    // change segment or decode samples that are all cut away.
    for (;;) {
        if (!runActive_ || runDone_ || !cursorValid_ || abortFlag_.load(std::memory_order_acquire))
            return false;
        if (needSegmentAdvance_ && !_advancePastCurrentSegment()) {
            runDone_ = true;
            return false;
        }
        // Taken after a pending advance, which changes runSegmentIndex_.
        const Segment& seg = segments_[runSegmentIndex_];
        if (seg.isScaled()) {
            const int r = _scaledStep(outChData, frameCount, startFrame);
            if (r == 1)
                return true;
            if (r < 0)
                return false;
            continue;
        }
        const int64_t e = _convertPendingOnce();
        if (e < 0) {
            lastRunFailed_ = true;
            return false;
        }
        if (e == 0) {
            const int fed = _feedDecoder();
            if (fed < 0)
                return false;
            if (fed == 0) {
                // The media ran out before the segment's end: on to the next one, if any.
                needSegmentAdvance_ = true;
                if (!_advancePastCurrentSegment()) {
                    runDone_ = true;
                    return false;
                }
            }
            continue;
        }
        const int64_t b = _movieFrameForMedia(nextOutputMediaFrame_, seg);
        // Advances by all converted frames before any cut, as the cut ones have left the decoder
        // too.
        nextOutputMediaFrame_ += e;
        // Cuts what precedes the segment: a batch of 1024 at movie frame 4900 with the segment
        // starting at 5000 skips 100 and delivers 924 from 5000. The cut isn't made at the run's
        // first frame, so a run begun in mid-segment can deliver pre-roll with an earlier
        // startFrame.
        int64_t k = b < seg.movieStart ? std::min(seg.movieStart - b, e) : 0;
        int64_t n = e - k;
        const int64_t start = b + k;
        // Cuts at the segment's end: 924 frames from 5900 with the end at 6000 leave 100, and the
        // next pass moves on to the following segment.
        if (n > 0 && start + n >= seg.movieEnd) {
            n = std::max<int64_t>(seg.movieEnd - start, 0);
            needSegmentAdvance_ = true;
        }
        if (n <= 0)
            continue;
        if (start >= runEndFrame_) {
            runDone_ = true;
            return false;
        }
        // The last batch isn't shortened to the run's end, so it may reach past it.
        if (start + n >= runEndFrame_)
            runDone_ = true;
        // The pointers lead into the producer's own buffers, which the next request overwrites.
        // Channels beyond the mix are null.
        for (uint32_t c = 0; c < uint32_t(kMaxChannels); ++c)
            outChData[c] = c < channelCount_ ? outBuffers_[c].data() + k : nullptr;
        frameCount = n;
        startFrame = start;
        return true;
    }
}

void PLSampleCursorAudioProducer::_ensureScaledBuffers()
{
    // Allocated at the first scaled append and then kept, so tracks without scaled segments never
    // need this memory.
    if (!mediaStage_[0].empty())
        return;
    for (uint32_t c = 0; c < channelCount_; ++c) {
        mediaStage_[c].assign(size_t(kStageFrames), 0.0f);
        resampleOut_[c].assign(size_t(kOutFrames), 0.0f);
    }
    scaledRamp_.assign(size_t(kResampleBlock), 0.0f);
}

void PLSampleCursorAudioProducer::_resetScaledStage()
{
    // A start of -1 marks the stage as empty, and the next append sets it.
    stageStartMedia_ = -1;
    stageCount_ = 0;
    stageFinishedPadded_ = false;
}

void PLSampleCursorAudioProducer::_scaledAppendMedia(int64_t frames)
{
    _ensureScaledBuffers();
    // The stage must be one unbroken stretch of media, so a jump in position starts it over. This
    // is why the caller appends before it advances nextOutputMediaFrame_.
    if (stageStartMedia_ < 0 || nextOutputMediaFrame_ != stageStartMedia_ + stageCount_) {
        stageStartMedia_ = nextOutputMediaFrame_;
        stageCount_ = 0;
    }
    const int64_t room = std::min(frames, kStageFrames - stageCount_);
    for (uint32_t c = 0; c < channelCount_; ++c)
        std::memcpy(mediaStage_[c].data() + stageCount_, outBuffers_[c].data(), size_t(std::max<int64_t>(room, 0)) * sizeof(float));
    // Frames past the stage's room are dropped; the next append then restarts the stage.
    stageCount_ += std::max<int64_t>(room, 0);
}

void PLSampleCursorAudioProducer::_scaledTrimStageTo(int64_t mediaFrame)
{
    // At least one frame stays. A stage of 50 frames starting at 100, trimmed to 120, drops 20 and
    // holds 30.
    const int64_t drop = std::clamp<int64_t>(mediaFrame - stageStartMedia_, 0, std::max<int64_t>(stageCount_ - 1, 0));
    if (drop <= 0)
        return;
    for (uint32_t c = 0; c < channelCount_; ++c)
        std::memmove(mediaStage_[c].data(), mediaStage_[c].data() + drop, size_t(stageCount_ - drop) * sizeof(float));
    stageStartMedia_ += drop;
    stageCount_ -= drop;
}

void PLSampleCursorAudioProducer::_scaledResample(int64_t n, const Segment& s)
{
    // Media frames per movie frame: 2 for double speed, 0.5 for half speed.
    const double step = double(s.mediaCount) / double(s.movieEnd - s.movieStart);
    for (int64_t done = 0; done < n; done += kResampleBlock) {
        const int64_t block = std::min(kResampleBlock, n - done);
        // Computed anew from the segment's start for each block, so rounding errors don't add up
        // over a long segment.
        const double x = double(primingTrimMediaFrames_ + s.mediaStart) +
                         double(scaledNextMovieFrame_ + done - s.movieStart) * step;
        // Taking off the whole-frame part keeps the ramp's float values small and their fractions
        // exact enough. For position 1000.5 and a stage from 990, d is 9 and base 1.5, so the
        // first output is halfway between media frames 1000 and 1001.
        const int64_t d = std::max<int64_t>(int64_t(std::floor(x - double(stageStartMedia_))) - 1, 0);
        const double base = x - double(stageStartMedia_) - double(d);
        for (int64_t i = 0; i < block; ++i)
            scaledRamp_[size_t(i)] = float(base + double(i) * step);
        for (uint32_t c = 0; c < channelCount_; ++c) {
            const float* stage = mediaStage_[c].data() + d;
            float* out = resampleOut_[c].data() + done;
            const int64_t last = stageCount_ - 1 - d;
            for (int64_t i = 0; i < block; ++i) {
                const float pos = std::max(scaledRamp_[size_t(i)], 0.0f);
                // Both the index and the fraction are capped, so a position beyond the stage
                // repeats its last sample and doesn't read past it.
                int64_t j = std::min<int64_t>(int64_t(pos), std::max<int64_t>(last - 1, 0));
                const float t = std::min(pos - float(j), 1.0f);
                const float a = stage[j], b = stage[std::min(j + 1, std::max<int64_t>(last, 0))];
                out[i] = a + (b - a) * t;
            }
        }
    }
}

// Returns 1 with a batch, 0 when the caller should loop again and -1 when the run is over or
// failed. It first serves what the stage can give and decodes more only when that isn't enough.
int PLSampleCursorAudioProducer::_scaledStep(const float* outChData[kMaxChannels], int64_t& frameCount, int64_t& startFrame)
{
    const Segment& s = segments_[runSegmentIndex_];
    const int64_t o = scaledNextMovieFrame_;
    if (o >= s.movieEnd) {
        needSegmentAdvance_ = true;
        return 0;
    }
    if (o >= runEndFrame_) {
        runDone_ = true;
        return -1;
    }
    const double step = double(s.mediaCount) / double(s.movieEnd - s.movieStart);
    const double x = double(primingTrimMediaFrames_ + s.mediaStart) + double(o - s.movieStart) * step;
    if (stageCount_ >= 2) {
        // Interpolation needs a right-hand neighbour, so the last frame can't be a starting point.
        // With 1024 frames from 0, position 0 and step 2, positions 0 to 1022 fit, which is 512
        // output frames.
        const double lastUsable = double(stageStartMedia_ + stageCount_ - 2);
        if (x <= lastUsable) {
            int64_t n = int64_t(std::floor((lastUsable - x) / step)) + 1;
            n = std::min({n, s.movieEnd - o, kOutFrames});
            if (n > 0) {
                _scaledResample(n, s);
                for (uint32_t c = 0; c < uint32_t(kMaxChannels); ++c)
                    outChData[c] = c < channelCount_ ? resampleOut_[c].data() : nullptr;
                frameCount = n;
                startFrame = o;
                scaledNextMovieFrame_ = o + n;
                if (o + n >= runEndFrame_)
                    runDone_ = true;
                const double next = x + double(n) * step;
                // Keeps one frame before the next position, since _scaledResample starts reading
                // there.
                _scaledTrimStageTo(int64_t(std::floor(next)) - 1);
                return 1;
            }
        }
    }
    if (stageFinishedPadded_) {
        needSegmentAdvance_ = true;   // nothing more to interpolate in this segment
        return 0;
    }
    const int64_t e = _convertPendingOnce();
    if (e < 0) {
        lastRunFailed_ = true;
        return -1;
    }
    if (e > 0) {
        _scaledAppendMedia(e);
        nextOutputMediaFrame_ += e;
        return 0;
    }
    const int fed = _feedDecoder();
    if (fed < 0)
        return -1;
    if (fed == 0) {
        // End of input: pad with the last frame so the final positions interpolate.
        stageFinishedPadded_ = true;
        if (stageCount_ > 0) {
            // Two copies move the usable limit to one frame past the last real one. The flag set
            // above makes the segment end once these positions are used up.
            const int64_t pad = std::min<int64_t>(2, kStageFrames - stageCount_);
            for (uint32_t c = 0; c < channelCount_; ++c)
                for (int64_t i = 0; i < pad; ++i)
                    mediaStage_[c][size_t(stageCount_ + i)] = mediaStage_[c][size_t(stageCount_ - 1)];
            stageCount_ += pad;
        }
    }
    return 0;
}

// Keeps the open stream and the fold for the next run, and works with no run active or no stream
// open. Flushing the decoder drops held-back samples and ends its draining state, so it can take
// packets again.
void PLSampleCursorAudioProducer::endRun()
{
    runActive_ = runDone_ = needSegmentAdvance_ = false;
    cursorValid_ = false;
    if (frame_)
        av_frame_unref(frame_);
    frameOffset_ = frameFrames_ = 0;
    _resetScaledStage();
    if (generator_ && generator_->decoder())
        avcodec_flush_buffers(generator_->decoder());
}

// Also drops what was learned from the opened file, so the next run reopens it, rebuilds the fold
// and measures the first sample again.
void PLSampleCursorAudioProducer::resetForRetry()
{
    endRun();
    fold_.reset();
    decodeChannelCount_ = 0;
    generator_.reset();
    firstSampleMediaFrame_ = -1;
    abortFlag_.store(false, std::memory_order_release);
}
