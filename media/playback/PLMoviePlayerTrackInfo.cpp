/*
 * Condenses an asset track into plain fields once, in the constructor, and prints them as a short
 * text for logs and tests. The track type is settled first because it decides whether the audio or
 * the video fields are filled; the fields of the other kind keep their defaults. Audio facts come
 * from the first format description, while the search for Hap looks through the whole list.
 */
#include "PLMoviePlayerTrackInfo.h"

#include "media/playback/PLAudioFormatFunctions.h"

#include <cmath>
#include <limits>

namespace {

// The code's four characters, most significant byte first; a zero byte ends the text.
QByteArray fourCharText(uint32_t code)
{
    QByteArray text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        if (c == 0)
            break;
        text.append(c);
    }
    return text;
}

// Converting a double outside the int range is undefined in C++, so large values are clamped
// first: 640.7 gives 640, 1e12 gives 2147483647, and NaN or infinity gives 0.
int truncatedInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

std::shared_ptr<PLMoviePlayerTrackInfo> PLMoviePlayerTrackInfo::createWithAssetTrack(const PLAssetTrack& track)
{
    return std::make_shared<PLMoviePlayerTrackInfo>(track);
}

bool PLMoviePlayerTrackInfo::isHapCodecSubType(uint32_t t)
{
    // Codes must match in full, including letter case.
    switch (t) {
    case 0x48617031: // Hap1
    case 0x48617035: // Hap5
    case 0x48617037: // Hap7
    case 0x48617048: // HapH
    case 0x4861704D: // HapM
    case 0x48617059: // HapY
        return true;
    default:
        return false;
    }
}

PLMoviePlayerTrackInfo::PLMoviePlayerTrackInfo(const PLAssetTrack& track)
{
    _trackID = track.trackID;
    _isNativelyDecodable = track.isPlayable;
    switch (track.mediaType) {
    case PLAssetTrack::MediaTypeVideo: _trackType = TrackTypeVideo; break;
    case PLAssetTrack::MediaTypeAudio: _trackType = TrackTypeAudio; break;
    case PLAssetTrack::MediaTypeTimedMetadata: _trackType = TrackTypeTimedMetadata; break;
    default: _trackType = TrackTypeOther; break;
    }
    // Points into the caller's track and is used only during construction.
    const PLFormatDescription* first = track.formatDescriptions.isEmpty() ? nullptr : &track.formatDescriptions.first();
    if (first)
        _codecSubType = first->mediaSubType;

    if (_trackType == TrackTypeAudio && first && first->audio) {
        const PLAudioFormatDescription& F = *first->audio;
        // Set before the stream check, so a routing tag exists even when the stream description is
        // missing.
        _routingLayoutTag = PLAudioLayoutTagForFormatDescription(&F);
        if (F.streamDescription) {
            _sampleRate = F.streamDescription->sampleRate;
            _channelCount = F.streamDescription->channelsPerFrame;
            if (!F.channelLayout.isEmpty())
                if (const auto layout = PLAudioChannelLayout::fromBytes(F.channelLayout))
                    _nativeAudioFormat = PLAudioFormat::create(*F.streamDescription, layout);
            // Retries without a layout when there was none, when its bytes did not parse, or when
            // the format could not be made with it. A bad layout thus costs the layout, not the
            // whole format.
            if (!_nativeAudioFormat)
                _nativeAudioFormat = PLAudioFormat::create(*F.streamDescription);
        }
    } else if (_trackType == TrackTypeVideo) {
        _naturalSize = track.naturalSize;
        _nominalFrameRate = track.nominalFrameRate;
        // A playable track skips the search. Otherwise one Hap entry at any position is enough:
        // 'avc1' followed by 'HapY' needs the custom pipeline, though the codec subtype stays
        // 'avc1'.
        if (!_isNativelyDecodable)
            for (const auto& f : track.formatDescriptions)
                if (isHapCodecSubType(f.mediaSubType)) {
                    _requiresCustomPipeline = true;
                    break;
                }
    }
}

QString PLMoviePlayerTrackInfo::description() const
{
    // Held in a local so that the pointer from constData() stays valid while the text is
    // formatted.
    const QByteArray codec = fourCharText(_codecSubType);
    switch (_trackType) {
    case TrackTypeAudio:
        return QString::asprintf("<PLMoviePlayerTrackInfo audio %d '%s' %0.0fhz %dch>", _trackID, codec.constData(),
                                 _sampleRate, int(_channelCount));
    case TrackTypeVideo:
        return QString::asprintf("<PLMoviePlayerTrackInfo video %d '%s' %dx%d @%0.2ffps%s>", _trackID, codec.constData(),
                                 truncatedInt(_naturalSize.width()), truncatedInt(_naturalSize.height()),
                                 _nominalFrameRate, _requiresCustomPipeline ? " custom" : "");
    // Timed metadata tracks are printed as "other" too.
    default:
        return QString::asprintf("<PLMoviePlayerTrackInfo other %d '%s'>", _trackID, codec.constData());
    }
}
