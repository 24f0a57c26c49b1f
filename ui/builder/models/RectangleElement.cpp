/*
 * Keeps a normalised rectangle in step with four sliders, one per edge. The rectangle is stored as
 * origin and extent while the sliders hold edge positions, so values are converted each way.
 * setRect clamps, stores and pushes to the sliders quietly; a slider's action goes to _sliderUsed,
 * which updates the rectangle, moves the opposite slider's limit and tells the delegate. Those
 * limits keep left below or at right and bottom below or at top, so code that sets several edges
 * must open them, set the values, then set them again. Rectangle and size share valueLock_.
 */
#include "ui/builder/models/RectangleElement.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/builder/models/ElementParts.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>

namespace {
// By edge: the snapshot key, the slider's name, its default value.
const QString kEdgeKeys[4] = {QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("R"), QStringLiteral("T")};
const char* const kEdgeNames[4] = {"left", "bottom", "right", "top"};
// Together these are the full unit rectangle, the same one resetToDefault stores.
const double kEdgeDefaults[4] = {0.0, 0.0, 1.0, 1.0};
// The sliders of one component each that earlier snapshots beside "rect" kept, by edge.
const QString kComponentKeys[4] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h")};
// The older form's sliders, by edge.
const QString kOldKeys[4] = {QStringLiteral("xSlider"), QStringLiteral("ySlider"), QStringLiteral("widthSlider"),
                             QStringLiteral("heightSlider")};
const QString kRectKey = QStringLiteral("rect");

// Needed ahead of _clamped, because std::clamp hands a NaN back unchanged.
bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
} // namespace

std::shared_ptr<RectangleElement> RectangleElement::create(const QRectF& frame)
{
    // The object must be owned by a shared_ptr before generalInit, which calls shared_from_this.
    std::shared_ptr<RectangleElement> e(new RectangleElement(frame));
    e->generalInit();
    return e;
}

RectangleElement::RectangleElement(const QRectF& frame) : ElementBox(frame) {}

RectangleElement::~RectangleElement()
{
    if (!deleted())
        RectangleElement::prepareToBeDeleted();
}

void RectangleElement::generalInit()
{
    ElementBox::generalInit();
    setSkipBoundsRotation(true);
    std::weak_ptr<RectangleElement> weak = std::static_pointer_cast<RectangleElement>(shared_from_this());
    const QSizeF s = size();
    for (int i = 0; i < 4; ++i) {
        auto slider = SliderUIObject::create();
        slider->setSliderName(QString::fromLatin1(kEdgeNames[i]));
        slider->setMinRange(0.0);
        // Left and right travel along the width, bottom and top along the height.
        slider->setMaxRange(i == Left || i == Right ? s.width() : s.height());
        slider->setDefaultValue(kEdgeDefaults[i]);
        // Set before the action exists, so setup does not reach _sliderUsed.
        slider->setDoubleValue(kEdgeDefaults[i], false, true);
        const Edge edge = Edge(i);
        // The weak capture avoids a cycle of element, slider and action that would keep the
        // element alive.
        slider->setAction([weak, edge](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto e = weak.lock())
                e->_sliderUsed(edge);
        });
        sliders_[i] = slider;
    }
}

QString RectangleElement::description() const
{
    return QStringLiteral("<RectangleElement %1>").arg(rectAsString());
}

void RectangleElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    ElementParts::prepareToBeDeleted(sliders_);
    ElementBox::prepareToBeDeleted();
}

// ---- size and rectangle

QSizeF RectangleElement::size() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return size_;
}

void RectangleElement::setSize(const QSizeF& s)
{
    if (deleted() || !std::isfinite(s.width()) || !std::isfinite(s.height()) || s.width() < 0 || s.height() < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        // An equal size returns here, so the sliders' ranges are not written again and no redraw
        // is asked for.
        if (size_ == s)
            return;
        size_ = s;
    }
    // Only the ranges follow the size; the edges are normalised and keep their values.
    sliders_[Left]->setMaxRange(s.width());
    sliders_[Right]->setMaxRange(s.width());
    sliders_[Bottom]->setMaxRange(s.height());
    sliders_[Top]->setMaxRange(s.height());
    setNeedsDisplay();
}

QRectF RectangleElement::_clamped(const QRectF& r)
{
    const double x = std::clamp(r.x(), 0.0, 1.0);
    const double y = std::clamp(r.y(), 0.0, 1.0);
    // The extent is limited to what the origin leaves: x 0.8 with width 0.5 gives width 0.2, and a
    // negative width gives 0. As x is at most 1 by now, the upper bound is never below the lower
    // one, which std::clamp requires.
    const double w = std::clamp(r.width(), 0.0, 1.0 - x);
    const double h = std::clamp(r.height(), 0.0, 1.0 - y);
    return QRectF(x, y, w, h);
}

QRectF RectangleElement::rect() const
{
    std::lock_guard<std::mutex> lock(valueLock_);
    return rect_;
}

void RectangleElement::setRect(const QRectF& r)
{
    if (deleted() || !finiteRect(r))
        return;
    // The same clamped rectangle is stored and pushed, so sliders and rect_ agree.
    const QRectF c = _clamped(r);
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        rect_ = c;
    }
    _pushRectToSliders(c);
    setNeedsDisplay();
}

void RectangleElement::setRectInPixels(const QRectF& px)
{
    const QSizeF s = size();
    if (!(s.width() > 0) || !(s.height() > 0))
        return;   // no area: a division would give no rectangle
    // Each number is cut to 0..1 alone, then setRect fits the extent to the origin. In a size of
    // 200 x 100, x 50 and width 300 become 0.25 and 1, and the width ends as 0.75.
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    setRect(QRectF(unit(px.x() / s.width()), unit(px.y() / s.height()), unit(px.width() / s.width()),
                   unit(px.height() / s.height())));
}

QRectF RectangleElement::rectInPixels() const
{
    // One lock for both, so the result does not mix a rectangle with a size set later.
    std::lock_guard<std::mutex> lock(valueLock_);
    return QRectF(rect_.x() * size_.width(), rect_.y() * size_.height(), rect_.width() * size_.width(),
                  rect_.height() * size_.height());
}

QString RectangleElement::rectAsString() const
{
    const QRectF r = rect();
    // The full rectangle reads "{{0, 0}, {1, 1}}": origin, then extent.
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void RectangleElement::setRectAsString(const QString& string)
{
    if (deleted() || string.isNull())
        return;
    // Text that does not parse changes nothing and the delegate is not told.
    const auto r = PLSnapshotValue::rect(string);
    if (!r)
        return;
    setRect(*r);
    // Unlike setRect, setting by text tells the delegate.
    bang();
}

void RectangleElement::_pushRectToSliders(const QRectF& r)
{
    // Without this the old limits would hold the new values back: going from edges 0 and 0.3 to
    // 0.6 and 0.9, the left slider would stop at 0.3.
    _openLimits();
    const double values[4] = {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    for (int i = 0; i < 4; ++i)
        sliders_[i]->setDoubleValue(values[i], false, true);
    _setLimitsFromValues();
}

// Opens just the inner limits, the ones that depend on the opposite edge.
void RectangleElement::_openLimits()
{
    sliders_[Right]->setMinEnv(0.0, false);
    sliders_[Left]->setMaxEnv(1.0, false);
    sliders_[Top]->setMinEnv(0.0, false);
    sliders_[Bottom]->setMaxEnv(1.0, false);
}

void RectangleElement::_setLimitsFromValues()
{
    double left = sliders_[Left]->doubleValue(), right = sliders_[Right]->doubleValue();
    double bottom = sliders_[Bottom]->doubleValue(), top = sliders_[Top]->doubleValue();
    // Crossed edges (a damaged snapshot) are put in order first: limits set from crossed values
    // would move them, and the next load would move them again, so what was saved would not
    // load as itself.
    if (left > right || bottom > top) {
        // The values are about to change places, so limits left from earlier must not stop them.
        // Left 0.7 and right 0.4 become 0.4 and 0.7.
        _openLimits();
        if (left > right) {
            std::swap(left, right);
            sliders_[Left]->setDoubleValue(left, false, true);
            sliders_[Right]->setDoubleValue(right, false, true);
        }
        if (bottom > top) {
            std::swap(bottom, top);
            sliders_[Bottom]->setDoubleValue(bottom, false, true);
            sliders_[Top]->setDoubleValue(top, false, true);
        }
    }
    // Each edge is now bounded by its opposite: with 0.4 and 0.7, right cannot go below 0.4 nor
    // left above 0.7.
    sliders_[Right]->setMinEnv(left, false);
    sliders_[Top]->setMinEnv(bottom, false);
    sliders_[Left]->setMaxEnv(right, false);
    sliders_[Bottom]->setMaxEnv(top, false);
}

QRectF RectangleElement::_rectFromSliders() const
{
    const double left = sliders_[Left]->doubleValue(), right = sliders_[Right]->doubleValue();
    const double bottom = sliders_[Bottom]->doubleValue(), top = sliders_[Top]->doubleValue();
    // Edges become origin and extent: left 0.2 and right 0.5 give x 0.2 and width 0.3.
    return _clamped(QRectF(left, bottom, right - left, top - bottom));
}

void RectangleElement::_sliderUsed(Edge edge)
{
    if (deleted())
        return;
    const double v = sliders_[edge]->doubleValue();
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        // The change is made on a copy, so rect_ only takes the clamped result.
        QRectF r = rect_;
        switch (edge) {
        // Moving the left or bottom edge changes the extent too, so the opposite edge stays put:
        // with right at 0.8, left going from 0.2 to 0.3 takes the width from 0.6 to 0.5.
        case Left: r = QRectF(v, r.y(), sliders_[Right]->doubleValue() - v, r.height()); break;
        case Bottom: r = QRectF(r.x(), v, r.width(), sliders_[Top]->doubleValue() - v); break;
        // Right and top leave the origin alone and change only the extent.
        case Right: r.setWidth(v - sliders_[Left]->doubleValue()); break;
        case Top: r.setHeight(v - sliders_[Bottom]->doubleValue()); break;
        }
        rect_ = _clamped(r);
    }
    // The opposite edge's travel stops at the new value.
    switch (edge) {
    case Left: sliders_[Right]->setMinEnv(v, false); break;
    case Bottom: sliders_[Top]->setMinEnv(v, false); break;
    case Right: sliders_[Left]->setMaxEnv(v, false); break;
    case Top: sliders_[Bottom]->setMaxEnv(v, false); break;
    }
    setNeedsDisplay();
    // Last, with the lock released and the rectangle stored, so the delegate can read the new one.
    bang();
}

void RectangleElement::bang()
{
    if (deleted())
        return;
    if (const auto d = delegateAs<RectangleElementDelegate>())
        d->rectangleElementUsed(this);
}

void RectangleElement::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    // Resets the sliders' other settings as well as their values, without telling the delegate for
    // each.
    for (const auto& s : sliders_)
        s->resetToDefault(false);
    {
        std::lock_guard<std::mutex> lock(valueLock_);
        rect_ = QRectF(0, 0, 1, 1);
    }
    // Sets the limits afresh from the full rectangle, whatever narrower ones were in force during
    // the reset.
    _pushRectToSliders(QRectF(0, 0, 1, 1));
    setNeedsDisplay();
    if (andOutput)
        bang();
}

bool RectangleElement::defaultState() const
{
    // The rectangle alone does not settle it: a slider may have other settings that differ from
    // their defaults.
    if (rect() != QRectF(0, 0, 1, 1))
        return false;
    for (const auto& s : sliders_)
        if (!s->defaultState())
            return false;
    return true;
}

// ---- layout

RectangleElement::Layout RectangleElement::layoutForContent(const QSizeF& c)
{
    const double w = std::max(0.0, c.width());
    const double h = std::max(0.0, c.height());
    // std::max above turns a NaN width into 0, which would leave the pad no side at all; in that
    // case the side comes from the height alone. Otherwise 42 leaves 21 at each end for the
    // sliders.
    const double side = std::isnan(c.width()) ? h - 42 : std::min(w, h) - 42;
    const double s = std::max(0.0, side);
    const auto len = [](double v) { return std::max(0.0, v); };
    Layout l;
    // The sliders run round the pad like a pinwheel, each giving up 21 at one end to its
    // neighbour. At 200 x 150 the top one is (0, 130, 179, 20), the right one (180, 21, 20, 129),
    // and the pad (46, 21, 108, 108).
    l.sliders[Top] = QRectF(0, h - 20, len(w - 21), 20);
    l.sliders[Bottom] = QRectF(21, 0, len(w - 21), 20);
    l.sliders[Left] = QRectF(0, 0, 20, len(h - 21));
    l.sliders[Right] = QRectF(w - 20, 21, 20, len(h - 21));
    l.pad = QRectF(std::trunc((w - s) / 2), std::trunc((h - s) / 2), s, s);
    return l;
}


void RectangleElement::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // Takes the key as it is now, so the key should be set before the description.
    const QString text = ElementParts::itemDescription(description, key(), QStringLiteral("Rect UI"));
    ElementBox::setUIItemDescription(text);
    ElementParts::setDescriptions(sliders_, text);
}

void RectangleElement::uninspectUnderlyingItem()
{
    ElementParts::uninspect(sliders_);
}

void RectangleElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<RectangleElementDelegate>(delegate);
}

// ---- snapshot

QVariantMap RectangleElement::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = ElementBox::createSnapshot();
    ElementParts::addSnapshots(snap, sliders_, kEdgeKeys);
    // Saved beside the edges, but loadSnapshot uses it only when no edge key is present.
    snap.insert(kRectKey, rectAsString());
    return snap;
}

void RectangleElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // An empty snapshot means the defaults, and the delegate is told.
    if (snapshot.isEmpty()) {
        resetToDefault(true);
        return;
    }
    ElementBox::loadSnapshot(snapshot);
    bool edges = false;
    // One edge key is enough to make it the newer form; "rect" is then ignored.
    for (const QString& k : kEdgeKeys)
        edges = edges || snapshot.contains(k);
    const auto kept = PLSnapshotValue::rect(snapshot.value(kRectKey));
    if (!edges && kept && finiteRect(*kept)) {
        // The earlier form: the rectangle, and each component slider's settings (not its value).
        for (int i = 0; i < 4; ++i) {
            // The values are skipped because "w" and "h" are extents while their sliders hold
            // edges: x 0.3 with width 0.5 means a right edge at 0.8. The qualified PLUIObject
            // calls pass over the slider's own version, and setRect below supplies the positions.
            const QVariant v = snapshot.value(kComponentKeys[i]);
            if (v.typeId() == QMetaType::QVariantMap)
                sliders_[i]->PLUIObject::loadSnapshot(v.toMap(), false);
            else
                sliders_[i]->PLUIObject::resetToDefault(false);
        }
        setRect(*kept);
        bang();
        return;
    }
    // As in _pushRectToSliders, the present limits would otherwise hold back the saved values.
    if (edges)
        _openLimits();
    ElementParts::loadSnapshots(snapshot, sliders_, kEdgeKeys, "RectangleElement::loadSnapshot");
    // Must come before the rectangle is read, since it puts crossed edges in order.
    _setLimitsFromValues();
    {
        // Sliders are read before the lock is taken.
        const QRectF r = _rectFromSliders();
        std::lock_guard<std::mutex> lock(valueLock_);
        rect_ = r;
    }
    setNeedsDisplay();
    // One call for the whole load, after the rectangle is in place.
    bang();
}

bool RectangleElement::_isB7SnapDict(const QVariantMap& dict)
{
    return ElementParts::isOldForm(dict, 6, kOldKeys);
}

std::optional<QVariantMap> RectangleElement::_convertB7SnapDict(const QVariantMap& dict)
{
    return ElementParts::convertOldForm(dict, 6, kOldKeys, kEdgeKeys);
}
