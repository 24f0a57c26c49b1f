#pragma once
// What a data-looper track model tells its strip (DataLooperTrack) and asks of its recorder (the
// looper's engine). Callbacks come on the thread that caused them, mostly the control tick
// ("DSProc"), with no model lock held; an implementation must not block and hands interface work
// to main itself.
#include <QString>

#include <cstdint>

class DataLooperTrackModel;

class DataLooperTrackModelDelegate {
public:
    virtual ~DataLooperTrackModelDelegate() = default;
    // Asked before a recording mode may start.
    virtual bool trackModelIsLocked(DataLooperTrackModel* model)
    {
        (void)model;
        return false;
    }
    // After every effective mode change.
    virtual void trackModelModeChanged(DataLooperTrackModel* model, std::int64_t newMode, std::int64_t oldMode)
    {
        (void)model;
        (void)newMode;
        (void)oldMode;
    }
    // A mode change was refused: show the model's mode again.
    virtual void trackModelNeedsModePUBSync(DataLooperTrackModel* model) { (void)model; }
    virtual void trackModelDataDidChange(DataLooperTrackModel* model) { (void)model; }
    // The status label changed without a mode change (a take began after waiting, a stop is due).
    virtual void trackModelStatusDidChange(DataLooperTrackModel* model) { (void)model; }
    // Every tick that published, with the value published.
    virtual void trackModelPublishedValue(DataLooperTrackModel* model, double value)
    {
        (void)model;
        (void)value;
    }
};

// The looper a track records for: its name (the first part of every track's address) and its
// options. Any thread; answers without waiting (the options are atomics), so a model may ask
// while holding its own lock.
class DataLooperRecorder {
public:
    virtual ~DataLooperRecorder() = default;
    virtual QString pluginName() const = 0;
    virtual bool waitToStart() const { return false; }
    virtual bool continueRecording() const { return false; }
    virtual bool truncateFlag() const { return true; }
    virtual double truncateThreshold() const { return 0.5; }
    virtual std::int64_t clockBeatsPerMeasure() const { return 4; }
    virtual std::int64_t clockBeatDivisions() const { return 1; }
    // Shows the track of that name (the track picker); nothing by default.
    virtual void selectTrackNamed(const QString& name) { (void)name; }
};
