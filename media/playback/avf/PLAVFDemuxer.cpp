/*
 * Opens a movie under a read time limit and readies one video stream for reading, with its size,
 * duration and frame duration settled. The steps run from cheap to costly: the header is tried
 * first, and the streams are probed only if it leaves something out. Any failure returns null with
 * a reason in message, which must therefore point to a string.
 */
#include "media/playback/avf/PLAVFDemuxer.h"

#include "media/playback/PLAssetTrack.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

namespace {
// Whether the container's header already tells what the item and the decoder need, so that
// the stream need not be probed (probing decodes pictures, milliseconds for a large one).
bool headerDescribes(const AVFormatContext* fmt, int streamIndex)
{
    if (streamIndex < 0 || streamIndex >= int(fmt->nb_streams))
        return false;
    const AVStream* st = fmt->streams[streamIndex];
    const AVCodecParameters* par = st->codecpar;
    const bool rate = (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
                      || (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0);
    const bool duration = (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                          || (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0);
    return par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id != AV_CODEC_ID_NONE && par->width > 0
           && par->height > 0 && rate && duration;
}

double finiteOrZero(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}
}

PLAVFDemuxer::~PLAVFDemuxer()
{
    av_packet_free(&packet);
}

std::unique_ptr<PLAVFDemuxer> PLAVFDemuxer::open(const QString& path, int streamIndex, int readTimeLimitSeconds,
                                                 QString* message)
{
    std::unique_ptr<PLAVFDemuxer> d(new PLAVFDemuxer);
    d->format = PLGuardedMovieOpen::open(path, d->guard, readTimeLimitSeconds, message);
    if (!d->format)
        return nullptr;
    AVFormatContext* fmt = d->format.get();
    QString reason;
    // A bad index also counts as undescribed, so it leads to a probe; the index is checked again
    // afterwards, against the streams then known.
    if (!headerDescribes(fmt, streamIndex)
        && PLGuardedMovieOpen::findStreamInfo(fmt, PLAssetTrack::kMaxDecodePixels, &reason) < 0) {
        *message = QStringLiteral("stream information unreadable");
        if (!reason.isEmpty())
            *message += QStringLiteral(" (") + reason + QLatin1Char(')');
        return nullptr;
    }
    if (streamIndex < 0 || streamIndex >= int(fmt->nb_streams)
        || fmt->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        *message = QStringLiteral("no video stream %1").arg(streamIndex);
        return nullptr;
    }
    d->stream = fmt->streams[streamIndex];
    d->packet = av_packet_alloc();
    if (!d->packet) {
        *message = QStringLiteral("no memory");
        return nullptr;
    }
    // Packets of the other streams are dropped inside the demuxer, so reads need not sort them
    // out.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // The stream's own duration comes first here, the container's second; assetDuration below
    // prefers the container's, then the longest stream.
    const AVStream* st = d->stream;
    double duration = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        duration = double(st->duration) * av_q2d(st->time_base);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        duration = double(fmt->duration) / AV_TIME_BASE;
    if (!(duration > 0) || !std::isfinite(duration)) {
        *message = QStringLiteral("no duration");
        return nullptr;
    }
    const int w = st->codecpar->width, h = st->codecpar->height;
    // Widened before multiplying, since the product of two large ints could overflow and slip
    // under the limit.
    if (w <= 0 || h <= 0 || qint64(w) * h > PLAssetTrack::kMaxDecodePixels) {
        *message = QStringLiteral("picture size %1 x %2 out of bounds").arg(w).arg(h);
        return nullptr;
    }
    double longestStream = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            longestStream = std::max(longestStream, finiteOrZero(double(s->duration) * av_q2d(s->time_base)));
    }
    d->assetDuration = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0
                           ? finiteOrZero(double(fmt->duration) / AV_TIME_BASE)
                           : longestStream;
    const double fps = av_q2d(av_guess_frame_rate(fmt, d->stream, nullptr));
    d->duration = duration;
    // 25 fps gives 0.04 s; a rate that is unknown, NaN or outside the range falls back to a 30th
    // of a second.
    d->frameDuration = fps > 0.5 && fps < 1000 ? 1.0 / fps : 1.0 / 30;
    if (fps > 0 && fps <= 0.5 && d->stream->nb_frames > 0 && duration > 0) {
        // A slow movie (a picture every minute or two) takes its stated rate where its frame count
        // agrees: at a 30th of a second its first picture would end before a late first decode.
        const double perFrame = duration / double(d->stream->nb_frames);
        // Ten pictures in 600 s at a stated 1/60 fps give 60 s each, and 60 * 1/60 = 1 agrees.
        // With twenty pictures the product is 0.5, and the fallback stays.
        if (std::abs(perFrame * fps - 1.0) < 0.1)
            d->frameDuration = perFrame;
    }
    d->width = w;
    d->height = h;
    return d;
}
