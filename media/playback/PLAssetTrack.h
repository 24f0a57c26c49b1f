#pragma once
// One track of a movie file as FFmpeg reads it, in the terms the movie engine asks of an asset
// track: identifier, playable flag, media type, format descriptions (four-character media
// subtype and, for audio, the audio format description), natural size, nominal frame rate, the
// track's time range in the movie and its segments (the edit list: which media plays when).
//
// Outside input: the file is opened only through the "file" protocol and the path given, with a
// time limit on reading; counts and sizes from the file are bounded before use.
// Threads: any (the player's load queue); the values are plain and immutable once read.
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLError.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

struct PLFormatDescription {
    uint32_t mediaSubType = 0;
    std::shared_ptr<const PLAudioFormatDescription> audio;   // audio tracks only
};

// One edit of a track: media [sourceStart, sourceStart + sourceDuration) plays over movie
// [targetStart, targetStart + targetDuration); an empty edit plays nothing over its target range.
// Source times are in the track's media timescale, target times in the movie's.
struct PLAssetTrackSegment {
    bool isEmpty = false;
    PLTime sourceStart;
    PLTime sourceDuration;
    PLTime targetStart;
    PLTime targetDuration;
};

struct PLAssetTrack {
    enum MediaType { MediaTypeOther, MediaTypeVideo, MediaTypeAudio, MediaTypeTimedMetadata };

    int32_t trackID = 0;
    int streamIndex = -1;      // the stream of the file that carries the track's packets
    bool isPlayable = false;   // a decoder plays it (Hap goes its own way, so it is not)
    MediaType mediaType = MediaTypeOther;
    QList<PLFormatDescription> formatDescriptions;
    QSizeF naturalSize;
    double nominalFrameRate = 0;
    QString assetPath;               // the movie file the track belongs to (its asset)
    PLTime timeRangeStart;           // the track's range in the movie; invalid when unknown
    PLTime timeRangeDuration;
    QList<PLAssetTrackSegment> segments;   // in edit order; one covering the track without an edit list

    static constexpr int kReadTimeLimitSeconds = 10;
    static constexpr qint64 kMaxDecodePixels = qint64(8192) * 8192;
    static const QString& errorDomain();   // "PLAssetTrack"
    // The tracks of the movie at `path` in file order; empty and *error when it cannot be read.
    static QList<PLAssetTrack> tracksOfMovieAtPath(const QString& path, PLError* error = nullptr);
};
