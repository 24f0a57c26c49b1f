/*
 * Turns the sound of a file into a small picture: extract() decodes it into per-bucket minimum,
 * maximum and RMS values, and draw() paints these as columns. A Reader does one extraction: open()
 * finds the audio track, its duration and decoder, then readWhole() or readWindows() feeds packets
 * to decode(), which passes each frame to place() to be sorted into Buckets. All of these share
 * the Reader's packet, frame and running sample position, so they work only in that order and on
 * one thread. Failures come back as a message in the error string; binIcon() logs it and answers a
 * null image.
 */
#include "media/library/PLAudioWaveformIcon.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QColor>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace PLAudioWaveformIcon {

namespace {

// FFmpeg's free functions take the address of a pointer and set it to null. Here that is the
// operator's own copy, which leaves the unique_ptr undisturbed.
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A damaged file can make the demuxer hand out packets the decoder keeps refusing; past this many
// in a row the file counts as unreadable.
constexpr int kMaxRefusedInARow = 64;
// Packets read for one window before giving up on it (a seek that landed far before it).
constexpr int kMaxPacketsPerWindow = 256;

// Lowest and highest start at 0, not at the first sample, so mins stay at or below 0 and maxes at
// or above it, and a drawn column always touches the middle line. A bucket that gets no sample
// looks like silence; total tells real silence from nothing decoded at all.
struct Buckets {
    explicit Buckets(int n) : mins(n, 0.f), maxes(n, 0.f), sums(n, 0.0), counts(n, 0) {}
    void add(int b, float v)
    {
        mins[b] = std::min(mins[b], v);
        maxes[b] = std::max(maxes[b], v);
        // Summed in double, since a bucket of a long file can take in a great many small squares.
        sums[b] += double(v) * v;
        ++counts[b];
        ++total;
    }
    std::vector<float> mins, maxes;
    std::vector<double> sums;
    std::vector<qint64> counts;
    qint64 total = 0;
};

// Sample i of the frame, its channels mixed to one.
float monoSample(const AVFrame* f, int channels, int i)
{
    const auto format = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    double sum = 0;
    for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* base = planar ? f->extended_data[ch] : f->extended_data[0];
        // Planar formats keep each channel in its own array; packed ones interleave them. In
        // packed stereo, sample 3 of the second channel is at 3 * 2 + 1 = 7.
        const qsizetype at = planar ? i : qsizetype(i) * channels + ch;
        switch (av_get_packed_sample_fmt(format)) {
        // Unsigned 8-bit audio has its zero at 128: 0 becomes -1 and 255 becomes about 0.992.
        case AV_SAMPLE_FMT_U8: sum += (double(base[at]) - 128.0) / 128.0; break;
        case AV_SAMPLE_FMT_S16: sum += reinterpret_cast<const int16_t*>(base)[at] / 32768.0; break;
        case AV_SAMPLE_FMT_S32: sum += reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0; break;
        case AV_SAMPLE_FMT_S64: sum += double(reinterpret_cast<const int64_t*>(base)[at]) / 9223372036854775808.0; break;
        case AV_SAMPLE_FMT_FLT: sum += reinterpret_cast<const float*>(base)[at]; break;
        case AV_SAMPLE_FMT_DBL: sum += reinterpret_cast<const double*>(base)[at]; break;
        default: break;
        }
    }
    // The channels are averaged, so equal and opposite ones cancel out to silence. Float formats
    // can go beyond 1 or hold NaN; the clamp and the finite test keep such values out of the
    // minimum, maximum and sums.
    const double v = sum / channels;
    return std::isfinite(v) ? float(std::clamp(v, -1.0, 1.0)) : 0.f;
}

// Meant for a single run(): duration, decoder and position belong to one file and are not reset
// for another.
class Reader {
public:
    Reader(const QString& path, const Options& options) : path_(path), options_(options) {}

    std::optional<Summary> run(QString* error)
    {
        if (!open(error))
            return std::nullopt;
        Buckets buckets(options_.bucketCount);
        // A file of exactly fullDecodeSeconds is still decoded whole.
        const bool windowed = duration_ > options_.fullDecodeSeconds;
        const bool ok = windowed ? readWindows(buckets, error) : readWhole(buckets, error);
        if (!ok)
            return std::nullopt;
        // Reading can end without an error and without one usable sample, for instance when the
        // decoder refused every packet. Without this test such a file would be drawn as silence.
        if (buckets.total == 0) {
            *error = QStringLiteral("no audio could be decoded");
            return std::nullopt;
        }
        Summary s;
        s.durationSeconds = duration_;
        const int n = options_.bucketCount;
        s.mins.resize(n);
        s.maxes.resize(n);
        s.rmses.resize(n);
        for (int b = 0; b < n; ++b) {
            s.mins[b] = buckets.mins[b];
            s.maxes[b] = buckets.maxes[b];
            // The root of the mean square. An empty bucket gives 0 instead of dividing 0 by 0.
            s.rmses[b] = buckets.counts[b] > 0 ? float(std::sqrt(buckets.sums[b] / double(buckets.counts[b]))) : 0.f;
        }
        return s;
    }

private:
    bool open(QString* error)
    {
        // Written as a negated comparison so that a NaN time limit is refused too.
        if (options_.bucketCount < 1 || !(options_.timeLimitSeconds > 0)) {
            *error = QStringLiteral("no buckets or no time");
            return false;
        }
        QString message;
        // The limit is rounded up to whole seconds, so 0.5 becomes 1 and never 0.
        format_ = PLGuardedMovieOpen::open(path_, guard_, int(std::ceil(options_.timeLimitSeconds)), &message);
        if (!format_) {
            *error = message;
            return false;
        }
        if (PLGuardedMovieOpen::findStreamInfo(format_.get(), 1, &message) < 0) {
            *error = message.isEmpty() ? QStringLiteral("unreadable streams") : message;
            return false;
        }
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) {
            *error = QStringLiteral("no audio track that can be decoded");
            return false;
        }
        const AVStream* st = format_->streams[stream_];
        timeBase_ = st->time_base;
        // Tracks need not start at 0; this offset is taken off every timestamp and added back when
        // seeking.
        startPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            duration_ = double(st->duration) * av_q2d(st->time_base);
        // The longer of the track's and the container's duration wins. If it is more than the
        // audio really has, the last buckets stay silent.
        if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            duration_ = std::max(duration_, double(format_->duration) / AV_TIME_BASE);
        if (!std::isfinite(duration_) || duration_ <= 0) {
            *error = QStringLiteral("tracks have no duration");
            return false;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!codec_ || !packet_ || !frame_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0) {
            *error = QStringLiteral("no memory");
            return false;
        }
        // Has to be set before avcodec_open2(), which is where the decoder sets up its threads.
        codec_->thread_count = 1;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0 || codec_->sample_rate <= 0
            || codec_->ch_layout.nb_channels <= 0) {
            *error = QStringLiteral("the audio decoder refused the track");
            return false;
        }
        rate_ = codec_->sample_rate;
        // May be a fraction: 4 s at 8000 Hz over 2048 buckets gives 15.625 samples each, so sample
        // 16000 falls in bucket 1024.
        samplesPerBucket_ = double(rate_) * duration_ / options_.bucketCount;
        return true;
    }

    bool late() const { return std::chrono::steady_clock::now() > guard_.deadline; }

    // Answers false so that the reading methods can return it directly.
    bool lateError(QString* error) const
    {
        *error = QStringLiteral("not read within %1 s").arg(options_.timeLimitSeconds);
        return false;
    }

    // The frame's first sample, counted from the track's start.
    qint64 firstSampleOf(const AVFrame* f)
    {
        const qint64 pts = f->best_effort_timestamp;
        // Converts from track time units to samples: 500 units of 1/1000 s at 44100 Hz is sample
        // 22050. A frame without a timestamp is taken to follow the one before it.
        const qint64 first = pts != AV_NOPTS_VALUE ? av_rescale_q(pts - startPts_, timeBase_, AVRational{1, rate_}) : next_;
        next_ = first + f->nb_samples;
        return first;
    }

    // Puts the frame's samples that fall in [from, to) into their buckets; answers the frame's end.
    qint64 place(Buckets& buckets, qint64 from, qint64 to)
    {
        const AVFrame* f = frame_.get();
        const int channels = std::min(f->ch_layout.nb_channels, AV_NUM_DATA_POINTERS);
        const qint64 first = firstSampleOf(f);
        if (channels <= 0)
            return first + f->nb_samples;
        const int n = options_.bucketCount;
        for (int i = 0; i < f->nb_samples; ++i) {
            const qint64 s = first + i;
            // Frames do not line up with the wanted range, so each sample is tested. As from is
            // never negative, samples timed before the track's start drop out here and the bucket
            // index cannot go below 0.
            if (s < from || s >= to)
                continue;
            // Samples past the stated duration go into the last bucket instead of beyond the
            // arrays.
            const int b = int(std::min<qint64>(qint64(std::floor(double(s) / samplesPerBucket_)), n - 1));
            buckets.add(b, monoSample(f, channels, i));
        }
        return first + f->nb_samples;
    }

    // Sends the packet (null: end of stream) and places every frame that comes out; answers the
    // end of the last frame placed (or `end` when none came), false in *refused when the decoder
    // would not take the packet.
    qint64 decode(const AVPacket* packet, Buckets& buckets, qint64 from, qint64 to, qint64 end, bool* refused)
    {
        *refused = avcodec_send_packet(codec_.get(), packet) < 0;
        // One packet can give no frame, one or several. Taking them all out each time leaves the
        // decoder ready to accept the next packet.
        while (avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
            end = place(buckets, from, to);
            av_frame_unref(frame_.get());
        }
        return end;
    }

    bool readWhole(Buckets& buckets, QString* error)
    {
        // No upper limit: everything from the track's start on is placed.
        const qint64 all = std::numeric_limits<qint64>::max();
        int refusedInARow = 0;
        for (;;) {
            if (late())
                return lateError(error);
            const int rc = av_read_frame(format_.get(), packet_.get());
            if (rc < 0) {
                if (late())
                    return lateError(error);
                break;   // the end, or a damaged tail: what was read counts
            }
            if (packet_->stream_index == stream_) {
                bool refused = false;
                decode(packet_.get(), buckets, 0, all, 0, &refused);
                // One accepted packet clears the count, so scattered damage does not end the
                // reading.
                refusedInARow = refused ? refusedInARow + 1 : 0;
            }
            av_packet_unref(packet_.get());
            // Leaves the loop without an error: what was placed before still makes a summary, and
            // run() fails only if that was nothing.
            if (refusedInARow > kMaxRefusedInARow)
                break;
        }
        bool refused = false;
        // A null packet tells the decoder that the stream has ended, so it hands out the frames it
        // was still holding back.
        decode(nullptr, buckets, 0, all, 0, &refused);
        return true;
    }

    // One short window in the middle of every bucket.
    bool readWindows(Buckets& buckets, QString* error)
    {
        const qint64 window = std::max<qint64>(1, qint64(options_.windowSeconds * rate_));
        for (int b = 0; b < options_.bucketCount; ++b) {
            if (late())
                return lateError(error);
            const qint64 middle = qint64((b + 0.5) * samplesPerBucket_);
            // In an hour at 44100 Hz a bucket has about 77519 samples and a window 2205, so bucket
            // 0 is read from 37657 up to 39862. When buckets are shorter than the window, both
            // limits fall back to the bucket's own edges and it is read in full.
            const qint64 from = std::max<qint64>(qint64(b * samplesPerBucket_), middle - window / 2);
            const qint64 to = std::min<qint64>(qint64((b + 1) * samplesPerBucket_), from + window);
            // From a little before the window: a seek may land late, and a decoder needs a few
            // frames after a seek before its samples are right.
            const qint64 ts = startPts_ + av_rescale_q(std::max<qint64>(0, from - rate_ / 4), AVRational{1, rate_}, timeBase_);
            // A failed seek costs only this bucket, which then shows as silence.
            if (av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0)
                continue;
            // Drops what the decoder still holds from the previous window; those frames belong to
            // another place in the file.
            avcodec_flush_buffers(codec_.get());
            // Frames without timestamps are counted from the window's start after the jump, not
            // from where the last window ended.
            next_ = from;
            qint64 reached = std::numeric_limits<qint64>::min();
            // Ends once a decoded frame reaches the window's end. The starting value of reached
            // lies below any real position, so packets that yield no frame keep the loop going up
            // to the packet limit.
            for (int packets = 0; packets < kMaxPacketsPerWindow && reached < to; ++packets) {
                if (av_read_frame(format_.get(), packet_.get()) < 0)
                    break;
                if (packet_->stream_index == stream_) {
                    bool refused = false;
                    reached = decode(packet_.get(), buckets, from, to, reached, &refused);
                }
                av_packet_unref(packet_.get());
            }
        }
        return true;
    }

    QString path_;
    Options options_;
    // Declared before format_ and so destroyed after it: the guard is still there while the file
    // is being closed.
    PLGuardedMovieOpen::Guard guard_;
    PLGuardedMovieOpen::FormatPtr format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    int stream_ = -1;
    AVRational timeBase_{1, 1};
    qint64 startPts_ = 0;
    double duration_ = 0;
    int rate_ = 0;
    double samplesPerBucket_ = 1;
    qint64 next_ = 0;
};

} // namespace

std::optional<Summary> extract(const QString& path, const Options& options, QString* error)
{
    // Gives the Reader somewhere to write when the caller wants no message, so its methods can
    // assign to *error without testing it.
    QString ignored;
    return Reader(path, options).run(error ? error : &ignored);
}

QImage draw(const Summary& summary, QSize size)
{
    const qsizetype n = summary.maxes.size();
    if (n == 0 || summary.mins.size() != n || summary.rmses.size() != n || size.isEmpty())
        return {};
    const int w = size.width(), h = size.height();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor wave = QColor::fromRgbF(0.55f, 0.55f, 0.58f, 1.f);
    const QColor rms = QColor::fromRgbF(0.75f, 0.75f, 0.78f, 1.f);
    const double mid = h / 2.0;
    for (int x = 0; x < w; ++x) {
        // Column x covers the buckets [b0, b1). With 2048 buckets over 512 columns that is four
        // each: column 10 takes 40 to 43. With fewer buckets than columns, b1 is held at least one
        // past b0, so neighbouring columns repeat a bucket and none is left without one.
        const qsizetype b0 = std::min<qsizetype>(qsizetype(double(x) / w * n), n - 1);
        const qsizetype b1 = std::min<qsizetype>(std::max<qsizetype>(qsizetype(double(x + 1) / w * n), b0 + 1), n);
        float lo = 0, hi = 0;
        double squares = 0;
        for (qsizetype b = b0; b < b1; ++b) {
            lo = std::min(lo, summary.mins.at(b));
            hi = std::max(hi, summary.maxes.at(b));
            squares += double(summary.rmses.at(b)) * summary.rmses.at(b);
        }
        // Up is positive.
        const double top = mid - std::clamp(double(hi), -1.0, 1.0) * mid;
        // Image rows grow downwards, so the sample is subtracted from the middle. At a height of
        // 288, peaks of 0.8 and -0.8 reach from 28.8 to 259.2.
        const double bottom = mid - std::clamp(double(lo), -1.0, 1.0) * mid;
        // Silence would have no height at all; one pixel on the middle line keeps it visible.
        if (bottom - top < 1)
            p.fillRect(QRectF(x, mid - 0.5, 1, 1), wave);
        else
            p.fillRect(QRectF(x, top, 1, bottom - top), wave);
        // Squares are averaged before the root is taken, which keeps this an RMS over the column's
        // buckets, each weighing the same however many samples it had.
        const double r = std::sqrt(squares / double(b1 - b0)) * mid;
        // Painted after the peaks, so it covers them. A sine of amplitude 0.8 has an RMS of about
        // 0.57, a band of some 81 pixels either side of the middle; less than half a pixel is left
        // out.
        if (r >= 0.5)
            p.fillRect(QRectF(x, mid - std::min(r, mid), 1, 2 * std::min(r, mid)), rms);
    }
    // The painter lets go of the image before it is handed to the caller.
    p.end();
    return image;
}

QImage binIcon(const QString& path)
{
    QString error;
    const auto summary = extract(path, Options{}, &error);
    if (!summary) {
        PLLog("\t\terr: bin-icon waveform extraction failed for %s: %s", PLLogBoundedPath(path).constData(),
              PLLogBounded(error).constData());
        return {};
    }
    return draw(*summary, kIconSize);
}

} // namespace PLAudioWaveformIcon
