#pragma once
// What the mouse does on the step-sequencer grid, without the widget: the view hands each sprite
// action here (with the sprite's rectangle and the pointer, in the same units) and does what the
// reply says (pop up the track menu, lay out again, start the data-source drag, open the colour
// well). Values are set in the grid (Ctrl toggles steps on and off, Alt locks them), a gesture
// never leaves the track it started on, and a drag past the last step edits up to it and no
// further. The gesture's track is the target's lastClickedTrack, which the controller's track
// actions read.
//
// Each action reads the tracks from the target as they are then (a lock or a toggle made since
// the last layout counts); an index that names nothing makes the action do nothing.
//
// Threads: main (the view's mouse handling).
#include "plugins/sequencing/models/StepSequencerGeometry.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class StepSequencerMouse { Down = 1, Drag = 2, Up = 3, DoubleClick = 4, RightDown = 5, RightUp = 6 };

struct StepSequencerModifiers {
    bool command = false;   // Ctrl: toggle steps on and off
    bool option = false;    // Alt: lock and unlock steps
};

// The grid's state and tracks, as the view (or a test) keeps them.
class StepSequencerGridTarget {
public:
    virtual ~StepSequencerGridTarget() = default;
    virtual int viewedTrack() const = 0;   // -1: all tracks
    virtual void setViewedTrack(int track) = 0;
    virtual int lastClickedTrack() const = 0;
    virtual void setLastClickedTrack(int track) = 0;
    virtual bool drawMode() const = 0;
    virtual int trackCount() const = 0;
    // The track as it is now; none for an index that names no track.
    virtual std::optional<StepSequencerGeometry::TrackInput> gridTrack(int track) const = 0;
    // Its node's full name; empty when it has none.
    virtual QString gridTrackAddress(int track) const = 0;
    virtual void setStepValue(int track, int step, double value) = 0;
    virtual void setStepActive(int track, int step, bool active) = 0;
    virtual void setStepLocked(int track, int step, bool locked) = 0;
    virtual void setRowColor(int track, int row, const QColor& color) = 0;
};

class StepSequencerGridEditor {
public:
    enum class Reply { None, ShowContextMenu, Relayout, BeginDataSourceDrag, OpenColorWell };

    // The target outlives the editor.
    explicit StepSequencerGridEditor(StepSequencerGridTarget& target) : target_(target) {}

    // The background sprite: ends the gesture; a right mouse up shows the track menu.
    Reply backgroundAction(StepSequencerMouse action);
    // An info sprite (`index` its track, or its row when one track is shown).
    // `rightGesture`: the gesture began with a right mouse down; `dragRunning`: a data-source
    // drag is under way.
    Reply infoAction(StepSequencerMouse action, int index, bool rightGesture, bool dragRunning);
    // The grid sprite at `r`, the pointer at `p`.
    Reply gridAction(StepSequencerMouse action, const QRectF& r, const QPointF& p, StepSequencerModifiers modifiers);

    // The colour well's colour for the row it was opened on.
    void colorWellUsed(const QColor& color);
    // The colour the well opens with (invalid when no colour row was clicked).
    QColor clickedRowColor() const;

    // What a data-source drag of the viewed (or else the clicked) track carries: receiver kind →
    // receiver snapshot listening to the track's node; empty when there is no such track.
    QVariantMap dataSourceDragContent() const;

    int clickedRowIndex() const { return clickedRowIndex_; }
    int draggedRowIndex() const { return draggedRowIndex_; }
    int lastClickedStep() const { return lastClickedStep_; }

private:
    StepSequencerGridTarget& target_;
    int clickedRowIndex_ = -1;
    int draggedRowIndex_ = -1;
    int lastClickedStep_ = -1;
};
