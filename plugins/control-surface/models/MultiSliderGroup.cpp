/*
 * Keeps a list of sliders in step with one range, fill and description, and turns slider actions
 * into reports to a weakly held delegate. Those settings are stored in the group first and then
 * pushed to the current sliders, so sliders made later pick them up in _makeSlider. Loops over the
 * sliders and calls to the delegate use copies taken under a short lock, which lets a callback
 * enter the group again. After prepareToBeDeleted, resizing, banging and loading return at once.
 */
#include "plugins/control-surface/models/MultiSliderGroup.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "plugins/control-surface/models/MultiGroupGrid.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>


MultiSliderGroup::Ptr MultiSliderGroup::create()
{
    return Ptr(new MultiSliderGroup());
}

MultiSliderGroup::~MultiSliderGroup()
{
    // Covers a group dropped without an explicit teardown; the qualified name fixes the call to
    // this class's version.
    if (!deleted())
        MultiSliderGroup::prepareToBeDeleted();
}

QString MultiSliderGroup::description() const
{
    const QSize c = sliderCounts();
    return QStringLiteral("<MultiSliderGroup %1x%2>").arg(c.width()).arg(c.height());
}

std::shared_ptr<MultiSliderGroupDelegate> MultiSliderGroup::delegate() const
{
    std::lock_guard g(linkLock_);
    return delegate_.lock();
}

void MultiSliderGroup::setDelegate(const std::weak_ptr<MultiSliderGroupDelegate>& delegate)
{
    std::lock_guard g(linkLock_);
    delegate_ = delegate;
}

QList<std::shared_ptr<SliderUIObject>> MultiSliderGroup::sliders() const
{
    std::shared_lock g(listLock_);
    return sliders_;
}

QSize MultiSliderGroup::sliderCounts() const
{
    std::shared_lock g(listLock_);
    return counts_;
}

std::shared_ptr<SliderUIObject> MultiSliderGroup::_makeSlider(int index)
{
    auto s = SliderUIObject::create();
    s->setMinRange(minRange());
    s->setMaxRange(maxRange());
    s->setFillValue(fillValue());
    // The aliasing constructor gives the slider the protocol side of this object while sharing the
    // group's ownership count. shared_from_this() needs a group already held by a shared_ptr, as
    // create() returns it.
    s->setDelegate(std::shared_ptr<PLSliderDelegateProtocol>(shared_from_this(), this));
    // The action holds the group weakly, so the closure kept by a slider does not keep its group
    // alive, and a late action finds nothing to call.
    std::weak_ptr<MultiSliderGroup> weak = weak_from_this();
    s->setAction([weak, index](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->sliderUsed(index);
    });
    QString desc;
    {
        // Copied out so that linkLock_ is free again before the slider is called.
        std::lock_guard g(linkLock_);
        desc = description_;
    }
    if (!desc.isEmpty())
        s->setUIItemDescription(QStringLiteral("%1, slider %2").arg(desc).arg(index));
    return s;
}

void MultiSliderGroup::setSliderCounts(const QSize& requested, bool andOutput)
{
    if (deleted())
        return;
    const QSize bounded = MultiGroupGrid::boundedCounts(requested, kMaxPerSide, kMaxSliders);
    if (bounded != requested)
        PLLog("\t\terr: %d x %d sliders asked for, %d x %d made, %s", requested.width(), requested.height(), bounded.width(),
              bounded.height(), __func__);
    // The removed sliders are handed back, so their teardown happens here, after the list has let
    // go of them.
    const auto removed = MultiGroupGrid::resize<SliderUIObject>(listLock_, sliders_, counts_, bounded,
                                                                [this](int i) { return _makeSlider(i); });
    for (const auto& s : removed)
        s->prepareToBeDeleted();
    // Told on every call that gets this far, even when the counts stay the same.
    if (const auto d = delegate())
        d->multiSliderGroupChanged(this);
    // Only a resize that took sliders away bangs; growing the grid does not.
    if (andOutput && !removed.isEmpty())
        bang();
}

void MultiSliderGroup::_applyRange()
{
    for (const auto& s : sliders()) {
        s->setMinRange(minRange());
        s->setMaxRange(maxRange());
    }
}

void MultiSliderGroup::setMinRange(double value)
{
    if (!std::isfinite(value))
        return;
    // Stored before the push, because _applyRange reads both ends back from the atomics. The two
    // ends are not compared, so they may be equal or reversed.
    minRange_.store(value);
    _applyRange();
}

void MultiSliderGroup::setMaxRange(double value)
{
    if (!std::isfinite(value))
        return;
    maxRange_.store(value);
    _applyRange();
}

void MultiSliderGroup::setFillValue(double value)
{
    // Tested before the clamp, since std::clamp would let a NaN through. A finite 1.7 becomes 1.0.
    if (!std::isfinite(value))
        return;
    const double v = std::clamp(value, 0.0, 1.0);
    fillValue_.store(v);
    for (const auto& s : sliders())
        s->setFillValue(v);
}

QList<double> MultiSliderGroup::normalizedValArray() const
{
    QList<double> out;
    // Follows list order, row by row: with 4 columns, column 2 of row 1 is entry 1 * 4 + 2 = 6.
    // Values are read one at a time, so a slider moving meanwhile may show its old or new value.
    for (const auto& s : sliders())
        out.append(s->doubleValue());
    return out;
}

void MultiSliderGroup::sliderUsed(int index)
{
    (void)index;
    bang();
}

void MultiSliderGroup::bang()
{
    if (deleted())
        return;
    if (const auto d = delegate())
        d->multiSliderGroupUsed(this);
}

void MultiSliderGroup::_publishReceivers()
{
    for (const auto& s : sliders()) {
        // Read once per slider, so all of its receivers are sent the same number.
        const double v = s->doubleValue();
        for (const auto& r : s->receivers())
            if (r)
                r->echoNormalizedDouble(v);
    }
}

std::shared_ptr<OSCMessage> MultiSliderGroup::lastPublishedOSCQMsg() const
{
    std::lock_guard g(linkLock_);
    // Null once nobody else holds the message, as the group keeps only a weak link.
    return lastPublished_.lock();
}

void MultiSliderGroup::setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg)
{
    std::lock_guard g(linkLock_);
    lastPublished_ = msg;
}

void MultiSliderGroup::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    (void)msg;
}

void MultiSliderGroup::setInspected(bool inspected)
{
    // The exchange lets only a real change through: if two threads set the same new state, one of
    // them reports it.
    if (inspected_.exchange(inspected) == inspected)
        return;
    if (const auto d = delegate())
        d->multiSliderGroupInspectChanged(this);
}

bool MultiSliderGroup::isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
{
    (void)forSlider;
    if (deleted())
        return false;
    const auto d = delegate();
    // Without a delegate nobody objects and the path is accepted; a deleted group has already
    // refused it above.
    return !d || d->isReceiverPathSafeForMultiSliderGroup(receiver, path, this);
}

void MultiSliderGroup::setUIItemDescription(const QString& description)
{
    {
        std::lock_guard g(linkLock_);
        // Kept for sliders made later, which build the same text. Numbering starts at 0, so
        // "Mixer" gives "Mixer, slider 0" first.
        description_ = description;
    }
    const auto list = sliders();
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setUIItemDescription(QStringLiteral("%1, slider %2").arg(description).arg(i));
}

double MultiSliderGroup::convertRangedToVal(double value) const
{
    const double lo = minRange(), hi = maxRange();
    // NaN has to go first, as it would pass through the clamp below unchanged.
    if (std::isnan(value))
        return 0;
    // Avoids dividing by zero when the ends are equal: with both at 5, 4 gives 0 and 5 gives 1. A
    // reversed range also ends here.
    if (!(hi > lo))
        return value < lo ? 0.0 : 1.0;
    // For a range of 20 to 120, 45 gives 25 / 100 = 0.25, and 150 gives 1.3, held to 1.
    return std::clamp((value - lo) / (hi - lo), 0.0, 1.0);
}

QVariantMap MultiSliderGroup::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap;
    snap.insert(QStringLiteral("sldrCount"), MultiGroupGrid::countsText(sliderCounts()));
    snap.insert(QStringLiteral("title"), titleFlag());
    snap.insert(QStringLiteral("min"), minRange());
    snap.insert(QStringLiteral("max"), maxRange());
    snap.insert(QStringLiteral("fill"), fillValue());
    QVariantList list;
    for (const auto& s : sliders())
        list.append(s->createSnapshot());
    snap.insert(QStringLiteral("sldrs"), list);
    return snap;
}

void MultiSliderGroup::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Counts come first, so that the sliders exist before their own snapshots are handed out
    // below. No bang here; the one at the end covers the whole load.
    if (const auto counts = MultiGroupGrid::snapshotCounts(snapshot, QStringLiteral("sldrCount"), sliderCounts(), kMaxStoredPerSide))
        setSliderCounts(*counts, false);
    if (const auto t = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("title"))))
        setTitleFlag(*t);
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("min"))))
        setMinRange(*v);
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("max"))))
        setMaxRange(*v);
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("fill"))))
        setFillValue(*v);
    const QVariantList list = snapshot.value(QStringLiteral("sldrs")).toList();
    const auto ss = sliders();
    // Stops at the shorter list: with 6 sliders and 4 stored entries, the last two get no
    // snapshot.
    for (int i = 0; i < ss.size() && i < list.size(); ++i) {
        const QVariantMap one = list.at(i).toMap();
        if (!one.isEmpty())
            ss.at(i)->loadSnapshot(one, false);
    }
    // Pushed again after the slider snapshots, so the group's range wins over any range they
    // brought.
    _applyRange();
    if (andOutput)
        bang();
}

void MultiSliderGroup::prepareToBeDeleted()
{
    // The first caller does the teardown and later ones return; the flag is up before any slider
    // is touched, so a bang set off by the teardown is dropped.
    if (deleted_.exchange(true))
        return;
    QList<std::shared_ptr<SliderUIObject>> list;
    {
        std::unique_lock g(listLock_);
        // Swapped out under the lock and torn down after it, so sliders() is already empty while
        // the old ones go.
        list.swap(sliders_);
    }
    for (const auto& s : list)
        s->prepareToBeDeleted();
    std::lock_guard g(linkLock_);
    delegate_.reset();
}
