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
// Locks, in this order: renderLock_ (recursive; every use of the holder that must not interleave
// with rendering, and the transport and nudge state), then audioLock_ (recursive; with
// renderLock_ while a load swaps or configures the holder). fileLock_, the pool's lock,
// syncSourceLock_ and syncFieldLock_ are leaves: short, nothing called out while
// held (the pool's also under the two above, to record a stamp). The holder is swapped atomically
// under renderLock_, so the render path reads it without a lock. unload() never runs under
// the pool's lock.
// renderLock_ is taken through RenderExclusion, which also keeps the render pass off while it is
// held: the pass takes no lock, and skips its frame (the last one stays up) while a holder of
// renderLock_ works, which in turn waits for a pass in flight to leave. Slider reads that only
// feed bounds are made before renderLock_ is taken.
//
// Teardown: prepareToBeDeleted (main), then release.
#include "control/routing/TimeCodeClockReceiver.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/MediaPlayer.h"
#include "media/players/movie/MediaPlayerAVFChapters.h"
#include "media/players/movie/MediaPlayerAVFHolderPool.h"
#include "media/players/movie/MediaPlayerAVFTimecode.h"
#include "media/players/movie/MovieTimecodeFollow.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/NotificationCenterTypes.h"
#include "ui/controls/models/ScratchSliderProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/slider/ScratchNudgeGesture.h"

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
class SerialQueue;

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
    double durationInMeasures() const { return durationInMeasures_.load(); }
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
    QString quantizeSourceName() const;

    // The controls' items (any thread; never null).
    std::shared_ptr<SliderUIObjectProtocol> timeSlider() const { return timeSlider_; }
    std::shared_ptr<SliderUIObjectProtocol> jumpTimeSlider() const { return jumpTimeSlider_; }
    std::shared_ptr<SliderUIObjectProtocol> rateSlider() const { return rateSlider_; }
    std::shared_ptr<SliderUIObjectProtocol> scratchSlider() const { return scratchSlider_; }
    std::shared_ptr<ButtonUIObjectProtocol> setInBtn() const { return setInBtn_; }
    std::shared_ptr<ButtonUIObjectProtocol> resetInBtn() const { return resetInBtn_; }
    std::shared_ptr<ButtonUIObjectProtocol> setOutBtn() const { return setOutBtn_; }
    std::shared_ptr<ButtonUIObjectProtocol> resetOutBtn() const { return resetOutBtn_; }
    std::shared_ptr<ButtonUIObjectProtocol> playPauseButton() const { return playPauseButton_; }
    std::shared_ptr<ButtonUIObjectProtocol> reverseButton() const { return reverseButton_; }
    std::shared_ptr<ButtonUIObjectProtocol> jumpFwdButton() const { return jumpFwdButton_; }
    std::shared_ptr<ButtonUIObjectProtocol> jumpBackButton() const { return jumpBackButton_; }
    std::shared_ptr<ButtonUIObjectProtocol> quantizedPlaybackButton() const { return quantizedPlaybackButton_; }
    std::shared_ptr<ButtonUIObjectProtocol> clockSyncButton() const { return clockSyncButton_; }
    std::shared_ptr<PopUpButtonUIObjectProtocol> loopModePopUpButton() const { return loopModePopUpButton_; }
    std::shared_ptr<PopUpButtonUIObjectProtocol> jumpTimeUnitButton() const { return jumpTimeUnitButton_; }
    std::shared_ptr<PopUpButtonUIObjectProtocol> clockPickerButton() const { return clockPickerButton_; }
    // The waveform behind the time slider (views attach to it).
    std::shared_ptr<MovieTimeSliderWaveform> timeSliderWaveform() const { return timeSliderWaveform_; }
    // The time slider's SMPTE display (the slider item shows its time and reads typed time so).
    bool timeSliderSMPTEMode() const { return timeSliderSMPTEMode_.load(); }
    int timeSliderSMPTEFPS() const { return timeSliderSMPTEFPS_.load(); }

    // ---- Readouts (any thread; 0 once torn down)
    double duration() const override { return durationInSeconds_.load(); }
    double currentTime() const override;
    double timeRemaining() const override;
    double normalizedAdjustedCurrentTime() const;
    double actualRate() const;

    // ---- Transport (panel actions on main unless noted; every holder call under renderLock_)
    void loopModePopUpButtonUsed();
    // Pause, reverse, rate and, quantized to a clock, the factor that plays the in/out span in
    // durationInMeasures measures; not sent while something else owns the playhead.
    void rateSliderUsed();
    void timeSliderUsed();   // seeks to the time slider's value
    void jumpTimeUnitButtonUsed();
    void jumpButtonUsed(bool forward);
    enum class InOut { setIn, resetIn, setOut, resetOut };
    void inOutBtnUsed(InOut which);
    void scratchSliderUsed();   // the scratch value while the receiver latch is engaged
    // Slider delegate of the time and scratch sliders.
    void sliderPropertyDidChange(SliderUIObjectProtocol* slider, int property) override;
    void sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver) override;
    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;
    // Mouse scratching (main) and nudges (any thread: queued on the nudge queue) of the scratch
    // slider; the control may be null.
    void scratchSliderBeganScratching(ScratchSliderControlProtocol* control = nullptr) override;
    void scratchSliderScratchedToTime(ScratchSliderControlProtocol* control, double seconds) override;
    void scratchSliderScratchedToTime(double seconds) { scratchSliderScratchedToTime(nullptr, seconds); }
    void scratchSliderEndedScratching(ScratchSliderControlProtocol* control = nullptr) override;
    bool scratchSliderTakesNudges() const override { return true; }
    void scratchSliderNudgedByTime(ScratchSliderControlProtocol* control, double seconds) override;
    void scratchSliderNudgedByTime(double seconds) { scratchSliderNudgedByTime(nullptr, seconds); }

    // Transport state (any thread).
    bool scratchingViaReceiver() const;
    bool mouseScratching() const;
    bool hostOwnsPlayhead() const;
    bool nudgeActive() const;
    bool nudgeTimerArmed() const { return nudgeTimerArmed_.load(); }

    // Internal steps, public for the tests that drive them.
    bool _resyncScratchReceiverLatch();   // YES when it released the latch
    void _updateHostOwnsPlayhead();
    void _scratchNudgePress(double seconds);   // nudge queue
    void _scratchNudgeTick();                  // nudge queue (the timer's handler)
    void _flushNudgeQueue();                   // waits for what the nudge queue holds

    // ---- Attributes (main thread or the file player's load path)
    FileAttributeDescriptorList fileAttributes() const override;
    QStringList orderedAttributeKeys() const override;
    QVariant valueForAttributeKey(const QString& key) const override;
    void setValue(const QVariant& value, const QString& forAttributeKey) override;
    void loadAttributesFromDictionary(const QVariantMap& dict) override;
    QVariant valueForKeyPath(const QString& keyPath) const override;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath) override;
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const override;
    // The in/out points as {"timeDict", "durationDict"} at the holder's time scale; null without
    // a holder. Setting moves the time slider's envelope (and through it the holder's points).
    QVariant selection() const;
    void setSelection(const QVariantMap& range);
    void setDurationInMeasures(double measures);
    double tcStartTime() const { return timecode_.startTime(); }
    void setTcStartTime(double t);
    void setQuantizeSourceName(const QString& name);
    QVariant legacyQuantizedClockIndex() const;   // invalid outside clock mode
    void setLegacyQuantizedClockIndex(const QVariant& index);
    // A file holding only the legacy clock index gets the clock's name as "qpSrc".
    void _upgradeLegacyClockAttributeForFile(const std::shared_ptr<PLFile>& file);

    // ---- Quantizing (main thread)
    void quantizedPlaybackButtonUsed();
    void clockPickerButtonUsed();
    void quantizeSyncButtonUsed();
    void durationInMeasuresTextFieldUsed(const QString& text);
    // The clock list changed: the picker is refilled and the source re-applied.
    void clockPluginsChanged();
    void computeDurationInMeasures();
    // 1 for counts below 1.5 (and NaN, infinities), else the nearest even number.
    static double quantizedMeasureCountForMeasures(double measures);
    qint64 appliedSyncMode() const;
    // The measure-count field and its units label as the panel shows them.
    struct SyncField {
        QString units;
        QString text;
        bool editable = true;
    };
    SyncField syncField() const;

    // ---- Timecode follow (MediaPlayerAVFTimecode): with quantized playback on and a Timecode
    // plugin picked, the playhead follows the plugin's timecode instead of the movie's rate.
    // Values arrive on the thread that delivers the plugin's data and only touch the follow's
    // input; the render upkeep consumes the newest; enter, exit and relock run on main under
    // renderLock_.
    std::shared_ptr<TimeCodeClockReceiver> timeSource() const { return timeSource_; }
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double value) override;
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) override;
    bool _wantsTimecodeFollow() const;
    void _enterTimecodeFollow();
    void _exitTimecodeFollow();
    void _relockTimecodeFollow();
    bool timecodeFollowing() const;
    bool timecodeClampedBlack() const;
    double timecodeFollowTime() const;
    double tcSourceFPS() const { return timecode_.sourceFPS(); }

    // ---- Chapters: {"time": seconds, "title": string}, tied to the time slider's marks
    void setChapters(const QVariantList& chapters) { chapters_->set(chapters); }
    QVariantList chapters() const { return chapters_->list(); }
    void updateMovieChaptersToSliderMarks() { chapters_->followSliderMarks(durationInSeconds_.load()); }
    // Empty when none has exactly that time.
    QVariantMap chapterClosestToTime(double t) const { return chapters_->closestToTime(t); }

private:
    // The items the load, render and readout paths read, published once wired and cleared at
    // teardown.
    struct PanelItems {
        std::shared_ptr<SliderUIObjectProtocol> time, rate;
        std::shared_ptr<ButtonUIObjectProtocol> playPause, reverse, quantizedPlayback;
        std::shared_ptr<PopUpButtonUIObjectProtocol> loopMode;
    };

    void generalInit();
    void _makeControls();
    void _wireControls();
    std::shared_ptr<MediaPlayerAVF> sharedAVF();
    std::shared_ptr<MediaPlayerAVFFileLink> fileLink() const;
    double hostSecondsNow() const { return settings_.hostSeconds(); }
    bool admissionHeldNow() const { return settings_.admissionHeld(); }

    void _setPlayerHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder);
    // The nudge, under renderLock_.
    void _armNudgeTimer();
    void _disarmNudgeTimer();
    void _scheduleNudgeTick(quint64 generation);
    void _cancelScratchNudgeReleasingEngine(bool release);
    void _abortScratchNudge();
    bool _abortScratchNudgeWasOnReversedLeg(bool* wasOnReversedLeg);
    void _clearNudgeState();
    uint64_t _hostTicksNow() const;
    // The clock the picker names, or null.
    std::shared_ptr<MovieClockEngine> _pickedClock() const;
    // (out - in) / (measure x durationInMeasures) when quantized to a clock; 1 otherwise.
    double _quantizeFactor() const;
    void _clockPickerUsedByHand();
    // A slider's ranged value set at once, past any smoothing ramp.
    static void _setRangedAtOnce(SliderUIObjectProtocol& slider, double ranged, bool andOutput);
    void _refillClockPicker();
    void _clockPickerSelectionUsed();   // the picker used by hand or by a restore
    void _syncSourceChanged();
    void _refreshSyncParameterField();
    void _setSyncField(SyncField field);
    void _holderFinishedLoad(PLMoviePlayerHolder* holder, const QString& path,
                             const PLMoviePlayerHolderLoadToken& loadToken, const char* kind);
    void _finishLoadingFile();
    void _followPlayheadForDisplay();
    void _installReadyHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder);
    std::shared_ptr<const PanelItems> panelItems() const { return panelItems_.load(); }

    Settings settings_;

    std::atomic<bool> isLoading_{false};
    std::atomic<bool> renderedFirstFrame_{false};
    std::atomic<double> durationInSeconds_{0.0};
    std::atomic<double> nativeFPS_{1.0};
    std::atomic<double> durationInMeasures_{-1.0};
    std::atomic<int64_t> timecodeFollowMode_{0};

    mutable std::recursive_mutex renderLock_;
    // renderLock_ taken (or tried), with the render pass kept off while it is held.
    class RenderExclusion {
    public:
        explicit RenderExclusion(const MediaPlayerAVF& player) : player_(player) { lock(); }
        RenderExclusion(const MediaPlayerAVF& player, std::try_to_lock_t);
        ~RenderExclusion();
        RenderExclusion(const RenderExclusion&) = delete;
        RenderExclusion& operator=(const RenderExclusion&) = delete;
        void lock();
        void unlock();
        bool owns_lock() const { return owns_; }

    private:
        void enter();
        const MediaPlayerAVF& player_;
        bool owns_ = false;
    };
    mutable std::atomic<int> renderExclusions_{0};   // RenderExclusions held
    std::atomic<bool> passInFlight_{false};          // a render pass reads the holder
    mutable std::recursive_mutex audioLock_;

    PLPublished<PLMoviePlayerHolder> playerHolder_;   // published under renderLock_; a pass's copy is never the last
    std::shared_ptr<PLMoviePlayerHolder> movHolder_;   // under renderLock_

    mutable std::mutex fileLock_;   // leaf: the two below
    std::shared_ptr<PLFile> currentFile_;
    std::optional<QVariantMap> attribDictForFileBeingLoaded_;

    MediaPlayerAVFHolderPool pool_{*this};

    // The transport controls' items: made in the constructor, only read afterwards.
    std::shared_ptr<SliderUIObjectProtocol> timeSlider_, jumpTimeSlider_, rateSlider_, scratchSlider_;
    std::shared_ptr<ButtonUIObjectProtocol> setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_, playPauseButton_, reverseButton_,
        jumpFwdButton_, jumpBackButton_, quantizedPlaybackButton_, clockSyncButton_;
    std::shared_ptr<PopUpButtonUIObjectProtocol> loopModePopUpButton_, jumpTimeUnitButton_, clockPickerButton_;
    std::atomic<std::shared_ptr<const PanelItems>> panelItems_;
    std::shared_ptr<MovieTimeSliderWaveform> timeSliderWaveform_;   // made with the time slider
    std::atomic<bool> timeSliderSMPTEMode_{false};
    std::atomic<int> timeSliderSMPTEFPS_{30};
    // The sync source (main thread and the load path's attributes): the clock to reselect (its
    // desired receiver name), whether anyone chose one, and the picked source's kind (0 none,
    // 1 clock, 2 timecode).
    mutable std::mutex syncSourceLock_;   // leaf: the three below
    QString desiredClockName_;
    bool sourceWasChosen_ = false;
    qint64 syncTimeMode_ = 0;

    // ---- Transport state, under renderLock_
    bool scratchingViaReceiver_ = false;
    double scratchValInitialTime_ = 0;
    double scratchValInitialScratch_ = 0;
    bool mouseScratching_ = false;
    bool hostOwnsPlayhead_ = false;
    bool tcYieldToGesture_ = false;
    ScratchNudgeGesture nudgeGesture_;
    bool nudgeActive_ = false;
    bool nudgeOwnsEngine_ = false;
    std::weak_ptr<PLMoviePlayerHolder> nudgeHolder_;
    double nudgeBaseRate_ = 0;
    bool nudgeResumeReversed_ = false;
    double nudgePos_ = 0;
    double nudgeLastTick_ = 0;
    std::unique_ptr<SerialQueue> nudgeQueue_;
    std::atomic<quint64> nudgeTimerGeneration_{0};
    std::atomic<bool> nudgeTimerArmed_{false};
    std::atomic<bool> nudgeTimerCancelled_{false};

    // ---- Quantizing and attributes
    qint64 appliedSyncMode_ = 0;           // under renderLock_
    std::optional<QString> appliedSyncName_;
    std::shared_ptr<TimeCodeClockReceiver> timeSource_;   // made with the controls
    MediaPlayerAVFTimecode timecode_;   // its follow state and controls under renderLock_
    void _refreshTcControls();                       // main: the controls as follow reads them
    bool pickerUpdating_ = false;                    // main: our own choice on timeSource_
    void _selectTimeSource(const QString& title);    // main
    mutable std::mutex syncFieldLock_;   // leaf
    SyncField syncField_{QStringLiteral("M:"), QString(), true};

    std::unique_ptr<MediaPlayerAVFChapters> chapters_;   // made with the time slider
    PLNotificationToken clockPluginsObserver_ = 0;
    PLNotificationToken timecodePrefObserver_ = 0;
    PLNotificationToken buttonImagesObserver_ = 0;
};
