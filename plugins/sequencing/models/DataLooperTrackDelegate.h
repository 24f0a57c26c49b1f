#pragma once
// What a data-looper strip (DataLooperTrack) tells the views that show it: the track editor while
// it shows the track (the track delegate) and the strip's preview (the preview delegate). Both are
// held weakly. trackModeChanged always arrives on main (a take that ends on the control tick
// is handed over), so an editor may commit the finished take to the undo manager there; the
// others may come on any thread and must only flag work for main or the render thread.
#include <QString>
#include <QVariantMap>

#include <cstdint>

class DataLooperTrack;

class DataLooperTrackDelegate {
public:
    virtual ~DataLooperTrackDelegate() = default;
    // Main thread.
    virtual void trackModeChanged(DataLooperTrack* track, std::int64_t newMode, std::int64_t oldMode)
    {
        (void)track;
        (void)newMode;
        (void)oldMode;
    }
    // The receiver snapshots for dragging the track's output onto a control (after a rename).
    virtual void addDragSourceSnapshotsFromDict(const QVariantMap& dict) { (void)dict; }
    // The samples changed: render the curve again. Any thread.
    virtual void trackDataDidChange(DataLooperTrack* track) { (void)track; }
    // The label (the model's statusLabelString) to show now. Any thread.
    virtual void trackStatusLabelChanged(DataLooperTrack* track, const QString& label)
    {
        (void)track;
        (void)label;
    }
};
