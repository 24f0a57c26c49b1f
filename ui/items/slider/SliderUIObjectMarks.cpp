// The slider's marks: the mark list and its receivers (next, previous, random, index, position),
// snapping and finding, echoes, the class-wide lock of the marks' sprites, and the marks' sprites
// in the views that show the slider.
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "ui/items/PLNavigationReceivers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// One flag for the whole process, starting out locked. _setEveryMarkLocked writes it and
// marksLockedFlag reads it, so it holds even while no slider exists.
std::atomic<bool> gMarksLocked{true};

// Deleted marks first, then ascending values (stored values are always finite).
bool markLess(const std::shared_ptr<SliderUIObjectMark>& a, const std::shared_ptr<SliderUIObjectMark>& b)
{
    // A null entry and a deleted mark share one key, so they compare as equal and the sort never
    // dereferences null.
    const auto key = [](const std::shared_ptr<SliderUIObjectMark>& m) {
        return (!m || m->deleted()) ? -std::numeric_limits<double>::infinity() : m->markValue();
    };
    return key(a) < key(b);
}

} // namespace

// The three bool and two float mark receivers call in here; it holds the slider weakly and keeps
// the receivers away from the slider's own receiver handling (no range conversion, no skip rules
// of the value receivers).
class SliderUIObject::MarkNavDelegate : public virtual BoolReceiverDelegateProtocol, public virtual FloatReceiverDelegateProtocol {
public:
    explicit MarkNavDelegate(const std::weak_ptr<SliderUIObject>& slider) : slider_(slider) {}

    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override
    {
        // A false value is the release of a button; acting on it would step to a second mark for
        // one press.
        if (!value)
            return;
        if (auto s = accepting())
            s->_markNavReceiverFired(receiver);
    }
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override
    {
        if (auto s = accepting())
            s->_markNavReceiverFired(receiver);
    }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override
    {
        // The value changed nothing here, so the sender gets the last echo again instead of being
        // left with its own state.
        if (auto s = accepting(); s && receiver)
            receiver->resendLastEchoMsg();
    }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { refresh(); }
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override { return pathSafe(receiver, path); }
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override
    {
        auto s = accepting();
        if (!s || !receiver)
            return;
        // The two float receivers share this callback: markFloatReceiver_ delivers a share of the
        // list from 0 to 1, markIndexReceiver_ a plain index. Values from other receivers are
        // dropped.
        const bool normalized = receiver == s->markFloatReceiver_.get();
        if (!normalized && receiver != s->markIndexReceiver_.get())
            return;
        // The mark's value is in range units, hence the ranged setter. With an empty list there is
        // no mark and the slider stays where it is.
        if (auto m = s->_markAtPosition(value, normalized))
            s->setValueWithRangedValue(m->markValue(), true);
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { refresh(); }
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override { return pathSafe(receiver, path); }

private:
    // Gate for incoming values. The returned strong reference keeps the slider alive until the
    // callback ends; null means it is gone, deleted or currently ignoring input because it isn't
    // visible.
    std::shared_ptr<SliderUIObject> accepting() const
    {
        auto s = slider_.lock();
        if (!s || s->deleted() || s->skipReceivedValBecauseNotVisible())
            return nullptr;
        return s;
    }
    void refresh() const
    {
        if (auto s = slider_.lock(); s && !s->deleted())
            s->markUpdated();
    }
    bool pathSafe(PLNodeReceiver* receiver, const QString& path) const
    {
        // With no live slider or no delegate to ask, there is nothing to check the path against
        // and it is accepted.
        auto s = slider_.lock();
        if (!s || s->deleted() || !s->delegate())
            return true;
        return s->receiverIsPathSafe(receiver, path);
    }

    // Weak because the slider owns this object through markNavDelegate_; a strong reference back
    // would keep both alive forever.
    std::weak_ptr<SliderUIObject> slider_;
};

// Needs a slider already owned by a shared_ptr, since shared_from_this fails during construction.
void SliderUIObject::_makeMarkReceivers()
{
    markNavDelegate_ = std::make_shared<MarkNavDelegate>(std::dynamic_pointer_cast<SliderUIObject>(shared_from_this()));
    // The receivers get only a weak reference, so markNavDelegate_ has to stay set for their
    // callbacks to arrive.
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> d = std::static_pointer_cast<BoolReceiverDelegateProtocol>(markNavDelegate_);
    for (auto* slot : {&markNextReceiver_, &markPrevReceiver_, &markRandomReceiver_}) {
        *slot = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
        if (*slot) {
            (*slot)->setEchoAllowed(false);
            (*slot)->setDelegate(d);
        }
    }
    markIndexReceiver_ = PLNavigationReceivers::createNavigationFloatReceiver(false);
    markFloatReceiver_ = PLNavigationReceivers::createNavigationFloatReceiver(true);
    for (const auto& r : {markIndexReceiver_, markFloatReceiver_})
        if (r)
            r->setDelegate(d);
}

// The raw pointers are borrowed from the slider's members and are valid only while those hold the
// receivers. An entry is null where creation gave no receiver.
QList<PLNodeReceiver*> SliderUIObject::_markNavReceivers() const
{
    return {markNextReceiver_.get(), markPrevReceiver_.get(), markRandomReceiver_.get(), markIndexReceiver_.get(),
            markFloatReceiver_.get()};
}

void SliderUIObject::_marksChanged()
{
    // While a preset is being triggered the delegate is not told about each change to the list.
    if (!triggeringPreset())
        _tellDelegate(3);
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::createNewMark()
{
    // value() is a normalized position while marks store range units, so it is converted with the
    // current mode and range first.
    return createMarkWithRangedValue(SliderValueForNormalizedPosition(sliderMode(), value(), minRange(), maxRange()));
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::createMarkWithRangedValue(double ranged)
{
    // A NaN would break the ordering that markLess gives the sort, so non-finite values are
    // refused before a mark exists.
    if (deleted() || !std::isfinite(ranged))
        return nullptr;
    auto mark = SliderUIObjectMark::createWithSlider(std::dynamic_pointer_cast<SliderUIObject>(shared_from_this()), ranged);
    if (!mark)
        return nullptr;
    // The mark is appended and then sorted into place; the searches for the next and previous mark
    // rely on ascending order.
    markArray_.lockAddObject(mark);
    sortMarkArray();
    _marksChanged();
    setViewsNeedUpdate();
    return mark;
}

void SliderUIObject::deleteAllMarks()
{
    retireAll(markArray_);
    _marksChanged();
    setViewsNeedUpdate();
}

void SliderUIObject::deleteMarkAtIndex(qint64 index)
{
    if (deleted())
        return;
    // Declared outside the guarded block so that the mark is retired, and perhaps destroyed, only
    // after the list's lock is released. An index out of range leaves it null, yet the
    // notifications below still go out.
    std::shared_ptr<SliderUIObjectMark> gone;
    {
        const auto guard = markArray_.writeGuard();
        auto& a = markArray_.array();
        if (index >= 0 && index < a.size())
            gone = a.takeAt(qsizetype(index));
    }
    if (gone)
        gone->prepareToBeDeleted();
    _marksChanged();
    markUpdated();
    setViewsNeedUpdate();
}

void SliderUIObject::deleteMark(const std::shared_ptr<SliderUIObjectMark>& mark)
{
    if (!mark || deleted())
        return;
    // Only a mark that really was in this list is retired, so passing another slider's mark does
    // not delete it.
    if (markArray_.lockRemoveIdenticalPtr(mark))
        mark->prepareToBeDeleted();
    _marksChanged();
    markUpdated();
    setViewsNeedUpdate();
}

QList<std::shared_ptr<SliderUIObjectMark>> SliderUIObject::markArray() const
{
    // A copy of the pointers: callers can loop without the lock, and the marks in it stay alive
    // even if the list changes meanwhile.
    return markArray_.lockCreateArrayCopy();
}

void SliderUIObject::sortMarkArray()
{
    markArray_.lockSortUsing(markLess);
    markUpdated();
    setViewsNeedUpdate();
}

void SliderUIObject::autoSpaceMarks()
{
    const qint64 mode = sliderMode();
    // Mode and range are read once, before the lock, so that all marks are spaced against the same
    // range.
    const double lo = minRange(), hi = maxRange();
    {
        const auto guard = markArray_.writeGuard();
        const auto& a = markArray_.array();
        const qint32 n = qint32(a.size());
        if (n == 0)
            return;
        // A single mark goes to the middle. An even count keeps clear of the ends: 4 marks give a
        // step of 1/5 and positions 0.2, 0.4, 0.6 and 0.8. An odd count from 3 up includes both
        // ends: 5 marks give a step of 1/4 and positions 0, 0.25, 0.5, 0.75 and 1.
        double pos = 0.5;
        double step = 0.0;
        if (n % 2 == 0) {
            step = 1.0 / double(n + 1);
            pos = step;
        } else if (n >= 3) {
            step = 1.0 / double(n - 1);
            pos = 0.0;
        }
        for (const auto& m : a) {
            if (m)
                m->setMarkValue(SliderValueForNormalizedPosition(mode, pos, lo, hi), false);
            // Positions are handed out in list order, and a null entry still uses up its place.
            pos += step;
        }
    }
    markUpdated();
    _marksChanged();
    setViewsNeedUpdate();
}

void SliderUIObject::markValueChanged()
{
    // A moved mark may have passed a neighbour, so the order is restored before anyone is told.
    // Unlike _marksChanged, this tells the delegate during a preset too.
    sortMarkArray();
    _tellDelegate(3);
    setViewsNeedUpdate();
}

void SliderUIObject::markUpdated()
{
    if (inspected())
        setInspectorNeedsRefresh();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkToSnapToFromVal(double p, double viewWidth) const
{
    // A view with no length snaps nothing rather than everything.
    if (!(viewWidth > 0.0) || !std::isfinite(viewWidth))
        return nullptr;
    // Converts a reach of 4 units of view length into normalized distance: a view 400 long snaps
    // within 0.01, one 200 long within 0.02.
    const double threshold = 4.0 / viewWidth;
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    std::shared_ptr<SliderUIObjectMark> found;
    {
        const auto guard = markArray_.readGuard();
        for (const auto& m : markArray_.array())
            if (m && std::abs(SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) - p) < threshold) {
                // The first mark in reach wins, not the nearest. With a view 200 long, p = 0.5 and
                // marks at 0.485 and 0.505, the result is the mark at 0.485.
                found = m;
                break;
            }
    }
    return found;
}

// Both p and proximity are normalized. Unlike findMarkToSnapToFromVal, it scans the whole list and
// returns the nearest mark, or null when none is in reach.
std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToVal(double p, double proximity) const
{
    std::shared_ptr<SliderUIObjectMark> best;
    double bestDist = 16383.0;
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    {
        const auto guard = markArray_.readGuard();
        for (const auto& m : markArray_.array()) {
            if (!m)
                continue;
            const double e = std::abs(p - SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi));
            // The reach is inclusive, while the strict second test lets the earlier mark win a
            // tie. For p = 0.5, proximity 0.1 and marks at 0.45 and 0.58, both are in reach and
            // the one at 0.45 is kept.
            if (proximity >= e && e < bestDist) {
                best = m;
                bestDist = e;
            }
        }
    }
    return best;
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToRangedVal(double ranged, double proximity) const
{
    // Only the value is converted; proximity stays a normalized distance and must not be given in
    // range units.
    return findMarkClosestToVal(SliderNormalizedPositionForValue(sliderMode(), ranged, minRange(), maxRange()), proximity);
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findNextMarkForVal(double p) const
{
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    const auto marks = markArray();
    // The gap of 0.01 keeps the mark the slider already stands on from being found again. It also
    // passes over a mark less than that above p.
    for (const auto& m : marks)
        if (m && SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) - p > 0.01)
            return m;
    // Past the last mark the search wraps: with marks at 0.2, 0.5 and 0.8, going on from 0.8 gives
    // 0.2. An empty list gives null.
    return marks.isEmpty() ? nullptr : marks.first();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findPrevMarkForVal(double p) const
{
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    const auto marks = markArray();
    // The same search walked backwards, so the first hit is the closest mark below p; from the
    // lowest mark it wraps to the last.
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (*it && p - SliderNormalizedPositionForValue(mode, (*it)->markValue(), lo, hi) > 0.01)
            return *it;
    return marks.isEmpty() ? nullptr : marks.last();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::_markAtPosition(double x, bool normalized) const
{
    const auto marks = markArray();
    const qsizetype n = marks.size();
    if (n == 0)
        return nullptr;
    // With 4 marks a normalized 0.3 becomes 1.2 and picks index 1. An index is used as it comes,
    // so 2.7 picks index 2.
    const double q = normalized ? x * double(n) : x;
    // A normalized 1.0 gives q equal to the count, one past the end, and is mapped to the last
    // mark. Negative values and NaN fail both tests and end at the first mark.
    if (q >= double(n))
        return marks.last();
    if (q > 0.0)
        return marks.at(qsizetype(std::trunc(q)));
    return marks.first();
}

void SliderUIObject::_markNavReceiverFired(BoolNodeReceiver* receiver)
{
    if (!receiver || deleted())
        return;
    std::shared_ptr<SliderUIObjectMark> m;
    if (receiver == markNextReceiver_.get())
        m = findNextMarkForVal(value());
    else if (receiver == markPrevReceiver_.get())
        m = findPrevMarkForVal(value());
    else if (receiver == markRandomReceiver_.get())
        m = _markAtPosition(double(::random()) / 2147483647.0, true);
    if (m)
        setValueWithRangedValue(m->markValue(), true);
}

void SliderUIObject::inspectMarkAtIndex(qint64 index)
{
    QList<std::shared_ptr<PLNodeReceiver>> receivers;
    // Null entries are kept so that index means the same place here as in markArray().
    for (const auto& m : markArray())
        receivers.append(m ? m->nodeReceiver() : nullptr);
    inspectOnlyReceiverAt(receivers, index);
}

void SliderUIObject::inspectMarkReceiverAtIndex(qint64 index)
{
    // The index passed in refers to this order, which is the same as in _markNavReceivers.
    inspectOnlyReceiverAt({markNextReceiver_, markPrevReceiver_, markRandomReceiver_, markIndexReceiver_, markFloatReceiver_},
                          index);
}

void SliderUIObject::echoSliderMarks()
{
    if (deleted())
        return;
    // Held for the whole echo, so two threads can't both compare with the same old mark and send
    // conflicting echoes. It is taken before the list's lock; keep that order.
    std::lock_guard<std::mutex> lastLock(lastMarkLock_);
    // Declared before the guard: the last references they may hold go after the list's lock.
    std::shared_ptr<SliderUIObjectMark> lit;
    std::shared_ptr<SliderUIObjectMark> last;
    const auto guard = markArray_.readGuard();
    const auto& a = markArray_.array();
    if (a.isEmpty())
        return;
    const qint64 mode = sliderMode();
    const double lo = minRange(), hi = maxRange();
    const double v = value();
    // Only a mark at a normalized distance below 1.0 can be lit; of two equally near marks the
    // earlier one wins.
    double best = 1.0;
    for (const auto& m : a) {
        if (!m)
            continue;
        const double d = std::abs(v - SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi));
        if (d < best) {
            best = d;
            lit = m;
        }
    }
    // A deleted mark still held elsewhere counts as gone.
    last = lastMark_.lock();
    if (last && last->deleted())
        last.reset();
    // The second test covers a lit mark that was deleted but is still held elsewhere while no mark
    // is lit now: both pointers are null, yet the remaining marks must be sent their off state.
    if (lit != last || (!lit && !lastMark_.expired())) {
        const qint32 on = echoMarkNoteOnVel(), off = echoMarkNoteOffVel();
        for (const auto& m : a) {
            auto r = m ? m->nodeReceiver() : nullptr;
            if (!r)
                continue;
            // When the former mark is known, only it and the new one changed. Moving from A to B
            // among A, B and C sends off to A and on to B. With no former mark, every receiver is
            // sent its state.
            if (last && m != last && m != lit)
                continue;
            r->echoBoolVal(m == lit, off, on);
        }
        lastMark_ = lit;
    }
}

void SliderUIObject::_reechoAllMarks()
{
    // Forgetting the lit mark makes the echo send every mark again, with the new velocities.
    {
        // The scope must end before echoSliderMarks, which locks the same non-recursive mutex and
        // would deadlock.
        std::lock_guard<std::mutex> lock(lastMarkLock_);
        lastMark_.reset();
    }
    echoSliderMarks();
    markUpdated();
}

void SliderUIObject::setEchoMarkNoteOnVel(qint32 v)
{
    if (deleted())
        return;
    // Stored before the echo is repeated, because echoSliderMarks reads both velocities when it
    // sends.
    echoMarkNoteOnVel_.store(v);
    _reechoAllMarks();
}

void SliderUIObject::setEchoMarkNoteOffVel(qint32 v)
{
    if (deleted())
        return;
    echoMarkNoteOffVel_.store(v);
    _reechoAllMarks();
}

void SliderUIObject::resendLastEchoMsg()
{
    if (deleted())
        return;
    // Works on a copy, so the list's lock is not held while messages go out.
    for (const auto& m : markArray())
        if (auto r = m ? m->nodeReceiver() : nullptr)
            r->resendLastEchoMsg();
    for (const auto& r : receivers())
        if (r)
            r->resendLastEchoMsg();
}

bool SliderUIObject::marksLockedFlag()
{
    return gMarksLocked.load();
}

void SliderUIObject::lockMarks()
{
    _setEveryMarkLocked(true);
}

void SliderUIObject::unlockMarks()
{
    _setEveryMarkLocked(false);
}

void SliderUIObject::_setEveryMarkLocked(bool locked)
{
    // Set before the walk, so code asking marksLockedFlag meanwhile already gets the new state.
    gMarksLocked.store(locked);
    for (const auto& s : _liveSliders()) {
        {
            // A read lock is enough: the marks change, the list does not. It is released before
            // the slider's views are told.
            const auto guard = s->markArray_.readGuard();
            for (const auto& m : s->markArray_.array()) {
                if (locked)
                    m->lock();
                else
                    m->unlock();
            }
        }
        s->setViewsNeedUpdate();
    }
}


// ---- marks for the views

QList<double> SliderUIObject::markRangedValues() const
{
    QList<double> out;
    for (const auto& m : markArray())
        out.append(m->markValue());
    return out;
}

QList<SliderMarkSprite> SliderUIObject::markSpritesForView(const PLUIObjectViewProtocol* view) const
{
    QList<SliderMarkSprite> out;
    {
        const auto guard = markArray_.readGuard();
        // Value and sprite are collected under one read lock, so the result matches a single state
        // of the list, in its order.
        for (const auto& m : markArray_.array())
            out.append({m->markValue(), m->spriteForView(view)});
    }
    return out;
}

void SliderUIObject::addView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    // The view is registered first and the sprites follow; removeView runs the opposite way, so
    // that the sprites are gone before the view is.
    PLUIObject::addView(view);
    const auto marks = markArray_.lockCreateArrayCopy();
    for (const auto& m : marks)
        m->createSpriteForView(view);
}

void SliderUIObject::removeView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    const auto marks = markArray_.lockCreateArrayCopy();
    for (const auto& m : marks)
        m->destroySpriteForView(view);
    PLUIObject::removeView(view);
}

void SliderUIObject::setMarkRangedValueAt(int index, double ranged)
{
    // QList::value returns a null pointer for an index outside the list, negative ones included,
    // so such a call does nothing.
    if (auto m = markArray().value(index))
        m->setMarkValue(ranged);
}
