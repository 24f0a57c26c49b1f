#pragma once
// What the mouse does on the step-sequencer grid, without the widget: the view hands each sprite
// action here (with the sprite's rectangle and the pointer, in the same units) and does what the
// reply says (pop up the track menu, lay out again, start the data-source drag, open the colour
// well). Values are set in the grid (Ctrl toggles steps on and off, Alt locks them), a gesture
// never leaves the track it started on, and a drag past the last step edits up to it and no
// further. The gesture's track is the controller's lastClickedTrack, which its track actions read.
//
// Indices (track, step, row) are into the view's copy of the tracks from its last layout; one that
// names nothing makes the action do nothing.
//
// Threads: main (the view's mouse handling). Holds the controller weakly.
#include "plugins/sequencing/models/StepSequencerController.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <memory>

enum class StepSequencerMouse { Down = 1, Drag = 2, Up = 3, DoubleClick = 4, RightDown = 5, RightUp = 6 };

struct StepSequencerModifiers {
    bool command = false;   // Ctrl: toggle steps on and off
    bool option = false;    // Alt: lock and unlock steps
};

class StepSequencerGridEditor {
public:
    using TrackPtr = StepSequencerTrack::Ptr;
    enum class Reply { None, ShowContextMenu, Relayout, BeginDataSourceDrag, OpenColorWell };

    explicit StepSequencerGridEditor(const std::weak_ptr<StepSequencerController>& controller);

    // The background sprite: ends the gesture; a right mouse up shows the track menu.
    Reply backgroundAction(StepSequencerMouse action);
    // An info sprite (`index` its track, or its row when one track is shown).
    // `rightGesture`: the gesture began with a right mouse down; `dragRunning`: a data-source
    // drag is under way.
    Reply infoAction(StepSequencerMouse action, int index, const QList<TrackPtr>& tracks, bool rightGesture, bool dragRunning);
    // The grid sprite at `r`, the pointer at `p`.
    Reply gridAction(StepSequencerMouse action, const QRectF& r, const QPointF& p, StepSequencerModifiers modifiers,
                     const QList<TrackPtr>& tracks);

    // The colour well's colour for the row it was opened on.
    void colorWellUsed(const QColor& color, const QList<TrackPtr>& tracks);
    // The colour the well opens with (invalid when no colour row was clicked).
    QColor clickedRowColor(const QList<TrackPtr>& tracks) const;

    // What a data-source drag of the viewed (or else the clicked) track carries: receiver kind →
    // receiver snapshot listening to the track's node; empty when there is no such track.
    QVariantMap dataSourceDragContent(const QList<TrackPtr>& tracks) const;

    int clickedRowIndex() const { return clickedRowIndex_; }
    int draggedRowIndex() const { return draggedRowIndex_; }
    int lastClickedStep() const { return lastClickedStep_; }

private:
    std::shared_ptr<StepSequencerController> controller() const { return controller_.lock(); }

    std::weak_ptr<StepSequencerController> controller_;
    int clickedRowIndex_ = -1;
    int draggedRowIndex_ = -1;
    int lastClickedStep_ = -1;
};
