#pragma once
// The step view's source over one sequencer's controller: copies of its tracks for the draw
// thread, the mouse's edits on its steps and rows, the view's state it keeps, and the controller's
// news for the view (as the controller's view delegate). Holds the controller weakly.
//
// Threads: the readers and the delegate's calls on any thread (copies, atomics); the edits on main.
#include "plugins/sequencing/StepSequencerViewSource.h"
#include "plugins/sequencing/models/StepSequencerViewDelegate.h"

#include <atomic>
#include <functional>
#include <memory>

class StepSequencerController;
class StepSequencerTrack;

class StepSequencerViewAdapter : public StepSequencerViewSource, public StepSequencerViewDelegate {
public:
    explicit StepSequencerViewAdapter(const std::weak_ptr<StepSequencerController>& controller);

    // Where edits are registered for undo (main); none: not undoable.
    void setUndoManagerProvider(std::function<PLUndoManager*()> provider) { undo_ = std::move(provider); }
    // Told (main) when the inspector's tables need a refresh.
    void setOnTablesNeedRefresh(std::function<void()> fn) { tablesNeedRefresh_ = std::move(fn); }

    // ---- StepSequencerViewSource
    QList<StepSequencerViewTrack> viewTracks() const override;
    int viewNumberOfSteps() const override;
    int viewCurrentStep() const override;
    void setStepValue(int track, int step, double value) override;
    void setStepActive(int track, int step, bool active) override;
    void setStepLocked(int track, int step, bool locked) override;
    void setRowColor(int track, int row, const QColor& color) override;
    void restoreSteps(const QString& address, const QList<StepSequencerViewStep>& steps) override;
    PLUndoManager* viewUndoManager() const override { return undo_ ? undo_() : nullptr; }
    bool viewTakeLayoutRequest() override { return layoutRequested_.exchange(false); }
    ViewState viewState() const override;
    void viewViewedTrackChanged(int track) override;
    void viewLastClickedTrackChanged(int track) override;
    bool viewSourceInspected() const override;
    void viewSourceRefreshInspector() override;

    // ---- StepSequencerViewDelegate
    void stepSequencerSpritesNeedUpdate() override { layoutRequested_.store(true); }
    void stepSequencerTrackStepsChanged(StepSequencerTrack*) override {}
    void stepSequencerTablesNeedRefresh() override;

    // The copy the view draws of one track.
    static StepSequencerViewTrack viewTrackOf(const StepSequencerTrack& track);

private:
    std::shared_ptr<StepSequencerTrack> trackAt(int index) const;

    std::weak_ptr<StepSequencerController> controller_;
    std::function<PLUndoManager*()> undo_;
    std::function<void()> tablesNeedRefresh_;
    std::atomic<bool> layoutRequested_{true};
};
