#include "media/playback/PLAssetTrack.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

namespace {

constexpr int kMaxTracks = 1024;

constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

using PLGuardedMovieOpen::FormatPtr;
using OpenGuard = PLGuardedMovieOpen::Guard;

FormatPtr openGuarded(const QString& path, OpenGuard& guard, QString* message)
{
    return PLGuardedMovieOpen::open(path, guard, PLAssetTrack::kReadTimeLimitSeconds, message);
}

double rateOf(AVRational r)
{
    const double v = r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

// FFmpeg keeps a container's code with its first character in the low byte.
uint32_t msbFirst(uint32_t tag)
{
    return ((tag & 0xff) << 24) | ((tag & 0xff00) << 8) | ((tag >> 8) & 0xff00) | (tag >> 24);
}

bool printable(uint32_t tag)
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

uint32_t videoSubType(const AVCodecParameters* par)
{
    if (printable(par->codec_tag))
        return msbFirst(par->codec_tag);
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: return fourCC("avc1");
    case AV_CODEC_ID_HEVC: return fourCC("hvc1");
    case AV_CODEC_ID_MPEG4: return fourCC("mp4v");
    case AV_CODEC_ID_MJPEG: return fourCC("jpeg");
    case AV_CODEC_ID_PRORES: return fourCC("apcn");
    case AV_CODEC_ID_HAP: return fourCC("Hap1");
    case AV_CODEC_ID_PNG: return fourCC("png ");
    case AV_CODEC_ID_VP9: return fourCC("vp09");
    case AV_CODEC_ID_AV1: return fourCC("av01");
    default: return 0;
    }
}

bool isPCM(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

uint32_t audioSubType(const AVCodecParameters* par)
{
    if (isPCM(par->codec_id) && par->codec_id != AV_CODEC_ID_PCM_ALAW && par->codec_id != AV_CODEC_ID_PCM_MULAW)
        return PLAudioStreamBasicDescription::kFormatLinearPCM;
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_ALAW: return fourCC("alaw");
    case AV_CODEC_ID_PCM_MULAW: return fourCC("ulaw");
    case AV_CODEC_ID_AAC: return fourCC("aac ");
    case AV_CODEC_ID_MP3: return fourCC(".mp3");
    case AV_CODEC_ID_MP2: return fourCC(".mp2");
    case AV_CODEC_ID_AC3: return fourCC("ac-3");
    case AV_CODEC_ID_EAC3: return fourCC("ec-3");
    case AV_CODEC_ID_ALAC: return fourCC("alac");
    case AV_CODEC_ID_FLAC: return fourCC("flac");
    case AV_CODEC_ID_OPUS: return fourCC("opus");
    default: return printable(par->codec_tag) ? msbFirst(par->codec_tag) : 0;
    }
}

bool isHapSubType(uint32_t t)
{
    return t == fourCC("Hap1") || t == fourCC("Hap5") || t == fourCC("Hap7") || t == fourCC("HapH") ||
           t == fourCC("HapM") || t == fourCC("HapY");
}

uint32_t labelOf(AVChannel ch, bool hasSides)
{
    using namespace PLChannelLabel;
    switch (ch) {
    case AV_CHAN_FRONT_LEFT: return Left;
    case AV_CHAN_FRONT_RIGHT: return Right;
    case AV_CHAN_FRONT_CENTER: return Center;
    case AV_CHAN_LOW_FREQUENCY: return LFEScreen;
    // Without side channels the back pair is the surround pair.
    case AV_CHAN_BACK_LEFT: return hasSides ? RearSurroundLeft : LeftSurround;
    case AV_CHAN_BACK_RIGHT: return hasSides ? RearSurroundRight : RightSurround;
    case AV_CHAN_FRONT_LEFT_OF_CENTER: return LeftCenter;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER: return RightCenter;
    case AV_CHAN_BACK_CENTER: return CenterSurround;
    case AV_CHAN_SIDE_LEFT: return LeftSurround;
    case AV_CHAN_SIDE_RIGHT: return RightSurround;
    case AV_CHAN_TOP_CENTER: return TopCenterSurround;
    default: return Unknown;
    }
}

// The layout bytes of a format description; empty when FFmpeg does not know the order.
QByteArray layoutBytes(const AVChannelLayout& l)
{
    if ((l.order != AV_CHANNEL_ORDER_NATIVE && l.order != AV_CHANNEL_ORDER_CUSTOM) || l.nb_channels <= 0 ||
        l.nb_channels > PLAudioChannelLayout::kMaxDescriptions)
        return {};
    const bool hasSides = av_channel_layout_index_from_channel(&l, AV_CHAN_SIDE_LEFT) >= 0;
    QList<uint32_t> labels;
    for (int i = 0; i < l.nb_channels; ++i)
        labels.append(labelOf(av_channel_layout_channel_from_index(&l, unsigned(i)), hasSides));
    const auto layout = PLAudioChannelLayout::withLabels(labels);
    if (const auto tag = PLAudioChannelLayoutTagForLayout(layout))
        return PLAudioChannelLayout::withTag(*tag).toBytes();
    return layout.toBytes();
}

std::shared_ptr<PLAudioFormatDescription> audioDescription(const AVCodecParameters* par, uint32_t subType)
{
    auto d = std::make_shared<PLAudioFormatDescription>();
    d->mediaSubType = subType;
    const int channels = par->ch_layout.nb_channels;
    if (channels > 0 && channels <= PLAudioChannelLayout::kMaxDescriptions && par->sample_rate > 0) {
        PLAudioStreamBasicDescription asbd;
        asbd.sampleRate = par->sample_rate;
        asbd.formatID = subType;
        asbd.channelsPerFrame = uint32_t(channels);
        if (subType == PLAudioStreamBasicDescription::kFormatLinearPCM) {
            const int bits = av_get_bits_per_sample(par->codec_id);
            asbd.bitsPerChannel = uint32_t(std::max(bits, 0));
            const bool isFloat = par->codec_id == AV_CODEC_ID_PCM_F32LE || par->codec_id == AV_CODEC_ID_PCM_F32BE ||
                                 par->codec_id == AV_CODEC_ID_PCM_F64LE || par->codec_id == AV_CODEC_ID_PCM_F64BE;
            asbd.formatFlags = isFloat ? PLAudioStreamBasicDescription::kFlagIsFloat
                                       : (par->codec_id == AV_CODEC_ID_PCM_U8 ? 0u : PLAudioStreamBasicDescription::kFlagIsSignedInteger);
            asbd.bytesPerFrame = asbd.bitsPerChannel / 8 * asbd.channelsPerFrame;
            asbd.bytesPerPacket = asbd.bytesPerFrame;
            asbd.framesPerPacket = 1;
        } else {
            asbd.framesPerPacket = uint32_t(std::max(par->frame_size, 0));
        }
        d->streamDescription = asbd;
    }
    d->channelLayout = layoutBytes(par->ch_layout);
    if (par->extradata && par->extradata_size > 0)
        d->magicCookie = QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
    if (d->streamDescription && subType != PLAudioStreamBasicDescription::kFormatLinearPCM) {
        PLAudioFormatListItem item;
        item.streamDescription = *d->streamDescription;
        if (const auto layout = PLAudioChannelLayout::fromBytes(d->channelLayout))
            item.channelLayoutTag = PLAudioChannelLayoutTagForLayout(*layout).value_or(0);
        d->formatList.append(item);
    }
    return d;
}

} // namespace

const QString& PLAssetTrack::errorDomain()
{
    static const QString d = QStringLiteral("PLAssetTrack");
    return d;
}

QList<PLAssetTrack> PLAssetTrack::tracksOfMovieAtPath(const QString& path, PLError* error)
{
    QList<PLAssetTrack> tracks;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (error)
            *error = PLError(errorDomain(), 1, QStringLiteral("no file at %1").arg(path));
        return tracks;
    }
    OpenGuard guard;
    QString message;
    FormatPtr ctx = openGuarded(path, guard, &message);
    if (!ctx) {
        if (error)
            *error = PLError(errorDomain(), 2, message);
        return tracks;
    }
    if (ctx->nb_streams > unsigned(kMaxTracks)) {
        if (error)
            *error = PLError(errorDomain(), 2, QStringLiteral("too many tracks"));
        return tracks;
    }
    QString reason;
    const int rc = PLGuardedMovieOpen::findStreamInfo(ctx.get(), kMaxDecodePixels, &reason);
    if (rc < 0)
        PLLog("\t\terr: stream info of %s incomplete (%s), %s", PLLogBoundedPath(path).constData(),
              PLLogBounded(reason).constData(), "+[PLAssetTrack tracksOfMovieAtPath:]");

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        PLAssetTrack t;
        t.trackID = st->id > 0 ? int32_t(st->id) : int32_t(i + 1);
        t.streamIndex = int(i);
        const bool hasDecoder = avcodec_find_decoder(par->codec_id) != nullptr;
        PLFormatDescription format;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            t.mediaType = MediaTypeVideo;
            format.mediaSubType = videoSubType(par);
            const bool hap = par->codec_id == AV_CODEC_ID_HAP || isHapSubType(format.mediaSubType);
            const bool inBounds = par->width > 0 && par->height > 0 && qint64(par->width) * par->height <= kMaxDecodePixels;
            t.isPlayable = hasDecoder && !hap && inBounds;
            t.naturalSize = QSizeF(std::max(par->width, 0), std::max(par->height, 0));
            t.nominalFrameRate = rateOf(st->avg_frame_rate);
            if (t.nominalFrameRate == 0)
                t.nominalFrameRate = rateOf(st->r_frame_rate);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            t.mediaType = MediaTypeAudio;
            format.mediaSubType = audioSubType(par);
            format.audio = audioDescription(par, format.mediaSubType);
            t.isPlayable = hasDecoder && format.audio->streamDescription.has_value();
        } else {
            format.mediaSubType = printable(par->codec_tag) ? msbFirst(par->codec_tag) : 0;
            if (par->codec_type == AVMEDIA_TYPE_DATA && format.mediaSubType == fourCC("mebx"))
                t.mediaType = MediaTypeTimedMetadata;
            t.isPlayable = hasDecoder;
        }
        if (format.mediaSubType != 0 || format.audio)
            t.formatDescriptions.append(format);
        tracks.append(t);
    }
    return tracks;
}
