#pragma once
// The base of the backends that show a list of still frames as if it were a movie (GIF frames,
// PDF pages). Loads run off the caller's thread under a load counter, so a newer load wins; the
// transport is one anchor (rate, media time, host second) turned into media time by arithmetic;
// a display refresh that would show the frame already handed out answers null.
//
// A subclass supplies the hooks: loading and unloading its media, the frame index covering a
// media time, the texture of a frame index, and the media's duration, rate and size. The hooks
// are called outside the base's lock and guard their own state.
//
// Threads: made and dropped anywhere, always held by std::shared_ptr (a queued load keeps it
// alive). Loads run one at a time per backend on the global pool (or the dispatcher given in
// Settings); videoFrameForHostTime runs on the display thread; the rest on any thread.
#include "media/playback/static/PLMoviePlayerBackend.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MirxObject.h"

#include <functional>
#include <memory>
#include <mutex>

class PLStaticMediaBackend : public MirxObject,
                             public PLMoviePlayerBackend,
                             public std::enable_shared_from_this<PLStaticMediaBackend> {
public:
    using Dispatch = std::function<void(std::function<void()> work)>;
    struct Settings {
        PLSecondsClock hostSeconds;   // "now" in host seconds; the monotonic clock when empty
        Dispatch loadQueue;           // where loads run; the global thread pool when empty
    };

    static constexpr qint32 kTimescale = 600;
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;

    explicit PLStaticMediaBackend(Settings settings = {});
    ~PLStaticMediaBackend() override;

    static bool canPlayURL(const QString&) { return false; }
    static bool canPlayAsset(const std::shared_ptr<PLMovieAsset>&) { return false; }
    // A texture of the image's pixel size from the global pool; null for a null image.
    static std::shared_ptr<PLMTLTextureImage> textureForCGImage(const QImage& image);
    // A path from a URL string ("file:///a/b.gif" or "/a/b.gif").
    static QString localPathForURL(const QString& url);

    using PLMoviePlayerBackend::loadURL;
    void loadURL(const QString& url, LoadHandler completionHandler) override;
    void loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                 LoadHandler completionHandler) override;
    void unload() override;
    void prepareToBeDeleted() override { unload(); }

    void setRate(double rate, PLTime time, PLTime atHostTime) override;
    void cueToTime(PLTime time, CueHandler completionHandler) override;
    std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp) override;
    std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime time) override;
    void videoFrameForItemTime(PLTime time, FrameHandler completionHandler) override;

    std::weak_ptr<PLMoviePlayerBackendDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> delegate) override;

    PLTime duration() const override;
    QSizeF presentationSize() const override { return naturalSize(); }
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const override { return {}; }
    bool hasVideo() const override;
    bool hasAudio() const override { return false; }
    std::shared_ptr<PLMoviePlayerAudioSource> audioSource() const override { return nullptr; }
    double volume() const override;
    void setVolume(double volume) override;
    bool defersAudioDecoding() const override;
    void setDefersAudioDecoding(bool defers) override;

    PLTime itemTimeForCVTimeStamp(const PLDisplayLinkTimeStamp& timeStamp) const;
    PLTime itemTimeForHostTime(double hostSeconds) const;
    // Anchor arithmetic, clamped to [0, durationSeconds()]; 0 without an anchor.
    double _mediaTimeForHostSeconds(double hostSeconds) const;

    // Subclass hooks.
    virtual std::optional<PLError> _loadMediaAtURL(const QString& url);
    virtual void _unloadMedia() {}
    virtual qint64 _frameIndexForMediaTime(double) { return 0; }
    virtual std::shared_ptr<PLMTLTextureImage> _textureForFrameIndex(qint64) { return nullptr; }
    virtual double durationSeconds() const { return 0; }
    double fps() const override { return 0; }
    QSizeF naturalSize() const override { return {}; }

    QString url() const;

protected:
    std::shared_ptr<PLMoviePlayerStaticMediaSource> _staticMediaSource() const;
    // The source's bytes when it gives any, else the file's (empty when unreadable or too big).
    QByteArray _dataForLoadAtURL(const QString& url) const;
    double hostSecondsNow() const;
    static PLTime timeAtTimescale600(double seconds);

private:
    void runLoad(const QString& url, const LoadHandler& handler, quint64 counter);
    double hostSecondsOfStamp(const PLDisplayLinkTimeStamp& timeStamp) const;

    const Settings settings_;
    std::mutex loadRunLock_;   // taken before lock_: loads of one backend run one at a time
    mutable std::mutex lock_;
    double _anchorRate = 0;
    double _anchorTime = 0;
    double _anchorHostSeconds = 0;
    bool _hasAnchor = false;
    bool _loaded = false;
    QString _url;
    qint64 _lastVendedIndex = -1;
    quint64 _loadCounter = 0;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> _mediaSource;
    // Plain properties, no effect.
    bool defersAudioDecoding_ = false;
    std::weak_ptr<PLMoviePlayerBackendDelegate> delegate_;
    double volume_ = 0;
};
