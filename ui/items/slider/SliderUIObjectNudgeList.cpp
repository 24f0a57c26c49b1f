/*
 * Keeps a slider's nudges in order, saves them with the loop setting, and works out where a nudge
 * lands. The calculation uses only its arguments: moveBy turns normalized positions into range
 * values, step applies the amount and either wraps or stops at the ends, and moveBy turns the
 * result back into a position. Changes to the list go through its lock.
 */
#include "ui/items/slider/SliderUIObjectNudgeList.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/slider/SliderMapping.h"

#include <algorithm>
#include <cmath>

void SliderUIObjectNudgeList::remove(const std::shared_ptr<SliderUIObjectNudge>& nudge)
{
    // Retired only if it was in this list, and after it has left it.
    if (nudges_.lockRemoveIdenticalPtr(nudge))
        nudge->prepareToBeDeleted();
}

void SliderUIObjectNudgeList::removeAll()
{
    PLItemLists::retireAll(nudges_);
}

void SliderUIObjectNudgeList::move(const std::shared_ptr<SliderUIObjectNudge>& nudge, qint64 index)
{
    const auto guard = nudges_.writeGuard();
    auto& a = nudges_.array();
    const qsizetype at = a.indexOf(nudge);
    if (at >= 0) {
        a.removeAt(at);
        // The index counts places after the removal: in A, B, C, moving A to 1 gives B, A, C.
        // Values outside the list are clamped to its ends.
        a.insert(std::clamp<qint64>(index, 0, a.size()), nudge);
    }
}

QList<std::shared_ptr<PLNodeReceiver>> SliderUIObjectNudgeList::receivers() const
{
    QList<std::shared_ptr<PLNodeReceiver>> out;
    // Null entries stay in, so positions match those of the nudges.
    for (const auto& n : nudges())
        out.append(n ? n->nodeReceiver() : nullptr);
    return out;
}

void SliderUIObjectNudgeList::addSnapshotTo(QVariantMap& snap) const
{
    QVariantList list;
    {
        // Each nudge takes its own lock inside this one, so code holding a nudge's lock must not
        // wait for the list.
        const auto guard = nudges_.readGuard();
        for (const auto& n : nudges_.array())
            if (n)
                n->addSnapshotToArray(list);
    }
    if (!list.isEmpty())
        snap.insert(QStringLiteral("nudgeArray"), list);
    // Only a switched-off loop is written; loopFromSnapshot reads a missing key as true.
    if (!loop())
        snap.insert(QStringLiteral("nudgeLoop"), false);
}

bool SliderUIObjectNudgeList::loopFromSnapshot(const QVariantMap& snapshot)
{
    const QVariant loop = snapshot.value(QStringLiteral("nudgeLoop"));
    const auto loopNum = PLSnapshotValue::number(loop);
    return loop.typeId() == QMetaType::Bool ? loop.toBool() : (loopNum ? *loopNum != 0.0 : true);
}

std::optional<SliderUIObjectNudgeList::Step> SliderUIObjectNudgeList::step(double cur, double lo, double hi,
                                                                           double amount, bool loop)
{
    if (!std::isfinite(cur) || !std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    // The ends may come in reversed; an empty or infinite span gives no step.
    const double low = std::min(lo, hi), high = std::max(lo, hi);
    const double span = high - low;
    if (!(std::isfinite(span) && span > 0.0))
        return std::nullopt;
    const double t = std::clamp(cur, low, high) + amount;
    // The tolerance grows with the span. Adding 0.1 ten times from 0 falls just short of 1, and
    // this snaps it to exactly 1.
    const double eps = 1e-9 * span;
    if (t >= low - eps && t <= high + eps)
        return Step{t <= low + eps ? low : (t >= high - eps ? high : t), true};
    if (loop) {
        // In a range of 0 to 10, 9 plus 3 gives 12 and wraps to 2. From 1, minus 3 gives -2; fmod
        // keeps the sign, so the span is added and the result is 8.
        double r = std::fmod(t - low, span);
        if (r < 0.0)
            r += span;
        const double w = low + r;
        return Step{w <= low + eps ? low : (w >= high - eps ? high : w), false};
    }
    return Step{std::clamp(t, low, high), true};
}

std::optional<SliderUIObjectNudgeList::Move> SliderUIObjectNudgeList::moveBy(double base, double amount, qint64 mode, double minEnv,
                                                                             double maxEnv, double rlo, double rhi, bool loop)
{
    // The step is confined to the values at minEnv and maxEnv, not to the whole range.
    const double lo = SliderMapping::valueForPosition(mode, minEnv, rlo, rhi);
    const double hi = SliderMapping::valueForPosition(mode, maxEnv, rlo, rhi);
    const auto s = step(SliderMapping::valueForPosition(mode, base, rlo, rhi), lo, hi, amount, loop);
    if (!s)
        return std::nullopt;
    const double target = s->target;
    // step returns the ends unchanged, so exact comparison works and gives precisely minEnv or
    // maxEnv, without rounding from the mapping.
    const double pos = target == lo ? minEnv : (target == hi ? maxEnv : SliderMapping::positionForValue(mode, target, rlo, rhi));
    if (!std::isfinite(pos))
        return std::nullopt;
    // smooth is false only when the step wrapped round.
    return Move{pos, s->smooth};
}

void SliderUIObjectNudgeList::setUIItemDescription(const QString& description) const
{
    for (const auto& n : nudges())
        if (n)
            n->setUIItemDescription(description);
}
