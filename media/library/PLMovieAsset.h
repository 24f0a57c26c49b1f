#pragma once
// A movie or audio file as FFmpeg reads its header: the container's duration, frame rate and
// chapters, and per stream its kind, format subtype (four-character code), picture size, rate
// and whether it can be played. What the movie kind inspects where the platform asset stood.
//
// Outside input: the file is opened with the protocol whitelist "file", only through the path
// it was asked for (a movie never makes FFmpeg open a URL or another file), by the demuxers of
// the movie kind's formats, with bounded probing and a time limit on reading. Pictures are
// decoded only when their size is within kMaxDecodePixels, and scaled down before they are kept.
// FFmpeg's own messages are lowered to errors once, for the process.
//
// Threads: made on any thread (the loading queues); an asset is immutable once made, and
// imageAtTime opens the file again on the calling thread.
#include "platform/foundation/PLError.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

struct PLMovieTrack {
    enum MediaType { Video, Audio, Other };
    MediaType mediaType = Other;
    int streamIndex = -1;
    // A decoder exists and the codec is not Hap (Hap frames take their own path).
    bool playable = false;
    bool isHap = false;
    // The subtypes of the track's formats, as the codec tables know them ("avc1", "Hap1", "lpcm").
    QStringList formatSubtypes;
    QString codecName;            // FFmpeg's name ("h264", "hap", "aac")
    QSizeF naturalSize;           // video: coded width x height
    double nominalFrameRate = 0;  // video: the stream's average rate
    double durationSeconds = 0;
    int channelCount = 0;         // audio
    int sampleRate = 0;           // audio
};

struct PLMovieChapter {
    double time = 0;   // seconds from the start
    QString title;     // null when the chapter has none
};

class PLMovieAsset {
public:
    static constexpr qint64 kMaxDecodePixels = qint64(8192) * 8192;
    static constexpr int kReadTimeLimitSeconds = 10;
    static const QString& errorDomain();   // "PLMovieAsset"
    enum ErrorCode { ErrorNoFile = 1, ErrorUnreadable = 2 };

    // The asset, or null and *error when FFmpeg cannot read the file's header.
    static std::shared_ptr<const PLMovieAsset> assetWithPath(const QString& path, PLError* error = nullptr);

    QString path() const { return path_; }
    double durationSeconds() const { return durationSeconds_; }
    // The rate of the asset as a whole: the main video stream's, 0 without video.
    double nominalFrameRate() const { return nominalFrameRate_; }
    QString formatName() const { return formatName_; }
    QList<PLMovieTrack> tracks() const { return tracks_; }
    QList<PLMovieTrack> tracksWithMediaType(PLMovieTrack::MediaType type) const;
    QList<PLMovieChapter> chapters() const { return chapters_; }

    // The picture of a video stream at `seconds` (the first frame at or after it), scaled to fit
    // maxSide x maxSide keeping its aspect; null when none can be decoded within the bounds.
    QImage imageAtTime(int streamIndex, double seconds, int maxSide) const;

private:
    QString path_;
    double durationSeconds_ = 0;
    double nominalFrameRate_ = 0;
    QString formatName_;
    QList<PLMovieTrack> tracks_;
    QList<PLMovieChapter> chapters_;
};
