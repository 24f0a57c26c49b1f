/*
 * Reduces the audio of a movie's tracks to a fixed number of buckets, working on a serial queue
 * and handing the outcome to a completion handler. It first settles the duration the buckets
 * cover, then picks one of two paths: a single eligible track is read through a sample producer,
 * and other selections are demuxed, decoded, resampled to mono and summed by movie frame. Both
 * paths feed the same bucket accumulator, which becomes the immutable waveform at the end. Frame
 * numbers and the frames per bucket must use the same rate, so each path sizes the buckets from
 * the rate of its own samples.
 */
#include "media/playback/audio/PLMovieWaveformExtractor.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLSampleCursorAudioProducer.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <vector>

namespace {

PLError waveformError(qint64 code, const QString& description)
{
    return PLError(PLAudioSourceErrorDomain, code, description);
}

// Unknown times become NaN on purpose: NaN spreads through sums and makes comparisons false, so
// callers can test a result once instead of each input.
double finiteSeconds(const PLTime& t)
{
    const double s = t.isValid() ? t.seconds() : std::numeric_limits<double>::quiet_NaN();
    return std::isfinite(s) ? s : std::numeric_limits<double>::quiet_NaN();
}

// Two ticks of each timescale (one below 1 adds nothing), at least 2 ms.
double scaledSegmentTolerance(const PLTime& source, const PLTime& target)
{
    // Timescales of 600 and 44100 give 0.00333 + 0.00005, about 3.4 ms. Two timescales of 48000
    // give only 0.08 ms, so the 2 ms floor applies.
    double tolerance = 0;
    if (source.timescale >= 1)
        tolerance += 2.0 / double(source.timescale);
    if (target.timescale >= 1)
        tolerance += 2.0 / double(target.timescale);
    return std::max(0.002, tolerance);
}

// The movie's own duration as the reader sees it; NaN when unknown.
double assetDurationSeconds(const QString& path)
{
    PLGuardedMovieOpen::Guard guard;
    QString message;
    auto fmt = PLGuardedMovieOpen::open(path, guard, PLAssetTrack::kReadTimeLimitSeconds, &message);
    if (!fmt)
        return std::numeric_limits<double>::quiet_NaN();
    // Stream probing reads and decodes more of the file, so it runs only when opening gave no
    // duration. A failure to open is not reported here; the caller then relies on the track times
    // alone.
    if (fmt->duration == AV_NOPTS_VALUE)
        PLGuardedMovieOpen::findStreamInfo(fmt.get(), PLAssetTrack::kMaxDecodePixels);
    if (fmt->duration == AV_NOPTS_VALUE || fmt->duration <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(fmt->duration) / double(AV_TIME_BASE);
}

} // namespace

// Per bucket: lowest and highest sample (starting at 0, so min ≤ 0 ≤ max), sum of squares, count.
class PLAudioWaveformExtractor::Buckets {
public:
    // Must succeed before add or finish is called, with n at least 1, since both work from n_. At
    // 48000 Hz, 10 s in 1000 buckets make 480 frames per bucket.
    bool allocate(uint64_t n, double framesPerBucket)
    {
        try {
            mins_.assign(n, 0.0f);
            maxes_.assign(n, 0.0f);
            sums_.assign(n, 0.0);
            counts_.assign(n, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        n_ = n;
        q_ = framesPerBucket;
        return true;
    }

    void add(int64_t frame, float sample)
    {
        // Frames before the movie's start, and samples a damaged stream decoded as NaN, count nowhere.
        if (frame < 0 || !std::isfinite(sample))
            return;
        uint64_t b = 0;
        // With 480 frames per bucket, frame 1000 falls in bucket 2. Frames past the expected end
        // go to the last bucket, and the comparison in double precedes the cast so that a large
        // quotient cannot overflow it.
        if (q_ > 0) {
            const double scaled = std::floor(double(frame) / q_);
            b = scaled < double(n_ - 1) ? uint64_t(scaled) : n_ - 1;
        }
        mins_[b] = std::min(mins_[b], sample);
        maxes_[b] = std::max(maxes_[b], sample);
        // Sums are kept in double because a long movie adds very many small squares to one bucket,
        // where a float would lose them.
        sums_[b] += double(sample) * double(sample);
        ++counts_[b];
    }

    // Moves the minima and maxima out, so it can be called once. A bucket that got no samples has
    // an RMS of 0, which also avoids a division by zero.
    std::shared_ptr<const PLAudioWaveform> finish(double duration)
    {
        std::vector<float> rmses;
        try {
            rmses.resize(n_);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        for (uint64_t b = 0; b < n_; ++b)
            rmses[b] = counts_[b] ? float(std::sqrt(sums_[b] / double(counts_[b]))) : 0.0f;
        return PLAudioWaveform::create(n_, duration, std::move(mins_), std::move(maxes_), std::move(rmses));
    }

private:
    uint64_t n_ = 0;
    double q_ = 0;
    std::vector<float> mins_, maxes_;
    std::vector<double> sums_;
    std::vector<uint64_t> counts_;
};

std::shared_ptr<PLAudioWaveformExtractor> PLAudioWaveformExtractor::create(const QList<PLAssetTrack>& tracks,
                                                                           uint64_t bucketCount, ProducerPath producerPath)
{
    // Only the first track's path is looked at, and it becomes the file for the whole run. The mix
    // finds the other tracks by stream index in that same file, so all tracks must come from one
    // movie.
    if (bucketCount == 0 || tracks.isEmpty() || tracks.first().assetPath.isEmpty())
        return nullptr;
    return std::make_shared<PLAudioWaveformExtractor>(tracks, bucketCount, std::move(producerPath));
}

PLAudioWaveformExtractor::PLAudioWaveformExtractor(const QList<PLAssetTrack>& tracks, uint64_t bucketCount,
                                                   ProducerPath producerPath)
    : tracks_(tracks),
      asset_(tracks.isEmpty() ? QString() : tracks.first().assetPath),
      bucketCount_(bucketCount),
      producerPath_(std::move(producerPath)),
      workQueue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLMoviePlayer.PLAudioWaveformExtractor")))
{
    // The two functions are filled in separately, so a caller may replace one and keep the default
    // of the other.
    if (!producerPath_.isTrackEligible)
        producerPath_.isTrackEligible = [](const PLAssetTrack& track) {
            return PLSampleCursorAudioProducer::isTrackEligible(track);
        };
    if (!producerPath_.create)
        producerPath_.create = [](const PLAssetTrack& track, PLError* error) -> std::shared_ptr<PLAudioSampleProducer> {
            return PLSampleCursorAudioProducer::create(track, std::nullopt, error);
        };
}

PLAudioWaveformExtractor::~PLAudioWaveformExtractor() = default;

// The queued block holds a shared reference, so the extractor lives until the handler has
// returned; it must therefore already be owned by a shared_ptr. The handler runs on the work
// queue. A null waveform without an error means that the run was cancelled.
void PLAudioWaveformExtractor::generateWithCompletionHandler(CompletionHandler handler)
{
    auto self = shared_from_this();
    workQueue_->async([self, handler = std::move(handler)] {
        std::optional<PLError> error;
        auto waveform = self->_extract(error);
        if (handler)
            handler(std::move(waveform), std::move(error));
    });
}

std::shared_ptr<const PLAudioWaveform> PLAudioWaveformExtractor::_extract(std::optional<PLError>& error)
{
    double duration = 0;
    for (const PLAssetTrack& track : tracks_) {
        // An unknown start or length makes the sum NaN and leaves the track out. Tracks ending at
        // 10 s and 11 s in a file that claims 10.5 s give 11 s.
        const double end = finiteSeconds(track.timeRangeStart) + finiteSeconds(track.timeRangeDuration);
        if (std::isfinite(end))
            duration = std::max(duration, end);
    }
    const double assetDuration = assetDurationSeconds(asset_);
    if (std::isfinite(assetDuration))
        duration = std::max(duration, assetDuration);
    // Written as a negation so that only a real positive length goes on: the frames per bucket are
    // derived from it.
    if (!(duration > 0)) {
        error = waveformError(3, QStringLiteral("tracks have no duration"));
        return nullptr;
    }

    // This choice comes before the segment checks, so the scaling cap below does not apply to a
    // track the producer accepts.
    if (tracks_.size() == 1 && producerPath_.isTrackEligible(tracks_.first()))
        return _extractViaProducerWithDuration(duration, error);

    bool anyScaled = false;
    double largestRatio = 0;
    for (const PLAssetTrack& track : tracks_) {
        bool scaled = false;
        for (const PLAssetTrackSegment& segment : track.segments) {
            if (segment.isEmpty)
                continue;
            const double src = finiteSeconds(segment.sourceDuration), dst = finiteSeconds(segment.targetDuration);
            // An unknown duration makes the difference NaN and the test false, so such a segment
            // does not count as scaled.
            if (std::fabs(src - dst) > scaledSegmentTolerance(segment.sourceDuration, segment.targetDuration)) {
                PLLog("scaled-segment: src %0.6fs dst %0.6fs delta %0.3fms- audio-mix output engaged in %s", src, dst,
                      std::fabs(dst - src) * 1000.0, "PLTrackHasScaledSegments");
                scaled = true;
                break;
            }
        }
        if (!scaled)
            continue;
        anyScaled = true;
        // The search above stops at the first scaled segment, so a second pass over the whole
        // track is needed to find its largest ratio.
        for (const PLAssetTrackSegment& segment : track.segments) {
            if (segment.isEmpty)
                continue;
            const double src = finiteSeconds(segment.sourceDuration), dst = finiteSeconds(segment.targetDuration);
            if (!(dst > 0))
                continue;
            // Taking the larger quotient treats stretching and squeezing alike: 10 s played in 5 s
            // and 5 s played in 10 s both give 2. A source of length 0 counts as 0 instead of
            // dividing by it.
            const double ratio = src == 0 ? 0 : std::max(dst / src, src / dst);
            if (std::isfinite(ratio))
                largestRatio = std::max(largestRatio, ratio);
        }
    }
    if (anyScaled && largestRatio > kMaxScaledRatio) {
        error = waveformError(3, QString::asprintf("scaled ratio %0.1f past the mix-path safety cap- skipping waveform",
                                                   largestRatio));
        return nullptr;
    }

    double rate = kMixRenderingRate;
    // Only scaled tracks leave the fixed mixing rate. They use the first track's own rate when it
    // is within bounds, so 48000 is taken, while 0 or 1000000 leaves 44100.
    if (anyScaled) {
        rate = 44100.0;
        const PLAssetTrack& first = tracks_.first();
        if (!first.formatDescriptions.isEmpty() && first.formatDescriptions.first().audio
            && first.formatDescriptions.first().audio->streamDescription) {
            const double trackRate = first.formatDescriptions.first().audio->streamDescription->sampleRate;
            // Bounded: a rate read from the file decides the length of the mixed run.
            if (trackRate > 0 && trackRate <= 768000.0)
                rate = trackRate;
        }
    }
    return _extractViaMixWithDuration(duration, rate, error);
}

// Bucket positions come from the start frame of each batch, not from a running count, so a gap
// between batches does not shift what follows. A started run is ended on the paths below, whether
// it finished, failed or was cancelled.
std::shared_ptr<const PLAudioWaveform> PLAudioWaveformExtractor::_extractViaProducerWithDuration(double duration,
                                                                                                 std::optional<PLError>& error)
{
    PLError createError;
    const auto producer = producerPath_.create(tracks_.first(), &createError);
    if (!producer) {
        // Passes on the producer's own error, unlike the later steps, which make theirs here.
        error = createError;
        return nullptr;
    }
    Buckets buckets;
    if (!buckets.allocate(bucketCount_, producer->nativeSampleRate() * duration / double(bucketCount_))) {
        error = waveformError(0, QStringLiteral("couldn't allocate waveform buckets"));
        return nullptr;
    }
    if (!producer->beginRunFromFrame(0, producer->trackEndFrame())) {
        error = waveformError(2, QStringLiteral("waveform producer run refused"));
        return nullptr;
    }
    const float* channels[PLAudioSampleProducer::kMaxChannels] = {};
    int64_t frameCount = 0, startFrame = 0;
    while (!isCancelled() && producer->produceNextSampleBatch(channels, frameCount, startFrame)) {
        // Without a mix layout the producer delivers stereo; a null channel is silent.
        const float* left = channels[0];
        const float* right = channels[1];
        for (int64_t i = 0; i < frameCount; ++i) {
            const float l = left ? left[i] : 0.0f, r = right ? right[i] : 0.0f;
            // The mean of both sides: 0.8 on the left with a null right channel counts as 0.4.
            buckets.add(startFrame + i, 0.5f * (l + r));
        }
        // Clears the pointers so that a channel the next batch leaves unset reads as silence and
        // not as the previous batch's memory.
        std::fill(std::begin(channels), std::end(channels), nullptr);
    }
    // The loop ends in the same way on failure, on cancellation and at the end of the track, so
    // the producer has to be asked, and this happens before the run is closed. A failure is
    // reported even when the run was also cancelled.
    const bool failed = producer->lastRunFailed();
    producer->endRun();
    if (failed) {
        error = waveformError(2, QStringLiteral("waveform producer run failed"));
        return nullptr;
    }
    if (isCancelled())
        return nullptr;
    auto waveform = buckets.finish(duration);
    if (!waveform)
        error = waveformError(0, QStringLiteral("couldn't allocate waveform buckets"));
    return waveform;
}

namespace {

// The libav free functions take the address of a pointer and null it; the by-value parameter
// provides such an address. The three deleters that follow work the same way.
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Bounds for what a track's stream may claim before we decode it.
constexpr int kMaxMixChannels = 64;
constexpr int kMaxMixInputRate = 768000;

// The tracks' mono samples summed by movie frame, in chunks that go to the buckets once every
// track has moved past them (at once with one track). Bounded: a badly interleaved file flushes
// its oldest chunks early, so it mixes less exactly instead of growing without end.
class MonoMix {
public:
    static constexpr int64_t kChunkFrames = 4096;
    // 512 chunks of 4096 floats are 8 MiB, or about 43.7 s at 48000 Hz. That is how far one track
    // may run ahead of another before chunks leave early.
    static constexpr size_t kMaxChunks = 512;

    explicit MonoMix(std::function<void(int64_t frame, float sample)> sink) : sink_(std::move(sink)) {}

    // Samples of different tracks for the same frame are added without scaling or clipping, so 0.8
    // and 0.7 give 1.5. The chunk limit is applied after the whole block has been added.
    void add(int64_t frame, const float* samples, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i) {
            const int64_t f = frame + i;
            if (f < 0)
                continue;   // before the movie's start: never counted
            // Frame 5000 goes to chunk 1 at offset 904.
            const int64_t index = f / kChunkFrames;
            Chunk& chunk = chunk_(index);
            const int64_t at = f - index * kChunkFrames;
            chunk.samples[size_t(at)] += samples[i];
            chunk.filled = std::max(chunk.filled, at + 1);
        }
        while (chunks_.size() > kMaxChunks)
            flushFirst();
    }

    // Everything before `frame` is complete.
    void flushBefore(int64_t frame)
    {
        while (!chunks_.empty() && (chunks_.begin()->first + 1) * kChunkFrames <= frame)
            flushFirst();
    }
    void flushAll()
    {
        while (!chunks_.empty())
            flushFirst();
    }

private:
    struct Chunk {
        std::vector<float> samples = std::vector<float>(size_t(kChunkFrames), 0.0f);
        int64_t filled = 0;
    };
    // The map creates a chunk on first use, already zeroed, so the addition in add needs no
    // special case for the first track.
    Chunk& chunk_(int64_t index) { return chunks_[index]; }
    void flushFirst()
    {
        // The map is ordered by index, so the first entry is the oldest part of the movie. Frames
        // below the filled mark that no track wrote go out as 0, and those above it are not
        // counted.
        auto it = chunks_.begin();
        const int64_t base = it->first * kChunkFrames;
        for (int64_t i = 0; i < it->second.filled; ++i)
            sink_(base + i, it->second.samples[size_t(i)]);
        chunks_.erase(it);
    }

    std::function<void(int64_t, float)> sink_;
    std::map<int64_t, Chunk> chunks_;
};

// One track of the mix: its decoder and a resampler to mono float at the rendering rate, made for
// the format of the frames as they come.
struct MixTrack {
    // Borrowed from the format context, which must outlive this object.
    AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    std::unique_ptr<SwrContext, SwrCloser> resampler;
    int inRate = 0, inFormat = -1;
    AVChannelLayout inLayout{};
    // Until started is set, nextFrame is no reached position, and the mix treats the track as
    // still being at frame 0.
    bool started = false, finished = false;
    int64_t nextFrame = 0;   // the movie frame of the next resampled sample

    // A layout with a custom channel order owns memory, so it has to be released explicitly.
    ~MixTrack() { av_channel_layout_uninit(&inLayout); }
};

} // namespace

// Packets pass through decoder, resampler and mix into the buckets, one at a time, so memory stays
// bounded however long the file is. Declaration order matters for clean-up: the streams belong to
// the context, and the mix writes into the buckets by reference, so both are declared before what
// uses them.
std::shared_ptr<const PLAudioWaveform> PLAudioWaveformExtractor::_extractViaMixWithDuration(double duration, double rate,
                                                                                            std::optional<PLError>& error)
{
    PLGuardedMovieOpen::Guard guard;   // outlives the context
    QString message;
    auto fmt = PLGuardedMovieOpen::open(asset_, guard, PLAssetTrack::kReadTimeLimitSeconds, &message);
    if (!fmt) {
        error = PLError(PLAssetTrack::errorDomain(), 2, message);
        return nullptr;
    }
    QString reason;
    if (PLGuardedMovieOpen::findStreamInfo(fmt.get(), PLAssetTrack::kMaxDecodePixels, &reason) < 0) {
        error = PLError(PLAssetTrack::errorDomain(), 2, reason.isEmpty() ? QStringLiteral("unreadable streams") : reason);
        return nullptr;
    }

    std::vector<std::unique_ptr<MixTrack>> mixTracks;
    std::vector<MixTrack*> byStream(fmt->nb_streams, nullptr);
    for (const PLAssetTrack& track : tracks_) {
        const int index = track.streamIndex;
        // A repeated index is skipped, otherwise the same stream would be added to the mix twice.
        if (index < 0 || unsigned(index) >= fmt->nb_streams || byStream[size_t(index)])
            continue;
        AVStream* stream = fmt->streams[index];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO || par->ch_layout.nb_channels < 1
            || par->ch_layout.nb_channels > kMaxMixChannels || par->sample_rate < 1 || par->sample_rate > kMaxMixInputRate)
            continue;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
            continue;
        auto mt = std::make_unique<MixTrack>();
        mt->stream = stream;
        mt->decoder.reset(avcodec_alloc_context3(codec));
        if (!mt->decoder || avcodec_parameters_to_context(mt->decoder.get(), par) < 0)
            continue;
        // The decoder needs the packets' time base to correct frame timestamps when it trims
        // samples, such as an encoder's lead-in.
        mt->decoder->pkt_timebase = stream->time_base;
        if (avcodec_open2(mt->decoder.get(), codec, nullptr) < 0)
            continue;
        // Entered only once the decoder is open, so a track that fails on the way is simply left
        // out. The plain pointer stays valid because moving the unique_ptr does not move the
        // object.
        byStream[size_t(index)] = mt.get();
        mixTracks.push_back(std::move(mt));
    }
    // One usable track is enough; only when none is left does the run fail.
    if (mixTracks.empty()) {
        error = waveformError(2, QStringLiteral("couldn't add mix output"));
        return nullptr;
    }
    // Lets the demuxer drop packets of unused streams, such as video, rather than deliver them.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (!byStream[i])
            fmt->streams[i]->discard = AVDISCARD_ALL;

    Buckets buckets;
    if (!buckets.allocate(bucketCount_, rate * duration / double(bucketCount_))) {
        error = waveformError(0, QStringLiteral("couldn't allocate waveform buckets"));
        return nullptr;
    }
    MonoMix mix([&buckets](int64_t frame, float sample) { buckets.add(frame, sample); });

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame) {
        error = waveformError(0, QStringLiteral("couldn't allocate waveform buckets"));
        return nullptr;
    }
    std::vector<float> out;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const int outRate = int(std::lround(rate));
    // A twentieth of a second: 2400 frames at 48000 Hz. The lower bound of 1 covers output rates
    // below 20.
    const int64_t jumpFrames = std::max<int64_t>(1, outRate / 20);   // timestamps this far off restart a track's position

    // The resampled samples of one decoded frame (null: the resampler's tail) into the mix.
    auto resample = [&](MixTrack& mt, const AVFrame* in) -> bool {
        if (in) {
            // A stream may change its rate, sample format or layout midway, and a resampler is
            // fixed to one combination, so a change builds a new one.
            const bool sameFormat = mt.resampler && in->sample_rate == mt.inRate && in->format == mt.inFormat
                                    && av_channel_layout_compare(&in->ch_layout, &mt.inLayout) == 0;
            if (!sameFormat) {
                if (in->sample_rate < 1 || in->sample_rate > kMaxMixInputRate || in->ch_layout.nb_channels < 1
                    || in->ch_layout.nb_channels > kMaxMixChannels)
                    return true;   // a frame no track of ours can carry: left out
                SwrContext* swr = nullptr;
                AVChannelLayout inLayout{};
                // Without a named channel order, the library's default layout for that channel
                // count is used.
                if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&inLayout, in->ch_layout.nb_channels);
                else if (av_channel_layout_copy(&inLayout, &in->ch_layout) < 0)
                    return false;
                const int rc = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, outRate, &inLayout,
                                                   AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&inLayout);
                // Mono is the mean of the channels, as on the producer path, so a file's waveform
                // looks the same whichever path made it.
                const int channels = in->ch_layout.nb_channels;
                // The matrix has one row, for the mono output, with one weight per input channel:
                // 0.5 each for stereo. It must be set before swr_init, which would otherwise
                // choose its own weights.
                const std::vector<double> mean(size_t(channels), 1.0 / double(channels));
                if (rc < 0 || !swr || swr_set_matrix(swr, mean.data(), channels) < 0 || swr_init(swr) < 0) {
                    // The context has no owner yet at this point, so it is freed by hand.
                    swr_free(&swr);
                    return false;
                }
                mt.resampler.reset(swr);
                mt.inRate = in->sample_rate;
                mt.inFormat = in->format;
                av_channel_layout_uninit(&mt.inLayout);
                if (av_channel_layout_copy(&mt.inLayout, &in->ch_layout) < 0)
                    return false;
                // Makes the next valid timestamp set the position afresh, however small the
                // difference.
                mt.started = false;
            }
            const int64_t pts = in->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                const double seconds = double(pts) * av_q2d(mt.stream->time_base);
                // The resampler still holds earlier input, which comes out first, so the output
                // begins that much before the frame's timestamp. At 48000 Hz, a frame at 2 s with
                // 16 samples held back starts at 95984. The delay must be read before swr_convert
                // changes it.
                const double delay = double(swr_get_delay(mt.resampler.get(), outRate));
                const double at = seconds * double(outRate) - delay;
                // The limit keeps the value within what a double holds exactly and llround can
                // return.
                if (std::isfinite(at) && std::fabs(at) < 9e15) {
                    const int64_t start = std::llround(at);
                    // Small differences are rounding in the timestamps, and following them would
                    // leave holes or overlaps between frames. At 48000 Hz, 30 frames off is
                    // ignored and 5000 off moves the position.
                    if (!mt.started || std::llabs(start - mt.nextFrame) > jumpFrames)
                        mt.nextFrame = start;
                    mt.started = true;
                }
            }
        } else if (!mt.resampler) {
            // A track that never delivered a frame has no resampler and so no tail to fetch.
            return true;
        }
        // An upper bound that includes what the resampler has buffered, so one convert call takes
        // everything available.
        const int capacity = swr_get_out_samples(mt.resampler.get(), in ? in->nb_samples : 0);
        if (capacity < 0)
            return false;
        if (capacity == 0)
            return true;
        try {
            // The buffer is shared by the tracks and only grows, so most frames need no
            // allocation.
            if (out.size() < size_t(capacity))
                out.resize(size_t(capacity));
        } catch (const std::bad_alloc&) {
            return false;
        }
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        // A null input with a count of 0 asks the resampler for the samples it still holds.
        const int produced = swr_convert(mt.resampler.get(), outPlanes, capacity,
                                         in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                         in ? in->nb_samples : 0);
        if (produced < 0)
            return false;
        // Also covers streams without timestamps, whose samples are then counted on from frame 0.
        mt.started = true;
        mix.add(mt.nextFrame, out.data(), produced);
        mt.nextFrame += produced;
        return true;
    };
    // Moves the mix on to where every unfinished track has come.
    auto settle = [&] {
        // With one track at 10000 and another at 6000, the limit is 6000 and only chunk 0 goes
        // out. A track that has not started holds everything back, until the chunk limit forces
        // old chunks out.
        int64_t complete = std::numeric_limits<int64_t>::max();
        for (const auto& mt : mixTracks)
            if (!mt->finished)
                complete = std::min(complete, mt->started ? mt->nextFrame : int64_t(0));
        mix.flushBefore(complete);
    };
    // Takes out the frames the decoder has ready, so it can accept the next packet. Returns false
    // only when conversion fails; needing more input and damaged data both count as success.
    auto drain = [&](MixTrack& mt) -> bool {
        for (;;) {
            const int rc = avcodec_receive_frame(mt.decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return true;   // a damaged frame: the decoder goes on with the next packet
            const bool ok = resample(mt, frame.get());
            // Comes after resample, which reads the frame's samples in place.
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };

    bool readerFailed = false;
    QString readerMessage;
    while (!isCancelled()) {
        // Each read gets its own time limit: the whole file takes as long as it takes.
        guard.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PLAssetTrack::kReadTimeLimitSeconds);
        const int rc = av_read_frame(fmt.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            readerFailed = true;
            readerMessage = QString::fromUtf8(text);
            break;
        }
        // The table was sized when the file was opened, so a stream that appears while reading is
        // out of range and ignored.
        MixTrack* mt = unsigned(packet->stream_index) < byStream.size() ? byStream[size_t(packet->stream_index)] : nullptr;
        // A packet the decoder refuses is dropped and reading goes on, so one damaged packet does
        // not cost the whole waveform.
        if (mt && !mt->finished && avcodec_send_packet(mt->decoder.get(), packet.get()) >= 0 && !drain(*mt)) {
            readerFailed = true;
            readerMessage = QStringLiteral("audio conversion failed");
        }
        // Releases the packet before the failure test, so it happens on both ways out of this
        // pass.
        av_packet_unref(packet.get());
        if (readerFailed)
            break;
        settle();
    }
    // Tested before the reader's failure, so a cancelled run ends without an error even if a read
    // failed as well.
    if (isCancelled())
        return nullptr;
    if (readerFailed) {
        error = PLError(PLAssetTrack::errorDomain(), 2, readerMessage);
        return nullptr;
    }
    for (const auto& mt : mixTracks) {
        // A null packet tells the decoder that the input has ended. The order matters: the
        // decoder's last frames must pass through the resampler before its own tail is fetched.
        avcodec_send_packet(mt->decoder.get(), nullptr);
        if (!drain(*mt) || !resample(*mt, nullptr)) {
            error = PLError(PLAssetTrack::errorDomain(), 2, QStringLiteral("audio conversion failed"));
            return nullptr;
        }
        mt->finished = true;
    }
    // The last chunks are still in the mix, because a chunk normally waits until the tracks have
    // passed its end. They must reach the buckets before finish computes the RMS values.
    mix.flushAll();
    auto waveform = buckets.finish(duration);
    if (!waveform)
        error = waveformError(0, QStringLiteral("couldn't allocate waveform buckets"));
    return waveform;
}
