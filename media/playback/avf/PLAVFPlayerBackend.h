#pragma once
// The backend the movie player uses for every movie the GIF and PDF backends do not claim. A load
// reads the file's tracks, describes each one, and plays the first video track through a player
// item (the demuxer with its decode thread) and the video output that can show it. Each audio
// track gets a track source of its own, and one track mixer of them all is the movie's
// audioSource() (null without audio tracks); transport reaches it after the item.
//
// A movie overwritten in place while it plays is opened anew once the file holds still, and plays
// on from where it was; after kReopenTries failed tries it stays stopped, with one log line.
//
// Transport: setRate anchors the item (at host time H show item time T, advancing at R); the
// item's decode thread seeks only when the anchor does not continue what it holds. Looping is
// the player's: it re-anchors at the loop start.
//
// Threads: made and dropped anywhere, held by std::shared_ptr. Loads, unloads and end-of-play
// reports run on the backend queue (the track sources are made and torn down there); transport and property reads on any thread;
// videoFrameForHostTime/videoFrameForItemTime on the display thread, which takes no lock: it reads
// the item and output published with each install and unload.
// Locks: _renderLock (recursive) before _propertyLock, never the other way round; the item's
// own lock is taken inside either. The item's decode thread is stopped outside both.
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "media/playback/static/PLMoviePlayerBackend.h"
#include "platform/foundation/MirxObject.h"
#include "platform/basics/PLPublished.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PLAVFVideoOutput;
class PLAudioTrackMixer;
struct PLAssetTrack;

class PLAVFPlayerBackend : public MirxObject,
                           public PLMoviePlayerBackend,
                           public std::enable_shared_from_this<PLAVFPlayerBackend> {
public:
    static constexpr int kReopenTries = 8;
    static constexpr double kReopenFirstWaitSeconds = 0.2;
    static constexpr double kReopenLongestWaitSeconds = 2.0;
    struct Settings {
        PLSecondsClock hostSeconds;   // "now" in host seconds; the monotonic clock when empty
        // Reopening a file overwritten in place: how often, and the wait before the second try
        // (doubled for each further one, up to kReopenLongestWaitSeconds).
        int reopenTries = kReopenTries;
        double reopenFirstWaitSeconds = kReopenFirstWaitSeconds;
        // Tests: called by setRate and setLoopRange once they hold the item, before they tell it.
        std::function<void()> transportTaken;
    };
    PLAVFPlayerBackend();
    explicit PLAVFPlayerBackend(Settings settings);
    ~PLAVFPlayerBackend() override;

    static bool canPlayURL(const QString&) { return true; }
    static bool canPlayAsset(const std::shared_ptr<PLMovieAsset>&) { return true; }
    // Item times at or after the end of a clip of at least 1/60 s move to 1/60 s before its end
    // (timescale 600000); others stay.
    static PLTime _clampTimeForSeek(PLTime time, PLTime duration);

    void loadURL(const QString& url, LoadHandler completionHandler) override;
    void loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                 LoadHandler completionHandler) override;
    void loadURL(const QString& url, std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler) override;
    void unload() override;
    void prepareToBeDeleted() override;

    void setRate(double rate, PLTime time, PLTime atHostTime) override;
    void setLoopRange(double startSeconds, double endSeconds, int64_t loopMode) override;
    void cueToTime(PLTime time, CueHandler completionHandler) override;
    std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp) override;
    std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime time) override;
    void videoFrameForItemTime(PLTime time, FrameHandler completionHandler) override;

    std::weak_ptr<PLMoviePlayerBackendDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> delegate) override;

    PLTime duration() const override;
    double fps() const override;
    QSizeF naturalSize() const override;
    QSizeF presentationSize() const override;
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const override;
    bool hasVideo() const override;
    bool hasAudio() const override;
    std::shared_ptr<PLMoviePlayerAudioSource> audioSource() const override;
    double volume() const override;
    void setVolume(double volume) override;
    bool defersAudioDecoding() const override;
    void setDefersAudioDecoding(bool defers) override;
    void loadVideoSyncSampleTimes(SyncTimesHandler completionHandler) override;

    // Quit, after PLAVFPlayerItem::stopAllForExit: waits up to `seconds` for the backends' own
    // short-lived threads (frame waits, key-frame scans), which end early then; true when none runs.
    static bool waitForWorkersForExit(double seconds);

    // The item of the current load (tests read its cache).
    std::shared_ptr<PLAVFPlayerItem> playerItem() const;

private:
    // What opening a movie made, before it is installed.
    struct Opened {
        QList<std::shared_ptr<PLMoviePlayerTrackInfo>> infos;
        std::shared_ptr<PLAVFPlayerItem> item;
        std::shared_ptr<PLAVFVideoOutput> output;
        PLTime duration = PLTime::make(0, 600);
        double fps = 0;
        QSizeF naturalSize;
        int streamIndex = -1;
        std::shared_ptr<PLAudioTrackMixer> mixer;
    };
    void _loadURLOnBackendQueue(const QString& url, const std::shared_ptr<PLMovieAsset>& asset,
                                const LoadHandler& handler, qint64 generation);
    // Backend queue. Reads the tracks and starts the item, and with `withAudio` makes the track
    // sources and their mixer; false with the error and its log line.
    bool _openMovie(const QString& path, const std::shared_ptr<PLMovieAsset>& asset, bool withAudio, Opened* out,
                    PLError* error, QString* why);
    // A reopen (`keepAudio`) keeps the mixer the player holds; a load installs the opened one.
    // Answers the mixer it replaced, for the caller to tear down outside the locks.
    std::shared_ptr<PLAudioTrackMixer> _install(const QString& path, const Opened& opened, bool keepAudio);
    static std::shared_ptr<PLAudioTrackMixer> _makeMixer(const QList<PLAssetTrack>& audioTracks, bool deferDecoding);
    // Backend queue: one try at replacing the item of a file overwritten in place; `lastLook` is
    // the file's size and time at the try before.
    void _reopenChangedFile(const std::weak_ptr<PLAVFPlayerItem>& item, int attempt,
                            const PLAVFPlayerItem::FileStamp& lastLook);
    // A load's own unload leaves the load generation as it is.
    void _unloadOnCurrentThread(bool supersedeLoads);
    void _itemDidPlayToEnd(const std::shared_ptr<PLAVFPlayerItem>& item);
    bool isDeleted() const;
    double hostSecondsNow() const;

    const Settings settings_;

    mutable std::recursive_mutex _renderLock;   // first
    mutable std::mutex _propertyLock;           // second
    // Guarded by _renderLock.
    std::shared_ptr<PLAVFPlayerItem> _playerItem;
    std::shared_ptr<PLAVFVideoOutput> _videoOutput;
    QString _path;
    int _videoStreamIndex = -1;
    bool _hasSyncTimes = false;
    QList<PLTime> _videoSyncTimes;
    std::shared_ptr<PLAudioTrackMixer> _localAudioSource;
    struct Loop {
        double start = 0, end = 0;
        PLAVFPlayerItem::LoopMode mode = PLAVFPlayerItem::LoopMode::None;
    } _loop;   // handed to each item the backend installs
    // The anchor setRate gave last in this load, which a reopen hands on: the old item may not
    // have been told it yet when the new one replaces it.
    std::optional<PLAVFPlayerItem::Anchor> _anchor;
    // _playerItem with _videoOutput, for the display thread: published under _renderLock with each
    // change of either; null while either is.
    struct FramePath {
        std::shared_ptr<PLAVFPlayerItem> item;
        std::shared_ptr<PLAVFVideoOutput> output;
    };
    PLPublished<const FramePath> _framePath;
    void _publishFramePathLocked(std::vector<std::shared_ptr<const FramePath>>* dropped);
    // Guarded by _propertyLock.
    PLTime _duration = PLTime::make(0, 600);
    double _fps = 0;
    QSizeF _naturalSize;
    QSizeF _presentationSize;
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> _trackInfos;
    // Written under _propertyLock; read without it by each frame's request.
    std::atomic<bool> _hasVideo{false};
    bool _hasAudio = false;
    double _volume = 1.0;
    bool _defersAudioDecoding = false;
    std::atomic<bool> _deleted{false};   // as _hasVideo
    std::weak_ptr<PLMoviePlayerBackendDelegate> _delegate;

    std::atomic<qint64> _loadGeneration{0};
    // Last, so that it is destroyed first: blocks still queued are dropped while the rest lives.
    SerialQueue _backendQueue{QStringLiteral("com.palund.PLMoviePlayer.PLAVFPlayerBackend")};
};
