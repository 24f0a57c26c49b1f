#pragma once
// The source player of movies, animated GIFs and PDFs (source type 1). Everything plays through
// one movie player holder at a time: a holder of its own per movie (layer-owned, parked in a small
// per-player pool on eject so that re-triggering a recent movie needs no engine load), a holder
// the media library pre-loaded and lends while the movie plays, or movHolder for GIF and PDF.
//
// Threads: made and torn down on main. loadFile runs on the file player's work queue (or inline
// on main), eject on main, holder results and reach-end reports on main, the render calls on the
// render thread, the housekeeping tick and the memory-pressure flush on main. The transport
// controls are UI items made with the player (a panel in media/players/panels shows them); the
// render thread reads them through the published set, which teardown clears. Nudge presses and
// the 120 Hz nudge tick run on the player's nudge queue; attributes come from main and the load
// path.
//
// Playhead ownership: the holder plays by itself at its rate unless the receiver latch (host),
// the mouse or a nudge owns the playhead; then it is in scratch mode and is fed times, and the
// rate is applied again when the owner lets go.
//
// Jobs, each a class of its own that the player owns and forwards to: the items of the controls
// (MediaPlayerAVFControls), the transport (MediaPlayerAVFTransport), quantized playback and the
// sync source (MediaPlayerAVFQuantize), the per-file attributes (MediaPlayerAVFAttributes), the
// timecode follow (MediaPlayerAVFTimecode), the chapters (MediaPlayerAVFChapters), the pool
// of parked holders (MediaPlayerAVFHolderPool) and the render exclusion.
//
// Locks, in this order: renderLock_ (recursive, in MediaPlayerAVFRenderExclusion; every use of
// the holder that must not interleave with rendering, the transport and nudge state, the applied
// sync source and the timecode follow state), then audioLock_ (recursive; with renderLock_ while
// a load swaps or configures the holder). fileLock_, the pool's lock, the quantizer's
// syncSourceLock_ and syncFieldLock_, the chapters' and the timecode input's locks are leaves:
// short, nothing called out while held (the pool's also under the two above, to record a stamp).
// The holder is swapped atomically under renderLock_, so the render path reads it without a lock.
// unload() never runs under the pool's lock.
// renderLock_ is taken through RenderExclusion, which also keeps the render pass off while it is
// held: the pass takes no lock, and skips its frame (the last one stays up) while a holder of
// renderLock_ works, which in turn waits for a pass in flight to leave. Slider reads that only
// feed bounds are made before renderLock_ is taken.
//
// Teardown: prepareToBeDeleted (main), then release.
#include "control/routing/TimeCodeClockReceiver.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/MediaPlayer.h"
#include "media/players/movie/MediaPlayerAVFAttributes.h"
#include "media/players/movie/MediaPlayerAVFChapters.h"
#include "media/players/movie/MediaPlayerAVFControls.h"
#include "media/players/movie/MediaPlayerAVFHolderPool.h"
#include "media/players/movie/MediaPlayerAVFQuantize.h"
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"
#include "media/players/movie/MediaPlayerAVFTimecode.h"
#include "media/players/movie/MediaPlayerAVFTransport.h"
#include "media/players/movie/MovieTimecodeFollow.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/NotificationCenterTypes.h"
#include "ui/controls/models/ScratchSliderProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class ButtonUIObjectProtocol;
class MovieClockEngine;
class MovieTimeSliderWaveform;
class PLFile;
class PopUpButtonUIObjectProtocol;

inline const QString PLMovieEndedNotification = QStringLiteral("PLMovieEndedNotification");
inline const QString MirxMovieTimecodeFollowModePrefChangedNotification =
    QStringLiteral("MirxMovieTimecodeFollowModePrefChangedNotification");
// Posted (object: the player) when the measure-count field or its units label change.
inline const QString MediaPlayerAVFSyncFieldChangedNotification = QStringLiteral("MediaPlayerAVFSyncFieldChangedNotification");

// What the movie player tells its file player. The default forwards to the owning FilePlayer;
// tests put a recorder here. Called on the thread of the step that makes the call.
class MediaPlayerAVFFileLink {
public:
    virtual ~MediaPlayerAVFFileLink() = default;
    virtual void setCleanApertureSettings(const QRectF& rect) = 0;
    virtual void setRenderedNewFileFirstFrame(bool rendered) = 0;
    virtual void setQuicktimeWantsBlackFrame() = 0;
    // The name of the layer the file player feeds; null when its delegate has no layer.
    virtual QString layerName() const = 0;
};

struct MediaPlayerAVFSettings {
    std::function<std::shared_ptr<PLMoviePlayerHolder>()> makeHolder;   // PLMoviePlayerHolder::create
    std::function<double()> hostSeconds;                                // the monotonic clock
    std::function<bool()> admissionHeld;                                // engineLoadAdmissionHeld
    std::shared_ptr<MediaPlayerAVFFileLink> fileLink;                   // the owning FilePlayer
    bool manualNudgeTimer = false;   // tests: arming only records it, _scratchNudgeTick is called by hand
};

class MediaPlayerAVF : public MediaPlayer,
                       public PLMoviePlayerHolderDelegate,
                       public TimeBasedMediaPlayerDelegateProtocol,
                       public PLSliderDelegateProtocol,
                       public ScratchSliderControlDelegate,
                       public TimeCodeClockReceiverDelegate,
                       public MediaPlayerAVFHolderPoolHost {
public:
    static constexpr int64_t kParkedAudioCacheBytes = MediaPlayerAVFHolderPool::kParkedAudioCacheBytes;
    static constexpr int64_t kReusedAudioCacheBytes = 46137344;   // 44 MiB
    static constexpr int kPoolLimit = MediaPlayerAVFHolderPool::kLimit;
    static constexpr double kPoolIdleSeconds = MediaPlayerAVFHolderPool::kIdleSeconds;

    using Settings = MediaPlayerAVFSettings;

    static std::shared_ptr<MediaPlayerAVF> create(Settings settings = {});
    explicit MediaPlayerAVF(Settings settings);   // use create(): registration needs the shared owner
    ~MediaPlayerAVF() override;

    // ---- Class operations
    static bool engineLoadAdmissionHeld();
    static void noteEngineLoadDistress();
    // Main thread: flushes the pool of every live player (what memory pressure does).
    static void flushAllHolderPools() { MediaPlayerAVFPools::flushAll(); }

    // ---- MediaPlayer
    void prepareToBeDeleted() override;
    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    using MediaPlayer::loadFile;
    void eject() override;
    bool isLoading() const override { return isLoading_.load(); }
    void setPlayerSize(const QSizeF& size) override { (void)size; }
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;
    void renderUpkeep() override;
    QString className() const override { return QStringLiteral("MediaPlayerAVF"); }

    // ---- Holder delegate (main thread)
    void moviePlayerHolderFinishedLoadingFileAtPath(PLMoviePlayerHolder* holder, const QString& path) override;
    bool answersFinishedLoadingFileAtPathLoadToken() const override { return true; }
    void moviePlayerHolderFinishedLoadingFileAtPathLoadToken(PLMoviePlayerHolder* holder, const QString& path,
                                                             const PLMoviePlayerHolderLoadToken& loadToken) override;
    // The time slider takes the new length and the clamped in and out points.
    void moviePlayerHolderDurationDidChange(PLMoviePlayerHolder* holder) override;
    bool answersFailedToLoadFileAtPathLoadToken() const override { return true; }
    void moviePlayerHolderFailedToLoadFileAtPathLoadToken(PLMoviePlayerHolder* holder, const QString& path,
                                                          const PLMoviePlayerHolderLoadToken& loadToken,
                                                          const PLError& error) override;
    void playerDidReachEnd(TimeBasedMediaPlayerProtocol* player) override;

    // ---- State (any thread)
    std::shared_ptr<PLMoviePlayerHolder> playerHolder() const;
    std::shared_ptr<PLMoviePlayerHolder> movHolder() const;
    std::shared_ptr<PLFile> currentFile() const;
    bool renderedFirstFrame() const { return renderedFirstFrame_.load(); }
    double durationInSeconds() const { return durationInSeconds_.load(); }
    double nativeFPS() const { return nativeFPS_.load(); }
    double durationInMeasures() const { return quantize_.durationInMeasures(); }
    int64_t timecodeFollowMode() const { return timecodeFollowMode_.load(); }

    // ---- Pool (MediaPlayerAVFHolderPool; any thread unless noted)
    void _poolHousekeepingTick() { pool_.housekeepingTick(); }   // main thread
    void _flushHolderPool() { pool_.flush(); }
    QStringList pooledPaths() const { return pool_.paths(); }   // in pool order
    std::shared_ptr<PLMoviePlayerHolder> pooledHolderForPath(const QString& path) const { return pool_.holderForPath(path); }
    double poolHostSeconds() const override { return settings_.hostSeconds(); }
    bool poolAdmissionHeld() const override { return settings_.admissionHeld(); }
    bool poolClosed() const override { return deleted(); }

    // ---- Controls (main thread): made and wired at creation.
    void timecodeFollowModePrefChanged();
    // Dresses the buttons with the class-wide images ("FilePlayerButton-*" of the resources, built
    // on first need); "PLRedrawButtonsNotification" builds them again and posts
    // "reloadAVFButtonImagesNotification" for every player. Main thread.
    void reloadAVFButtonImagesNotification();
    void resetToDefault() override;
    void setLayerMode(bool on) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override;
    QString quantizeSourceName() const { return quantize_.quantizeSourceName(); }

    // The controls' items (any thread; never null).
    std::shared_ptr<SliderUIObjectProtocol> timeSlider() const { return controls_.timeSlider(); }
    std::shared_ptr<SliderUIObjectProtocol> jumpTimeSlider() const { return controls_.jumpTimeSlider(); }
    std::shared_ptr<SliderUIObjectProtocol> rateSlider() const { return controls_.rateSlider(); }
    std::shared_ptr<SliderUIObjectProtocol> scratchSlider() const { return controls_.scratchSlider(); }
    std::shared_ptr<ButtonUIObjectProtocol> setInBtn() const { return controls_.setInBtn(); }
    std::shared_ptr<ButtonUIObjectProtocol> resetInBtn() const { return controls_.resetInBtn(); }
    std::shared_ptr<ButtonUIObjectProtocol> setOutBtn() const { return controls_.setOutBtn(); }
    std::shared_ptr<ButtonUIObjectProtocol> resetOutBtn() const { return controls_.resetOutBtn(); }
    std::shared_ptr<ButtonUIObjectProtocol> playPauseButton() const { return controls_.playPauseButton(); }
    std::shared_ptr<ButtonUIObjectProtocol> reverseButton() const { return controls_.reverseButton(); }
    std::shared_ptr<ButtonUIObjectProtocol> jumpFwdButton() const { return controls_.jumpFwdButton(); }
    std::shared_ptr<ButtonUIObjectProtocol> jumpBackButton() const { return controls_.jumpBackButton(); }
    std::shared_ptr<ButtonUIObjectProtocol> quantizedPlaybackButton() const { return controls_.quantizedPlaybackButton(); }
    std::shared_ptr<ButtonUIObjectProtocol> clockSyncButton() const { return controls_.clockSyncButton(); }
    std::shared_ptr<PopUpButtonUIObjectProtocol> loopModePopUpButton() const { return controls_.loopModePopUpButton(); }
    std::shared_ptr<PopUpButtonUIObjectProtocol> jumpTimeUnitButton() const { return controls_.jumpTimeUnitButton(); }
    std::shared_ptr<PopUpButtonUIObjectProtocol> clockPickerButton() const { return controls_.clockPickerButton(); }
    // The waveform behind the time slider (views attach to it).
    std::shared_ptr<MovieTimeSliderWaveform> timeSliderWaveform() const { return controls_.timeSliderWaveform(); }
    // The time slider's SMPTE display (the slider item shows its time and reads typed time so).
    bool timeSliderSMPTEMode() const { return controls_.timeSliderSMPTEMode(); }
    int timeSliderSMPTEFPS() const { return controls_.timeSliderSMPTEFPS(); }

    // ---- Readouts (any thread; 0 once torn down)
    double duration() const override { return durationInSeconds_.load(); }
    double currentTime() const override;
    double timeRemaining() const override;
    double normalizedAdjustedCurrentTime() const;
    double actualRate() const;

    // ---- Transport (panel actions on main unless noted; every holder call under renderLock_)
    void loopModePopUpButtonUsed() { transport_.loopModePopUpButtonUsed(); }
    // Pause, reverse, rate and, quantized to a clock, the factor that plays the in/out span in
    // durationInMeasures measures; not sent while something else owns the playhead.
    void rateSliderUsed() { transport_.rateSliderUsed(); }
    void timeSliderUsed() { transport_.timeSliderUsed(); }   // seeks to the time slider's value
    void jumpTimeUnitButtonUsed() { transport_.jumpTimeUnitButtonUsed(); }
    void jumpButtonUsed(bool forward) { transport_.jumpButtonUsed(forward); }
    using InOut = MediaPlayerAVFTransport::InOut;
    void inOutBtnUsed(InOut which) { transport_.inOutBtnUsed(which); }
    // The scratch value while the receiver latch is engaged.
    void scratchSliderUsed() { transport_.scratchSliderUsed(); }
    // Slider delegate of the time and scratch sliders.
    void sliderPropertyDidChange(SliderUIObjectProtocol* slider, int property) override;
    void sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver) override;
    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;
    // Mouse scratching (main) and nudges (any thread: queued on the nudge queue) of the scratch
    // slider; the control may be null.
    void scratchSliderBeganScratching(ScratchSliderControlProtocol* = nullptr) override { transport_.beganScratching(); }
    void scratchSliderScratchedToTime(ScratchSliderControlProtocol*, double seconds) override { transport_.scratchedToTime(seconds); }
    void scratchSliderScratchedToTime(double seconds) { scratchSliderScratchedToTime(nullptr, seconds); }
    void scratchSliderEndedScratching(ScratchSliderControlProtocol* = nullptr) override { transport_.endedScratching(); }
    bool scratchSliderTakesNudges() const override { return true; }
    void scratchSliderNudgedByTime(ScratchSliderControlProtocol*, double seconds) override { transport_.nudgedByTime(seconds); }
    void scratchSliderNudgedByTime(double seconds) { scratchSliderNudgedByTime(nullptr, seconds); }

    // Transport state (any thread).
    bool scratchingViaReceiver() const { return transport_.scratchingViaReceiver(); }
    bool mouseScratching() const { return transport_.mouseScratching(); }
    bool hostOwnsPlayhead() const { return transport_.hostOwnsPlayhead(); }
    bool nudgeActive() const { return transport_.nudgeActive(); }
    bool nudgeTimerArmed() const { return transport_.nudgeTimerArmed(); }

    // Internal steps, public for the tests that drive them and for the job classes.
    bool _resyncScratchReceiverLatch() { return transport_.resyncScratchReceiverLatch(); }   // YES when it released the latch
    void _updateHostOwnsPlayhead() { transport_.updateHostOwnsPlayhead(); }
    void _scratchNudgePress(double seconds) { transport_.nudgePress(seconds); }   // nudge queue
    void _scratchNudgeTick() { transport_.nudgeTick(); }                        // nudge queue (the timer's handler)
    void _flushNudgeQueue() { transport_.flushNudgeQueue(); }                   // waits for what the nudge queue holds
    // The timecode follow's copy of the controls, as it reads them (main).
    void _refreshTcControls() { timecode_.refreshControls(); }
    void _clockPickerUsedByHand() { quantize_.clockPickerUsedByHand(); }

    // ---- Attributes (main thread or the file player's load path)
    FileAttributeDescriptorList fileAttributes() const override { return attributes_.fileAttributes(); }
    QStringList orderedAttributeKeys() const override { return attributes_.orderedAttributeKeys(); }
    QVariant valueForAttributeKey(const QString& key) const override;
    void setValue(const QVariant& value, const QString& forAttributeKey) override;
    void loadAttributesFromDictionary(const QVariantMap& dict) override;
    QVariant valueForKeyPath(const QString& keyPath) const override { return attributes_.valueForKeyPath(keyPath); }
    void setValueForKeyPath(const QVariant& value, const QString& keyPath) override { attributes_.setValueForKeyPath(value, keyPath); }
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const override
    {
        return attributes_.attributeTargetForKeyPath(keyPath);
    }
    // The in/out points as {"timeDict", "durationDict"} at the holder's time scale; null without
    // a holder. Setting moves the time slider's envelope (and through it the holder's points).
    QVariant selection() const { return attributes_.selection(); }
    void setSelection(const QVariantMap& range) { attributes_.setSelection(range); }
    void setDurationInMeasures(double measures) { quantize_.setDurationInMeasures(measures); }
    double tcStartTime() const { return timecode_.startTime(); }
    void setTcStartTime(double t);
    void setQuantizeSourceName(const QString& name) { quantize_.setQuantizeSourceName(name); }
    QVariant legacyQuantizedClockIndex() const { return attributes_.legacyQuantizedClockIndex(); }   // invalid outside clock mode
    void setLegacyQuantizedClockIndex(const QVariant& index) { attributes_.setLegacyQuantizedClockIndex(index); }
    // A file holding only the legacy clock index gets the clock's name as "qpSrc".
    void _upgradeLegacyClockAttributeForFile(const std::shared_ptr<PLFile>& file)
    {
        MediaPlayerAVFAttributes::upgradeLegacyClockAttributeForFile(file);
    }

    // ---- Quantizing (main thread)
    void quantizedPlaybackButtonUsed() { quantize_.clockPickerButtonUsed(); }
    void clockPickerButtonUsed() { quantize_.clockPickerButtonUsed(); }
    void quantizeSyncButtonUsed() { quantize_.quantizeSyncButtonUsed(); }
    void durationInMeasuresTextFieldUsed(const QString& text) { quantize_.durationInMeasuresTextFieldUsed(text); }
    // The clock list changed: the picker is refilled and the source re-applied.
    void clockPluginsChanged() { quantize_.clockPluginsChanged(); }
    void computeDurationInMeasures() { quantize_.computeDurationInMeasures(); }
    // 1 for counts below 1.5 (and NaN, infinities), else the nearest even number.
    static double quantizedMeasureCountForMeasures(double measures)
    {
        return MediaPlayerAVFQuantize::quantizedMeasureCountForMeasures(measures);
    }
    qint64 appliedSyncMode() const { return quantize_.appliedSyncMode(); }
    // The measure-count field and its units label as the panel shows them.
    using SyncField = MediaPlayerAVFQuantize::SyncField;
    SyncField syncField() const { return quantize_.syncField(); }

    // ---- Timecode follow (MediaPlayerAVFTimecode): with quantized playback on and a Timecode
    // plugin picked, the playhead follows the plugin's timecode instead of the movie's rate.
    // Values arrive on the thread that delivers the plugin's data and only touch the follow's
    // input; the render upkeep consumes the newest; enter, exit and relock run on main under
    // renderLock_.
    std::shared_ptr<TimeCodeClockReceiver> timeSource() const { return quantize_.timeSource(); }
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double value) override;
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) override;
    bool _wantsTimecodeFollow() const { return quantize_.wantsTimecodeFollow(); }
    void _enterTimecodeFollow() { timecode_.enter(); }
    void _exitTimecodeFollow() { timecode_.exit(); }
    void _relockTimecodeFollow() { timecode_.relock(); }
    bool timecodeFollowing() const { return timecode_.following(); }
    bool timecodeClampedBlack() const { return timecode_.clampedBlack(); }
    double timecodeFollowTime() const { return timecode_.followTime(); }
    double tcSourceFPS() const { return timecode_.sourceFPS(); }

    // ---- Chapters: {"time": seconds, "title": string}, tied to the time slider's marks
    void setChapters(const QVariantList& chapters) { chapters_.set(chapters); }
    QVariantList chapters() const { return chapters_.list(); }
    void updateMovieChaptersToSliderMarks() { chapters_.followSliderMarks(durationInSeconds_.load()); }
    // Empty when none has exactly that time.
    QVariantMap chapterClosestToTime(double t) const { return chapters_.closestToTime(t); }

private:
    using RenderExclusion = MediaPlayerAVFRenderExclusion::Scope;

    void generalInit();
    void _wireControls();
    std::shared_ptr<MediaPlayerAVF> sharedAVF();
    std::shared_ptr<MediaPlayerAVFFileLink> fileLink() const;
    uint64_t _hostTicksNow() const { return transport_.hostTicksNow(); }

    void _setPlayerHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder);
    void _holderFinishedLoad(PLMoviePlayerHolder* holder, const QString& path,
                             const PLMoviePlayerHolderLoadToken& loadToken, const char* kind);
    void _finishLoadingFile();
    void _followPlayheadForDisplay();
    void _installReadyHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder);
    std::shared_ptr<const MediaPlayerAVFControls::PanelItems> panelItems() const { return controls_.panelItems(); }

    Settings settings_;

    std::atomic<bool> isLoading_{false};
    std::atomic<bool> renderedFirstFrame_{false};
    std::atomic<double> durationInSeconds_{0.0};
    std::atomic<double> nativeFPS_{1.0};
    std::atomic<int64_t> timecodeFollowMode_{0};

    MediaPlayerAVFRenderExclusion exclusion_;   // renderLock_
    mutable std::recursive_mutex audioLock_;

    PLPublished<PLMoviePlayerHolder> playerHolder_;   // published under renderLock_; a pass's copy is never the last
    std::shared_ptr<PLMoviePlayerHolder> movHolder_;   // under renderLock_

    mutable std::mutex fileLock_;   // leaf: the two below
    std::shared_ptr<PLFile> currentFile_;
    std::optional<QVariantMap> attribDictForFileBeingLoaded_;

    MediaPlayerAVFHolderPool pool_{*this};

    // The jobs. Each reaches the player through its public calls and the references it is given.
    MediaPlayerAVFControls controls_;   // made in the constructor, wired once shared
    MediaPlayerAVFChapters chapters_{controls_.timeSlider()};
    MediaPlayerAVFTimecode timecode_{*this, exclusion_, controls_};   // its follow state and controls under renderLock_
    MediaPlayerAVFQuantize quantize_{*this, exclusion_, controls_, timecode_};
    MediaPlayerAVFTransport transport_{*this, exclusion_, controls_, timecode_, quantize_, settings_.hostSeconds, settings_.manualNudgeTimer};
    MediaPlayerAVFAttributes attributes_{*this, exclusion_, controls_};

    PLNotificationToken clockPluginsObserver_ = 0;
    PLNotificationToken timecodePrefObserver_ = 0;
    PLNotificationToken buttonImagesObserver_ = 0;
};
