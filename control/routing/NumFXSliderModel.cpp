/*
 * Keeps one normalised value and converts it to and from a linear display range, with sorted marks
 * stored in range units beside it. Both setters end in setDoubleValue, which clamps, stores and
 * then runs the action; loading a snapshot takes the same path with output on. _toVal and
 * _toRanged hold the range arithmetic for the readers and the mark search. After
 * prepareToBeDeleted the setters return early and the value reads and conversions give nothing or
 * 0.
 */
#include "control/routing/NumFXSliderModel.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kValueKey = QStringLiteral("val");

// std::clamp hands NaN back unchanged, so callers test for finite input first.
double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

NumFXSliderModel::NumFXSliderModel(const NumFXSliderSettings& settings)
    : settings_(settings),
      value_(std::isfinite(settings.defaultValue) ? clamp01(settings.defaultValue) : 0.5)
{
}

std::optional<double> NumFXSliderModel::doubleValue() const
{
    if (deleted())
        return std::nullopt;
    return value_.load();
}

double NumFXSliderModel::rangedValue() const
{
    return deleted() ? 0.0 : _toRanged(value_.load());
}

void NumFXSliderModel::setDoubleValue(double value, bool andOutput)
{
    if (deleted() || !std::isfinite(value))
        return;
    value_.store(clamp01(value));
    if (!andOutput)
        return;
    // The action is copied under the lock and run after it is released, so it may call setAction
    // or prepareToBeDeleted on this slider without deadlock. It runs even when the stored value
    // did not change.
    Action action;
    {
        std::lock_guard g(lock_);
        action = action_;
    }
    if (action)
        action(this);
}

void NumFXSliderModel::setRangedValue(double value, bool andOutput)
{
    // A range that is empty or not finite refuses the value here, where _toVal would give 0 and
    // move the slider. With a range of -12..12, 6 becomes 18 / 24 = 0.75; results outside 0..1 are
    // clamped by setDoubleValue.
    const double span = settings_.maxRange - settings_.minRange;
    if (!std::isfinite(value) || !std::isfinite(span) || span == 0.0)
        return;
    setDoubleValue((value - settings_.minRange) / span, andOutput);
}

std::optional<double> NumFXSliderModel::convertRangedToVal(double ranged) const
{
    if (deleted())
        return std::nullopt;
    return _toVal(ranged);
}

std::optional<double> NumFXSliderModel::convertValToRanged(double normalized) const
{
    if (deleted())
        return std::nullopt;
    return _toRanged(normalized);
}

double NumFXSliderModel::_toVal(double ranged) const
{
    const double span = settings_.maxRange - settings_.minRange;
    if (!std::isfinite(ranged) || !std::isfinite(span) || span == 0.0)
        return 0.0;
    const double v = (ranged - settings_.minRange) / span;
    return std::isfinite(v) ? clamp01(v) : 0.0;
}

double NumFXSliderModel::_toRanged(double normalized) const
{
    // The input is not clamped: with a range of 0..10, 1.5 gives 15.
    const double r = normalized * (settings_.maxRange - settings_.minRange) + settings_.minRange;
    return std::isfinite(r) ? r : settings_.minRange;
}

void NumFXSliderModel::setFillValue(double value)
{
    if (!deleted() && std::isfinite(value))
        fill_.store(clamp01(value));
}

// ---------------------------------------------------------------- marks

void NumFXSliderModel::createMarkWithRangedValue(double ranged)
{
    if (deleted() || !std::isfinite(ranged))
        return;
    std::unique_lock g(marksLock_);
    // Inserting after any equal marks keeps the list sorted and keeps duplicates. The position is
    // passed as an index, so no iterator has to survive the list growing.
    marks_.insert(std::upper_bound(marks_.cbegin(), marks_.cend(), ranged) - marks_.cbegin(), ranged);
}

void NumFXSliderModel::deleteAllMarks()
{
    std::unique_lock g(marksLock_);
    marks_.clear();
}

int NumFXSliderModel::markCount() const
{
    std::shared_lock g(marksLock_);
    return int(marks_.size());
}

std::optional<double> NumFXSliderModel::markValueAtIndex(int index) const
{
    std::shared_lock g(marksLock_);
    // The bounds are tested under the same lock as the read, since marks may have been added or
    // deleted after the caller asked for markCount.
    if (index < 0 || index >= marks_.size())
        return std::nullopt;
    return marks_.at(index);
}

std::optional<double> NumFXSliderModel::lastMarkValue() const
{
    std::shared_lock g(marksLock_);
    if (marks_.isEmpty())
        return std::nullopt;
    return marks_.last();
}

std::optional<double> NumFXSliderModel::findMarkClosestToVal(double normalized, double proximity) const
{
    std::optional<double> found;
    double best = 0.0;
    std::shared_lock g(marksLock_);
    for (const double m : marks_) {
        // Distances are measured in normalised units, but the mark is returned in range units.
        // With a range of 0..10 and marks 2 and 5, searching from 0.3 within 0.15 measures 0.1 and
        // 0.2 and returns 2. A NaN position matches nothing.
        const double d = std::abs(_toVal(m) - normalized);
        if (d <= proximity && (!found || d < best)) {
            found = m;
            best = d;
        }
    }
    return found;
}

// ---------------------------------------------------------------- the rest

void NumFXSliderModel::setAction(Action action)
{
    std::lock_guard g(lock_);
    action_ = std::move(action);
}

QVariantMap NumFXSliderModel::createSnapshot() const
{
    if (deleted())
        return {};
    return {{kValueKey, value_.load()}};
}

void NumFXSliderModel::loadSnapshot(const QVariantMap& snapshot)
{
    if (const auto v = PLSnapshotValue::number(snapshot.value(kValueKey)))
        setDoubleValue(*v, true);
}

void NumFXSliderModel::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    std::lock_guard g(lock_);
    uiItemDescription_ = description;
}

QString NumFXSliderModel::uiItemDescription() const
{
    std::lock_guard g(lock_);
    return uiItemDescription_;
}

void NumFXSliderModel::prepareToBeDeleted()
{
    // The exchange lets a single caller do the teardown, even when two threads arrive together.
    if (deleted_.exchange(true))
        return;
    Action dropped;   // released outside the lock
    std::lock_guard g(lock_);
    dropped.swap(action_);
}
