#pragma once
// The one facade through which the program plays a time-based media file (a movie, an animated
// GIF, a PDF page by page). It decodes nothing: each load picks a backend class, makes a fresh
// backend and runs the load under a load generation, so that a late answer of a superseded load
// changes nothing. It owns the transport clock and tells the backend where to be whenever the
// clock changes in a way the backend cannot follow (a realign). Old backends are retired whole by
// PLMoviePlayerBackendReaper, so that callers can hold loads back while teardowns pile up
// (loadAdmissionHeld); the frame pull's published copy of one is let go by a later sweep or
// publish off the display thread. Its transport (PLMoviePlayerTransport) and its external time
// and scratching (PLMoviePlayerScratch) are jobs it owns and forwards to; the loads, the frame
// pull and the audio forwards are its own.
//
// Threads: made anywhere and always held by std::shared_ptr (backends and queued work hold it
// weakly). Loads, unloads, transport and property calls from any thread; load handlers run on the
// thread the backend completes on; delegate calls and notifications on the main thread;
// videoFrameForHostTime on the display thread, where it reads atomics, neither locks nor allocates,
// and never waits (a moved loop count is handed to a worker, which observes it); the render calls
// of the audio interface on the audio device thread. Realigns run on the player's work queue. Teardown in two phases: prepareToBeDeleted,
// then the destructor (which calls it).
//
// Lock: _propertyLock guards the fields below and the jobs' own (they are given it); no backend,
// clock, audio source, delegate or call of a job that takes the lock is made while it is held,
// except that the backend class is chosen and the just-made backend is configured under it.
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/player/PLMoviePlayerAudioSource.h"
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "media/playback/player/PLMoviePlayerJobHost.h"
#include "media/playback/player/PLMoviePlayerScratch.h"
#include "media/playback/player/PLMoviePlayerTransport.h"
#include "media/playback/static/PLMoviePlayerBackend.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PLMoviePlayer;
class SerialQueue;

inline const QString PLMoviePlayerDidFinishLoadingNotification = QStringLiteral("PLMoviePlayerDidFinishLoadingNotification");
inline const QString PLMoviePlayerDidLoopNotification = QStringLiteral("PLMoviePlayerDidLoopNotification");
inline const QString PLMoviePlayerDidPlayToEndNotification = QStringLiteral("PLMoviePlayerDidPlayToEndNotification");

// Called on the main thread.
class PLMoviePlayerDelegate {
public:
    virtual ~PLMoviePlayerDelegate() = default;
    virtual void moviePlayerFinishedLoadingURL(PLMoviePlayer*, const QString& /*url*/) {}
    virtual void moviePlayerFailedToLoadURL(PLMoviePlayer*, const QString& /*url*/, const PLError& /*error*/) {}
    virtual void moviePlayerDidPlayToEnd(PLMoviePlayer*) {}
    virtual void moviePlayerDidLoopWithReverseFlag(PLMoviePlayer*, bool /*reverseFlag*/) {}
    // The file changed on disk and was opened anew at another length; the points are clamped.
    virtual void moviePlayerDurationDidChange(PLMoviePlayer*) {}
};

// A CMTimeRange: a start and a duration.
struct PLTimeRange {
    PLTime start;
    PLTime duration;
};

class PLMoviePlayer : public MirxObject,
                      public PLMoviePlayerBackendDelegate,
                      public PLMoviePlayerAudioSource,
                      private PLMoviePlayerJobHost,
                      public std::enable_shared_from_this<PLMoviePlayer> {
public:
    using LoadHandler = PLMoviePlayerBackend::LoadHandler;
    using FrameHandler = PLMoviePlayerBackend::FrameHandler;

    struct Settings {
        PLPlaybackClock::HostTickSource hostTicks;               // "now"; the monotonic clock when empty
        std::optional<PLMoviePlayerBackendClasses> backendClasses;   // the global registry's when empty
    };

    static constexpr qint32 kPreferredTimescale = 600000;

    static std::shared_ptr<PLMoviePlayer> create(Settings settings = {});
    // A new player loaded synchronously; null with the error when the load failed.
    static std::shared_ptr<PLMoviePlayer> playerWithURL(const QString& url, PLError* error = nullptr);
    explicit PLMoviePlayer(Settings settings = {});   // use create(): the player must be shared
    ~PLMoviePlayer() override;

    // Loading.
    void loadURL(const QString& url, LoadHandler completionHandler);
    void loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                 LoadHandler completionHandler);
    void loadURL(const QString& url, std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler);
    void loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                 std::shared_ptr<PLMovieAsset> preloadedAsset, LoadHandler completionHandler);
    // Waits until the load completes; never call it on the thread the backend completes on.
    bool loadURLError(const QString& url, PLError* error);
    void unload();
    void prepareToBeDeleted();

    // Process-wide load admission.
    static bool loadAdmissionHeld();
    static void noteLoadDistress();
    static int32_t backendRetiresInFlight();
    // Quit: waits up to `seconds` for the backend teardowns still under way; true when none is.
    static bool waitForBackendRetiresForExit(double seconds);
    static void _clearLoadDistressLatchForTesting();   // tests start without a hold in force

    // Read-only.
    std::shared_ptr<PLMoviePlayerBackend> backend() const;
    QString url() const;
    bool loaded() const;
    PLTime duration() const;
    double durationInSeconds() const;
    double fps() const;
    QSizeF naturalSize() const;
    QSizeF presentationSize() const;
    bool hasVideo() const;
    bool hasAudio() const;
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const;

    std::weak_ptr<PLMoviePlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<PLMoviePlayerDelegate> delegate);

    // Audio settings.
    double volume() const;
    void setVolume(double volume);
    bool defersAudioDecoding() const;
    void setDefersAudioDecoding(bool defers);
    int64_t audioCacheBudgetBytes() const;
    void setAudioCacheBudgetBytes(int64_t bytes);
    bool audioColdSeekContinuationEnabled() const;
    void setAudioColdSeekContinuationEnabled(bool enabled);

    // The audio source interface, forwarded.
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate) override;
    void transportDidSetRate(double rate, PLTime time, PLTime atHostTime) override;
    void flushAudio() override;
    std::optional<PLAudioFormat> nativeAudioFormat() const override;
    std::optional<PLAudioFormat> audioOutputFormat() const override;
    void setAudioOutputFormat(const std::optional<PLAudioFormat>& format) override;
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override;
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing) override;
    int64_t audioPitchMode() const override;
    void setAudioPitchMode(int64_t mode) override;
    double audioPitchShiftCents() const override;
    void setAudioPitchShiftCents(double cents) override;
    std::shared_ptr<PLPlaybackClock> transportClock() const override { return _clock; }
    void setTransportClock(std::shared_ptr<PLPlaybackClock> clock) override;   // no-op: the player owns it
    bool answersPreloadAroundTimeInSeconds() const override { return true; }
    void preloadAroundTimeInSeconds(double seconds) override;
    bool answersBeginAudioDecodingIfNeeded() const override { return true; }
    void beginAudioDecodingIfNeeded() override;

    // Rate.
    double rate() const;
    void setRate(double rate);
    double effectiveRate() const;
    void play();
    void pause();

    // Time.
    PLTime currentTime() const;
    double currentTimeInSeconds() const;
    double normalizedCurrentTime() const;
    void seekToTime(PLTime time);
    void seekToTimeInSeconds(double seconds);

    // In and out points.
    PLTime startTime() const;
    void setStartTime(PLTime time);
    PLTime endTime() const;
    void setEndTime(PLTime time);
    double startTimeInSeconds() const;
    void setStartTimeInSeconds(double seconds);
    double endTimeInSeconds() const;
    void setEndTimeInSeconds(double seconds);
    PLTimeRange playbackRange() const;
    void setPlaybackRange(const PLTimeRange& range);
    bool snapsInOutPointsToVideoKeyframes() const;
    void setSnapsInOutPointsToVideoKeyframes(bool snap);
    QList<PLTime> videoKeyframeTimes() const;

    // Loops.
    int64_t loopMode() const;
    void setLoopMode(int64_t mode);
    bool loopReverseFlag() const;
    void setLoopReverseFlag(bool flag);
    void resetLoopReverseFlag() { setLoopReverseFlag(false); }

    // Frames. videoFrameForHostTime: display thread, never waits; null keeps the last frame up.
    std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp);
    std::shared_ptr<PLMTLTextureImage> videoFrameForTime(double seconds);
    void videoFrameForTime(double seconds, FrameHandler completionHandler);
    bool wantsBlackFrame() const;

    // External time and scratching. Time mode 0 runs the clock by itself; in mode 1 every external
    // time is a target the transport chases. In mode 0 rapid seeks open an auto-scratch episode.
    int64_t timeMode() const;
    void setTimeMode(int64_t mode);
    bool scratchActive() const;
    void setExternalTime(double seconds);
    void setExternalTime(double seconds, uint64_t atHostTime);
    void cueExternalTime(double seconds, uint64_t atHostTime, double velocity);
    double externalHoldMaxSeconds() const;
    void setExternalHoldMaxSeconds(double seconds);
    bool autoScratchOnRapidSeeks() const;
    void setAutoScratchOnRapidSeeks(bool on);
    double autoScratchMaxRate() const;
    void setAutoScratchMaxRate(double rate);
    double autoScratchOverdriveRate() const;
    void setAutoScratchOverdriveRate(double rate);
    double autoScratchExitSeconds() const;
    void setAutoScratchExitSeconds(double seconds);
    bool scratchVinylResponseEnabled() const;
    void setScratchVinylResponseEnabled(bool enabled);

    // Backend delegate.
    void moviePlayerBackendDidPlayToEnd(PLMoviePlayerBackend* backend) override;
    void moviePlayerBackend(PLMoviePlayerBackend* backend, const PLError& encounteredError) override;
    // An out point at the old end follows the new end; both points are clamped into the new length.
    void moviePlayerBackendDurationDidChange(PLMoviePlayerBackend* backend, PLTime before) override;

    QString description() const override;

private:
    // The jobs' way back (PLMoviePlayerJobHost).
    std::shared_ptr<PLMoviePlayerBackend> currentBackend() const override { return backend(); }
    std::shared_ptr<PLMoviePlayerAudioSource> currentAudioSource() const override;   // the backend's, asked anew
    std::shared_ptr<SerialQueue> workQueue() const override;
    std::weak_ptr<void> weakOwner() override { return weak_from_this(); }
    uint64_t hostTicksNow() const override { return _hostTicks(); }
    void settle() override { _transport.settle(); }
    void announceLoop(bool reverseFlag) override;
    bool playableLocked() const override { return _loaded && !_deleted; }
    bool deletedLocked() const override { return _deleted; }
    std::shared_ptr<PLMoviePlayerBackend> loadedBackendLocked() const override { return _loaded ? _backend : nullptr; }
    int64_t audioPitchModeLocked() const override { return _audioPitchMode; }

    void _finishLoadingURL(const QString& url, uint64_t generation, const std::optional<PLError>& error,
                           const LoadHandler& completionHandler);
    double _hostSecondsNow() const { return PLPlaybackClock::hostSecondsForHostTime(_hostTicks()); }

    bool _wantsBlackFrameLoaded(bool loaded, const std::shared_ptr<PLMoviePlayerBackend>& backend) const;
    // Display thread: the loop observation goes to the process's worker (once until it ran).
    void _handOffLoopObservation();
    static void _observeHandedOffLoop(std::weak_ptr<PLMoviePlayer>& player);
    static void _startLoopObservationWorker();   // before any pull: a pull may not make it

    PLPlaybackClock::HostTickSource _hostTicks;
    std::optional<PLMoviePlayerBackendClasses> _backendClasses;

    // Guards everything below but the queue, the clock and the jobs, and the jobs' own fields:
    // the one lock of the player, never held with another of its own.
    mutable std::mutex _propertyLock;
    std::shared_ptr<SerialQueue> _workQueue;   // realigns; shared so the last owner may drop it off-queue
    const std::shared_ptr<PLPlaybackClock> _clock;
    std::shared_ptr<PLMoviePlayerBackend> _backend;
    // What each frame's request reads, without the lock: _backend's copy (published with it, so a
    // frame's copy is never the last), and _loaded below and the scratch's mode, atomic for that
    // (written under the lock).
    PLPublished<PLMoviePlayerBackend> _frameBackend;
    std::shared_ptr<PLMoviePlayerAudioSource> _audioSource;   // set only when a load succeeds
    // _audioSource's copy for the audio thread, published with it: a buffer borrows it without
    // the lock and moves no reference count, so the thread never frees a source.
    PLPublished<PLMoviePlayerAudioSource> _ioAudioSource;
    QString _url;
    std::atomic<bool> _loaded{false};
    double _volume = 1.0;
    std::shared_ptr<const PLAudioOutputRouting> _outputRouting;
    int64_t _audioPitchMode = 1;
    double _audioPitchShiftCents = 0;
    bool _defersAudioDecoding = false;
    int64_t _audioCacheBudgetBytes = 0;
    bool _audioColdSeekContinuationEnabled = true;
    uint64_t _loadGeneration = 0;
    bool _deleted = false;
    std::atomic<bool> _loopObservationHandedOff{false};   // set by the display thread, cleared by the worker
    double _lastPlayedToEndHostSeconds = 0;
    std::weak_ptr<PLMoviePlayerDelegate> _delegate;

    // The jobs, made with the clock and the lock above: the transport reaches the scratching, so
    // it is declared after it and goes first.
    PLMoviePlayerScratch _scratch;
    PLMoviePlayerTransport _transport;
};
