/*
 * Decodes one audio track into batches of planar float samples numbered in frames at the track's
 * own rate. A producer is built once per track, which settles the channel layout, and then serves
 * one run at a time: a run positions a reader, and each request pulls packets through the decoder
 * until a usable frame comes out. Channels are brought to the mix layout either by a fold or by
 * the resampler. The lock covers the reader pointer and the abort flags, so an abort can reach a
 * run in progress. After an abort no run starts until the producer is reset for a retry.
 */
#include "media/playback/audio/PLAVFAudioSampleProducer.h"

#include "media/playback/PLAudioFormatFunctions.h"
#include "media/playback/audio/PLAudioTrackStream.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Frames decoded ahead of a run's start so that the codec has settled by then; the decoder trims.
constexpr int64_t kSeekPreRollFrames = 8192;
// Decode errors in a row after which a run gives up on the track.
constexpr int kMaxDecodeErrorsInARow = 64;

std::string ffmpegText(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

} // namespace

PLAVFAudioSampleProducer::PLAVFAudioSampleProducer()
    : packet_(av_packet_alloc()), currentFrame_(av_frame_alloc())
{
}

std::shared_ptr<PLAVFAudioSampleProducer> PLAVFAudioSampleProducer::create(const PLAssetTrack& track,
                                                                           const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                           PLError* error)
{
    // Callers may pass a null `error`; the null result alone then reports the failure.
    const auto fail = [&](qint64 code, const QString& text) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, code, text);
        return nullptr;
    };
    const auto checked = PLAudioSampleProducerMixLayout(track, mixLayout, error);
    if (!checked)
        return nullptr;
    const PLAudioChannelLayout mix = *checked;
    const int mixChannels = PLAudioChannelLayoutNumberOfChannels(mix);
    const PLAudioFormatDescription* first =
        track.formatDescriptions.isEmpty() ? nullptr : track.formatDescriptions.first().audio.get();
    const double rate = first && first->streamDescription ? first->streamDescription->sampleRate : 0;
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates. The upper
    // limit also keeps the rate within int, to which it is rounded for the resampler.
    if (!(rate > 0) || !std::isfinite(rate) || rate > 1e7)
        return fail(3, QStringLiteral("couldn't determine the track's sample rate"));
    if (track.assetPath.isEmpty())
        return fail(1, QStringLiteral("track has no asset"));

    std::shared_ptr<PLAVFAudioSampleProducer> p(new PLAVFAudioSampleProducer());
    // The constructor does not report a failed allocation, so it is checked here, before the
    // producer is handed out.
    if (!p->packet_ || !p->currentFrame_)
        return fail(3, QStringLiteral("no memory"));
    p->track_ = track;
    p->mixChannelLayout_ = mix;
    // The loops over foldBuffers_ and outChData run to this count, so it must not exceed
    // kMaxChannels.
    p->channelCount_ = uint32_t(mixChannels);
    p->nativeSampleRate_ = rate;

    // One fold for the whole track, or none and the resampler mixes to the mix layout.
    std::shared_ptr<const PLAudioChannelFold> fold;
    QByteArray data;
    bool agreed = true;
    // A fold is kept only if each format description yields one, and they are equal in both
    // mapping and reader layout. A track that changes from 2 to 6 source channels part way fails
    // this, and the resampler then mixes the whole track.
    for (const auto& fd : track.formatDescriptions) {
        auto f = PLAudioChannelFoldForFormatDescription(fd.audio.get(), mix);
        if (!f) {
            agreed = false;
            break;
        }
        const int n = f->sourceChannelCount();
        const QByteArray d = PLAudioReaderLayoutData(PLAudioSourceChannelLayout(fd.audio.get(), n), n);
        if (fold && (!fold->isEqualToFold(*f) || data != d)) {
            agreed = false;
            break;
        }
        fold = f;
        data = d;
    }
    // Both tests are needed: after a disagreement `fold` can still hold the one from an earlier
    // description.
    if (agreed && fold) {
        p->fold_ = fold;
        p->readerChannelLayoutData_ = data;
        p->foldSources_.resize(size_t(fold->sourceChannelCount()));
    }

    PLAudioTrackFrameRange(track, rate, &p->trackStartFrame_, &p->trackEndFrame_);
    for (const auto& seg : track.segments) {
        double src = 0, dst = 0;
        if (PLAssetTrackSegmentIsScaled(seg, &src, &dst)) {
            PLLog("scaled-segment: src %0.6fs dst %0.6fs delta %0.3fms- audio-mix output engaged in %s", src, dst,
                  (dst - src) * 1000.0, "PLTrackHasScaledSegments");
            p->hasScaledSegments_ = true;
            // One scaled segment settles the flag, so the rest need no look.
            break;
        }
    }
    return p;
}

PLAVFAudioSampleProducer::~PLAVFAudioSampleProducer()
{
    // Must come before the frees, since it still touches the current frame.
    endRun();
    av_frame_free(&currentFrame_);
    av_packet_free(&packet_);
}

// With a fold this is the number of source channels it reads, otherwise the mix channel count: a 6
// to 2 fold gives 6, and 2 without one.
int PLAVFAudioSampleProducer::readerChannelCount() const
{
    return fold_ ? fold_->sourceChannelCount() : int(channelCount_);
}

void PLAVFAudioSampleProducer::releaseCurrentBatch()
{
    // The frame is null when its allocation failed and create() discards the producer.
    if (currentFrame_)
        av_frame_unref(currentFrame_);
}

// Ends the previous run, then opens a reader or reuses the one kept from it. Returns false on an
// open failure, a refused seek or a pending abort; only the first two set lastRunFailed_, so the
// caller can tell an abort from an error.
bool PLAVFAudioSampleProducer::beginRunFromFrame(int64_t from, int64_t to)
{
    endRun();
    lastRunFailed_ = false;
    runBatchesProduced_ = runBatchesSkipped_ = 0;
    flushSent_ = readFailed_ = false;

    std::shared_ptr<PLAudioTrackStream> reader;
    {
        // Only the pointer is copied under the lock. Opening and seeking can take long, and
        // holding the lock through them would make abortCurrentRun() wait.
        std::lock_guard<std::mutex> lock(readerLock_);
        reader = reader_;
    }
    if (!reader) {
        reader = std::make_shared<PLAudioTrackStream>();
        QString message;
        PLAudioTrackStream::Options options;
        options.readTimeLimitSeconds = PLAssetTrack::kReadTimeLimitSeconds;
        if (!reader->open(track_.assetPath, track_.streamIndex, options, &message)) {
            PLLog("\t\terr: couldn't make asset reader in %s: %s", "-[PLAVFAudioSampleProducer beginRunFromFrame:toFrame:]",
                  PLLogBounded(message).constData());
            lastRunFailed_ = true;
            return false;
        }
    }
    // Pre-roll is taken off in frames and the stream's timeline offset added in seconds. At 48000
    // Hz a run from frame 48000 seeks to (48000 - 8192) / 48000, about 0.829 s, plus the offset.
    // From frame 0 the target lies before the start, so a refusal counts as failure only when
    // `from` is above 0.
    const double seconds = double(std::max<int64_t>(from, 0) - kSeekPreRollFrames) / nativeSampleRate_ +
                           double(reader->timelineOffset()) * av_q2d(reader->stream()->time_base);
    if (!reader->seekToSeconds(seconds) && from > 0) {
        PLLog("\t\terr: reader wouldn't start in %s: %s", "-[PLAVFAudioSampleProducer beginRunFromFrame:toFrame:]",
              "seek refused");
        lastRunFailed_ = true;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(readerLock_);
        // An abort that came while the reader was being opened had no reader to cancel and left
        // only this flag, so it is checked before the reader is published.
        if (abortSticky_)
            return false;
        reader_ = reader;
        readerCancelIssued_ = false;
    }
    runEndFrame_ = to;
    // -1 means that no batch has set a position yet, which lets the first one take its time from
    // its timestamp even when it is resampled.
    nextFrame_ = -1;
    runActive_ = true;
    return true;
}

// Delivers the next batch, or returns false at the end of the run, on an abort or on an error;
// lastRunFailed_ marks the error. The channel pointers belong to the producer and hold until the
// next call or endRun(). Batches are not trimmed to the run: pre-roll frames come out like others,
// and startFrame tells where they lie.
bool PLAVFAudioSampleProducer::produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount,
                                                      int64_t& startFrame)
{
    releaseCurrentBatch();
    if (!runActive_ || !reader_)
        return false;
    PLAudioTrackStream& reader = *reader_;
    AVCodecContext* dec = reader.decoder();
    const double tb = av_q2d(reader.stream()->time_base);
    const int rate = int(std::lround(nativeSampleRate_));
    const int want = readerChannelCount();
    int errorsInARow = 0;
    for (;;) {
        if (reader.isCancelled())
            return false;
        // The decoder is drained before it is fed, as one packet can hold several frames; EAGAIN
        // means it needs more input.
        int rc = avcodec_receive_frame(dec, currentFrame_);
        if (rc == AVERROR(EAGAIN)) {
            if (flushSent_)
                return false;
            rc = reader.readPacket(packet_);
            if (rc == AVERROR_EOF) {
                flushSent_ = true;
                // A null packet puts the decoder in draining mode, so the frames it still holds
                // come out before it reports the end of the stream.
                avcodec_send_packet(dec, nullptr);
                continue;
            }
            if (rc < 0) {
                // A cancelled read also comes back as an error, but an abort must not be recorded
                // as a failed run.
                if (!reader.isCancelled()) {
                    lastRunFailed_ = true;
                    PLLog("\t\terr: reader failed in %s: %s", "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]",
                          ffmpegText(rc).c_str());
                }
                return false;
            }
            rc = avcodec_send_packet(dec, packet_);
            av_packet_unref(packet_);
            // Damaged packets are skipped: 64 errors in a row are tolerated and the 65th ends the
            // run. EAGAIN is left out of the count because it is not a decode error.
            if (rc < 0 && rc != AVERROR(EAGAIN) && ++errorsInARow > kMaxDecodeErrorsInARow) {
                lastRunFailed_ = true;
                PLLog("\t\terr: reader failed in %s: %s", "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]",
                      ffmpegText(rc).c_str());
                return false;
            }
            continue;
        }
        if (rc == AVERROR_EOF) {
            // Nothing usable in the whole run is a failure, not an empty track.
            if (runBatchesProduced_ == 0 && runBatchesSkipped_ > 0) {
                lastRunFailed_ = true;
                PLLog("\t\terr: all %u batches of the run lacked the track's %u channels in %s", runBatchesSkipped_,
                      unsigned(want), "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]");
            }
            return false;
        }
        if (rc < 0) {
            if (++errorsInARow > kMaxDecodeErrorsInARow) {
                lastRunFailed_ = true;
                PLLog("\t\terr: reader failed in %s: %s", "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]",
                      ffmpegText(rc).c_str());
                return false;
            }
            continue;
        }
        errorsInARow = 0;

        const int have = currentFrame_->ch_layout.nb_channels;
        const bool realFold = fold_ && !fold_->isPassThrough();
        if (fold_ && have < want) {
            // The fold reads `want` channels, so a frame with fewer cannot be used. Only the first
            // drop in a run is logged; the count is kept for the check at the end of the stream.
            if (runBatchesSkipped_++ == 0)
                PLLog("\t\terr: dropped a batch with %u of the track's %u channels (%ld frames) in %s", unsigned(have),
                      unsigned(want), long(currentFrame_->nb_samples),
                      "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]");
            av_frame_unref(currentFrame_);
            continue;
        }
        // With a fold the frame keeps its own channels (the fold reads the first `want`); without
        // one the resampler mixes to the mix layout.
        const int convertChannels = fold_ ? have : int(channelCount_);
        planes_.resize(size_t(std::max(convertChannels, 1)));
        const int64_t n = reader.planarFloat(currentFrame_, rate, convertChannels, planes_.data(), int(planes_.size()));
        if (n < 0) {
            lastRunFailed_ = true;
            PLLog("\t\terr: reader failed in %s: %s", "-[PLAVFAudioSampleProducer produceNextSampleBatch:frameCount:startFrame:]",
                  "sample conversion");
            return false;
        }
        // A frame that converts to no samples is not the end of the run; the next one is tried.
        if (n == 0) {
            av_frame_unref(currentFrame_);
            continue;
        }
        // Frames at the track's rate start where their time says; resampled ones (a decoder
        // that gives another rate) follow on from the first one's time, so none overlap.
        int64_t start = std::max<int64_t>(nextFrame_, 0);
        const int64_t pts = currentFrame_->best_effort_timestamp;
        if ((currentFrame_->sample_rate == rate || nextFrame_ < 0) && pts != AV_NOPTS_VALUE && tb > 0) {
            // Timestamp to frame number: with a 1/90000 time base, timestamp 135000, offset 45000
            // and rate 44100, (135000 - 45000) / 90000 is 1 s, hence frame 44100. The offset is
            // the same one that the seek added.
            const double f = double(pts - reader.timelineOffset()) * tb * nativeSampleRate_;
            // Below about 9e15 a double still holds whole numbers exactly and llround stays in
            // range; beyond that the running position is used.
            if (std::isfinite(f) && std::fabs(f) < 9e15)
                start = std::llround(f);
        }
        nextFrame_ = start + n;

        if (realFold) {
            // The buffers grow together and are kept between batches, so they are reallocated only
            // for a batch longer than those before it.
            if (foldCapFrames_ < n) {
                for (uint32_t c = 0; c < channelCount_; ++c)
                    foldBuffers_[c].assign(size_t(n), 0.0f);
                foldCapFrames_ = n;
            }
            for (int s = 0; s < want; ++s)
                foldSources_[size_t(s)] = planes_[size_t(s)];
            float* into[kMaxChannels] = {};
            for (uint32_t c = 0; c < channelCount_; ++c)
                into[c] = foldBuffers_[c].data();
            fold_->foldChannels(foldSources_.data(), int(n), into);
            for (uint32_t c = 0; c < channelCount_; ++c)
                outChData[c] = foldBuffers_[c].data();
            // The folded samples lie in the producer's own buffers, so the frame can go now. In
            // the other branch it is kept, because the planes may point into it.
            av_frame_unref(currentFrame_);
        } else {
            const int planes = fold_ ? want : convertChannels;
            // With fewer planes than outputs the last plane is repeated: one plane and two outputs
            // give both plane 0.
            for (uint32_t c = 0; c < channelCount_; ++c)
                outChData[c] = planes_[size_t(std::min<int>(int(c), planes - 1))];
        }
        for (uint32_t c = channelCount_; c < uint32_t(kMaxChannels); ++c)
            outChData[c] = nullptr;
        // The end frame is exclusive and tested against the batch's start. With an end of 48000, a
        // batch of 1024 frames from 47616 is delivered whole, and the next, at 48640, closes the
        // run.
        if (start >= runEndFrame_) {
            releaseCurrentBatch();
            runActive_ = false;
            return false;
        }
        ++runBatchesProduced_;
        frameCount = n;
        startFrame = start;
        return true;
    }
}

// Makes the last batch's pointers invalid but keeps the reader, so that the next run can seek in
// it instead of opening the file again. A pending abort stays in force.
void PLAVFAudioSampleProducer::endRun()
{
    releaseCurrentBatch();
    runActive_ = false;
    std::lock_guard<std::mutex> lock(readerLock_);
    readerCancelIssued_ = false;
}

// Stops the current run and blocks new ones. The reader is cancelled under the lock, so it cannot
// be replaced or released meanwhile, and repeated calls in one run cancel it once.
void PLAVFAudioSampleProducer::abortCurrentRun()
{
    std::lock_guard<std::mutex> lock(readerLock_);
    abortSticky_ = true;
    // The cancel is a flag the reading thread checks, so the caller never waits on the read.
    if (reader_ && !readerCancelIssued_) {
        readerCancelIssued_ = true;
        reader_->cancel();
    }
}

// Lifts the abort and drops the reader that may have been cancelled, so the next run opens a fresh
// one.
void PLAVFAudioSampleProducer::resetForRetry()
{
    std::lock_guard<std::mutex> lock(readerLock_);
    abortSticky_ = false;
    readerCancelIssued_ = false;
    reader_.reset();
}
