/*
 * Keeps the editor's working copy of one track's samples and warp points, and turns each finished
 * edit into an undo step. Edits arrive at editCompleteLoadTrackVals, which registers the replaced
 * lists for undo, loads the model, then stores the new lists and fires the change callback. A
 * finished recording takes the same path through trackModeChanged. Calls to the track, its model,
 * the undo manager and the callback are made with lock_ released, since it is a leaf lock and
 * guards only the track pointer and the two lists.
 */
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"

#include "ui/workspace/models/PLUndoManager.h"

#include <algorithm>
#include <cmath>

DataLooperTrackEditorModel::Ptr DataLooperTrackEditorModel::create(PLUndoManager* undo)
{
    return std::make_shared<DataLooperTrackEditorModel>(undo);
}

DataLooperTrackEditorModel::DataLooperTrackEditorModel(PLUndoManager* undo) : undo_(undo) {}

DataLooperTrackEditorModel::~DataLooperTrackEditorModel()
{
    // The manager identifies the steps by this object's address, so they go before that address
    // stops being valid.
    removeUndoActions();
    if (const auto t = track(); t && t->trackDelegate().get() == this)
        t->setTrackDelegate({});
}

void DataLooperTrackEditorModel::setUndoManager(PLUndoManager* undo)
{
    // Must precede the assignment: the steps sit in the old manager, which can no longer be
    // reached once undo_ is replaced.
    removeUndoActions();
    undo_ = undo;
}

void DataLooperTrackEditorModel::removeUndoActions()
{
    if (undo_)
        undo_->removeAllActionsWithTarget(this);
}

void DataLooperTrackEditorModel::setChangedCallback(std::function<void()> fn) { changedFn_ = std::move(fn); }

void DataLooperTrackEditorModel::changed()
{
    if (changedFn_)
        changedFn_();
}

void DataLooperTrackEditorModel::setTrack(const DataLooperTrack::Ptr& track)
{
    // The steps hold samples of the track being left; undoing one after the switch would load them
    // into the new track.
    removeUndoActions();
    DataLooperTrack::Ptr old;
    {
        std::lock_guard g(lock_);
        old = std::exchange(track_, track);
    }
    // The old track is released only if this editor is still its delegate, so another editor that
    // has taken it over keeps it.
    if (old && old != track && old->trackDelegate().get() == this)
        old->setTrackDelegate({});
    DataLooperTrackValues vals;
    if (track) {
        // shared_from_this needs the model to be owned by a shared_ptr already, as create()
        // arranges.
        track->setTrackDelegate(std::static_pointer_cast<DataLooperTrackDelegate>(shared_from_this()));
        vals = track->model()->trackVals().lockCopy();
    }
    {
        std::lock_guard g(lock_);
        trackVals_ = std::move(vals);
        warpLineVals_.clear();
    }
    changed();
}

DataLooperTrack::Ptr DataLooperTrackEditorModel::track() const
{
    std::lock_guard g(lock_);
    return track_;
}

DataLooperTrackValues DataLooperTrackEditorModel::trackVals() const
{
    std::lock_guard g(lock_);
    return trackVals_;
}

DataLooperTrackValues DataLooperTrackEditorModel::warpLineVals() const
{
    std::lock_guard g(lock_);
    return warpLineVals_;
}

bool DataLooperTrackEditorModel::refreshWhileRecording()
{
    const auto t = track();
    if (!t || t->model()->status() != DataLooperTrackModel::StatusRecording)
        return false;
    DataLooperTrackValues vals = t->model()->trackVals().lockCopy();
    {
        std::lock_guard g(lock_);
        trackVals_ = std::move(vals);
    }
    changed();
    return true;
}

bool DataLooperTrackEditorModel::editsBlocked() const
{
    const auto t = track();
    return !t || t->model()->status() == DataLooperTrackModel::StatusRecording || t->locked();
}

void DataLooperTrackEditorModel::editCompleteLoadTrackVals(DataLooperTrackValues vals, DataLooperTrackValues warps)
{
    DataLooperTrack::Ptr t;
    DataLooperTrackValues oldVals, oldWarps;
    {
        std::lock_guard g(lock_);
        t = track_;
        oldVals = trackVals_;
        oldWarps = warpLineVals_;
    }
    if (undo_) {
        std::weak_ptr<DataLooperTrackEditorModel> weak = weak_from_this();
        // The undo step is itself a commit, so running it registers the lists it replaces in turn,
        // which is what makes redo work. The weak pointer keeps the step from extending the
        // editor's life.
        undo_->registerUndoWithTarget(this, [weak, oldVals = std::move(oldVals), oldWarps = std::move(oldWarps)] {
            if (const auto self = weak.lock())
                self->editCompleteLoadTrackVals(oldVals, oldWarps);
        });
        if (!undo_->isUndoing())
            undo_->setActionName(QString::fromLatin1(kUndoActionName));
    }
    if (t)
        t->model()->editCompleteLoadTrackVals(vals);
    // Read here because vals is moved away below. With a last sample at 3.6, D is 4 and a warp
    // point at 4.2 is dropped; the negated test also drops a NaN time.
    const double D = vals.empty() ? 0.0 : std::round(vals.back().time);
    std::erase_if(warps, [D](const DataLooperTrackValue& w) { return !(w.time >= 0 && w.time <= D); });
    SortTimedValuesByTime(warps);
    {
        std::lock_guard g(lock_);
        trackVals_ = std::move(vals);
        warpLineVals_ = std::move(warps);
    }
    changed();
}

void DataLooperTrackEditorModel::trackModeChanged(DataLooperTrack* track, std::int64_t newMode, std::int64_t oldMode)
{
    const auto t = this->track();
    if (!t || t.get() != track)
        return;
    const auto& model = t->model();
    if (DataLooperTrackModel::isRecordingMode(oldMode) && !DataLooperTrackModel::isRecordingMode(newMode)) {
        // The take becomes one undoable edit whose undo gives back the samples from before it.
        {
            // The commit takes its undo lists from the working copy, which has followed the
            // recording. Putting the earlier samples back first makes undo return to them and not
            // to the take.
            std::lock_guard g(lock_);
            trackVals_ = model->trackValsBeforeRecording().lockCopy();
        }
        editCompleteLoadTrackVals(model->trackVals().lockCopy(), {});
    }
    if (model->status() == DataLooperTrackModel::StatusRecording) {
        {
            // Warp points placed on the old samples mean nothing for the take now being recorded.
            std::lock_guard g(lock_);
            warpLineVals_.clear();
        }
        changed();
    }
}
