#pragma once
// The scrolling list of a looper's track strips ("View All"): one DataLooperTrackView per track,
// in track order from the top, 34 points high with 4 points between them, as wide as the list.
// Reloading keeps the strips of tracks that stay (and their scroll position) and makes or drops
// the others. Threads: main only.
#include "plugins/sequencing/DataLooperTrackPreviewView.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <memory>

class DataLooperTrack;
class DataLooperTrackView;

class DataLooperTrackListView : public QScrollArea {
public:
    static constexpr int kRowPitch = 38;

    explicit DataLooperTrackListView(QWidget* parent = nullptr);

    void setTrackActions(DataLooperTrackPreviewView::TrackAction duplicate, DataLooperTrackPreviewView::TrackAction remove);
    void reloadTracks(const QList<std::shared_ptr<DataLooperTrack>>& tracks);
    QList<DataLooperTrackView*> trackViews() const;
    DataLooperTrackView* viewForTrack(const DataLooperTrack* track) const;
    void scrollToStart();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void repositionTracks();

    QWidget* document_ = nullptr;   // owned by the scroll area
    QList<QPointer<DataLooperTrackView>> views_;
    DataLooperTrackPreviewView::TrackAction duplicate_, remove_;
};
