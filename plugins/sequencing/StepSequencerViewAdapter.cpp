/*
 * Answers the step view's reads with copies of one controller's tracks and passes the view's edits
 * on to the live steps. Calls that need the controller lock the weak pointer anew; without one,
 * reads give defaults and edits do nothing. A step edit resolves track and step, changes the step
 * and then goes through stepEdited, so the track hears of it only once the new value is in place.
 * News for the inspector's tables leaves through one callback, which is run on main.
 */
#include "plugins/sequencing/StepSequencerViewAdapter.h"

#include "platform/foundation/MainThread.h"
#include "platform/osc/OSCNode.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"

StepSequencerViewAdapter::StepSequencerViewAdapter(const std::weak_ptr<StepSequencerController>& controller)
    : controller_(controller)
{
}

StepSequencerViewTrack StepSequencerViewAdapter::viewTrackOf(const StepSequencerTrack& track)
{
    StepSequencerViewTrack t;
    t.type = track.trackType();
    t.rows = track.numberOfRows();
    t.fadeTime = track.fadeTime();
    t.publishNormalizedValues = track.publishNormalizedValues();
    t.lastPublishedValue = track.lastPublishedValue();
    // A track that has published no colour gives an invalid QColor, which the view can tell from
    // black with isValid().
    t.lastPublishedColor = track.lastPublishedColor().value_or(QColor());
    t.nodeName = track.nodeName();
    if (const auto node = track.trackNode())
        t.address = node->fullName();
    // Row values are read as colours for colour tracks only; rowColors stays empty for the other
    // types.
    if (t.type == StepSequencerTypes::Color)
        for (const QVariant& row : track.rowValuesCopy())
            t.rowColors.append(row.value<QColor>());
    for (const auto& step : track.stepsCopy())
        if (step)
            t.steps.append({step->value(), step->active(), step->locked()});
    return t;
}

// Negative indices are stopped here. The result is a shared pointer, so the track outlives an edit
// even if the controller drops it meanwhile.
std::shared_ptr<StepSequencerTrack> StepSequencerViewAdapter::trackAt(int index) const
{
    const auto c = controller_.lock();
    return c && index >= 0 ? c->trackAtIndex(index) : nullptr;
}

QList<StepSequencerViewTrack> StepSequencerViewAdapter::viewTracks() const
{
    QList<StepSequencerViewTrack> out;
    const auto c = controller_.lock();
    if (!c || c->deleted())
        return out;
    for (const auto& track : c->tracksForStepSequencerView())
        if (track)
            out.append(viewTrackOf(*track));
    return out;
}

int StepSequencerViewAdapter::viewNumberOfSteps() const
{
    const auto c = controller_.lock();
    return c ? c->numberOfStepsForStepSequencerView() : 0;
}

int StepSequencerViewAdapter::viewCurrentStep() const
{
    const auto c = controller_.lock();
    return c ? c->currentStepForStepSequencerView() : 0;
}

namespace {
// Each edit marks the track's geometry stale and tells its owner, as a receiver's change does.
void stepEdited(StepSequencerTrack& track, StepSequencerStep* step, bool valueOnly)
{
    track.setVertexArrayNeedsUpdate(true);
    // A value edit and a flag edit reach the track by different calls; setStepActive and
    // setStepLocked pass false here.
    if (valueOnly)
        track.stepValueDidChange(step);
    else
        track.stepDidChange(step);
}
} // namespace

void StepSequencerViewAdapter::setStepValue(int track, int step, double value)
{
    const auto t = trackAt(track);
    const auto s = t ? t->steps().lockObjectAtIndex(step) : nullptr;
    if (!s)
        return;
    s->setValue(value);
    stepEdited(*t, s.get(), true);
}

void StepSequencerViewAdapter::setStepActive(int track, int step, bool active)
{
    const auto t = trackAt(track);
    const auto s = t ? t->steps().lockObjectAtIndex(step) : nullptr;
    if (!s)
        return;
    s->setActive(active);
    stepEdited(*t, s.get(), false);
}

void StepSequencerViewAdapter::setStepLocked(int track, int step, bool locked)
{
    const auto t = trackAt(track);
    const auto s = t ? t->steps().lockObjectAtIndex(step) : nullptr;
    if (!s)
        return;
    s->setLocked(locked);
    stepEdited(*t, s.get(), false);
}

void StepSequencerViewAdapter::setRowColor(int track, int row, const QColor& color)
{
    const auto t = trackAt(track);
    // An invalid colour, such as a default QColor, is dropped so that it never replaces a row's
    // colour.
    if (!t || t->trackType() != StepSequencerTypes::Color || !color.isValid())
        return;
    // toRgb turns a colour given as HSV or another spec into RGB, so the stored rows share one
    // form.
    t->setRowValue(row, color.toRgb());
    t->setVertexArrayNeedsUpdate(true);
}

// The track is found by address and not by index, so an undo still reaches it after the tracks
// were reordered. The search ends at the first match.
void StepSequencerViewAdapter::restoreSteps(const QString& address, const QList<StepSequencerViewStep>& steps)
{
    const auto c = controller_.lock();
    if (!c || c->deleted())
        return;
    for (const auto& t : c->tracksCopy()) {
        const auto node = t ? t->trackNode() : nullptr;
        if (!node || node->fullName() != address)
            continue;
        const auto mine = t->stepsCopy();
        // Only the steps both lists have are restored: with 8 saved steps and 16 in the track,
        // steps 8 to 15 keep what they hold.
        for (int i = 0; i < mine.size() && i < steps.size(); ++i) {
            if (!mine[i])
                continue;
            mine[i]->setValue(steps[i].value);
            mine[i]->setActive(steps[i].active);
            mine[i]->setLocked(steps[i].locked);
        }
        t->setVertexArrayNeedsUpdate(true);
        // The track is told once for the whole batch, after the last step is written, so that its
        // owner doesn't see a half-restored row.
        if (!mine.isEmpty())
            t->stepDidChange(mine.first().get());
        return;
    }
}

StepSequencerViewSource::ViewState StepSequencerViewAdapter::viewState() const
{
    // Without a controller the defaults of ViewState apply: all tracks viewed, draw mode off,
    // value labels on.
    const auto c = controller_.lock();
    if (!c)
        return {};
    return {c->viewedTrack(), c->drawMode(), c->drawValueLabels()};
}

void StepSequencerViewAdapter::viewViewedTrackChanged(int track)
{
    const auto c = controller_.lock();
    if (!c || c->deleted())
        return;
    c->setViewedTrack(track);
    // The tracks menu shows the track alone too.
    c->selectTrackAtIndexIfNeeded(track, true);
}

void StepSequencerViewAdapter::viewLastClickedTrackChanged(int track)
{
    if (const auto c = controller_.lock())
        c->setLastClickedTrack(track);
}

bool StepSequencerViewAdapter::viewSourceInspected() const
{
    const auto c = controller_.lock();
    return c && c->inspected();
}

void StepSequencerViewAdapter::viewSourceRefreshInspector()
{
    stepSequencerTablesNeedRefresh();
}

void StepSequencerViewAdapter::stepSequencerTablesNeedRefresh()
{
    if (!tablesNeedRefresh_)
        return;
    // On main the callback runs before this returns; from other threads it runs later. The posted
    // lambda holds a copy of the callback and not this, so the adapter may be gone by then.
    if (isMainThread())
        tablesNeedRefresh_();
    else
        runOnMain([fn = tablesNeedRefresh_] { fn(); });
}
