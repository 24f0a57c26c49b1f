/*
 * Opens a movie with FFmpeg and describes each of its streams as a PLAssetTrack, starting from
 * tracksOfMovieAtPath. The codec parameters give the subtype, the audio description, the playable
 * flag and the size. For QuickTime and MPEG-4 files a second pass, BoxReader driven by
 * readMovieEdits, walks the file's own boxes, and its result is matched to the streams by track
 * ID. Either applyEdits or applyWholeStream then fills the segments, and applyTimeRange must run
 * after them because it reads only those segments. A damaged or absent edit list is not an error:
 * the track falls back to playing its whole stream.
 */
#include "media/playback/PLAssetTrack.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QFile>
#include <QHash>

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

// Bounds both the streams accepted from FFmpeg and the track boxes collected by readMovieEdits.
constexpr int kMaxTracks = 1024;

// Packs four characters with the first in the high byte, so "avc1" becomes 0x61766331. The array
// size of 5 is four characters and the terminator, so a literal of another length does not
// compile.
constexpr uint32_t fourCC(const char (&s)[5])
{
    // The uint8_t casts keep a character above 0x7f from being sign-extended over the other bytes
    // where char is signed.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

using PLGuardedMovieOpen::FormatPtr;
using OpenGuard = PLGuardedMovieOpen::Guard;

FormatPtr openGuarded(const QString& path, OpenGuard& guard, QString* message)
{
    return PLGuardedMovieOpen::open(path, guard, PLAssetTrack::kReadTimeLimitSeconds, message);
}

// Gives 0 for an unknown rate, such as FFmpeg's 0/0, which lets the caller test for 0 and try
// another field. 30000/1001 gives about 29.97.
double rateOf(AVRational r)
{
    const double v = r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
    return std::isfinite(v) && v > 0 ? v : 0.0;
}

// FFmpeg keeps a container's code with its first character in the low byte.
uint32_t msbFirst(uint32_t tag)
{
    // Reverses the bytes: 0x31637661, "avc1" as FFmpeg stores it, becomes 0x61766331, which
    // compares equal to fourCC("avc1").
    return ((tag & 0xff) << 24) | ((tag & 0xff00) << 8) | ((tag >> 8) & 0xff00) | (tag >> 24);
}

// Tells a real four-character code from a numeric or missing tag. A tag of 0 fails on its first
// byte, and four spaces fail because nothing but spaces was seen. Byte order does not matter here,
// so it takes the tag as FFmpeg holds it.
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
    // The container's own code wins because it is finer than the codec ID: one codec can be stored
    // under several codes. The table below serves containers that carry no readable code.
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

// Rests on FFmpeg numbering its PCM codecs in one block that ends before the first ADPCM codec.
bool isPCM(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// Unlike video, the codec ID comes first here, so AAC is "aac " even where an MP4 file tags it
// "mp4a". The container's code is used only for codecs the table lacks.
uint32_t audioSubType(const AVCodecParameters* par)
{
    // A-law and mu-law lie inside the PCM range but hold companded samples, so they keep codes of
    // their own and do not become linear PCM.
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

// The back pair's label depends on the rest of the layout: in 5.1 with back channels they are the
// surrounds, while in 7.1 the side channels take that role and the back pair becomes the rear
// surrounds.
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
    // The count is bounded before the loop builds one label per channel. Orders other than native
    // and custom do not name a speaker for each channel, so there is nothing to label.
    if ((l.order != AV_CHANNEL_ORDER_NATIVE && l.order != AV_CHANNEL_ORDER_CUSTOM) || l.nb_channels <= 0 ||
        l.nb_channels > PLAudioChannelLayout::kMaxDescriptions)
        return {};
    const bool hasSides = av_channel_layout_index_from_channel(&l, AV_CHAN_SIDE_LEFT) >= 0;
    QList<uint32_t> labels;
    for (int i = 0; i < l.nb_channels; ++i)
        labels.append(labelOf(av_channel_layout_channel_from_index(&l, unsigned(i)), hasSides));
    const auto layout = PLAudioChannelLayout::withLabels(labels);
    // A layout with a known tag is stored in its short tagged form; the others keep one label per
    // channel.
    if (const auto tag = PLAudioChannelLayoutTagForLayout(layout))
        return PLAudioChannelLayout::withTag(*tag).toBytes();
    return layout.toBytes();
}

// Never returns null. What can be missing is streamDescription, which stays unset when the channel
// count is out of range or the sample rate is not positive; the caller then marks the track as not
// playable.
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
            // Interleaved samples: 16-bit stereo gives 16 / 8 * 2 = 4 bytes per frame.
            // Uncompressed audio has one frame per packet, so the packet is the same size.
            asbd.bytesPerFrame = asbd.bitsPerChannel / 8 * asbd.channelsPerFrame;
            asbd.bytesPerPacket = asbd.bytesPerFrame;
            asbd.framesPerPacket = 1;
        } else {
            // A compressed packet holds a codec-defined number of frames, 1024 for common AAC. It
            // stays 0 when FFmpeg reports no fixed frame size.
            asbd.framesPerPacket = uint32_t(std::max(par->frame_size, 0));
        }
        d->streamDescription = asbd;
    }
    d->channelLayout = layoutBytes(par->ch_layout);
    if (par->extradata && par->extradata_size > 0)
        d->magicCookie = QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
    // Only compressed formats get a format list, holding this one format. Its layout tag is 0 when
    // the layout has no tag or there is no layout.
    if (d->streamDescription && subType != PLAudioStreamBasicDescription::kFormatLinearPCM) {
        PLAudioFormatListItem item;
        item.streamDescription = *d->streamDescription;
        if (const auto layout = PLAudioChannelLayout::fromBytes(d->channelLayout))
            item.channelLayoutTag = PLAudioChannelLayoutTagForLayout(*layout).value_or(0);
        d->formatList.append(item);
    }
    return d;
}

// The edit lists of a QuickTime / MPEG-4 file, read from its boxes: FFmpeg applies them but does
// not hand them out. Only the boxes on the way to each track's edit list are read, each bounded
// by its parent and by the file.
constexpr int kMaxBoxesPerLevel = 4096;
// Also sets the largest edit list payload that is read: 8 + 4096 * 20 = 81928 bytes.
constexpr uint32_t kMaxEdits = 4096;

// What the boxes of one track yield. The defaults mean "not found", and a timescale still at 0
// keeps the edit list from being applied.
struct TrackEdits {
    int32_t trackID = 0;
    uint32_t mediaTimescale = 0;
    int64_t mediaDuration = -1;
    bool hasEditList = false;
    struct Edit {
        int64_t segmentDuration = 0;   // movie timescale
        int64_t mediaTime = -1;        // media timescale; -1 = empty edit
        double rate = 1;
    };
    QList<Edit> edits;
};

struct MovieEdits {
    uint32_t movieTimescale = 0;
    QList<TrackEdits> tracks;
};

// Walks the nested boxes of a QuickTime or MPEG-4 file. It borrows the QFile, which must stay open
// for as long as the reader is used.
class BoxReader {
public:
    explicit BoxReader(QFile& f) : f_(f) {}

    // Calls fn(type, payloadStart, payloadEnd) for each box in [start, end).
    template <typename Fn>
    bool forEachBox(qint64 start, qint64 end, Fn&& fn)
    {
        // The walk keeps its own position because fn may start a nested walk or read a payload,
        // which moves the file's position. Each read therefore seeks first.
        qint64 pos = start;
        for (int n = 0; n < kMaxBoxesPerLevel && pos + 8 <= end; ++n) {
            uchar h[16];
            if (!readAt(pos, h, 8))
                return false;
            uint64_t size = be32(h);
            const uint32_t type = be32(h + 4);
            qint64 header = 8;
            // Size 1 means that a 64-bit size follows the type, making the header 16 bytes long;
            // size 0 means that the box runs to the end of its parent.
            if (size == 1) {
                if (!readAt(pos + 8, h + 8, 8))
                    return false;
                size = (uint64_t(be32(h + 8)) << 32) | be32(h + 12);
                header = 16;
            } else if (size == 0) {
                size = uint64_t(end - pos);
            }
            // A size below the header's would let the walk stand still or step back, and one past
            // the parent would read a neighbour's bytes. Comparing with the bytes left, not adding
            // to pos, avoids overflow. Boxes before the bad one have already been handed to fn.
            if (size < uint64_t(header) || size > uint64_t(end - pos))
                return false;
            fn(type, pos + header, pos + qint64(size));
            pos += qint64(size);
        }
        return true;
    }

    bool readAt(qint64 pos, uchar* into, qint64 n)
    {
        return f_.seek(pos) && f_.read(reinterpret_cast<char*>(into), n) == n;
    }
    // A range over the limit gives an empty array, not a shortened one. A file that ends early can
    // still give fewer bytes than asked for, so callers check the size.
    QByteArray payload(qint64 start, qint64 end, qint64 limit)
    {
        if (end - start > limit || !f_.seek(start))
            return {};
        return f_.read(end - start);
    }

    static uint32_t be32(const uchar* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
    static uint64_t be64(const uchar* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

private:
    QFile& f_;
};

// A full box's version-dependent field: 32 bits in version 0, 64 in version 1.
bool fieldAt(const QByteArray& b, int offset, bool wide, uint64_t* value)
{
    const int n = wide ? 8 : 4;
    // Offsets count from the box's version byte. A payload too short for the field gives false and
    // leaves *value untouched.
    if (offset < 0 || b.size() < offset + n)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + offset;
    *value = wide ? BoxReader::be64(p) : BoxReader::be32(p);
    return true;
}

// The payload is 4 bytes of version and flags, a 32-bit count, then entries of 12 bytes in version
// 0 or 20 in version 1. A payload that is too large or too short returns before hasEditList is
// set, so the whole stream plays instead.
void readEditList(BoxReader& r, qint64 start, qint64 end, TrackEdits& t)
{
    const QByteArray b = r.payload(start, end, 8 + qint64(kMaxEdits) * 20);
    if (b.size() < 8)
        return;
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    const bool v1 = p[0] == 1;
    const int entryBytes = v1 ? 20 : 12;
    // The announced count is only an upper bound. A version 0 payload of 20 bytes holds (20 - 8) /
    // 12 = 1 entry, even if the count says four billion.
    const uint32_t count = std::min<uint32_t>({BoxReader::be32(p + 4), uint32_t((b.size() - 8) / entryBytes), kMaxEdits});
    // Set even if no entry is kept below. An edit list without usable edits gives a track with no
    // segments, not the whole stream.
    t.hasEditList = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uchar* e = p + 8 + i * entryBytes;
        TrackEdits::Edit edit;
        if (v1) {
            // The cap leaves room for applyEdits to add up durations without overflowing.
            edit.segmentDuration = int64_t(std::min<uint64_t>(BoxReader::be64(e), uint64_t(INT64_MAX / 4)));
            edit.mediaTime = int64_t(BoxReader::be64(e + 8));
        } else {
            edit.segmentDuration = BoxReader::be32(e);
            // The cast through int32_t keeps the sign: 0xFFFFFFFF must become -1, the mark of an
            // empty edit, not 4294967295.
            edit.mediaTime = int32_t(BoxReader::be32(e + 4));
        }
        const uchar* rate = e + (v1 ? 16 : 8);
        // The rate is 16.16 fixed point with a signed whole part: the bytes 00 00 80 00 give 0 +
        // 32768 / 65536 = 0.5.
        edit.rate = double(int16_t((rate[0] << 8) | rate[1])) + double((rate[2] << 8) | rate[3]) / 65536.0;
        if (edit.mediaTime < -1)
            continue;   // not a time
        t.edits.append(edit);
    }
}

void readMediaHeader(BoxReader& r, qint64 start, qint64 end, TrackEdits& t)
{
    const QByteArray b = r.payload(start, end, 64);
    if (b.isEmpty())
        return;
    const bool v1 = uchar(b[0]) == 1;
    uint64_t scale = 0, duration = 0;
    // Two times come before the timescale, 4 bytes each in version 0 and 8 in version 1, so it
    // sits at 4 + 4 + 4 = 12 or 4 + 8 + 8 = 20. The timescale is 32 bits in both versions. If
    // either field is cut off, neither is taken.
    if (fieldAt(b, v1 ? 20 : 12, false, &scale) && fieldAt(b, v1 ? 24 : 16, v1, &duration)) {
        t.mediaTimescale = uint32_t(scale);
        if (!(v1 ? duration == UINT64_MAX : duration == UINT32_MAX))
            t.mediaDuration = int64_t(std::min<uint64_t>(duration, uint64_t(INT64_MAX / 4)));
    }
}

// Opens the file a second time, apart from FFmpeg. A failure ends in an empty or partial result,
// not an error: the results of the walks are ignored and what was found before a bad box is kept.
MovieEdits readMovieEdits(const QString& path)
{
    MovieEdits movie;
    QFile f;
    if (!PLNativeFileName::openForReading(f, path))
        return movie;
    BoxReader r(f);
    r.forEachBox(0, f.size(), [&](uint32_t type, qint64 s, qint64 e) {
        if (type != fourCC("moov"))
            return;
        // Each nested lambda shadows type, s and e with those of its own box, so every level looks
        // only inside its parent. A return in a lambda skips that box and does not end the walk.
        r.forEachBox(s, e, [&](uint32_t type, qint64 s, qint64 e) {
            if (type == fourCC("mvhd")) {
                const QByteArray b = r.payload(s, e, 128);
                uint64_t scale = 0;
                if (!b.isEmpty() && fieldAt(b, uchar(b[0]) == 1 ? 20 : 12, false, &scale))
                    movie.movieTimescale = uint32_t(scale);
            } else if (type == fourCC("trak") && movie.tracks.size() < kMaxTracks) {
                // Filled by the walk below through the reference capture and appended after it,
                // because the track's boxes may come in any order.
                TrackEdits t;
                r.forEachBox(s, e, [&](uint32_t type, qint64 s, qint64 e) {
                    if (type == fourCC("tkhd")) {
                        const QByteArray b = r.payload(s, e, 128);
                        uint64_t id = 0;
                        if (!b.isEmpty() && fieldAt(b, uchar(b[0]) == 1 ? 20 : 12, false, &id))
                            t.trackID = int32_t(id);
                    } else if (type == fourCC("edts")) {
                        r.forEachBox(s, e, [&](uint32_t type, qint64 s, qint64 e) {
                            if (type == fourCC("elst") && !t.hasEditList)
                                readEditList(r, s, e, t);
                        });
                    } else if (type == fourCC("mdia")) {
                        r.forEachBox(s, e, [&](uint32_t type, qint64 s, qint64 e) {
                            if (type == fourCC("mdhd"))
                                readMediaHeader(r, s, e, t);
                        });
                    }
                });
                movie.tracks.append(t);
            }
        });
    });
    return movie;
}

PLTime timeIn(int64_t value, uint32_t timescale)
{
    // PLTime is made with a signed 32-bit timescale, so larger values do not fit, and 0 is no
    // scale at all.
    if (timescale == 0 || timescale > uint32_t(INT32_MAX))
        return PLTime::invalid();
    return PLTime::make(value, int32_t(timescale));
}

// A media duration `movieDuration` long in movie time at `rate`, in the media timescale.
PLTime scaledMediaDuration(int64_t movieDuration, uint32_t movieScale, double rate, uint32_t mediaScale)
{
    // A duration of 1000 at movie scale 1000, rate 0.5 and media scale 44100 gives 1 * 0.5 * 44100
    // = 22050 media units. The caller has ruled out a movie scale of 0.
    const double media = double(movieDuration) / movieScale * rate * mediaScale;
    // The upper bound keeps llround within the range of int64_t. A negative rate gives an invalid
    // duration.
    if (!std::isfinite(media) || media < 0 || media > double(INT64_MAX / 4))
        return PLTime::invalid();
    return timeIn(std::llround(media), mediaScale);
}

// The segments of a track with an edit list, laid end to end in movie time.
void applyEdits(const TrackEdits& t, uint32_t movieScale, PLAssetTrack& track)
{
    // The running start of the next segment. At movie scale 1000, an empty edit of 250 followed by
    // one of 1000 gives segments starting at 0 and 250, so the media is heard a quarter of a
    // second late.
    int64_t movieAt = 0;
    for (const auto& e : t.edits) {
        PLAssetTrackSegment seg;
        seg.targetStart = timeIn(movieAt, movieScale);
        seg.targetDuration = timeIn(e.segmentDuration, movieScale);
        if (e.mediaTime < 0) {
            // The source times stay unset, but the target range still counts and pushes later
            // segments back.
            seg.isEmpty = true;
        } else {
            seg.sourceStart = timeIn(e.mediaTime, t.mediaTimescale);
            seg.sourceDuration = scaledMediaDuration(e.segmentDuration, movieScale, e.rate, t.mediaTimescale);
        }
        // Checked before adding, so movieAt stays at or below INT64_MAX / 4. The edit that would
        // cross that bound is dropped along with those after it.
        if (INT64_MAX / 4 - movieAt < e.segmentDuration)
            break;
        movieAt += e.segmentDuration;
        track.segments.append(seg);
    }
}

// One segment playing the whole stream from movie time 0. Outside QuickTime files the stream's
// start is the codec delay the demuxer trims (mp3), so it is not part of the track's duration.
void applyWholeStream(const AVStream* st, const AVFormatContext* ctx, bool isMovieFile, PLAssetTrack& track)
{
    PLTime duration;
    // With a start of 1152 and a duration of 49152 in units of 1/48000, 48000 units remain, which
    // is 1 second. QuickTime files keep a delay of 0 here.
    const int64_t delay = !isMovieFile && st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
    // An unknown duration is AV_NOPTS_VALUE, a large negative number, so it fails this test and
    // the container's duration is tried instead.
    if (st->duration > delay && st->time_base.num > 0 && st->time_base.den > 0)
        duration = PLTime::fromSeconds(double(st->duration - delay) * av_q2d(st->time_base));
    else if (ctx->duration > 0)
        duration = PLTime::fromSeconds(double(ctx->duration) / AV_TIME_BASE);
    // With no usable duration the track gets no segment, and its time range stays invalid.
    if (!duration.isValid() || duration.value <= 0)
        return;
    PLAssetTrackSegment seg;
    seg.sourceStart = PLTime::make(0, duration.timescale);
    seg.sourceDuration = duration;
    seg.targetStart = seg.sourceStart;
    seg.targetDuration = duration;
    track.segments.append(seg);
}

// The range from the first non-empty segment's start to the last segment's end.
void applyTimeRange(PLAssetTrack& track)
{
    const PLAssetTrackSegment* first = nullptr;
    for (const auto& s : track.segments)
        if (!s.isEmpty && s.targetStart.isValid() && s.targetDuration.isValid()) {
            first = &s;
            break;
        }
    if (!first)
        return;
    // The last segment counts even when it is empty. For an empty quarter second followed by one
    // second of media, the range starts at 0.25, ends at 1.25 and lasts 1.
    const auto& last = track.segments.last();
    const PLTime end = last.targetStart + last.targetDuration;
    const PLTime duration = end - first->targetStart;
    // Both range fields are set together or not at all.
    if (!end.isValid() || !duration.isValid() || duration.value < 0)
        return;
    track.timeRangeStart = first->targetStart;
    track.timeRangeDuration = duration;
}

} // namespace

const QString& PLAssetTrack::errorDomain()
{
    static const QString d = QStringLiteral("PLAssetTrack");
    return d;
}

// Error code 1 means there is no file at the path; code 2 means it could not be opened or has too
// many streams. Both return an empty list, and a null error pointer is allowed.
QList<PLAssetTrack> PLAssetTrack::tracksOfMovieAtPath(const QString& path, PLError* error)
{
    QList<PLAssetTrack> tracks;
    if (path.isEmpty() || !PLNativeFileName::isFile(path)) {
        if (error)
            *error = PLError(errorDomain(), 1, QStringLiteral("no file at %1").arg(path));
        return tracks;
    }
    // Declared before ctx so that it is destroyed after it: the context was opened with this guard
    // and must be closed while the guard still exists.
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
    // A failure here is only logged. The streams known from opening the file are still described,
    // perhaps with less detail.
    const int rc = PLGuardedMovieOpen::findStreamInfo(ctx.get(), kMaxDecodePixels, &reason);
    if (rc < 0)
        PLLog("\t\terr: stream info of %s incomplete (%s), %s", PLLogBoundedPath(path).constData(),
              PLLogBounded(reason).constData(), "+[PLAssetTrack tracksOfMovieAtPath:]");

    // FFmpeg's demuxer for this family lists several names in one string, "mov" and "mp4" among
    // them, hence the search instead of a comparison.
    const bool isMovieFile = ctx->iformat && std::string(ctx->iformat->name).find("mov") != std::string::npos;
    const MovieEdits movieEdits = isMovieFile ? readMovieEdits(path) : MovieEdits{};
    // Holds pointers into movieEdits.tracks, so that list must stay alive and unchanged until the
    // loop below ends. If two tracks share an ID, the later one wins.
    QHash<int32_t, const TrackEdits*> editsByID;
    for (const auto& t : movieEdits.tracks)
        editsByID.insert(t.trackID, &t);

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        PLAssetTrack t;
        // For QuickTime and MPEG-4 files the stream's ID is the track ID from the file, which is
        // what matches it to its edits. Streams without an ID are numbered from 1 by position.
        t.trackID = st->id > 0 ? int32_t(st->id) : int32_t(i + 1);
        t.streamIndex = int(i);
        const bool hasDecoder = avcodec_find_decoder(par->codec_id) != nullptr;
        PLFormatDescription format;
        // Cover art arrives as a video stream with one attached picture. It is left to the last
        // branch, so it does not count as a video track.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            t.mediaType = MediaTypeVideo;
            format.mediaSubType = videoSubType(par);
            const bool hap = par->codec_id == AV_CODEC_ID_HAP || isHapSubType(format.mediaSubType);
            // Widened to 64 bits before multiplying, so large sides cannot overflow. The limit is
            // on the area, not on each side: 16384 x 4096 equals 8192 x 8192 and passes.
            const bool inBounds = par->width > 0 && par->height > 0 && qint64(par->width) * par->height <= kMaxDecodePixels;
            t.isPlayable = hasDecoder && !hap && inBounds;
            t.naturalSize = QSizeF(std::max(par->width, 0), std::max(par->height, 0));
            t.nominalFrameRate = rateOf(st->avg_frame_rate);
            // The average rate can be unknown; r_frame_rate is FFmpeg's own estimate of the base
            // rate. If both are unusable the rate stays 0.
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
        // A stream with neither a subtype nor an audio description gets an empty list, so readers
        // must not assume a first entry.
        if (format.mediaSubType != 0 || format.audio)
            t.formatDescriptions.append(format);
        t.assetPath = path;
        const TrackEdits* edits = editsByID.value(t.trackID);
        // Both timescales must be known, since applyEdits converts with them and divides by the
        // movie's. Otherwise the edit list is passed over.
        if (edits && edits->hasEditList && movieEdits.movieTimescale > 0 && edits->mediaTimescale > 0)
            applyEdits(*edits, movieEdits.movieTimescale, t);
        else
            applyWholeStream(st, ctx.get(), isMovieFile, t);
        applyTimeRange(t);
        // Streams of an unknown kind are added too, so the list has one entry per stream, in
        // stream order.
        tracks.append(t);
    }
    return tracks;
}
