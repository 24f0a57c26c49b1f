/*
 * Keeps one normalised point in step with two sliders, one per axis. A host change goes through
 * setPoint, which stores the point and then moves the sliders quietly; a user change comes from a
 * slider's action into _sliderUsed, or from the pad into positionUIUpdated, and both end in bang,
 * which calls the delegate. The point, the size and the min/max pair share valueLock_, and sliders
 * and delegate are called only after it is released. The sliders exist once generalInit has run,
 * so elements are built through create.
 */
#include "ui/builder/models/PositionElement.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/builder/models/ElementParts.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {
// By axis: the snapshot key, and the older form's.
const QString kSliderKeys[2] = {QStringLiteral("X"), QStringLiteral("Y")};
// Index for index with kSliderKeys: the entry under "xSlider" converts to "X".
const QString kOldSliderKeys[2] = {QStringLiteral("xSlider"), QStringLiteral("ySlider")};

// One NaN or infinite coordinate rejects the whole point, so setPoint never takes just the good
// half.
bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The first receiver of the slider, made when it has none.
std::shared_ptr<PLNodeReceiver> firstReceiver(SliderUIObject& slider, bool create)
{
    const auto receivers = slider.receivers();
    if (!receivers.isEmpty())
        return receivers.first();
    // With create false a slider without receivers gives null, so unbinding does not make a
    // receiver merely to disable it.
    return create ? slider.createNewReceiver() : nullptr;
}
} // namespace

std::shared_ptr<PositionElement> PositionElement::create(const QRectF& frame)
{
    // generalInit calls shared_from_this, which needs a shared_ptr that already owns the object;
    // the constructor could not do that work.
    std::shared_ptr<PositionElement> e(new PositionElement(frame));
    e->generalInit();
    return e;
}

PositionElement::PositionElement(const QRectF& frame) : ElementBox(frame) {}

PositionElement::~PositionElement()
{
    // Covers an element dropped without an explicit teardown. The qualified name states what a
    // virtual call in a destructor would do anyway: stop at this class.
    if (!deleted())
        PositionElement::prepareToBeDeleted();
}

void PositionElement::generalInit()
{
    ElementBox::generalInit();
    // The element owns the sliders and they own their actions, so a strong capture would form a
    // cycle and the element would never be freed.
    std::weak_ptr<PositionElement> weak = std::static_pointer_cast<PositionElement>(shared_from_this());
    auto make = [&](const char* name, int axis) {
        auto s = SliderUIObject::create();
        s->setSliderName(QString::fromLatin1(name));
        s->setDefaultValue(0.5);
        // The value is set before the action is attached, so building the element cannot reach
        // _sliderUsed.
        s->setDoubleValue(0.5, false, true);
        s->setAction([weak, axis](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto e = weak.lock())
                e->_sliderUsed(axis);
        });
        return s;
    };
    // The position in the array must match the axis each action captured, because _sliderUsed
    // indexes sliders_ with it.
    sliders_ = {make("x position", 0), make("y position", 1)};
    const QSizeF s = size();
    // With the initial 320 x 240, sliders at 0.5 read 160 and 120 as ranged values.
    sliders_[0]->setMaxRange(s.width());
    sliders_[1]->setMaxRange(s.height());
}

QString PositionElement::description() const
{
    const QPointF p = point();
    return QStringLiteral("<PositionElement %1 (%2, %3)>").arg(key()).arg(p.x()).arg(p.y());
}

void PositionElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The pointers in sliders_ stay set, so xSlider() still answers after teardown, with a deleted
    // slider.
    ElementParts::prepareToBeDeleted(sliders_);
    ElementBox::prepareToBeDeleted();
}

// ---- the point

QPointF PositionElement::point() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return point_;
}

// Stores the point as given, without clamping; moving the sliders and asking for a redraw are left
// to the caller.
void PositionElement::_storePoint(const QPointF& p)
{
    std::lock_guard<std::mutex> lock(valueLock_);
    point_ = p;
}

void PositionElement::setPoint(const QPointF& p)
{
    if (deleted() || !finitePoint(p))
        return;
    _storePoint(p);
    // The sliders follow at once, unsmoothed: they show the point, they do not drive it here.
    sliders_[0]->setDoubleValue(p.x(), false, true);
    sliders_[1]->setDoubleValue(p.y(), false, true);
    setNeedsDisplay();
}

QPointF PositionElement::pointInPixels() const
{
    // Point and size are read under one lock. Going through point() and size() would take it
    // twice, and a setSize in between could pair an old point with a new size.
    std::lock_guard<std::mutex> lock(valueLock_);
    return QPointF(point_.x() * size_.width(), point_.y() * size_.height());
}

void PositionElement::setPointInPixels(const QPointF& pixels)
{
    const QSizeF s = size();
    if (!(s.width() > 0) || !(s.height() > 0))
        return;   // no area: a division would give no point
    // At 320 x 240, pixels (64, 48) become (0.2, 0.2). Non-finite pixels give a non-finite
    // quotient, which setPoint drops.
    setPoint(QPointF(pixels.x() / s.width(), pixels.y() / s.height()));
}

QPointF PositionElement::flippedPointInPixels() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    // At height 240 a y of 0.2 gives 0.8 * 240 = 192 from the top.
    return QPointF(point_.x() * size_.width(), (1.0 - point_.y()) * size_.height());
}

QSizeF PositionElement::size() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return size_;
}

void PositionElement::setSize(const QSizeF& s)
{
    // NaN would pass the tests for negative values, so finiteness is checked as well. Zero is
    // allowed.
    if (deleted() || componentMode() || !std::isfinite(s.width()) || !std::isfinite(s.height()) || s.width() < 0
        || s.height() < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        size_ = s;
    }
    // The point is normalised and needs no change: (0.5, 0.5) is simply (960, 540) after a resize
    // to 1920 x 1080.
    sliders_[0]->setMaxRange(s.width());
    sliders_[1]->setMaxRange(s.height());
    setNeedsDisplay();
}

// ---- what hosts keep

QPointF PositionElement::min() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return min_;
}

void PositionElement::setMin(const QPointF& m)
{
    std::lock_guard<std::mutex> lock(valueLock_);
    min_ = m;
}

QPointF PositionElement::max() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return max_;
}

void PositionElement::setMax(const QPointF& m)
{
    std::lock_guard<std::mutex> lock(valueLock_);
    max_ = m;
}

std::shared_ptr<OSCMessage> PositionElement::lastPublishedOSCQMsg() const
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    // Null once the message's last owner has let it go.
    return lastPublishedOSCQMsg_.lock();
}

void PositionElement::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    lastPublishedOSCQMsg_ = message;
}

void PositionElement::setInspected(bool inspected)
{
    // The exchange compares and stores in one step, so of two threads setting the same new value
    // only one asks for the redraw.
    if (inspected_.exchange(inspected) != inspected)
        setNeedsDisplay();
}

// ---- user changes

void PositionElement::bang()
{
    if (deleted())
        return;
    // The delegate gets the element, not the point, so callers must store the new value before
    // bang.
    if (const auto d = delegateAs<PositionElementDelegate>())
        d->positionElementUsed(this);
}

void PositionElement::positionUIUpdated(const QPointF& p)
{
    if (deleted())
        return;
    setPoint(p);
    bang();
}

void PositionElement::_sliderUsed(int axis)
{
    if (deleted())
        return;
    // Read before valueLock_ is taken, so the slider is not called with it held.
    const double v = sliders_[axis]->doubleValue();
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        // Only the used axis is written; a change to the other axis made meanwhile on another
        // thread survives.
        double& component = axis == 0 ? point_.rx() : point_.ry();
        if (v != component) {
            component = v;
            changed = true;
        }
    }
    // Only the redraw depends on a real change. The delegate hears of each use, even one that
    // leaves the value equal.
    if (changed)
        setNeedsDisplay();
    bang();
}

void PositionElement::bindToPointNode(const QString& address)
{
    if (deleted())
        return;
    if (address.isNull()) {
        for (const auto& s : sliders_) {
            // Only the first receiver is unbound; further ones on the slider stay as they are.
            if (const auto r = firstReceiver(*s, false)) {
                r->setEnabled(false);
                r->setSrcString(PLNodeReceiver::kNoSrcChosen);
            }
        }
        return;
    }
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const auto child = [&](const char* lower, const char* upper) {
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the address
        // is not taken for a placeholder.
        OSCNode::Ptr n = space->findNodeForAddress(QStringLiteral("%1/%2").arg(address, QLatin1String(lower)));
        if (!n)
            n = space->findNodeForAddress(QStringLiteral("%1/%2").arg(address, QLatin1String(upper)));
        return n;
    };
    // Both children are looked up before either slider is touched.
    const std::pair<std::shared_ptr<SliderUIObject>, OSCNode::Ptr> bindings[] = {
        {sliders_[0], child("x", "X")},
        {sliders_[1], child("y", "Y")},
    };
    for (const auto& [slider, node] : bindings) {
        if (!node)
            continue;
        if (const auto r = firstReceiver(*slider, true)) {
            // The source is set before enabling, so a disabled receiver does not come on with its
            // previous source.
            r->setSrcString(node->fullName());
            r->setEnabled(true);
        }
    }
}

void PositionElement::disableDataSources()
{
    if (deleted())
        return;
    // Unlike a null address in bindToPointNode, this reaches all receivers and leaves their
    // sources in place.
    for (const auto& s : sliders_)
        for (const auto& r : s->receivers())
            if (r)
                r->setEnabled(false);
}

// ---- layout

PositionElement::Layout PositionElement::layoutForContent(const QSizeF& c)
{
    const double w = c.width();
    const double h = c.height();
    Layout l;
    // The height test comes first and short-circuits, so a zero height never reaches the
    // divisions.
    if (h < 75 || w / h > 3 || w / h < 1.0 / 3) {
        // At 201 x 60 the fifth is 40.2 wide, which integral widens to 41. The sliders then start
        // at 41, are 201 - 41 - 2 = 158 wide and trunc(60 * 0.5 - 1) = 29 high, at y 0 and 31.
        l.pad = ElementParts::integral(QRectF(0, 0, w / 5, h));
        const double sx = l.pad.x() + l.pad.width();
        const double sw = w - sx - 2;
        const double sh = std::trunc(l.pad.height() * 0.5 - 1);
        l.ySlider = QRectF(sx, l.pad.y(), sw, sh);
        l.xSlider = QRectF(sx, l.pad.y() + sh + 2, sw, sh);
    } else {
        // At 200 x 150 the x slider is (0, 133, 183, 17), the y slider (183, 0, 17, 133), and the
        // pad 181 x 131, two points clear of both.
        l.xSlider = ElementParts::integral(QRectF(0, h - 17, w - 17, 17));
        l.ySlider = ElementParts::integral(QRectF(l.xSlider.x() + l.xSlider.width(), 0, 17, h - 17));
        l.pad = QRectF(0, 0, l.ySlider.x() - 2, l.xSlider.y() - 2);
    }
    return l;
}

void PositionElement::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // The key is read at this call, so it should be set first.
    const QString text = ElementParts::itemDescription(description, key(), QStringLiteral("Position UI"));
    ElementBox::setUIItemDescription(text);
    ElementParts::setDescriptions(sliders_, text);
}

void PositionElement::uninspectUnderlyingItem()
{
    ElementParts::uninspect(sliders_);
}

void PositionElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    // A delegate of another kind leaves the element with none, not with the previous one.
    storeDelegateIfAnswers<PositionElementDelegate>(delegate);
}

// ---- snapshot

QVariantMap PositionElement::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = ElementBox::createSnapshot();
    ElementParts::addSnapshots(snap, sliders_, kSliderKeys);
    return snap;
}

void PositionElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBox::loadSnapshot(snapshot);
    // An entry that is missing or not a map leaves its slider alone, and the point then takes that
    // slider's present value.
    ElementParts::loadSnapshots(snapshot, sliders_, kSliderKeys, "PositionElement::loadSnapshot");
    // The sliders' values are the point; a host load does not tell the delegate.
    _storePoint(QPointF(sliders_[0]->doubleValue(), sliders_[1]->doubleValue()));
    setNeedsDisplay();
}

bool PositionElement::_isB7SnapDict(const QVariantMap& dict)
{
    return ElementParts::isOldForm(dict, 4, kOldSliderKeys);
}

std::optional<QVariantMap> PositionElement::_convertB7SnapDict(const QVariantMap& dict)
{
    // An old slider entry that cannot be converted is left out of the result; it does not fail the
    // whole conversion.
    return ElementParts::convertOldForm(dict, 4, kOldSliderKeys, kSliderKeys);
}
