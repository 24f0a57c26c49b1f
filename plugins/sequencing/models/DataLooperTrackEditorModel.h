#pragma once
// The track editor's state without its view: the shown track, its working copy of the samples,
// the warp points, and the commit of an edit ("track edit" on the undo manager, one step each,
// whose undo is itself a commit of the lists it replaced). While the track records, the working
// copy follows the model; when a take ends the recording becomes one undoable edit.
// The view (plugins/sequencing) builds gesture previews with DataLooperTrackEdits and commits
// them here; it is this model's observer through setChangedCallback.
//
// Threads: main only (the track hands mode changes over to main). The lists sit behind lock_
// (a leaf) so that the render thread may copy them.
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/sequencing/models/DataLooperTrackDelegate.h"
#include "plugins/sequencing/models/DataLooperTrackEdits.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class PLUndoManager;

class DataLooperTrackEditorModel : public DataLooperTrackDelegate,
                                   public std::enable_shared_from_this<DataLooperTrackEditorModel> {
public:
    using Ptr = std::shared_ptr<DataLooperTrackEditorModel>;
    static constexpr const char* kUndoActionName = "track edit";

    // `undo` (non-owning) must outlive the model or be cleared with setUndoManager(nullptr).
    static Ptr create(PLUndoManager* undo = nullptr);
    explicit DataLooperTrackEditorModel(PLUndoManager* undo);
    ~DataLooperTrackEditorModel() override;

    void setUndoManager(PLUndoManager* undo);
    // Becomes the track's delegate (the previous track's let go), copies its samples, drops the
    // warp points and this editor's undo steps.
    void setTrack(const DataLooperTrack::Ptr& track);
    DataLooperTrack::Ptr track() const;
    DataLooperTrackValues trackVals() const;
    DataLooperTrackValues warpLineVals() const;
    // While the track records: the working copy taken again from the model (a frame's refresh).
    bool refreshWhileRecording();
    // Blocked: no track, the track records, or it is locked.
    bool editsBlocked() const;

    // The commit: the model gets `vals`, the working copy becomes them, the warp points `warps`
    // (those outside [0, D] dropped, sorted); one undo step restores the lists it replaced.
    void editCompleteLoadTrackVals(DataLooperTrackValues vals, DataLooperTrackValues warps);
    void removeUndoActions();
    // Told after every change of the lists (main thread).
    void setChangedCallback(std::function<void()> fn);

    // ---- as the shown track's delegate
    void trackModeChanged(DataLooperTrack* track, std::int64_t newMode, std::int64_t oldMode) override;

private:
    void changed();

    PLUndoManager* undo_ = nullptr;   // non-owning; main only
    std::function<void()> changedFn_;
    mutable std::mutex lock_;         // leaf: the fields below
    DataLooperTrack::Ptr track_;
    DataLooperTrackValues trackVals_;
    DataLooperTrackValues warpLineVals_;
};
