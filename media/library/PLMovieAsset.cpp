/*
 * Reads a movie's structure and pictures through FFmpeg. Opening a path makes an immutable
 * description: tracks in stream order, duration, frame rate and chapters, with codecs named by
 * four-character codes where possible. The description keeps the path and no open file, so
 * fetching a picture opens the movie again, seeks, decodes up to the wanted time and scales the
 * frame. Both routes open the file through the guarded open with its time limit, and decoding is
 * held to one pixel bound.
 */
#include "media/library/PLMovieAsset.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "media/library/PLMovieCodecNames.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Bounds the work for one picture when the wanted time lies far behind the nearest key frame. It
// counts packets of the wanted stream only; at 25 packets a second, 2000 of them cover 80 seconds.
constexpr int kMaxPacketsForPicture = 2000;

using PLGuardedMovieOpen::FormatPtr;
using OpenGuard = PLGuardedMovieOpen::Guard;

FormatPtr openGuarded(const QString& path, OpenGuard& guard, QString* message)
{
    return PLGuardedMovieOpen::open(path, guard, PLMovieAsset::kReadTimeLimitSeconds, message);
}

// Also turns negative values and NaN into 0, which stands for "unknown" in durations and rates.
double finiteOrZero(double v)
{
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

// The sign checks come first because FFmpeg writes an unknown rate as 0/0 or 0/1. 30000/1001 gives
// about 29.97.
double rationalValue(AVRational r)
{
    return r.num > 0 && r.den > 0 ? finiteOrZero(av_q2d(r)) : 0.0;
}

// Every byte must be printable ASCII and at least one must not be a space. A tag of 0, as from
// containers without such codes, fails at the first byte.
bool printableTag(quint32 tag)
{
    bool anyNonSpace = false;
    for (int i = 0; i < 4; ++i) {
        const unsigned c = (tag >> (8 * i)) & 0xff;
        if (c < 0x20 || c > 0x7e)
            return false;
        anyNonSpace = anyNonSpace || c != 0x20;
    }
    return anyNonSpace;
}

// FFmpeg keeps a container's four-character code with its first character in the low byte.
QString tagText(quint32 tag)
{
    // Reverses the four bytes. "avc1" arrives as 0x31637661 and becomes 0x61766331, which has its
    // first character in the high byte.
    const quint32 msbFirst = ((tag & 0xff) << 24) | ((tag & 0xff00) << 8) | ((tag >> 8) & 0xff00) | (tag >> 24);
    return PLFourCharText(msbFirst);
}

QString videoSubtype(const AVCodecParameters* par)
{
    // The container's own code comes first because it says more than the codec id: the Hap
    // variants share one id but differ in their tags. The table below serves files without a
    // usable tag.
    if (printableTag(par->codec_tag))
        return tagText(par->codec_tag);
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: return QStringLiteral("avc1");
    case AV_CODEC_ID_HEVC: return QStringLiteral("hvc1");
    case AV_CODEC_ID_MPEG4: return QStringLiteral("mp4v");
    case AV_CODEC_ID_MPEG1VIDEO: return QStringLiteral("mp1v");
    case AV_CODEC_ID_MPEG2VIDEO: return QStringLiteral("mp2v");
    case AV_CODEC_ID_MJPEG: return QStringLiteral("jpeg");
    case AV_CODEC_ID_PRORES: return QStringLiteral("apcn");
    case AV_CODEC_ID_HAP: return QStringLiteral("Hap1");
    case AV_CODEC_ID_PNG: return QStringLiteral("png");
    case AV_CODEC_ID_GIF: return QStringLiteral("gif");
    case AV_CODEC_ID_H263: return QStringLiteral("h263");
    case AV_CODEC_ID_THEORA: return QStringLiteral("theo");
    case AV_CODEC_ID_RAWVIDEO: return QString();
    default: return QString::fromLatin1(avcodec_get_name(par->codec_id));
    }
}

// The platform's audio format ids, which the audio codec table is keyed by.
QString audioSubtype(const AVCodecParameters* par)
{
    // Here the codec id comes first, unlike for video, and the tag is used only for codecs not
    // listed. All the linear PCM layouts, whatever their width or byte order, share one name.
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE: case AV_CODEC_ID_PCM_U16LE:
    case AV_CODEC_ID_PCM_U16BE: case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE: case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE: case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE: case AV_CODEC_ID_PCM_S64LE:
    case AV_CODEC_ID_PCM_S64BE:
        return QStringLiteral("lpcm");
    case AV_CODEC_ID_PCM_MULAW: return QStringLiteral("ulaw");
    case AV_CODEC_ID_PCM_ALAW: return QStringLiteral("alaw");
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
        // AAC variants share a codec id and differ only in the profile; an unknown profile counts
        // as plain AAC.
        switch (par->profile) {
        case FF_PROFILE_AAC_HE: return QStringLiteral("aach");
        case FF_PROFILE_AAC_HE_V2: return QStringLiteral("aacp");
        case FF_PROFILE_AAC_LD: return QStringLiteral("aacl");
        case FF_PROFILE_AAC_ELD: return QStringLiteral("aace");
        default: return QStringLiteral("aac");
        }
    case AV_CODEC_ID_MP1: return QStringLiteral(".mp1");
    case AV_CODEC_ID_MP2: return QStringLiteral(".mp2");
    case AV_CODEC_ID_MP3: return QStringLiteral(".mp3");
    case AV_CODEC_ID_AC3: return QStringLiteral("ac-3");
    case AV_CODEC_ID_EAC3: return QStringLiteral("ec-3");
    case AV_CODEC_ID_ALAC: return QStringLiteral("alac");
    case AV_CODEC_ID_FLAC: return QStringLiteral("flac");
    case AV_CODEC_ID_OPUS: return QStringLiteral("opus");
    case AV_CODEC_ID_ADPCM_IMA_QT: return QStringLiteral("ima4");
    case AV_CODEC_ID_AMR_NB: return QStringLiteral("samr");
    case AV_CODEC_ID_AMR_WB: return QStringLiteral("sawb");
    case AV_CODEC_ID_QDMC: return QStringLiteral("QDMC");
    case AV_CODEC_ID_QDM2: return QStringLiteral("QDM2");
    case AV_CODEC_ID_QCELP: return QStringLiteral("Qclp");
    case AV_CODEC_ID_MACE3: return QStringLiteral("MAC3");
    case AV_CODEC_ID_MACE6: return QStringLiteral("MAC6");
    case AV_CODEC_ID_ILBC: return QStringLiteral("ilbc");
    default:
        return printableTag(par->codec_tag) ? tagText(par->codec_tag) : QString::fromLatin1(avcodec_get_name(par->codec_id));
    }
}

bool isHapSubtype(const QString& s)
{
    static const QStringList hap{QStringLiteral("Hap1"), QStringLiteral("Hap5"), QStringLiteral("Hap7"),
                                 QStringLiteral("HapH"), QStringLiteral("HapM"), QStringLiteral("HapY")};
    return hap.contains(s);
}

bool withinDecodeBounds(int w, int h)
{
    // Multiplied in 64 bits: 65536 by 65536 is 2^32, which would overflow an int.
    return w > 0 && h > 0 && qint64(w) * h <= PLMovieAsset::kMaxDecodePixels;
}

} // namespace

const QString& PLMovieAsset::errorDomain()
{
    static const QString d = QStringLiteral("PLMovieAsset");
    return d;
}

// Null when the file is missing or cannot be opened, with the reason in `error` if one is given.
// Anything less complete still yields an asset, with zeros or empty texts for what could not be
// learnt.
std::shared_ptr<const PLMovieAsset> PLMovieAsset::assetWithPath(const QString& path, PLError* error)
{
    if (!PLNativeFileName::isFile(path)) {
        if (error)
            *error = PLError(errorDomain(), ErrorNoFile, QStringLiteral("no file at %1").arg(path));
        return nullptr;
    }
    // Declared before the context, so it is destroyed after it.
    OpenGuard guard;
    QString message;
    FormatPtr ctx = openGuarded(path, guard, &message);
    if (!ctx) {
        if (error)
            *error = PLError(errorDomain(), ErrorUnreadable, message);
        return nullptr;
    }
    // Decoding while probing stays within the picture bound too.
    QString reason;
    const int rc = PLGuardedMovieOpen::findStreamInfo(ctx.get(), kMaxDecodePixels, &reason);
    // Not fatal: the tracks are then described from what opening the file alone revealed.
    if (rc < 0)
        PLLog("\t\terr: stream info of %s incomplete (%s), %s", PLLogBoundedPath(path).constData(),
              PLLogBounded(reason).constData(), "-[PLMovieAsset assetWithPath:]");

    auto asset = std::make_shared<PLMovieAsset>();
    asset->path_ = path;
    asset->formatName_ = QString::fromLatin1(ctx->iformat ? ctx->iformat->name : "");
    double longestStream = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        PLMovieTrack t;
        t.streamIndex = int(i);
        t.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
        // Stream durations count in the stream's own time base: 90000 ticks of 1/30000 second are
        // 3 seconds.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            t.durationSeconds = finiteOrZero(double(st->duration) * av_q2d(st->time_base));
        longestStream = std::max(longestStream, t.durationSeconds);
        const bool hasDecoder = avcodec_find_decoder(par->codec_id) != nullptr;
        // Cover art is stored as a video stream but is no moving picture. It matches neither
        // branch, keeps the default media type and stays in the list, so that a track's position
        // still equals its stream index.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            t.mediaType = PLMovieTrack::Video;
            const QString subtype = videoSubtype(par);
            t.formatSubtypes = {subtype};
            t.isHap = par->codec_id == AV_CODEC_ID_HAP || isHapSubtype(subtype);
            t.naturalSize = QSizeF(std::max(par->width, 0), std::max(par->height, 0));
            t.nominalFrameRate = rationalValue(st->avg_frame_rate);
            // The average rate is preferred; the container's base rate steps in when the average
            // is unknown.
            if (t.nominalFrameRate == 0)
                t.nominalFrameRate = rationalValue(st->r_frame_rate);
            // Hap tracks are marked not playable even when FFmpeg has a decoder for them. Pictures
            // above the decode bound are refused too, as imageAtTime() would refuse them.
            t.playable = hasDecoder && !t.isHap && withinDecodeBounds(par->width, par->height);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            t.mediaType = PLMovieTrack::Audio;
            t.formatSubtypes = {audioSubtype(par)};
            t.channelCount = std::max(par->ch_layout.nb_channels, 0);
            t.sampleRate = std::max(par->sample_rate, 0);
            t.playable = hasDecoder && t.channelCount > 0;
        }
        asset->tracks_.append(t);
    }
    // The container's duration is in microseconds: 12500000 gives 12.5 seconds. Without one, the
    // longest stream stands in.
    asset->durationSeconds_ = ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0
                                  ? finiteOrZero(double(ctx->duration) / AV_TIME_BASE)
                                  : longestStream;

    const int best = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The result is negative when there is no video stream, and the best one may be cover art; the
    // asset's rate then keeps its default.
    if (best >= 0 && !(ctx->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        asset->nominalFrameRate_ = rationalValue(av_guess_frame_rate(ctx.get(), ctx->streams[best], nullptr));

    for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
        const AVChapter* ch = ctx->chapters[i];
        PLMovieChapter c;
        // Starts before zero are moved to 0. A broken time base can make the product infinite,
        // which the next check catches.
        c.time = std::max(0.0, double(ch->start) * av_q2d(ch->time_base));
        if (!std::isfinite(c.time))
            c.time = 0;
        if (const AVDictionaryEntry* e = av_dict_get(ch->metadata, "title", nullptr, 0))
            c.title = QString::fromUtf8(e->value);
        asset->chapters_.append(c);
    }
    return asset;
}

QList<PLMovieTrack> PLMovieAsset::tracksWithMediaType(PLMovieTrack::MediaType type) const
{
    QList<PLMovieTrack> out;
    for (const PLMovieTrack& t : tracks_) {
        if (t.mediaType == type)
            out.append(t);
    }
    return out;
}

// Gives the first frame at or after `seconds`, scaled so that its longer side is `maxSide`, or a
// null image on failure. A negative time means the start. Each call works on its own context and
// decoder and changes nothing in the asset.
QImage PLMovieAsset::imageAtTime(int streamIndex, double seconds, int maxSide) const
{
    if (maxSide <= 0 || maxSide > 16384 || !std::isfinite(seconds))
        return {};
    OpenGuard guard;
    QString message;
    FormatPtr ctx = openGuarded(path_, guard, &message);
    // The file may have changed since the asset was made, so the index and the stream's type and
    // size are checked against the newly opened file.
    if (!ctx || streamIndex < 0 || unsigned(streamIndex) >= ctx->nb_streams)
        return {};
    AVStream* st = ctx->streams[streamIndex];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || !withinDecodeBounds(par->width, par->height))
        return {};
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(avcodec_alloc_context3(codec),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0)
        return {};
    // Makes the decoder itself refuse larger frames, since the coded data can state another size
    // than the container does.
    dec->max_pixels = kMaxDecodePixels;
    dec->thread_count = 1;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return {};

    const double tb = av_q2d(st->time_base);
    // Seconds become ticks of the stream: 2.5 seconds at 1/90000 is 225000.
    const qint64 target = seconds > 0 && tb > 0 ? qint64(seconds / tb) : 0;
    // Seeking backward lands on a key frame at or before the target, from which the decoder can
    // start. A failed seek is not an error; reading goes on from the current position.
    if (target > 0)
        av_seek_frame(ctx.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!pkt || !frame)
        return {};
    bool got = false;
    bool draining = false;
    for (int n = 0; n < kMaxPacketsForPicture && !got;) {
        if (!draining) {
            const int rr = av_read_frame(ctx.get(), pkt.get());
            if (rr < 0) {
                // At the end of the file, or on a read error, a null packet tells the decoder to
                // hand out the frames it still holds back.
                draining = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                const bool ours = pkt->stream_index == streamIndex;
                if (ours) {
                    ++n;
                    avcodec_send_packet(dec.get(), pkt.get());
                }
                // Each packet read must be released, including those of other streams, before the
                // next read reuses it.
                av_packet_unref(pkt.get());
                if (!ours)
                    continue;
            }
        }
        // One packet may yield no frame or several, so the decoder is emptied before the next
        // packet is sent.
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            const qint64 pts = frame->best_effort_timestamp;
            // Frames before the target are decoded only because later ones depend on them, and are
            // dropped. A frame without a timestamp is taken as it is. While draining, the first
            // frame left is taken even if it is too early, so a time just past the end can still
            // give a picture.
            if (pts == AV_NOPTS_VALUE || pts >= target || draining) {
                got = true;
                break;
            }
            av_frame_unref(frame.get());
        }
        // `n` no longer grows once draining starts, so without this exit the loop would not end
        // when the decoder has nothing left.
        if (draining && !got)
            break;
    }
    // Checks the frame's real size, which can differ from the one in the stream's parameters.
    if (!got || !withinDecodeBounds(frame->width, frame->height))
        return {};

    // Keeps the aspect ratio and also enlarges: with `maxSide` 480, 1920 by 1080 becomes 480 by
    // 270, and 240 by 120 becomes 480 by 240. A very thin frame would round to 0 on its short
    // side, hence the minimum of 1.
    const double scale = double(maxSide) / std::max(frame->width, frame->height);
    const int w = std::max(1, int(std::lround(frame->width * scale)));
    const int h = std::max(1, int(std::lround(frame->height * scale)));
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull()) {
        sws_freeContext(sws);
        return {};
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    // The scaler needs the image's real row length, which the image decides; RGBA8888 has the same
    // byte order as FFmpeg's RGBA, so it writes straight into the pixels.
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return image;
}
