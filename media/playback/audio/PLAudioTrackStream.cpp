/*
 * Opens one audio stream of a file, hands out its packets and turns the frames decoded from them
 * into planar float. open() sets up format_, stream_ and decoder_ in that order and the other
 * calls build on them; the caller drives the decoder itself between readPacket() and
 * planarFloat(). The resampler is made for the first frame that needs one, keeps samples from
 * frame to frame and is dropped on a seek. At the end of the stream flushConverter() fetches what
 * it still holds.
 */
#include "media/playback/audio/PLAudioTrackStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace {

// About 1.05 million frames, or 21.8 s at 48 kHz; a larger frame is refused before it can size the
// buffers.
constexpr int kMaxConvertFrames = 1 << 20;

QString ffmpegText(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

PLAudioTrackStream::~PLAudioTrackStream()
{
    // Only the raw pointers need freeing here. format_ is released by its own destructor after
    // this body, so the decoder goes first, and stream_ merely points into format_.
    swr_free(&swr_);
    avcodec_free_context(&decoder_);
}

bool PLAudioTrackStream::open(const QString& path, int streamIndex, const Options& options, QString* message)
{
    readTimeLimitSeconds_ = std::max(options.readTimeLimitSeconds, 1);
    AVDictionary* demuxerOptions = nullptr;
    if (options.ignoreEditList)
        av_dict_set(&demuxerOptions, "ignore_editlist", "1", 0);
    QString why;
    format_ = PLGuardedMovieOpen::open(path, guard_, readTimeLimitSeconds_, &why, &demuxerOptions);
    av_dict_free(&demuxerOptions);
    if (!format_) {
        *message = why;
        return false;
    }
    if (streamIndex < 0 || unsigned(streamIndex) >= format_->nb_streams ||
        format_->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        *message = QStringLiteral("no audio stream %1").arg(streamIndex);
        return false;
    }
    stream_ = format_->streams[streamIndex];
    // Outside QuickTime files the demuxer's start is the codec delay it trims, not a movie time.
    movieFile_ = format_->iformat && std::string(format_->iformat->name).find("mov") != std::string::npos;
    if (!movieFile_ && stream_->start_time != AV_NOPTS_VALUE && stream_->start_time > 0)
        timelineOffset_ = stream_->start_time;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (int(i) != streamIndex)
            format_->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder_ || avcodec_parameters_to_context(decoder_, stream_->codecpar) < 0) {
        *message = QStringLiteral("no decoder");
        // Freeing also nulls decoder_, which keeps isOpen() false after this failure.
        avcodec_free_context(&decoder_);
        return false;
    }
    decoder_->pkt_timebase = stream_->time_base;
    // Priming is trimmed by whoever maps the media timeline, so the decoder keeps every frame.
    if (options.ignoreEditList)
        decoder_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if (const int rc = avcodec_open2(decoder_, codec, nullptr); rc < 0) {
        *message = ffmpegText(rc);
        avcodec_free_context(&decoder_);
        return false;
    }
    return true;
}

bool PLAudioTrackStream::seekToSeconds(double seconds)
{
    if (!stream_ || !std::isfinite(seconds))
        return false;
    guard_.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(readTimeLimitSeconds_);
    const double tb = av_q2d(stream_->time_base);
    // A time before the first packet seeks to the first packet (priming packets sit before 0).
    const double ts = tb > 0 ? std::clamp(seconds, -1e4, 1e9) / tb : 0;
    // Rounding down keeps the target from falling after the requested time: 1.50001 s at 1/48000
    // is 72000.48 and becomes 72000.
    int64_t target = std::fabs(ts) < 9e18 ? int64_t(std::floor(ts)) : 0;
    // Other demuxers take a time before the start as a seek elsewhere.
    if (!movieFile_ && stream_->start_time != AV_NOPTS_VALUE)
        target = std::max(target, stream_->start_time);
    int rc = av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD);
    // Second try for when the key packet seek is refused: AVSEEK_FLAG_ANY also accepts packets
    // that are not key packets.
    if (rc < 0)
        rc = av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Decoder and resampler can both hold samples from before the seek, which would otherwise come
    // out ahead of the new position. They are emptied even when the seek failed.
    avcodec_flush_buffers(decoder_);
    resetConverter();
    return rc >= 0;
}

int PLAudioTrackStream::readPacket(AVPacket* packet)
{
    for (;;) {
        if (isCancelled())
            return AVERROR_EXIT;
        // Set anew for every packet, skipped ones included, so the limit applies to one read and
        // not to the whole search.
        guard_.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(readTimeLimitSeconds_);
        const int rc = av_read_frame(format_.get(), packet);
        if (rc < 0)
            return rc;
        if (packet->stream_index == stream_->index)
            return 0;
        // av_read_frame does not release what the packet held before, so a skipped one must be
        // unreferenced here.
        av_packet_unref(packet);
    }
}

void PLAudioTrackStream::resetConverter()
{
    swr_free(&swr_);
    swrInRate_ = swrOutRate_ = swrInChannels_ = swrOutChannels_ = 0;
    swrInFormat_ = -1;
}

bool PLAudioTrackStream::configureConverter(const AVFrame* frame, int rate, int channels)
{
    // Rebuilding throws away the samples the resampler holds, so it happens only when one of these
    // five parameters changes.
    if (swr_ && swrInRate_ == frame->sample_rate && swrInFormat_ == frame->format &&
        swrInChannels_ == frame->ch_layout.nb_channels && swrOutRate_ == rate && swrOutChannels_ == channels)
        return true;
    resetConverter();
    AVChannelLayout in{}, out{};
    if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
        return false;
    if (channels == in.nb_channels)
        av_channel_layout_copy(&out, &in);
    else
        av_channel_layout_default(&out, channels);
    // Unnamed channels that are to be mixed need names the resampler knows.
    if (channels != in.nb_channels && in.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = in.nb_channels;
        av_channel_layout_uninit(&in);
        av_channel_layout_default(&in, n);
    }
    int rc = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLTP, rate, &in, AVSampleFormat(frame->format),
                                 frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc >= 0)
        rc = swr_init(swr_);
    if (rc < 0) {
        swr_free(&swr_);
        return false;
    }
    swrInRate_ = frame->sample_rate;
    swrInFormat_ = frame->format;
    swrInChannels_ = frame->ch_layout.nb_channels;
    swrOutRate_ = rate;
    swrOutChannels_ = channels;
    return true;
}

uint8_t** PLAudioTrackStream::outPlanes(int channels, int64_t frames)
{
    // The buffers only grow, so steady playback stops allocating. The pointers are taken anew on
    // each call because a resize can move the data.
    if (convertBuffers_.size() < size_t(channels))
        convertBuffers_.resize(size_t(channels));
    outPlanes_.assign(size_t(channels), nullptr);
    for (int c = 0; c < channels; ++c) {
        auto& b = convertBuffers_[size_t(c)];
        if (b.size() < size_t(frames))
            b.resize(size_t(frames));
        outPlanes_[size_t(c)] = reinterpret_cast<uint8_t*>(b.data());
    }
    return outPlanes_.data();
}

int64_t PLAudioTrackStream::planarFloat(const AVFrame* frame, int rate, int channels, const float* planes[], int maxPlanes)
{
    if (!frame || frame->nb_samples <= 0 || frame->nb_samples > kMaxConvertFrames || channels <= 0 ||
        channels > maxPlanes || frame->sample_rate <= 0 || rate <= 0)
        return -1;
    // A frame is passed through only while no resampler exists: an existing one may hold earlier
    // samples, which a direct frame would overtake.
    if (frame->format == AV_SAMPLE_FMT_FLTP && frame->sample_rate == rate && frame->ch_layout.nb_channels == channels &&
        !swr_) {
        for (int c = 0; c < channels; ++c)
            planes[c] = reinterpret_cast<const float*>(frame->extended_data[c]);
        return frame->nb_samples;
    }
    if (!configureConverter(frame, rate, channels))
        return -1;
    // An upper bound that counts held samples too: 1024 frames from 44100 to 48000 Hz make about
    // 1115, plus what was waiting. swr_convert then tells how many were written, and 0 is a valid
    // answer.
    const int64_t outCap = swr_get_out_samples(swr_, frame->nb_samples);
    if (outCap <= 0 || outCap > kMaxConvertFrames * 2)
        return -1;
    uint8_t** out = outPlanes(channels, outCap);
    const int n = swr_convert(swr_, out, int(outCap), const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n < 0)
        return -1;
    for (int c = 0; c < channels; ++c)
        planes[c] = convertBuffers_[size_t(c)].data();
    return n;
}

int64_t PLAudioTrackStream::flushConverter(int rate, int channels, const float* planes[], int maxPlanes)
{
    // Held samples have the rate and channel count the resampler was built for, so a request for
    // others gets nothing.
    if (!swr_ || swrOutRate_ != rate || swrOutChannels_ != channels || channels > maxPlanes)
        return 0;
    const int64_t pending = swr_get_out_samples(swr_, 0);
    if (pending <= 0 || pending > kMaxConvertFrames)
        return 0;
    uint8_t** out = outPlanes(channels, pending);
    // Null input marks the end of the stream and makes the resampler give up its delayed samples.
    const int n = swr_convert(swr_, out, int(pending), nullptr, 0);
    if (n <= 0)
        return 0;
    for (int c = 0; c < channels; ++c)
        planes[c] = convertBuffers_[size_t(c)].data();
    return n;
}
