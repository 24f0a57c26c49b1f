#pragma once
// What the step view reads and edits of its sequencer, in the view's own terms: a copy of each
// track as it is now (type, rows, fade, the steps' values and flags, what it published last) and
// the few edits the mouse makes. The plugin answers it over its engine; tests answer it with a
// plain table.
//
// Threads: tracks(), numberOfSteps() and currentStep() from the sprite draw thread (copies, never
// waiting on the tick); the edits and inspection from main.
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

class PLUndoManager;

struct StepSequencerViewStep {
    double value = 0;
    bool active = true;
    bool locked = false;
    bool operator==(const StepSequencerViewStep&) const = default;
};

struct StepSequencerViewTrack {
    std::int64_t type = 2;         // 1 Number, 2 Index, 4 Boolean, 64 Color, 128 String
    int rows = 0;                  // the rows' count (M)
    double fadeTime = 0;
    bool publishNormalizedValues = false;
    double lastPublishedValue = 0;
    QColor lastPublishedColor;
    QString nodeName;              // "Track 1"
    QString address;               // "/Step Sequencer/Track 1"
    QList<QColor> rowColors;       // a colour track's rows
    QList<StepSequencerViewStep> steps;
};

class StepSequencerViewSource {
public:
    virtual ~StepSequencerViewSource() = default;

    // ---- reading (any thread)
    virtual QList<StepSequencerViewTrack> viewTracks() const = 0;
    virtual int viewNumberOfSteps() const = 0;
    virtual int viewCurrentStep() const = 0;

    // ---- edits (main). Indices out of range do nothing.
    virtual void setStepValue(int track, int step, double value) = 0;
    virtual void setStepActive(int track, int step, bool active) = 0;
    virtual void setStepLocked(int track, int step, bool locked) = 0;
    virtual void setRowColor(int track, int row, const QColor& color) = 0;
    // The steps of the track at `address` back as they were (what an undo restores); nothing when
    // no track has that address any more.
    virtual void restoreSteps(const QString& address, const QList<StepSequencerViewStep>& steps) = 0;
    // Where the view's edits are registered for undo; none: not undoable.
    virtual PLUndoManager* viewUndoManager() const { return nullptr; }

    // ---- the view's state kept by the model (viewed track -1: all; the track last clicked)
    struct ViewState {
        int viewedTrack = -1;
        bool drawMode = false;
        bool drawValueLabels = true;
    };
    // Any thread. True once per change of the tracks, the step count or the state above since the
    // last call: the view lays out again.
    virtual bool viewTakeLayoutRequest() { return false; }
    virtual ViewState viewState() const { return {}; }
    // Main: the view's own changes (a double click shows a track alone; a click picks a track).
    virtual void viewViewedTrackChanged(int track) { (void)track; }
    virtual void viewLastClickedTrackChanged(int track) { (void)track; }

    // ---- inspection (main)
    virtual bool viewSourceInspected() const { return false; }
    virtual void viewSourceRefreshInspector() {}
};
