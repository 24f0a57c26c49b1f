#pragma once
// Quantized playback of the movie player: the movie's in/out span plays in a whole number of
// measures of a clock plugin (the transport scales the rate by factor()), or, with a Timecode
// plugin picked, the playhead follows its timecode. Holds the sync source picker's state (the
// clock to reselect, whether anyone chose one, the picked source's kind), the source applied to
// the transport, the time-source receiver, the measure count and the measure-count field the
// panel shows. The player owns it and keeps the calls its callers use; it reaches the player
// through its public calls.
//
// Threads: main, and the load path's attributes. The applied source sits under the player's
// render exclusion; the picker state and the field behind leaf locks of their own (nothing is
// called out while they are held).
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class MediaPlayerAVF;
class MediaPlayerAVFControls;
class MediaPlayerAVFRenderExclusion;
class MediaPlayerAVFTimecode;
class MovieClockEngine;
class TimeCodeClockReceiver;
class TimeCodeClockReceiverDelegate;

class MediaPlayerAVFQuantize {
public:
    // The measure-count field and its units label as the panel shows them.
    struct SyncField {
        QString units;
        QString text;
        bool editable = true;
    };

    // All non-owning: `player` owns this and the others.
    MediaPlayerAVFQuantize(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion, const MediaPlayerAVFControls& controls,
                           MediaPlayerAVFTimecode& timecode);
    ~MediaPlayerAVFQuantize();

    // Makes the time-source receiver (reporting to `delegate`), fills the picker and applies the
    // source (main, once the controls are wired).
    void start(const std::weak_ptr<TimeCodeClockReceiverDelegate>& delegate);
    void prepareToBeDeleted();
    const std::shared_ptr<TimeCodeClockReceiver>& timeSource() const { return timeSource_; }
    // The receiver's own report: not one of this picker's choices.
    bool pickerUpdating() const { return pickerUpdating_; }

    double durationInMeasures() const { return durationInMeasures_.load(); }
    // As given (the load path's attributes, a reset), and the field follows.
    void setDurationInMeasures(double measures);
    // A new file: no measure count until one is computed.
    void forgetDurationInMeasures() { durationInMeasures_.store(-1.0); }
    void computeDurationInMeasures();
    static double quantizedMeasureCountForMeasures(double measures);
    void durationInMeasuresTextFieldUsed(const QString& text);
    SyncField syncField() const;

    qint64 appliedSyncMode() const;
    bool wantsTimecodeFollow() const;
    // The clock the picker names, or null.
    std::shared_ptr<MovieClockEngine> pickedClock() const;
    // (out - in) / (measure x durationInMeasures) when quantized to a clock; 1 otherwise.
    double factor() const;

    void clockPickerButtonUsed();
    void clockPickerUsedByHand();
    void clockPickerSelectionUsed();   // the picker used by hand or by a restore
    void clockPluginsChanged();
    void quantizeSyncButtonUsed();
    QString quantizeSourceName() const;
    void setQuantizeSourceName(const QString& name);
    // A reset: nobody chose a source (the first clock is followed again once the selection is used).
    void forgetChosenSource();
    // A snapshot's "desiredClockName" (a string; anything else leaves the source as it is).
    void restoreDesiredClockName(const QVariant& desired);

private:
    void refillClockPicker();
    void syncSourceChanged();
    void refreshSyncParameterField();
    void setSyncField(SyncField field);
    void selectTimeSource(const QString& title);

    MediaPlayerAVF& player_;
    const MediaPlayerAVFRenderExclusion& exclusion_;
    const MediaPlayerAVFControls& controls_;
    MediaPlayerAVFTimecode& timecode_;

    std::atomic<double> durationInMeasures_{-1.0};
    // The sync source: the clock to reselect (its desired receiver name), whether anyone chose
    // one, and the picked source's kind (0 none, 1 clock, 2 timecode).
    mutable std::mutex syncSourceLock_;   // leaf: the three below
    QString desiredClockName_;
    bool sourceWasChosen_ = false;
    qint64 syncTimeMode_ = 0;
    // The source the transport follows, under the render exclusion.
    qint64 appliedSyncMode_ = 0;
    std::optional<QString> appliedSyncName_;
    std::shared_ptr<TimeCodeClockReceiver> timeSource_;
    bool pickerUpdating_ = false;   // main: our own choice on timeSource_
    mutable std::mutex syncFieldLock_;   // leaf
    SyncField syncField_{QStringLiteral("M:"), QString(), true};
};
