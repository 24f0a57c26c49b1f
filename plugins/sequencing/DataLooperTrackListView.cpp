/*
 * Keeps a vertical stack of track strips in step with a list of tracks. A reload matches strips to
 * tracks by pointer, builds the missing ones, deletes the leftovers and lays the rest out by row;
 * a resize only repeats the layout. The duplicate and remove callbacks are stored, so strips made
 * later get the same ones as strips already there. Strips are held through QPointer, so an entry
 * can turn null and the loops skip it.
 */
#include "plugins/sequencing/DataLooperTrackListView.h"

#include "plugins/sequencing/DataLooperTrackView.h"
#include "plugins/sequencing/models/DataLooperTrack.h"

#include <QScrollBar>

DataLooperTrackListView::DataLooperTrackListView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("trackScrollView"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // repositionTracks() sets the document's size itself; a resizable widget would be resized by
    // the scroll area instead.
    setWidgetResizable(false);
    document_ = new QWidget;
    document_->setObjectName(QStringLiteral("trackList"));
    setWidget(document_);
}

void DataLooperTrackListView::setTrackActions(DataLooperTrackPreviewView::TrackAction duplicate,
                                              DataLooperTrackPreviewView::TrackAction remove)
{
    duplicate_ = std::move(duplicate);
    remove_ = std::move(remove);
    for (const auto& v : views_)
        if (v)
            v->previewView()->setTrackActions(duplicate_, remove_);
}

void DataLooperTrackListView::reloadTracks(const QList<std::shared_ptr<DataLooperTrack>>& tracks)
{
    // Read before the layout changes: a shorter document shrinks the scroll bar's range and clamps
    // its value.
    const int scroll = verticalScrollBar()->value();
    QList<QPointer<DataLooperTrackView>> kept;
    for (const auto& track : tracks) {
        if (!track || track->deleted())
            continue;
        DataLooperTrackView* view = viewForTrack(track.get());
        if (!view) {
            view = new DataLooperTrackView(track, document_);
            view->previewView()->setTrackActions(duplicate_, remove_);
            // A child added to a parent that is already visible stays hidden until it is shown.
            view->show();
        }
        kept.append(view);
    }
    // Strips of tracks that are gone or marked deleted were not kept above, so they go here, while
    // views_ still lists them.
    for (const auto& v : views_)
        if (v && !kept.contains(v))
            delete v.data();
    views_ = kept;
    repositionTracks();
    verticalScrollBar()->setValue(scroll);
}

QList<DataLooperTrackView*> DataLooperTrackListView::trackViews() const
{
    QList<DataLooperTrackView*> out;
    for (const auto& v : views_)
        if (v)
            out.append(v);
    return out;
}

DataLooperTrackView* DataLooperTrackListView::viewForTrack(const DataLooperTrack* track) const
{
    for (const auto& v : views_)
        if (v && v->track().get() == track)
            return v;
    return nullptr;
}

void DataLooperTrackListView::scrollToStart()
{
    verticalScrollBar()->setValue(0);
}

void DataLooperTrackListView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    repositionTracks();
}

void DataLooperTrackListView::repositionTracks()
{
    const int n = int(views_.size());
    const int w = viewport()->width();
    // The gap below the last strip is dropped: three tracks need 3 * 38 - 4 = 110 points. With no
    // tracks the sum is negative and the viewport height wins.
    document_->resize(w, std::max(n * kRowPitch - 4, viewport()->height()));
    int i = 0;
    for (const auto& v : views_)
        if (v)
            v->setGeometry(0, i++ * kRowPitch, w, DataLooperTrackView::kStripHeight);
}
