#pragma once
// What a step sequencer's controller tells the view that draws it (StepSequencerGLView) and the
// inspectors, through one delegate held weakly (setViewDelegate). Every call is optional and may
// come on any thread with no model lock held: the view only notes what it must do (an atomic flag,
// a queued repaint) and does it on its own thread. Nothing here may block or allocate when it is
// called from the control tick (currentStepChanged).
//
// The view reads everything else itself, each frame, through the controller's data-source
// operations (tracksForStepSequencerView, numberOfStepsForStepSequencerView,
// currentStepForStepSequencerView) and each track's vertexArrayNeedsUpdate flag.
#include <cstdint>

class StepSequencerTrack;

class StepSequencerViewDelegate {
public:
    virtual ~StepSequencerViewDelegate() = default;

    // Tracks were added, removed, retyped or mutated, the step count or the viewed track changed:
    // lay the sprites out again (setSpritesNeedUpdate: YES).
    virtual void stepSequencerSpritesNeedUpdate() {}
    // A step of this track changed (its value, flags or receiver, or the track's rows): its
    // geometry is stale (the track's vertexArrayNeedsUpdate is already set).
    virtual void stepSequencerTrackStepsChanged(StepSequencerTrack* track) { (void)track; }
    // The current step changed (on the control tick: note it and repaint later, nothing more).
    virtual void stepSequencerCurrentStepChanged(std::int32_t step) { (void)step; }
    // A local preset is being applied: stop and restart drawing around it.
    virtual void stepSequencerPauseDrawing() {}
    virtual void stepSequencerResumeDrawing() {}
    // The "Step Sequencer Controls" inspector's tables need a refresh (the controller is
    // inspected and its tracks, steps or receivers changed).
    virtual void stepSequencerTablesNeedRefresh() {}
};
