/*
 * Turns mouse actions on the sequencer grid into edits of tracks and steps, and answers with what
 * the view has to do next. gridAction needs its calls in order: a Down notes the step it hit,
 * Drags continue from the step reached last, and an Up clears the controller's lastClickedTrack so
 * that the next gesture can pick its own. infoAction stores the row clicked on a Color track,
 * which clickedRowColor and colorWellUsed read later.
 */
#include "plugins/sequencing/models/StepSequencerGridEditor.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCNode.h"

#include <algorithm>
#include <cmath>

namespace {
namespace T = StepSequencerTypes;

// Turns an index that names nothing into null, so callers can pass -1 (all tracks shown) or one
// past the end without checking first.
StepSequencerGridEditor::TrackPtr trackAt(const QList<StepSequencerGridEditor::TrackPtr>& tracks, int i)
{
    return i >= 0 && i < tracks.size() ? tracks.at(i) : nullptr;
}
} // namespace

StepSequencerGridEditor::StepSequencerGridEditor(const std::weak_ptr<StepSequencerController>& controller) : controller_(controller) {}

StepSequencerGridEditor::Reply StepSequencerGridEditor::backgroundAction(StepSequencerMouse action)
{
    if (const auto c = controller())
        c->setLastClickedTrack(-1);
    return action == StepSequencerMouse::RightUp ? Reply::ShowContextMenu : Reply::None;
}

StepSequencerGridEditor::Reply StepSequencerGridEditor::infoAction(StepSequencerMouse action, int index, const QList<TrackPtr>& tracks,
                                                                   bool rightGesture, bool dragRunning)
{
    const auto c = controller();
    if (!c)
        return Reply::None;
    // With all tracks shown, index is a track; with one shown it is a row of that track, so the
    // gesture's track comes from the controller.
    const bool all = c->viewedTrack() == -1;
    c->setLastClickedTrack(all ? index : c->viewedTrack());
    if (action == StepSequencerMouse::RightUp && !dragRunning)
        return Reply::ShowContextMenu;
    if (action == StepSequencerMouse::DoubleClick && all) {
        if (!trackAt(tracks, index))
            return Reply::None;
        c->setViewedTrack(index);
        return Reply::Relayout;
    }
    if (action == StepSequencerMouse::Drag && rightGesture)
        return dragRunning || !trackAt(tracks, all ? index : c->viewedTrack()) ? Reply::None : Reply::BeginDataSourceDrag;
    if (action == StepSequencerMouse::Down && !all) {
        const auto t = trackAt(tracks, c->viewedTrack());
        // The row is checked here because the colour well answers later with nothing but
        // clickedRowIndex_ to go by.
        if (t && t->trackType() == T::Color && index >= 0 && index < t->numberOfRows()) {
            clickedRowIndex_ = index;
            return Reply::OpenColorWell;
        }
    }
    return Reply::None;
}

StepSequencerGridEditor::Reply StepSequencerGridEditor::gridAction(StepSequencerMouse action, const QRectF& r, const QPointF& p,
                                                                   StepSequencerModifiers modifiers, const QList<TrackPtr>& tracks)
{
    const auto c = controller();
    if (!c)
        return Reply::None;
    // Handled before the geometry is checked: a gesture must end even when the rectangle is empty
    // or the pointer is not finite.
    if (action == StepSequencerMouse::Up) {
        c->setLastClickedTrack(-1);
        return Reply::None;
    }
    // Negated comparisons refuse a NaN size too; both sizes are divisors below.
    if (!(r.height() > 0) || !(r.width() > 0) || !std::isfinite(p.x()) || !std::isfinite(p.y()))
        return Reply::None;

    // The track under the pointer and the height within its row.
    double f = (p.y() - r.y()) / r.height();
    int under;
    if (c->viewedTrack() == -1) {
        const int count = int(tracks.size());
        // With 4 tracks and f = 0.3, f * count is 1.2: l is 1, the track is 4 - 1 - 1 = 2 and the
        // height within its row 0.2. Clamping before the cast keeps far pointers in int range and
        // leaves -1 above the tracks, count below them.
        const double l = std::floor(f * count);
        under = int(std::clamp(count - 1 - l, -1.0, double(count)));
        f = f * count - l;
    } else {
        under = c->viewedTrack();
    }
    // Only the first action of a gesture picks the track; the drags after it find it set.
    if (c->lastClickedTrack() == -1)
        c->setLastClickedTrack(under);
    const int clicked = c->lastClickedTrack();
    if (under != clicked)
        f = under < clicked ? 1.0 : 0.0;   // above the gesture's track (track 0 is the top row): its top

    if (action == StepSequencerMouse::RightDown)
        return Reply::ShowContextMenu;

    const auto track = trackAt(tracks, clicked);
    if (!track)
        return Reply::None;
    const auto steps = track->stepsCopy();
    const int N = int(steps.size());
    if (N == 0)
        return Reply::None;
    // With 16 steps in a width of 320, a pointer 50 from the left gives 2.5, so step 2.
    const double s = (p.x() - r.x()) * N / r.width();
    const int under_step = int(std::clamp(std::floor(s), -1.0, double(N)));
    const bool down = action == StepSequencerMouse::Down;
    const bool drag = action == StepSequencerMouse::Drag;
    if (down) {
        lastClickedStep_ = under_step;
        // Holds a step index, not a row. -1 turns away the drags that follow until a branch below
        // stores the step pressed.
        draggedRowIndex_ = -1;
    }
    // In draw mode the whole drag edits the step that was pressed; otherwise the edit follows the
    // pointer.
    int e = c->drawMode() ? lastClickedStep_ : under_step;
    if (down && (e < 0 || e >= N))
        return Reply::None;   // outside the steps
    if (drag) {
        if (draggedRowIndex_ < 0 || draggedRowIndex_ >= N)
            return Reply::None;   // the gesture began outside the steps
        e = std::clamp(e, 0, N - 1);   // rows past the end are not edited
    }
    if (!down && !drag)
        return Reply::None;

    // Each step after draggedRowIndex up to and including e, in the direction of the movement.
    const auto eachPassed = [&](const auto& fn) {
        // From 2 to 5 this visits 3, 4, 5; from 5 to 2 it visits 4, 3, 2. With e equal to from it
        // visits nothing, so the value branch sets that step directly.
        const int from = draggedRowIndex_, step = e > from ? 1 : -1;
        for (int i = from + step; i != e + step; i += step)
            fn(*steps.at(i));
    };
    bool changed = false;
    if (modifiers.command || modifiers.option) {
        const auto toggle = [&](StepSequencerStep& st) {
            if (modifiers.command)
                st.setActive(!st.active());
            else
                st.setLocked(!st.locked());
            changed = true;
        };
        if (down) {
            toggle(*steps.at(e));
            draggedRowIndex_ = e;
        } else if (e != draggedRowIndex_) {
            // Only a move to another step toggles; otherwise each mouse move within a step would
            // flip it again.
            eachPassed(toggle);
            draggedRowIndex_ = e;
        }
    } else if (track->trackType() == T::Boolean) {
        if (down && !steps.at(e)->locked()) {
            steps.at(e)->setValue(steps.at(e)->value() != 0 ? 0.0 : 1.0);
            changed = true;
        }
    } else {
        // With 8 rows and f = 0.25 the value is 2. Single precision is also what the step's
        // snapshot stores, so saving and loading keeps the value.
        const double value = double(float(track->numberOfRows() * std::clamp(f, 0.0, 1.0)));
        const auto set = [&](StepSequencerStep& st) {
            if (!st.locked()) {
                st.setValue(value);
                changed = true;
            }
        };
        if (down || e == draggedRowIndex_)
            set(*steps.at(e));
        else
            eachPassed(set);
        draggedRowIndex_ = e;
    }
    if (changed)
        track->setVertexArrayNeedsUpdate(true);
    return Reply::None;
}

void StepSequencerGridEditor::colorWellUsed(const QColor& color, const QList<TrackPtr>& tracks)
{
    const auto c = controller();
    if (!c || !color.isValid())
        return;
    const auto t = trackAt(tracks, c->viewedTrack());
    // The viewed track or its type may have changed since the row was clicked, so both are looked
    // at again; setRowValue ignores a row past the end.
    if (t && t->trackType() == T::Color && clickedRowIndex_ >= 0)
        t->setRowValue(clickedRowIndex_, color.toRgb());
}

QColor StepSequencerGridEditor::clickedRowColor(const QList<TrackPtr>& tracks) const
{
    const auto c = controller();
    const auto t = c ? trackAt(tracks, c->viewedTrack()) : nullptr;
    if (!t || t->trackType() != T::Color)
        return QColor();
    const QVariant v = t->rowValueAtIndex(clickedRowIndex_);
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

QVariantMap StepSequencerGridEditor::dataSourceDragContent(const QList<TrackPtr>& tracks) const
{
    const auto c = controller();
    if (!c)
        return {};
    const auto t = trackAt(tracks, c->viewedTrack() != -1 ? c->viewedTrack() : c->lastClickedTrack());
    const auto node = t ? t->trackNode() : nullptr;
    const QString address = node ? node->fullName() : QString();
    if (address.isEmpty())
        return {};
    const QString src = QStringLiteral("src");
    if (t->trackType() == T::Color) {
        QVariantMap color = ColorNodeReceiver::createGenericSnapshot();
        color.insert(src, address);
        return {{QStringLiteral("ColorNodeReceiver"), color}};
    }
    QVariantMap b = BoolNodeReceiver::createGenericValFromInputSnapshot();
    b.insert(src, address);
    QVariantMap f = FloatNodeReceiver::createGenericSnapshot();
    f.insert(src, address);
    return {{QStringLiteral("BoolNodeReceiver"), b}, {QStringLiteral("FloatNodeReceiver"), f}};
}
