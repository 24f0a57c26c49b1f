#pragma once
// What the movie player asks of a backend (one per load, never reused for a second URL), what a
// backend tells the player back, and the prepared frames of a GIF or PDF that a caller may hand
// to a load. The player picks the backend class by asking each class's static canPlayURL.
//
// Times: item times are PLTime (any timescale); host times are PLTime values of host ticks, the
// nanoseconds of the program's monotonic clock. An invalid PLTime is the "not numeric" time.
// Threads: loads, transport calls and property reads come from any thread; load handlers run on
// whatever thread the backend completes on; videoFrameForHostTime runs on the display thread.
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PLMoviePlayerBackend;
class PLMoviePlayerAudioSource;
class PLMoviePlayerTrackInfo;
class PLMovieAsset;
class PLMTLTextureImage;

// The error domain of the player and its backends (2 cannot play, 3 failed without an error,
// 4 superseded).
inline const QString PLMoviePlayerErrorDomain = QStringLiteral("com.palund.PLMoviePlayer.ErrorDomain");

class PLMoviePlayerBackendDelegate {
public:
    virtual ~PLMoviePlayerBackendDelegate() = default;
    virtual void moviePlayerBackendDidPlayToEnd(PLMoviePlayerBackend*) {}
    virtual void moviePlayerBackend(PLMoviePlayerBackend*, const PLError& /*encounteredError*/) {}
    // The file was opened anew (changed on disk) and is `duration()` long now, `before` earlier.
    virtual void moviePlayerBackendDurationDidChange(PLMoviePlayerBackend*, PLTime /*before*/) {}
};

// Frames a caller prepared (a GIF or PDF player item). Only mediaData is required; an optional
// answer that is not given is std::nullopt.
class PLMoviePlayerStaticMediaSource {
public:
    virtual ~PLMoviePlayerStaticMediaSource() = default;
    virtual QByteArray mediaData() = 0;
    virtual std::optional<double> durationSeconds() { return std::nullopt; }
    virtual std::optional<double> fps() { return std::nullopt; }
    virtual std::optional<QSizeF> naturalSize() { return std::nullopt; }
    virtual std::optional<qint64> frameCount() { return std::nullopt; }
    virtual std::optional<QList<double>> frameStartTimesSeconds() { return std::nullopt; }
    // Whether newImageForFrameIndex is offered at all (asking it would decode).
    virtual bool answersNewImageForFrameIndex() const { return false; }
    virtual QImage newImageForFrameIndex(qint64 /*index*/) { return {}; }
};

class PLMoviePlayerBackend {
public:
    using LoadHandler = std::function<void(const std::optional<PLError>& error)>;
    using FrameHandler = std::function<void(std::shared_ptr<PLMTLTextureImage> frame)>;
    using CueHandler = std::function<void(bool finished)>;
    using SyncTimesHandler = std::function<void(const QList<PLTime>& times)>;

    virtual ~PLMoviePlayerBackend() = default;

    // The handler runs at most once, on any thread, with no error on success.
    virtual void loadURL(const QString& url, LoadHandler completionHandler) = 0;
    // Loads using frames the caller prepared (may be null). By default the source is not used.
    virtual void loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> /*staticMediaSource*/,
                         LoadHandler completionHandler)
    {
        loadURL(url, std::move(completionHandler));
    }
    // Loads reusing an opened asset. By default the asset is not used.
    virtual void loadURL(const QString& url, std::shared_ptr<PLMovieAsset> /*preloadedAsset*/, LoadHandler completionHandler)
    {
        loadURL(url, std::move(completionHandler));
    }
    virtual void unload() = 0;
    virtual void prepareToBeDeleted() = 0;

    // Shows item `time` at host time `atHostTime` and advances at `rate` from there.
    virtual void setRate(double rate, PLTime time, PLTime atHostTime) = 0;
    // The transport's in and out points (seconds) and loop mode (PLPlaybackClock::LoopMode), told
    // before each setRate, so that a backend may ready the frames past a loop's wrap.
    virtual void setLoopRange(double /*startSeconds*/, double /*endSeconds*/, int64_t /*loopMode*/) {}
    virtual void cueToTime(PLTime time, CueHandler completionHandler) = 0;
    // The frame to draw for that display time, or null (nothing new to show).
    virtual std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp) = 0;
    virtual std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime time) = 0;
    virtual void videoFrameForItemTime(PLTime time, FrameHandler completionHandler) = 0;

    virtual std::weak_ptr<PLMoviePlayerBackendDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> delegate) = 0;

    virtual PLTime duration() const = 0;
    virtual double fps() const = 0;
    virtual QSizeF naturalSize() const = 0;
    virtual QSizeF presentationSize() const = 0;
    virtual QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const = 0;
    virtual bool hasVideo() const = 0;
    virtual bool hasAudio() const = 0;
    virtual std::shared_ptr<PLMoviePlayerAudioSource> audioSource() const = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    virtual bool defersAudioDecoding() const = 0;
    virtual void setDefersAudioDecoding(bool defers) = 0;

    // The key frame times, ascending. By default there are none.
    virtual void loadVideoSyncSampleTimes(SyncTimesHandler completionHandler)
    {
        if (completionHandler)
            completionHandler({});
    }
};
