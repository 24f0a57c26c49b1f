/*
 * Holds a slider's marks in ascending value order, moves the slider to a mark when a receiver asks
 * for it, and tells receivers which mark is lit. A message reaches NavDelegate, which checks that
 * the slider still accepts input, finds a mark by normalized position or index, and sets the
 * slider to that mark's ranged value. Edits to the list finish by refreshing the inspector, the
 * delegate or the views as each case needs. echo() measures the marks against the slider's
 * position and compares the result with lastMark_, so lastMarkLock_ is taken before the list's
 * lock. makeReceivers() needs a slider that is already owned by a shared_ptr.
 */
#include "ui/items/slider/SliderUIObjectMarkList.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// The mark receivers' snapshot keys, in navReceivers' order.
const char* const kMarkReceiverKeys[] = {"markNextReceiver", "markPrevReceiver", "markRandomReceiver", "markIndexReceiver",
                                         "markFloatReceiver"};
// One flag for the whole process, shared by all sliders; atomic, so lockedFlag() can read it from
// any thread without a lock.
std::atomic<bool> gMarksLocked{true};

// Deleted marks first, then ascending values (stored values are always finite).
bool markLess(const std::shared_ptr<SliderUIObjectMark>& a, const std::shared_ptr<SliderUIObjectMark>& b)
{
    const auto key = [](const std::shared_ptr<SliderUIObjectMark>& m) {
        // Two such entries compare equal and finite values sort after them, which keeps this a
        // strict weak ordering. A NaN value would break that, so createWithRangedValue() refuses
        // one.
        return (!m || m->deleted()) ? -std::numeric_limits<double>::infinity() : m->markValue();
    };
    return key(a) < key(b);
}

} // namespace

// The three bool and two float mark receivers call in here; it holds the slider weakly and keeps
// the receivers away from the slider's own receiver handling (no range conversion, no skip rules
// of the value receivers).
class SliderUIObjectMarkList::NavDelegate : public virtual BoolReceiverDelegateProtocol, public virtual FloatReceiverDelegateProtocol {
public:
    explicit NavDelegate(const std::weak_ptr<SliderUIObject>& slider) : slider_(slider) {}

    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override
    {
        // The false that follows a button's true must not cause a second jump.
        if (!value)
            return;
        if (auto s = accepting())
            s->marks().navReceiverFired(receiver);
    }
    // A toggle carries no value to test, so each one fires.
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override
    {
        if (auto s = accepting())
            s->marks().navReceiverFired(receiver);
    }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override
    {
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
        // The delegate serves both float receivers, so the sender's address decides how the number
        // is read: as a fraction of the list or as an index. Any other sender is ignored.
        const bool normalized = receiver == s->marks().floatReceiver_.get();
        if (!normalized && receiver != s->marks().indexReceiver_.get())
            return;
        // With no marks atPosition() returns null and the slider keeps its value.
        if (auto m = s->marks().atPosition(value, normalized))
            s->setValueWithRangedValue(m->markValue(), true);
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { refresh(); }
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override { return pathSafe(receiver, path); }

private:
    // Returns a strong pointer, so the slider and its mark list outlive the call being handled.
    // Null means the slider is gone, deleted, or set to ignore receivers while it isn't visible.
    std::shared_ptr<SliderUIObject> accepting() const
    {
        auto s = slider_.lock();
        if (!s || s->deleted() || s->skipReceivedValBecauseNotVisible())
            return nullptr;
        return s;
    }
    // Does not go through accepting(): a hidden slider that ignores incoming values still has its
    // inspector refreshed.
    void refresh() const
    {
        if (auto s = slider_.lock(); s && !s->deleted())
            s->marks().updated();
    }
    bool pathSafe(PLNodeReceiver* receiver, const QString& path) const
    {
        auto s = slider_.lock();
        // With no slider or no delegate there is nobody to ask, so the path is accepted.
        if (!s || s->deleted() || !s->delegate())
            return true;
        return s->receiverIsPathSafe(receiver, path);
    }

    // Weak because the slider owns the mark list, which owns this delegate; a strong pointer would
    // close a cycle and keep the slider alive.
    std::weak_ptr<SliderUIObject> slider_;
};

void SliderUIObjectMarkList::makeReceivers()
{
    // shared_from_this() throws std::bad_weak_ptr while no shared_ptr owns the slider, so this
    // cannot run from the slider's constructor.
    navDelegate_ = std::make_shared<NavDelegate>(std::dynamic_pointer_cast<SliderUIObject>(s_.shared_from_this()));
    // Both kinds of receiver take this one base pointer, reached through the bool protocol. It is
    // weak, so navDelegate_ is what keeps the delegate alive.
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> d = std::static_pointer_cast<BoolReceiverDelegateProtocol>(navDelegate_);
    for (auto* slot : {&nextReceiver_, &prevReceiver_, &randomReceiver_}) {
        *slot = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
        // Creation may yield null, and the slot then stays empty; that is why users of
        // navReceivers() test each entry.
        if (*slot) {
            (*slot)->setEchoAllowed(false);
            (*slot)->setDelegate(d);
        }
    }
    // The argument sets the receiver's normalized flag: off for the index receiver, on for the
    // position receiver.
    indexReceiver_ = PLNavigationReceivers::createNavigationFloatReceiver(false);
    floatReceiver_ = PLNavigationReceivers::createNavigationFloatReceiver(true);
    for (const auto& r : {indexReceiver_, floatReceiver_})
        if (r)
            r->setDelegate(d);
}

QList<PLNodeReceiver*> SliderUIObjectMarkList::navReceivers() const
{
    // The order is a contract: kMarkReceiverKeys and the suffixes in setUIItemDescription() are
    // indexed by position in this list. The pointers are non-owning and may be null.
    return {nextReceiver_.get(), prevReceiver_.get(), randomReceiver_.get(), indexReceiver_.get(), floatReceiver_.get()};
}

void SliderUIObjectMarkList::tellDelegate()
{
    if (const auto d = s_.delegate())
        d->sliderPropertyDidChange(&s_, 3);
}

// Keeps quiet while the slider triggers a preset. Callers whose news must get through even then
// use tellDelegate() directly.
void SliderUIObjectMarkList::changed()
{
    if (!s_.triggeringPreset())
        tellDelegate();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::createWithRangedValue(double ranged)
{
    if (s_.deleted() || !std::isfinite(ranged))
        return nullptr;
    auto mark = SliderUIObjectMark::createWithSlider(std::dynamic_pointer_cast<SliderUIObject>(s_.shared_from_this()), ranged);
    if (!mark)
        return nullptr;
    list_.lockAddObject(mark);
    sort();
    changed();
    s_.setViewsNeedUpdate();
    return mark;
}

void SliderUIObjectMarkList::deleteAll()
{
    PLItemLists::retireAll(list_);
    changed();
    s_.setViewsNeedUpdate();
}

void SliderUIObjectMarkList::deleteAtIndex(qint64 index)
{
    // An index outside the list removes nothing, yet the delegate is still told once and the views
    // still redraw.
    if (s_.deleted())
        return;
    // Declared outside the locked block, so the mark's teardown, and perhaps its destruction,
    // happen after the list's lock is released.
    std::shared_ptr<SliderUIObjectMark> gone;
    {
        const auto guard = list_.writeGuard();
        auto& a = list_.array();
        if (index >= 0 && index < a.size())
            gone = a.takeAt(qsizetype(index));
    }
    if (gone)
        gone->prepareToBeDeleted();
    changed();
    updated();
    s_.setViewsNeedUpdate();
}

void SliderUIObjectMarkList::remove(const std::shared_ptr<SliderUIObjectMark>& mark)
{
    if (!mark || s_.deleted())
        return;
    // Matches by pointer, not by value, so another mark at the same value stays. A mark that isn't
    // in this list is not torn down.
    if (list_.lockRemoveIdenticalPtr(mark))
        mark->prepareToBeDeleted();
    changed();
    updated();
    s_.setViewsNeedUpdate();
}

QList<std::shared_ptr<SliderUIObjectMark>> SliderUIObjectMarkList::marks() const
{
    // A copy with strong references: callers can walk it without the lock while other threads edit
    // the list, though a mark in it may have been deleted meanwhile.
    return list_.lockCreateArrayCopy();
}

void SliderUIObjectMarkList::sort()
{
    list_.lockSortUsing(markLess);
    updated();
    s_.setViewsNeedUpdate();
}

// Spreads the marks evenly by position, in list order. One mark goes to 0.5. An even count stays
// clear of the ends: 4 marks use a step of 1/5 and land on 0.2, 0.4, 0.6 and 0.8. An odd count
// from 3 up includes them: 5 marks use a step of 1/4 and land on 0, 0.25, 0.5, 0.75 and 1.
void SliderUIObjectMarkList::autoSpace()
{
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    {
        // Held across the whole loop, so code that reads under the list's lock doesn't meet a
        // half-spaced list.
        const auto guard = list_.writeGuard();
        const auto& a = list_.array();
        const qint32 n = qint32(a.size());
        if (n == 0)
            return;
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
            // The false keeps a mark from announcing its own move; changed() below speaks once for
            // the whole pass. A null entry still uses up its position.
            if (m)
                m->setMarkValue(SliderUIObject::SliderValueForNormalizedPosition(mode, pos, lo, hi), false);
            pos += step;
        }
    }
    updated();
    changed();
    s_.setViewsNeedUpdate();
}

void SliderUIObjectMarkList::valueChanged()
{
    sort();
    // Not by way of changed(), so the delegate hears of a moved mark even while a preset is being
    // triggered.
    tellDelegate();
    s_.setViewsNeedUpdate();
}

void SliderUIObjectMarkList::updated()
{
    if (s_.inspected())
        s_.setInspectorNeedsRefresh();
}

// Takes the first mark within reach in list order, not the nearest. The width test is written as a
// negation so that NaN is refused along with zero and negative widths.
std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::findToSnapTo(double p, double viewWidth) const
{
    // A view with no length snaps nothing rather than everything.
    if (!(viewWidth > 0.0) || !std::isfinite(viewWidth))
        return nullptr;
    // Four units of view length turned into a position: 4 / 200 gives 0.02, so a longer view needs
    // a closer hit.
    const double threshold = 4.0 / viewWidth;
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    std::shared_ptr<SliderUIObjectMark> found;
    {
        const auto guard = list_.readGuard();
        for (const auto& m : list_.array())
            if (m && std::abs(SliderUIObject::SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) - p) < threshold) {
                found = m;
                break;
            }
    }
    return found;
}

std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::findClosest(double p, double proximity) const
{
    std::shared_ptr<SliderUIObjectMark> best;
    double bestDist = 16383.0;
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    {
        const auto guard = list_.readGuard();
        for (const auto& m : list_.array()) {
            if (!m)
                continue;
            const double e = std::abs(p - SliderUIObject::SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi));
            // The proximity is inclusive, and the strict comparison keeps the earlier, lower mark
            // on a tie. A negative or NaN proximity finds nothing.
            if (proximity >= e && e < bestDist) {
                best = m;
                bestDist = e;
            }
        }
    }
    return best;
}

// Expects a position, not a ranged value. The list ascends, so the first mark more than 0.01 above
// p is the nearest one. The gap stops a slider resting on a mark from finding that mark again:
// with marks at 0.2, 0.5 and 0.8, 0.505 leads to 0.8, while 0.9 finds none and wraps to 0.2.
std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::findNext(double p) const
{
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    const auto marks = this->marks();
    for (const auto& m : marks)
        if (m && SliderUIObject::SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi) - p > 0.01)
            return m;
    return marks.isEmpty() ? nullptr : marks.first();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::findPrev(double p) const
{
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    const auto marks = this->marks();
    // Walking from the back makes the first hit the nearest mark below; with no hit the search
    // wraps to the last mark.
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (*it && p - SliderUIObject::SliderNormalizedPositionForValue(mode, (*it)->markValue(), lo, hi) > 0.01)
            return *it;
    return marks.isEmpty() ? nullptr : marks.last();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObjectMarkList::atPosition(double x, bool normalized) const
{
    const auto marks = this->marks();
    const qsizetype n = marks.size();
    if (n == 0)
        return nullptr;
    // With 4 marks a fraction of 0.5 becomes 2.0 and picks index 2, and 1.0 becomes 4.0 and picks
    // the last mark. An index is used as it comes, so 2.7 also picks index 2.
    const double q = normalized ? x * double(n) : x;
    // Tested before the cast below, so huge or infinite numbers are not converted to an integer.
    // NaN fails both comparisons and ends at the first mark.
    if (q >= double(n))
        return marks.last();
    if (q > 0.0)
        return marks.at(qsizetype(std::trunc(q)));
    return marks.first();
}

void SliderUIObjectMarkList::navReceiverFired(BoolNodeReceiver* receiver)
{
    if (!receiver || s_.deleted())
        return;
    // Stays null for an unknown receiver or an empty list, and then the value is left alone.
    // random() can return 2147483647 itself, making the draw exactly 1.0, which atPosition()
    // answers with the last mark.
    std::shared_ptr<SliderUIObjectMark> m;
    if (receiver == nextReceiver_.get())
        m = findNext(s_.value());
    else if (receiver == prevReceiver_.get())
        m = findPrev(s_.value());
    else if (receiver == randomReceiver_.get())
        m = atPosition(double(::random()) / 2147483647.0, true);
    if (m)
        s_.setValueWithRangedValue(m->markValue(), true);
}

void SliderUIObjectMarkList::inspectMarkAtIndex(qint64 index)
{
    // Null entries are kept as placeholders, so index still refers to the mark's place in the
    // list.
    QList<std::shared_ptr<PLNodeReceiver>> receivers;
    for (const auto& m : marks())
        receivers.append(m ? m->nodeReceiver() : nullptr);
    PLItemLists::inspectOnlyReceiverAt(receivers, index);
}

void SliderUIObjectMarkList::inspectReceiverAtIndex(qint64 index)
{
    PLItemLists::inspectOnlyReceiverAt({nextReceiver_, prevReceiver_, randomReceiver_, indexReceiver_, floatReceiver_}, index);
}

void SliderUIObjectMarkList::echo()
{
    if (s_.deleted())
        return;
    // Held to the end, so that two threads cannot both compare with the old lastMark_ and then
    // send conflicting echoes.
    std::lock_guard<std::mutex> lastLock(lastMarkLock_);
    // Declared before the guard: the last references they may hold go after the list's lock.
    std::shared_ptr<SliderUIObjectMark> lit;
    std::shared_ptr<SliderUIObjectMark> last;
    const auto guard = list_.readGuard();
    const auto& a = list_.array();
    if (a.isEmpty())
        return;
    const qint64 mode = s_.sliderMode();
    const double lo = s_.minRange(), hi = s_.maxRange();
    const double v = s_.value();
    // The comparison is strict, so a mark a full 1.0 away is not lit, and of two equally near
    // marks the earlier one wins.
    double best = 1.0;
    for (const auto& m : a) {
        if (!m)
            continue;
        const double d = std::abs(v - SliderUIObject::SliderNormalizedPositionForValue(mode, m->markValue(), lo, hi));
        if (d < best) {
            best = d;
            lit = m;
        }
    }
    // A deleted mark still held elsewhere counts as gone.
    last = lastMark_.lock();
    if (last && last->deleted())
        last.reset();
    // The second half covers a deleted mark that someone still holds: last was reset above and
    // nothing is lit, yet the weak pointer hasn't expired, so the remaining marks are still told.
    if (lit != last || (!lit && !lastMark_.expired())) {
        const qint32 on = echoNoteOnVel(), off = echoNoteOffVel();
        for (const auto& m : a) {
            auto r = m ? m->nodeReceiver() : nullptr;
            if (!r)
                continue;
            // With a known previous mark only that one and the new one are sent. Moving from 0.5
            // to 0.35 over marks at 0.2, 0.6 and 0.95 turns 0.6 off and 0.2 on and skips 0.95.
            // Without a previous mark each receiver gets its state.
            if (last && m != last && m != lit)
                continue;
            r->echoBoolVal(m == lit, off, on);
        }
        // Weak, so remembering the lit mark doesn't keep a removed one alive.
        lastMark_ = lit;
    }
}

void SliderUIObjectMarkList::reechoAll()
{
    // Forgetting the lit mark makes the echo send every mark again, with the new velocities.
    {
        // Scoped, because echo() locks the same std::mutex, which is not recursive; still holding
        // it there would deadlock.
        std::lock_guard<std::mutex> lock(lastMarkLock_);
        lastMark_.reset();
    }
    echo();
    updated();
}

void SliderUIObjectMarkList::setEchoNoteOnVel(qint32 v)
{
    if (s_.deleted())
        return;
    // Stored before reechoAll(), since echo() reads the velocities from these atomics.
    echoNoteOnVel_.store(v);
    reechoAll();
}

void SliderUIObjectMarkList::setEchoNoteOffVel(qint32 v)
{
    if (s_.deleted())
        return;
    echoNoteOffVel_.store(v);
    reechoAll();
}

void SliderUIObjectMarkList::resendLastEchoMsg()
{
    if (s_.deleted())
        return;
    // Repeats what was last sent without working out the lit mark again; the slider's own
    // receivers follow the marks.
    for (const auto& m : marks())
        if (auto r = m ? m->nodeReceiver() : nullptr)
            r->resendLastEchoMsg();
    for (const auto& r : s_.receivers())
        if (r)
            r->resendLastEchoMsg();
}

bool SliderUIObjectMarkList::lockedFlag()
{
    return gMarksLocked.load();
}

void SliderUIObjectMarkList::setEveryMarkLocked(bool locked)
{
    gMarksLocked.store(locked);
    for (const auto& s : SliderUIObject::_liveSliders()) {
        {
            const auto guard = s->marks().list_.readGuard();
            for (const auto& m : s->marks().list_.array()) {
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

QList<double> SliderUIObjectMarkList::rangedValues() const
{
    QList<double> out;
    for (const auto& m : marks())
        out.append(m->markValue());
    return out;
}

QList<SliderMarkSprite> SliderUIObjectMarkList::spritesForView(const PLUIObjectViewProtocol* view) const
{
    QList<SliderMarkSprite> out;
    {
        const auto guard = list_.readGuard();
        for (const auto& m : list_.array())
            out.append({m->markValue(), m->spriteForView(view)});
    }
    return out;
}

// QList::value() gives a null pointer for an index out of range, so a stale index does nothing.
// The new value can re-sort the list, after which the same index may refer to another mark.
void SliderUIObjectMarkList::setRangedValueAt(int index, double ranged)
{
    if (auto m = marks().value(index))
        m->setMarkValue(ranged);
}

void SliderUIObjectMarkList::createSprites(PLUIObjectViewProtocol* view)
{
    // Works on a copy so that the list isn't locked while the marks deal with the view.
    const auto marks = list_.lockCreateArrayCopy();
    for (const auto& m : marks)
        m->createSpriteForView(view);
}

void SliderUIObjectMarkList::destroySprites(PLUIObjectViewProtocol* view)
{
    const auto marks = list_.lockCreateArrayCopy();
    for (const auto& m : marks)
        m->destroySpriteForView(view);
}

qsizetype SliderUIObjectMarkList::count() const
{
    return list_.lockCount();
}

void SliderUIObjectMarkList::loadEchoVelocities(qint32 on, qint32 off)
{
    echoNoteOnVel_.store(on);
    echoNoteOffVel_.store(off);
    std::lock_guard<std::mutex> lock(lastMarkLock_);
    lastMark_.reset();
}

void SliderUIObjectMarkList::addSnapshotsTo(QVariantList& out) const
{
    const auto guard = list_.readGuard();
    for (const auto& m : list_.array())
        if (m)
            m->addSnapshotToArray(out);
}

// Unlike deleteAll(), tells neither the delegate nor the views.
void SliderUIObjectMarkList::retire()
{
    PLItemLists::retireAll(list_);
}

// ---- the slider snapshot's keys

void SliderUIObjectMarkList::addSnapshotKeysTo(QVariantMap& snap) const
{
    QVariantList marks;
    addSnapshotsTo(marks);
    // An absent key is meaningful on loading: no "markArray" clears the marks, and a missing
    // receiver key resets that receiver. Leaving out defaults therefore still round-trips.
    if (!marks.isEmpty())
        snap.insert(QStringLiteral("markArray"), marks);
    const QList<PLNodeReceiver*> nav = navReceivers();
    for (int i = 0; i < nav.size(); ++i)
        if (nav.at(i) && !nav.at(i)->defaultState())
            snap.insert(QString::fromLatin1(kMarkReceiverKeys[i]), nav.at(i)->createSnapshot());
}

void SliderUIObjectMarkList::loadSnapshotKeys(const QVariantMap& snapshot)
{
    const QVariantList marks = snapshot.value(QStringLiteral("markArray")).toList();
    // Read before anything is deleted; a slider that had no marks and gets none sends no notice.
    const bool hadMarks = count() > 0;
    if (!marks.isEmpty()) {
        deleteAll();
        for (const auto& v : marks) {
            // Entries that are not dictionaries are skipped rather than made into marks at the value.
            if (v.typeId() != QMetaType::QVariantMap)
                continue;
            if (auto m = s_.createNewMark())
                m->loadSnapshot(v.toMap());
        }
        // Marks were placed by the value they were made with, and loading has since given them
        // their own, so the order is restored before the delegate and the echo look at the list.
        sort();
        tellDelegate();
        echo();
    } else if (hadMarks) {
        deleteAll();
        tellDelegate();
    }
    const QList<PLNodeReceiver*> nav = navReceivers();
    for (int i = 0; i < nav.size(); ++i) {
        if (!nav.at(i))
            continue;
        // A missing key yields an invalid QVariant, which is not a map, and so takes the reset
        // branch.
        const QVariant rs = snapshot.value(QString::fromLatin1(kMarkReceiverKeys[i]));
        if (rs.typeId() == QMetaType::QVariantMap)
            nav.at(i)->loadSnapshot(rs.toMap());
        else
            nav.at(i)->resetToDefault();
    }
}

void SliderUIObjectMarkList::retireReceivers()
{
    // Receivers already deleted are skipped, so a repeated call does nothing more. The slots keep
    // their pointers, so later readers must check deleted().
    for (auto* r : navReceivers())
        if (r && !r->deleted())
            r->prepareToBeDeleted();
}

bool SliderUIObjectMarkList::receiversInDefaultState() const
{
    for (const auto* r : navReceivers())
        if (r && !r->defaultState())
            return false;
    return true;
}

void SliderUIObjectMarkList::resetReceiversToDefault()
{
    for (auto* r : navReceivers())
        if (r)
            r->resetToDefault();
}

void SliderUIObjectMarkList::setUIItemDescription(const QString& description)
{
    const QList<PLNodeReceiver*> nav = navReceivers();
    static const char* const suffixes[] = {"next mark", "prev mark", "random mark", "mark index", "mark float"};
    // The two-argument arg() substitutes in a single pass, so a "%2" inside the description itself
    // is left as it is.
    for (int i = 0; i < nav.size(); ++i)
        if (nav.at(i))
            nav.at(i)->setReceiverDescription(QStringLiteral("%1 -> '%2'").arg(description, QString::fromLatin1(suffixes[i])));
    for (const auto& m : marks())
        if (m)
            m->setUIItemDescription(description);
}
