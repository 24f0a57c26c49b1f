#pragma once
// One movie player in the shape a layer's movie source expects of a time-based player: loads by
// path, URL or opened asset with an opaque token that comes back with the result, preroll to a
// start time, per-frame upkeep that reports loop wraps and the end of a play-once pass, times in
// seconds, scratching through the player's external time mode, the user's audio pitch mode, and
// the audio calls of the layer's audio stage, whose provider it is (PLAudioProvider). It also is
// the pre-load holder of the movie file kind (PLPreloadedMovieHolder).
//
// Loop observation: renderUpkeep compares the clock's loop count with the last one seen. Every
// transport change made through the holder re-reads the count first, so that a change never
// produces a report by itself.
//
// Threads: made anywhere, always held by std::shared_ptr (create…; queued work holds it weakly).
// Loads and transport from the layer source's queues and the main thread; renderUpkeep,
// allocBufferWithTexCache and wantsBlackFrame from the render thread; renderAudioToBuffer from the
// audio device thread; load results and reach-end reports on the main thread. Teardown in two
// phases: prepareToBeDeleted, then the destructor (which calls it).
//
// Lock: _propertyLock guards the holder's own fields; the player, its clock and the delegate are
// never called while it is held. The delegate is weak; the player is set once.
//
// The operations are virtual so that a test of a caller can stand in a holder of its own.
#include "audio/PLAudioProvider.h"
#include "media/library/PLPreloadedMovieHolder.h"
#include "media/playback/holder/PLMoviePlayerHolderDelegate.h"
#include "media/playback/holder/TimeBasedMediaPlayerProtocol.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/NotificationCenterTypes.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class UserDefaults;

inline const QString MirxMovieAudioPitchModeDefaultsKey = QStringLiteral("MirxMovieAudioPitchMode");
inline const QString MirxMovieAudioPitchModePrefChangedNotification =
    QStringLiteral("MirxMovieAudioPitchModePrefChangedNotification");

// The pitch mode the user chose for movie audio outside scratching: 3 when unset; 0 and 3 as
// stored; 1 for 1, 2 and anything else.
int64_t MovieAudioPitchModeFromDefaults(const UserDefaults& defaults);
int64_t MovieAudioPitchModeFromDefaults();   // the standard defaults

struct PLMoviePlayerHolderSettings {
    PLMoviePlayer::Settings player;    // the wrapped player's host clock and backend classes
    UserDefaults* defaults = nullptr;  // non-owning, outlives the holder; the standard ones when null
};

class PLMoviePlayerHolder : public MirxObject,
                            public TimeBasedMediaPlayerProtocol,
                            public PLPreloadedMovieHolder,
                            public PLAudioProvider,
                            public PLMoviePlayerDelegate,
                            public std::enable_shared_from_this<PLMoviePlayerHolder> {
public:
    static constexpr uint32_t kMonoLayoutTag = 0x640001;     // the published Core Audio values
    static constexpr uint32_t kStereoLayoutTag = 0x650002;

    using Settings = PLMoviePlayerHolderSettings;

    static std::shared_ptr<PLMoviePlayerHolder> create(Settings settings = {});
    // A new holder that starts loading the URL when it is not null.
    static std::shared_ptr<PLMoviePlayerHolder> createWithURL(const QString& url, Settings settings = {});
    static std::shared_ptr<PLMoviePlayerHolder> playerWithURL(const QString& url) { return createWithURL(url); }
    static QStringList supportedFileExtensions();

    explicit PLMoviePlayerHolder(Settings settings = {});   // use create(): generalInit needs the shared owner
    ~PLMoviePlayerHolder() override;
    void prepareToBeDeleted() override;

    // Time-based player.
    void setDelegate(std::weak_ptr<PLMoviePlayerHolderDelegate> delegate) override;
    virtual std::weak_ptr<PLMoviePlayerHolderDelegate> delegate() const;
    bool loadFileAtURL(const QString& url) override;
    bool loadFileAtPath(const QString& path) override;
    bool loadAsset(const std::shared_ptr<const PLMovieAsset>& asset) override;
    bool preroll() override;
    bool prerollWithRate(double rate, double startTimeInSeconds) override;
    void renderUpkeep() override;
    std::shared_ptr<PLMTLTextureImage> allocBufferWithTexCache(const void* texCache) override;
    void seekToTime(double seconds) override;
    void beginScratching() override;
    void scratchToTimeInSeconds(double seconds) override;
    void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) override;
    void endScratching() override;
    bool isScratching() const override;
    bool wantsBlackFrame() const override;
    double currentTime() const override;
    double startTime() const override;
    void setStartTime(double seconds) override;
    double endTime() const override;
    void setEndTime(double seconds) override;
    int64_t loopMode() const override;
    void setLoopMode(int64_t mode) override;
    double rate() const override;
    void setRate(double rate) override;
    double volume() const override;
    void setVolume(double volume) override;
    PLTime duration() const override;
    double durationInSeconds() const override;
    double fps() const override;
    QSizeF presentationSize() const override;
    bool loopReverseFlag() const override;

    // Tokenised loads: the token comes back with the next result (null replaces an earlier one).
    virtual bool loadAsset(const std::shared_ptr<const PLMovieAsset>& asset, PLMoviePlayerHolderLoadToken loadToken);
    virtual bool loadFileAtPath(const QString& path, PLMoviePlayerHolderLoadToken loadToken);
    virtual bool loadFileAtPath(const QString& path, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                                PLMoviePlayerHolderLoadToken loadToken);
    // Closes the movie; a pending token stays until the next result or tokenised load.
    virtual void unload();
    bool loaded() const override;

    // In and out points; the flag has no effect.
    void setStartTime(double seconds, bool skipSeekAction) override;
    void setEndTime(double seconds, bool skipSeekAction) override;
    double durationSeconds() const override { return durationInSeconds(); }

    virtual QSizeF naturalSize() const;
    // The fraction of the decoded picture that is shown: (0, 0, natural / presentation).
    virtual QRectF cleanApertureSettings() const;
    virtual void resetReverseFlag();
    virtual void setLoopReverseFlag(bool flag);
    // While scratching the player's rate, else its effective rate.
    virtual double effectiveTransportRate() const;

    // Audio pitch mode outside scratching.
    virtual int64_t audioPitchMode() const;
    virtual void setAudioPitchMode(int64_t mode);
    void moviePitchModePrefChanged(const PLNotification& notification);

    // Audio of the layer's audio stage.
    bool hasAudio() const override;
    virtual bool defersAudioDecoding() const;
    void setDefersAudioDecoding(bool defers) override;
    virtual void beginAudioDecodingIfNeeded();
    // The layout tag of the first audio track: its own, else mono or stereo by channel count.
    uint32_t nativeAudioLayoutTag() const override;
    std::optional<PLAudioFormat> audioOutputFormat() const override;
    void setAudioOutputFormat(const PLAudioFormat& format) override;
    virtual void setAudioOutputFormat(const std::optional<PLAudioFormat>& format);
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override;
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) override;
    // Audio device thread.
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;

    const std::shared_ptr<PLMoviePlayer>& player() const { return _player; }

    // Player delegate (main thread).
    void moviePlayerFinishedLoadingURL(PLMoviePlayer* player, const QString& url) override;
    void moviePlayerFailedToLoadURL(PLMoviePlayer* player, const QString& url, const PLError& error) override;
    void moviePlayerDurationDidChange(PLMoviePlayer* player) override;

    QString description() const override;

protected:
    // The part of initialisation that needs the shared owner: becomes the player's delegate and
    // observes the pitch mode preference. The create functions call it once.
    void generalInit();

private:
    void _resyncLoopObservation();
    uint64_t _hostTicksNow() const { return _hostTicks(); }

    PLPlaybackClock::HostTickSource _hostTicks;
    UserDefaults* _defaults = nullptr;   // non-owning, see Settings

    mutable std::mutex _propertyLock;   // guards the fields below
    bool _deleted = false;
    std::atomic<bool> _loadInFlight{false};   // written under the lock; the render thread reads it without
    PLMoviePlayerHolderLoadToken _pendingLoadToken;
    double _prerollStartTime = 0;
    uint64_t _lastLoopCount = 0;
    bool _clampNotified = false;
    bool _delegateConformsToTimeBasedPlayer = false;
    int64_t _audioPitchMode = 3;
    PLNotificationToken _pitchModeObserver = 0;
    std::weak_ptr<PLMoviePlayerHolderDelegate> _delegate;

    const std::shared_ptr<PLMoviePlayer> _player;   // set once
};
