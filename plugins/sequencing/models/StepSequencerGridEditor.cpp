#include "plugins/sequencing/models/StepSequencerGridEditor.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"

#include <algorithm>
#include <cmath>

namespace {
namespace T = StepSequencerTypes;
} // namespace

StepSequencerGridEditor::Reply StepSequencerGridEditor::backgroundAction(StepSequencerMouse action)
{
    target_.setLastClickedTrack(-1);
    return action == StepSequencerMouse::RightUp ? Reply::ShowContextMenu : Reply::None;
}

StepSequencerGridEditor::Reply StepSequencerGridEditor::infoAction(StepSequencerMouse action, int index, bool rightGesture,
                                                                   bool dragRunning)
{
    const int viewed = target_.viewedTrack();
    const bool all = viewed == -1;
    target_.setLastClickedTrack(all ? index : viewed);
    if (action == StepSequencerMouse::RightUp && !dragRunning)
        return Reply::ShowContextMenu;
    if (action == StepSequencerMouse::DoubleClick && all) {
        if (!target_.gridTrack(index))
            return Reply::None;
        target_.setViewedTrack(index);
        return Reply::Relayout;
    }
    if (action == StepSequencerMouse::Drag && rightGesture)
        return dragRunning || !target_.gridTrack(all ? index : viewed) ? Reply::None : Reply::BeginDataSourceDrag;
    if (action == StepSequencerMouse::Down && !all) {
        const auto t = target_.gridTrack(viewed);
        if (t && t->type == T::Color && index >= 0 && index < t->rows) {
            clickedRowIndex_ = index;
            return Reply::OpenColorWell;
        }
    }
    return Reply::None;
}

StepSequencerGridEditor::Reply StepSequencerGridEditor::gridAction(StepSequencerMouse action, const QRectF& r, const QPointF& p,
                                                                   StepSequencerModifiers modifiers)
{
    if (action == StepSequencerMouse::Up) {
        target_.setLastClickedTrack(-1);
        return Reply::None;
    }
    if (!(r.height() > 0) || !(r.width() > 0) || !std::isfinite(p.x()) || !std::isfinite(p.y()))
        return Reply::None;

    // The track under the pointer and the height within its row.
    double f = (p.y() - r.y()) / r.height();
    int under;
    if (target_.viewedTrack() == -1) {
        const int count = target_.trackCount();
        const double l = std::floor(f * count);
        under = int(std::clamp(count - 1 - l, -1.0, double(count)));
        f = f * count - l;
    } else {
        under = target_.viewedTrack();
    }
    if (target_.lastClickedTrack() == -1)
        target_.setLastClickedTrack(under);
    const int clicked = target_.lastClickedTrack();
    if (under != clicked)
        f = under < clicked ? 1.0 : 0.0;   // above the gesture's track (track 0 is the top row): its top

    if (action == StepSequencerMouse::RightDown)
        return Reply::ShowContextMenu;

    const auto track = target_.gridTrack(clicked);
    if (!track)
        return Reply::None;
    const auto& steps = track->steps;
    const int N = int(steps.size());
    if (N == 0)
        return Reply::None;
    const double s = (p.x() - r.x()) * N / r.width();
    const int underStep = int(std::clamp(std::floor(s), -1.0, double(N)));
    const bool down = action == StepSequencerMouse::Down;
    const bool drag = action == StepSequencerMouse::Drag;
    if (down) {
        lastClickedStep_ = underStep;
        draggedRowIndex_ = -1;
    }
    int e = target_.drawMode() ? lastClickedStep_ : underStep;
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
        const int from = draggedRowIndex_, step = e > from ? 1 : -1;
        for (int i = from + step; i != e + step; i += step)
            fn(i);
    };
    if (modifiers.command || modifiers.option) {
        const auto toggle = [&](int i) {
            if (modifiers.command)
                target_.setStepActive(clicked, i, !steps[std::size_t(i)].active);
            else
                target_.setStepLocked(clicked, i, !steps[std::size_t(i)].locked);
        };
        if (down) {
            toggle(e);
            draggedRowIndex_ = e;
        } else if (e != draggedRowIndex_) {
            eachPassed(toggle);
            draggedRowIndex_ = e;
        }
    } else if (track->type == T::Boolean) {
        const auto& st = steps[std::size_t(e)];
        if (down && !st.locked)
            target_.setStepValue(clicked, e, st.value != 0 ? 0.0 : 1.0);
    } else {
        const double value = double(float(track->rows * std::clamp(f, 0.0, 1.0)));
        const auto set = [&](int i) {
            if (!steps[std::size_t(i)].locked)
                target_.setStepValue(clicked, i, value);
        };
        if (down || e == draggedRowIndex_)
            set(e);
        else
            eachPassed(set);
        draggedRowIndex_ = e;
    }
    return Reply::None;
}

void StepSequencerGridEditor::colorWellUsed(const QColor& color)
{
    if (!color.isValid())
        return;
    const int viewed = target_.viewedTrack();
    const auto t = target_.gridTrack(viewed);
    if (t && t->type == T::Color && clickedRowIndex_ >= 0)
        target_.setRowColor(viewed, clickedRowIndex_, color.toRgb());
}

QColor StepSequencerGridEditor::clickedRowColor() const
{
    const auto t = target_.gridTrack(target_.viewedTrack());
    if (!t || t->type != T::Color || clickedRowIndex_ < 0 || clickedRowIndex_ >= t->rowColors.size())
        return QColor();
    return t->rowColors.at(clickedRowIndex_);
}

QVariantMap StepSequencerGridEditor::dataSourceDragContent() const
{
    const int index = target_.viewedTrack() != -1 ? target_.viewedTrack() : target_.lastClickedTrack();
    const auto t = target_.gridTrack(index);
    const QString address = t ? target_.gridTrackAddress(index) : QString();
    if (address.isEmpty())
        return {};
    const QString src = QStringLiteral("src");
    if (t->type == T::Color) {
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
