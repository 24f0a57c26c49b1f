#pragma once
// A self-contained transport with its own clock, for the timed plugins (the LFO, the step
// sequencer): rate, pause, reverse, loop modes over the time slider's in/out envelope, jumps,
// scratching and a duration, the time running free (seconds of the steady clock times the rate) or
// following the source picked in its clock picker ("quantized": measures of a clock's "Time", or
// seconds of a Timecode plugin's timecode), through a TimeCodeClockReceiver.
// Its controls are UI items; PLTransportControlsPanel (media/players/panels) shows them.
//
// Threads: made, snapshotted, switched and torn down on main; advanceTime() on the owner's control
// tick ("DSProc"), which reads the controls through their own locked accessors. timeMode, maxRate,
// currentTime and both durations are atomics. The clock's times arrive on the thread that
// publishes them (the tick too) and are kept under timeLock_, a leaf. The delegate is called with
// no lock held.
#include "control/routing/TimeCodeClockReceiver.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class ButtonUIObject;
class PopUpButtonUIObject;
class SliderUIObject;

// What an owner of a transport hears of it.
class TransportControlsDelegate {
public:
    virtual ~TransportControlsDelegate() = default;
    virtual void transCtrlTimeChanged() = 0;   // after every advance, on the advancing thread
    virtual void transCtrlQuantChanged() {}
    virtual void transCtrlRateChanged() {}
    virtual bool transCtrlFloatReceiverIsPathSafe(const QString& path) { (void)path; return true; }
};

// Posted when the class-wide button images were made again; whoever wears them dresses again.
inline const QString PLTransportButtonImagesReloadNotification = QStringLiteral("reloadTptButtonImagesNotification");

// "Posted" when the duration field's text or the units label change; object = the transport.
inline const QString PLTransportControlsFieldsChangedNotification = QStringLiteral("PLTransportControlsFieldsChangedNotification");

class PLTransportControls : public MirxObject,
                            public PLSliderDelegateProtocol,
                            public TimeCodeClockReceiverDelegate,
                            public std::enable_shared_from_this<PLTransportControls> {
public:
    using Ptr = std::shared_ptr<PLTransportControls>;
    // Seconds of a steady clock; the free-running time reads it (tests give their own).
    using TimeSource = std::function<double()>;

    static Ptr create(TimeSource now = {});
    ~PLTransportControls() override;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- controls
    std::shared_ptr<PopUpButtonUIObject> loopModePUB() const { return loopModePUB_; }
    std::shared_ptr<SliderUIObject> scratchSlider() const { return scratchSlider_; }
    std::shared_ptr<ButtonUIObject> pauseButton() const { return pauseButton_; }
    std::shared_ptr<SliderUIObject> timeSlider() const { return timeSlider_; }
    std::shared_ptr<ButtonUIObject> jumpBackButton() const { return jumpBackButton_; }
    std::shared_ptr<ButtonUIObject> jumpFwdButton() const { return jumpFwdButton_; }
    std::shared_ptr<SliderUIObject> jumpTimeSlider() const { return jumpTimeSlider_; }
    std::shared_ptr<ButtonUIObject> quantizeButton() const { return quantizeButton_; }
    std::shared_ptr<ButtonUIObject> syncButton() const { return syncButton_; }
    std::shared_ptr<PopUpButtonUIObject> clockPickerPUB() const { return clockPickerPUB_; }
    std::shared_ptr<ButtonUIObject> reverseButton() const { return reverseButton_; }
    std::shared_ptr<SliderUIObject> rateSlider() const { return rateSlider_; }
    // The duration field's text and the units label ("M:" or "S:"). Main thread.
    QString durationText() const;
    QString durationUnitsText() const;

    void setDelegate(const std::shared_ptr<TransportControlsDelegate>& delegate);   // held weakly
    std::shared_ptr<TransportControlsDelegate> delegate() const;

    // ---- state
    qint64 timeMode() const { return timeMode_.load(); }   // 0 free, 1 quantized, 2 set from outside
    void setTimeMode(qint64 mode);
    qint64 loopModeMask() const { return loopModeMask_.load(); }
    void setLoopModeMask(qint64 mask);
    double maxRate() const { return maxRate_.load(); }
    void setMaxRate(double rate);
    double durationInSeconds() const { return durationInSeconds_.load(); }
    void setDurationInSeconds(double seconds);
    double durationInMeasures() const { return durationInMeasures_.load(); }
    void setDurationInMeasures(double measures);
    // The SMPTE display: the time slider and the duration field show (and the field reads) their
    // seconds as timecode at SMPTEFPS (0 or less: 30). On while following a Timecode plugin.
    bool SMPTEMode() const { return SMPTEMode_.load(); }
    void setSMPTEMode(bool on);
    double SMPTEFPS() const { return SMPTEFPS_.load(); }
    void setSMPTEFPS(double fps);
    double currentTime() const { return currentTime_.load(); }
    void setCurrentTime(double time);
    double duration() const;         // the time slider's maximum range
    double normalizedTime() const;   // the time slider's position, 0...1
    double actualRate() const;       // the rate slider's value; reverse not applied
    // 1 while following a clock, 0 with none picked (or a timecode).
    qint64 clockTimeMode() const;
    // The picked source's kind: 0 none, 1 a clock, 2 a Timecode plugin.
    qint64 sourceTimeMode() const;
    std::shared_ptr<TimeCodeClockReceiver> timeSource() const { return timeSource_; }

    // ---- clock
    // One tick. On the owner's control tick.
    void advanceTime();
    // Time mode 2 only: shows `time` and tells the delegate; currentTime stays.
    void advanceToTime(double time);
    // A value of the followed source's time: measures of a clock, seconds of a timecode.
    void clockTimeUpdated(double time);

    // ---- actions (main)
    void timeUsed();
    void scratchUsed();
    void jumpBackUsed();
    void jumpFwdUsed();
    void quantizeUsed();
    void syncUsed();
    // Parses the typed duration: an expression, else a number; anything else is logged and the
    // field shows the duration it had.
    void measuresDurationUsed(const QString& text);
    // The picker's choice: "-" follows nothing, a clock's title its "Time", a timecode's title its
    // "Timecode" (or, as "Ref: ", its "Time since last ref").
    void clockPickerUsed();
    // Refills the picker from the clocks and timecodes, keeping the chosen one when it is still there.
    void refreshClockPicker();
    // Picks the first clock, when there is one.
    void selectFirstClock();

    // ---- the class-wide button images: PNGs of the resources, tinted from the theme, in six
    // slots under one lock (main thread). "PLRedrawButtonsNotification" empties them and posts
    // "reloadTptButtonImagesNotification", on which every transport dresses its buttons again.
    static constexpr int kButtonImageCount = 6;
    static const char* const kButtonImageNames[kButtonImageCount];
    // Fills the six slots again (a missing or unreadable image leaves its slot empty).
    static void loadButtonImageResources();
    // Empties the slots and asks every transport to dress its buttons again.
    static void buttonRedrawNotification();
    // The tile dictionary of a slot (0...5, in kButtonImageNames' order); empty when none.
    static QVariantMap buttonImageDict(int slot);
    // Loads the slots when the first is empty, then gives each button its dictionary.
    void reloadTptButtonImagesNotification();
    // The same for buttons of others that wear these images (the Timecode plugin's play/pause
    // and reset buttons), each paired with its slot.
    static void dressButtons(const std::vector<std::pair<int, ButtonUIObject*>>& buttons);

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void setUIItemDescription(const QString& description);

    // ---- the scratch slider's receiver latch
    void sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver) override;
    bool isReceiverPathSafe(PLNodeReceiver*, const QString&, SliderUIObjectProtocol*) override { return true; }

    // ---- the time source's delegate (values on the dispatching thread)
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) override;
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;

private:
    explicit PLTransportControls(TimeSource now);
    void _generalInit();
    void _wireActions();
    // 0 free-running seconds, 1 a clock's measures, 2 a timecode's seconds.
    void _applyPresentation(qint64 kind);
    void _setFields(const QString& duration, const QString& units);
    QString _secondsText(double seconds) const;   // timecode in SMPTE mode, else a number
    double _now() const;

    std::atomic<bool> deleted_{false};
    TimeSource now_;

    std::shared_ptr<PopUpButtonUIObject> loopModePUB_, clockPickerPUB_;
    std::shared_ptr<SliderUIObject> scratchSlider_, timeSlider_, jumpTimeSlider_, rateSlider_;
    std::shared_ptr<ButtonUIObject> pauseButton_, jumpBackButton_, jumpFwdButton_, quantizeButton_, syncButton_, reverseButton_;
    std::shared_ptr<TimeCodeClockReceiver> timeSource_;
    PLObserverToken clocksChangedToken_;
    PLObserverToken timecodesChangedToken_;
    PLObserverToken buttonImagesToken_;

    std::weak_ptr<TransportControlsDelegate> delegate_;
    mutable std::mutex delegateLock_;   // a leaf

    std::atomic<qint64> timeMode_{0};
    std::atomic<qint64> loopModeMask_{25};
    std::atomic<double> maxRate_{8.0};
    std::atomic<double> durationInSeconds_{10.0};
    std::atomic<double> durationInMeasures_{2.0};
    std::atomic<double> currentTime_{0.0};
    std::atomic<bool> SMPTEMode_{false};
    std::atomic<double> SMPTEFPS_{0.0};
    std::atomic<double> sourceFPS_{0.0};   // the followed timecode's last rate; 0 none yet
    std::atomic<bool> scratching_{false};
    bool pausedOnScratch_ = false;
    double scratchValInitialTime_ = 0;
    double scratchValInitialScratch_ = 0;

    mutable std::mutex timeLock_;   // a leaf: the stopwatch and the clock's times
    double stopwatchStart_ = 0;
    double lastClockTime_ = -1.0;
    double nextClockTime_ = -1.0;

    mutable std::mutex fieldsLock_;   // a leaf
    QString durationText_;
    QString durationUnitsText_;
};
