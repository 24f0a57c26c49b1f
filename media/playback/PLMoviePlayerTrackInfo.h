#pragma once
// The immutable summary of one track of a movie that the engine needs to decide how to play it:
// kind, codec, whether the decoder libraries play it or the Hap pipeline must, and the size,
// frame rate or audio format. Backends make one per track at load time.
// Threads: made on the load queue; immutable afterwards, so any thread reads it.
#include "media/playback/PLAssetTrack.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class PLMoviePlayerTrackInfo : public MirxObject {
public:
    enum TrackType : int64_t { TrackTypeOther = 0, TrackTypeVideo = 1, TrackTypeAudio = 2, TrackTypeTimedMetadata = 3 };

    static std::shared_ptr<PLMoviePlayerTrackInfo> createWithAssetTrack(const PLAssetTrack& track);
    explicit PLMoviePlayerTrackInfo(const PLAssetTrack& track);

    // The four-character codes of Hap: a track that carries one and that the decoder libraries
    // do not play needs the custom pipeline.
    static bool isHapCodecSubType(uint32_t subType);

    bool isNativelyDecodable() const { return _isNativelyDecodable; }
    bool requiresCustomPipeline() const { return _requiresCustomPipeline; }
    int32_t trackID() const { return _trackID; }
    uint32_t codecSubType() const { return _codecSubType; }
    uint32_t routingLayoutTag() const { return _routingLayoutTag; }
    int64_t trackType() const { return _trackType; }
    double nominalFrameRate() const { return _nominalFrameRate; }
    double sampleRate() const { return _sampleRate; }
    int64_t channelCount() const { return _channelCount; }
    const std::optional<PLAudioFormat>& nativeAudioFormat() const { return _nativeAudioFormat; }
    QSizeF naturalSize() const { return _naturalSize; }

    QString description() const override;

private:
    bool _isNativelyDecodable = false;
    bool _requiresCustomPipeline = false;
    int32_t _trackID = 0;
    uint32_t _codecSubType = 0;
    uint32_t _routingLayoutTag = 0;
    int64_t _trackType = TrackTypeOther;
    double _nominalFrameRate = 0;
    double _sampleRate = 0;
    int64_t _channelCount = 0;
    std::optional<PLAudioFormat> _nativeAudioFormat;
    QSizeF _naturalSize;
};

// A marker that can ride along as the user information of a video buffer; the buffer additions
// answer HWDecompH264FrameButUsingDiscreteGPU for a buffer that carries one.
class H264andCIBugFlagObject : public MirxObject {
public:
    static std::shared_ptr<H264andCIBugFlagObject> create() { return std::make_shared<H264andCIBugFlagObject>(); }
};
