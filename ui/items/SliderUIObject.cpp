/*
 * Keeps a slider's state: a normalized value held inside an envelope, its mapping to a range, and
 * a sorted list of marks. Direct calls, received floats and snapshots lead to setDoubleValue,
 * which remembers the raw input, limits it, then outputs it and echoes it to the receivers. The
 * envelope setters store their bound and send the remembered input through the same method again.
 * Numbers are held in atomics, the name and delegate under nameLock_, and the marks under their
 * array's own lock. Calls to the delegate are made with nameLock_ released.
 */
#include "ui/items/SliderUIObject.h"

#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/InspChainManager.h"

#include <algorithm>
#include <cmath>

namespace {
// Smallest distance kept between the envelope's bounds, in normalized units. A setter moves its
// own bound back to keep it: with a maximum of 0.5, setMinEnv(0.6) stores 0.4999.
constexpr double kMinEnvGap = 0.0001;
} // namespace

// generalInit() runs once a shared_ptr owns the object, not in the constructor. Shared ownership
// matters later too: createMarkWithRangedValue calls shared_from_this(), which throws for an
// object no shared_ptr owns.
std::shared_ptr<SliderUIObject> SliderUIObject::create()
{
    std::shared_ptr<SliderUIObject> s(new SliderUIObject());
    s->generalInit();
    return s;
}

SliderUIObject::SliderUIObject() = default;

// Tears down here if the owner has not called prepareToBeDeleted() already. The qualified name
// spells out which version runs, since a derived part is already destroyed by now.
SliderUIObject::~SliderUIObject()
{
    if (!deleted())
        SliderUIObject::prepareToBeDeleted();
}

QString SliderUIObject::description() const
{
    return QStringLiteral("<SliderUIObject %1>").arg(sliderName());
}

// ---- class level

double SliderUIObject::SliderNormalizedPositionForValue(qint64 mode, double v, double minimum, double maximum)
{
    const double span = maximum - minimum;
    // A range of zero width would divide by zero below, and an infinite or NaN one has no usable
    // positions; both give 0.
    if (span == 0.0 || !std::isfinite(span))
        return 0.0;
    if (mode == 0) {
        // Linear: 5 in 0..10 gives 0.5, and 12 is clamped to 1. NaN is tested first because clamp
        // would let it through.
        const double q = (v - minimum) / span;
        return std::isnan(q) ? 1.0 : std::clamp(q, 0.0, 1.0);
    }
    // Logarithmic. Adding 1 makes the minimum give log(1) = 0; in 0..99 the value 9 gives
    // log(10)/log(100) = 0.5. Results are not clamped here, so 999 gives 1.5; setDoubleValue
    // applies the envelope afterwards.
    if (mode == 1) {
        if (minimum >= 0.0 || std::isnan(minimum))
            return std::log(v - minimum + 1.0) / std::log(span + 1.0);
        // With a negative minimum, zero sits at 0.5 and each side has a curve of its own. In
        // -9..99 the value 9 gives 0.5 + 0.5 * 0.5 = 0.75, and -9 gives 0.
        if (v >= 0.0)
            return 0.5 + 0.5 * std::log(v + 1.0) / std::log(maximum + 1.0);
        return 0.5 - 0.5 * std::log(1.0 - v) / std::log(1.0 - minimum);
    }
    return 0.0;
}

// Inverse of the mapping above, branch by branch. In mode 1 over 0..99, 0.5 gives 100^0.5 - 1 = 9;
// over -9..99, 0.75 gives 9 as well, because the upper half is first stretched to 0..1. Positions
// outside 0..1 are not clamped and land outside the range. A mode other than 0 or 1 gives 0.
double SliderUIObject::SliderValueForNormalizedPosition(qint64 mode, double p, double minimum, double maximum)
{
    if (mode == 0)
        return p * (maximum - minimum) + minimum;
    if (mode == 1) {
        const double span = maximum - minimum;
        if (minimum >= 0.0 || std::isnan(minimum))
            return std::pow(span + 1.0, p) - 1.0 + minimum;
        if (p >= 0.5)
            return std::pow(maximum + 1.0, 2.0 * p - 1.0) - 1.0;
        return 1.0 - std::pow(1.0 - minimum, 1.0 - 2.0 * p);
    }
    return 0.0;
}

// ---- delegate

void SliderUIObject::setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate)
{
    std::lock_guard<std::mutex> lock(nameLock_);
    delegate_ = delegate;
}

std::shared_ptr<PLSliderDelegateProtocol> SliderUIObject::delegate() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    // The delegate is held weakly, so the slider does not keep it alive; the result is null once
    // it is gone.
    return delegate_.lock();
}

// Codes sent from here: 1 for the lower bound, 2 for the upper, 3 for the marks. The local strong
// pointer keeps the delegate alive during the call, and nameLock_ is already released, so the
// delegate may call setDelegate() or sliderName() without a deadlock.
void SliderUIObject::_tellDelegate(int property)
{
    if (auto d = delegate())
        d->sliderPropertyDidChange(this, property);
}

// ---- value

void SliderUIObject::setDoubleValue(double v, bool andOutput)
{
    if (deleted() || !std::isfinite(v))
        return;
    // The input is kept before limiting so that a later envelope change can bring it back: 0.9
    // under a maximum of 0.5 is stored as 0.5, and returns to 0.9 when the maximum is raised to 1.
    lastInputValue_.store(v);
    double nv = v;
    const double hi = maxEnv_.load();
    const double lo = minEnv_.load();
    if (std::isfinite(hi))
        nv = std::min(nv, hi);
    if (std::isfinite(lo))
        nv = std::max(nv, lo);   // a lower bound above the upper one wins
    // The exchange yields the previous value in one atomic step; the inspector and views are
    // refreshed only on a real change.
    const double old = value_.exchange(nv);
    if (old != nv) {
        if (inspected())
            inspectorInstance()->setNeedsRefresh(true);
        setViewsNeedUpdate();
    }
    // A repeated value still bangs when asked but is not echoed again, so an echo that comes back
    // unchanged stops here.
    if (nv == lastOutputValue_.load()) {
        if (andOutput)
            bang();
        return;
    }
    // Updated even when andOutput is false, since it governs the echoes and not the bang. It is
    // set before both, so a nested call with the same value finds it and sends no second echo.
    lastOutputValue_.store(nv);
    if (andOutput)
        bang();
    const double ranged = convertValToRanged(nv);
    for (const auto& r : receivers()) {
        auto sr = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(r);
        // Target 0 is the value itself. Receivers of the bounds, 1 and 2, are served by
        // _echoBound.
        if (!sr || sr->delegateTarget() != 0)
            continue;
        if (sr->normalizedFlag())
            sr->echoNormalizedDouble(nv);
        else
            sr->echoNonNormalizedDouble(ranged);
    }
}

void SliderUIObject::setDefaultValue(double value)
{
    if (std::isfinite(value))
        defaultValue_.store(value);
}

int SliderUIObject::intValue() const
{
    // Truncates the normalized value, not the ranged one, so 0.99 gives 0.
    const double v = doubleValue();
    return std::isfinite(v) ? int(v) : 0;
}

double SliderUIObject::rangedValue() const
{
    return convertValToRanged(doubleValue());
}

void SliderUIObject::setValueWithRangedValue(double ranged, bool andOutput)
{
    if (!std::isfinite(ranged))
        return;
    // A conversion that gives NaN or infinity is dropped by setDoubleValue, leaving the value as
    // it was.
    setDoubleValue(convertRangedToVal(ranged), andOutput);
}

double SliderUIObject::convertValToRanged(double normalized) const
{
    return SliderValueForNormalizedPosition(sliderMode(), normalized, minRange(), maxRange());
}

double SliderUIObject::convertRangedToVal(double ranged) const
{
    return SliderNormalizedPositionForValue(sliderMode(), ranged, minRange(), maxRange());
}

// ---- envelope and range

void SliderUIObject::_reapplyInput(bool andOutput)
{
    // A moved bound causes output only when the caller asks for it and envCausesValOutput()
    // agrees; the value is limited again in either case.
    setDoubleValue(lastInputValue_.load(), andOutput && envCausesValOutput());
}

// Target numbers match those in _floatReceived: 1 for the lower bound, 2 for the upper. There is
// no check against the last value sent, so each call echoes.
void SliderUIObject::_echoBound(int target, double normalized)
{
    for (const auto& r : receivers()) {
        auto sr = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(r);
        if (!sr || sr->delegateTarget() != target)
            continue;
        if (sr->normalizedFlag())
            sr->echoNormalizedDouble(normalized);
        else
            sr->echoNonNormalizedDouble(convertValToRanged(normalized));
    }
}

void SliderUIObject::setMinEnv(double x, bool andOutput)
{
    if (!std::isfinite(x))
        return;
    const double hi = maxEnv();
    if (hi - x < kMinEnvGap)
        x = hi - kMinEnvGap;
    // Must be stored before _reapplyInput, because setDoubleValue reads the bounds afresh. The
    // echo below also reads the stored bound, so receivers get the limited figure and not the one
    // requested.
    minEnv_.store(std::max(x, 0.0));
    setViewsNeedUpdate();
    _reapplyInput(andOutput);
    _echoBound(1, minEnv());
    if (inspected())
        inspectorInstance()->setNeedsRefresh(true);
    _tellDelegate(1);
}

void SliderUIObject::setMaxEnv(double x, bool andOutput)
{
    if (!std::isfinite(x))
        return;
    // Mirror of setMinEnv: with a minimum of 0.3, a request for 0.1 stores 0.3001. The minimum
    // never gives way.
    const double lo = minEnv();
    if (x - lo < kMinEnvGap)
        x = lo + kMinEnvGap;
    maxEnv_.store(std::min(x, 1.0));
    setViewsNeedUpdate();
    _reapplyInput(andOutput);
    _echoBound(2, maxEnv());
    if (inspected())
        inspectorInstance()->setNeedsRefresh(true);
    _tellDelegate(2);
}

void SliderUIObject::setMinRange(double value)
{
    if (!std::isfinite(value) || value == minRange())
        return;
    minRange_.store(value);
    setViewsNeedUpdate();
}

void SliderUIObject::setMaxRange(double value)
{
    if (!std::isfinite(value) || value == maxRange())
        return;
    // The stored value is normalized and stays put, so the ranged value shifts: 0.5 reads 5 in
    // 0..10 and 10 in 0..20. Nothing is output or echoed.
    maxRange_.store(value);
    setViewsNeedUpdate();
}

void SliderUIObject::setSliderMode(qint64 mode)
{
    // The normalized value survives a change of mode but reads differently: over 0..99, 0.5 is
    // 49.5 in mode 0 and 9 in mode 1.
    if (deleted() || sliderMode_.exchange(mode) == mode)
        return;
    setViewsNeedUpdate();
}

void SliderUIObject::setFillValue(double value)
{
    if (!std::isfinite(value))
        return;
    fillValue_.store(value);
    setViewsNeedUpdate();
}

// ---- marks

std::shared_ptr<SliderUIObjectMark> SliderUIObject::createMarkWithRangedValue(double ranged)
{
    if (deleted() || !std::isfinite(ranged))
        return nullptr;
    auto self = std::dynamic_pointer_cast<SliderUIObject>(shared_from_this());
    // A mark holds its value in range units, so changing the range moves its position but not its
    // value.
    auto mark = std::make_shared<SliderUIObjectMark>(self, ranged);
    markArray_.lockAddObject(mark);
    // findNextMarkForVal and findPrevMarkForVal stop at the first match and depend on ascending
    // order.
    sortMarks();
    _tellDelegate(3);
    return mark;
}

void SliderUIObject::deleteAllMarks()
{
    markArray_.wrlock();
    // The list is copied and emptied under the lock, and the marks are torn down after it is
    // released, so a mark that reaches back into the slider does not block.
    const auto old = markArray_.array();
    markArray_.array().clear();
    markArray_.unlock();
    for (const auto& m : old)
        m->prepareToBeDeleted();
    setViewsNeedUpdate();
    if (!old.isEmpty())
        _tellDelegate(3);
}

void SliderUIObject::deleteMark(const std::shared_ptr<SliderUIObjectMark>& mark)
{
    // The removal's result decides: a mark that is not in this slider's list, or was removed
    // before, is not torn down and causes no notice.
    if (mark && markArray_.lockRemoveIdenticalPtr(mark)) {
        mark->prepareToBeDeleted();
        setViewsNeedUpdate();
        _tellDelegate(3);
    }
}

QList<std::shared_ptr<SliderUIObjectMark>> SliderUIObject::markArray() const
{
    markArray_.rdlock();
    // Returns a copy, so callers can loop over the marks without holding the lock.
    const auto out = markArray_.array();
    markArray_.unlock();
    return out;
}

void SliderUIObject::sortMarks()
{
    markArray_.lockSortUsing([](const std::shared_ptr<SliderUIObjectMark>& a, const std::shared_ptr<SliderUIObjectMark>& b) {
        return a->markValue() < b->markValue();
    });
    setViewsNeedUpdate();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToVal(double normalized, double proximity) const
{
    std::shared_ptr<SliderUIObjectMark> best;
    double bestDist = proximity;
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    for (const auto& m : markArray()) {
        const double d = std::abs(SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) - normalized);
        // The proximity limit is inclusive for the first candidate; after that a mark must be
        // strictly nearer. On a tie the earlier, lower mark wins: in 0..1, marks at 0.25 and 0.75
        // searched from 0.5 with proximity 0.25 give 0.25.
        if (d <= bestDist && (!best || d < bestDist)) {
            best = m;
            bestDist = d;
        }
    }
    return best;
}

// Follows the same tie rule, but distance and proximity are in range units, so the mode plays no
// part.
std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToRangedVal(double ranged, double proximity) const
{
    std::shared_ptr<SliderUIObjectMark> best;
    double bestDist = proximity;
    for (const auto& m : markArray()) {
        const double d = std::abs(m->markValue() - ranged);
        if (d <= bestDist && (!best || d < bestDist)) {
            best = m;
            bestDist = d;
        }
    }
    return best;
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findNextMarkForVal(double normalized) const
{
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    // The comparison is strict, so starting exactly on a mark moves on to a later position.
    for (const auto& m : markArray())
        if (SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) > normalized)
            return m;
    return nullptr;
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findPrevMarkForVal(double normalized) const
{
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    // A named copy is needed: crbegin() and crend() taken from two separate markArray() calls
    // would belong to different lists.
    const auto marks = markArray();
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (SliderNormalizedPositionForValue(mode, (*it)->markValue(), lo, hi) < normalized)
            return *it;
    return nullptr;
}

// ---- texts

QString SliderUIObject::sliderName() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    return sliderName_;
}

void SliderUIObject::setSliderName(const QString& name)
{
    // A null string is ignored, while an empty but non-null one is accepted and clears the name.
    if (name.isNull())
        return;
    {
        // The inner scope releases the lock before the views are told, so code that then reads
        // sliderName() does not block on it.
        std::lock_guard<std::mutex> lock(nameLock_);
        sliderName_ = name;
    }
    setViewsNeedUpdate();
}

QString SliderUIObject::displayValueString() const
{
    return QString::asprintf("%0.2f", rangedValue());
}

// ---- snapshots

QVariantMap SliderUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    snap.insert(QStringLiteral("val"), doubleValue());
    // Bounds and mode are written only when they differ from 0, 1 and mode 0, the values
    // loadLocalSnapshot assumes when the keys are missing.
    if (minEnv() != 0.0)
        snap.insert(QStringLiteral("minEnv"), minEnv());
    if (maxEnv() != 1.0)
        snap.insert(QStringLiteral("maxEnv"), maxEnv());
    if (sliderMode() != 0)
        snap.insert(QStringLiteral("sliderMode"), sliderMode());
    QVariantList marks;
    for (const auto& m : markArray())
        marks.append(m->createSnapshot());
    if (!marks.isEmpty())
        snap.insert(QStringLiteral("markArray"), marks);
    return snap;
}

void SliderUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::loadLocalSnapshot(snapshot, andOutput);
    // A missing mode means 0, whereas one that is present but unusable leaves the current mode.
    if (const auto mode = PLSnapshotValue::integer(snapshot.value(QStringLiteral("sliderMode")), 0, 1))
        setSliderMode(*mode);
    else if (!snapshot.contains(QStringLiteral("sliderMode")))
        setSliderMode(0);
    if (snapshot.contains(QStringLiteral("markArray"))) {
        deleteAllMarks();
        for (const auto& v : snapshot.value(QStringLiteral("markArray")).toList())
            if (const auto val = PLSnapshotValue::number(v.toMap().value(QStringLiteral("val"))))
                createMarkWithRangedValue(*val);
    }
    // The envelope first, so that the stored value is not clamped by the old one.
    const double lo = PLSnapshotValue::number(snapshot.value(QStringLiteral("minEnv"))).value_or(0.0);
    const double hi = PLSnapshotValue::number(snapshot.value(QStringLiteral("maxEnv"))).value_or(1.0);
    // Stored directly because the setters limit against the other, still old, bound: with an old
    // envelope of 0..0.3, loading 0.5..0.8 through setMinEnv would first store 0.2999.
    minEnv_.store(std::clamp(lo, 0.0, 1.0));
    maxEnv_.store(std::clamp(hi, 0.0, 1.0));
    // Restores the minimum gap, the lower bound taking precedence: 0.6 and 0.2 become 0.6..0.6001.
    // At the top there is no room above, so 1 and 1 become 0.9999..1.
    if (maxEnv() - minEnv() < kMinEnvGap) {
        if (minEnv() + kMinEnvGap > 1.0) {
            maxEnv_.store(1.0);
            minEnv_.store(1.0 - kMinEnvGap);
        } else {
            maxEnv_.store(minEnv() + kMinEnvGap);
        }
    }
    // Without a usable stored value, the remembered input is limited again by the new envelope.
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("val"))))
        setDoubleValue(*v, andOutput);
    else
        _reapplyInput(andOutput);
    setViewsNeedUpdate();
}

bool SliderUIObject::defaultState() const
{
    if (!PLUIObject::defaultState())
        return false;
    markArray_.rdlock();
    const bool noMarks = markArray_.array().isEmpty();
    markArray_.unlock();
    return noMarks && minEnv() == 0.0 && maxEnv() == 1.0 && doubleValue() == defaultValue();
}

void SliderUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    deleteAllMarks();
    // The envelope is opened before the value is set; otherwise a default of 0.8 under an old
    // maximum of 0.5 would end up as 0.5.
    minEnv_.store(0.0);
    maxEnv_.store(1.0);
    setDoubleValue(defaultValue(), andOutput);
    setViewsNeedUpdate();
}

void SliderUIObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Comes before the delegate is dropped, because removing marks reports change 3 to it.
    deleteAllMarks();
    PLUIObject::prepareToBeDeleted();
    std::lock_guard<std::mutex> lock(nameLock_);
    delegate_.reset();
}

// ---- receivers

std::shared_ptr<PLNodeReceiver> SliderUIObject::_makeReceiver(const QString& src)
{
    return SliderFloatNodeReceiver::createWithSrc(src, false);
}

void SliderUIObject::_floatReceived(FloatNodeReceiver* receiver, double value)
{
    // Incoming values are ignored while skipReceivedValBecauseMouseDownOrNotVisible() holds, as
    // are NaN and infinity.
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible() || !std::isfinite(value))
        return;
    const bool out = outputOnReceiverUpdate();
    auto* sr = dynamic_cast<SliderFloatNodeReceiver*>(receiver);
    // A receiver that is not a SliderFloatNodeReceiver sets the value, as target 0 does. No range
    // conversion happens in this switch: the number is taken as normalized.
    switch (sr ? sr->delegateTarget() : 0) {
    case 0:
        setDoubleValue(value, out);
        break;
    case 1:
        setMinEnv(value, out);
        break;
    case 2:
        setMaxEnv(value, out);
        break;
    default:
        break;
    }
}

bool SliderUIObject::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return false;
    auto d = delegate();
    // Without a delegate every path is accepted; a deleted slider accepts none.
    return !d || d->isReceiverPathSafe(receiver, path, this);
}

void SliderUIObject::_receiverEnableFlagChanged(PLNodeReceiver* receiver)
{
    PLUIObject::_receiverEnableFlagChanged(receiver);
    if (auto d = delegate())
        d->sliderReceiverEnableDidChange(this, receiver);
}
