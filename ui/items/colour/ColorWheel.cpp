#include "ui/items/colour/ColorWheel.h"

#include "control/routing/ColorNodeReceiver.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/items/colour/ColorItemArchive.h"

#include <cmath>

namespace {

std::array<double, 4> toRGB(const ColorWheel::HSVA& hsva)
{
    double c[3] = {hsva[0], hsva[1], hsva[2]};
    convertHSVtoRGBDouble(c);
    return {c[0], c[1], c[2], hsva[3]};
}

ColorWheel::HSVA toHSV(const std::array<double, 4>& rgba)
{
    double c[3] = {rgba[0], rgba[1], rgba[2]};
    convertRGBtoHSVDouble(c);
    return {c[0], c[1], c[2], rgba[3]};
}

} // namespace

std::shared_ptr<ColorWheel> ColorWheel::create()
{
    auto wheel = std::make_shared<ColorWheel>(Key{});
    wheel->generalInit();
    return wheel;
}

ColorWheel::ColorWheel(Key) : PLStandAloneItem(ValueKind::Colour) {}

ColorWheel::~ColorWheel()
{
    if (!deleted())
        PLStandAloneItem::prepareToBeDeleted();
}

QString ColorWheel::description() const
{
    const HSVA c = rawHSVColor();
    return QStringLiteral("<ColorWheel h%1 s%2 v%3 a%4>").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]);
}

std::shared_ptr<ColorWheel> ColorWheel::self()
{
    return std::static_pointer_cast<ColorWheel>(shared_from_this());
}

// ---- geometry

std::pair<double, double> ColorWheel::hueSatForPoint(const QPointF& point, const QSizeF& size)
{
    const double nx = 2.0 * point.x() / size.width() - 1.0;
    const double ny = 2.0 * point.y() / size.height() - 1.0;
    const double sat = std::min(1.0, std::sqrt(nx * nx + ny * ny));
    double t = std::atan(ny / nx) / kFullTurn;
    if (nx < 0)
        t += 0.5;
    if (t < 0)
        t += 1.0;
    if (std::isnan(t))
        t = 0.0;
    return {t, std::isnan(sat) ? 0.0 : sat};
}

QRectF ColorWheel::reticleRectFor(double hue, double sat, const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    return {w * 0.5 + sat * w * 0.5 * std::cos(kFullTurn * hue) - 7.0, h * 0.5 + sat * h * 0.5 * std::sin(kFullTurn * hue) - 7.0,
            14.0, 14.0};
}

void ColorWheel::getHSVColor(double out[3], const QPointF& point, const QRectF& bounds) const
{
    if (!out)
        return;
    const auto [hue, sat] = hueSatForPoint(point, bounds.size());
    out[0] = hue;
    out[1] = sat;
    out[2] = rawHSVColor()[2];
}

QRectF ColorWheel::rectForReticle(const QSizeF& size) const
{
    const HSVA c = rawHSVColor();
    return reticleRectFor(c[0], c[1], size);
}

// ---- the colour

void ColorWheel::sendCurrent(bool echo)
{
    _outputColorToSenders(rawRGBColor(), echo);
}

void ColorWheel::storeAndSend(const HSVA& hsva)
{
    {
        std::lock_guard lock(valLock_);
        hsva_ = hsva;
    }
    setNeedsRender();
    _outputColorToSenders(toRGB(hsva), true);
}

void ColorWheel::setComponent(int index, double value)
{
    HSVA c = rawHSVColor();
    c[std::size_t(index)] = value;
    storeAndSend(c);
}

void ColorWheel::setRGBComponent(int index, double value)
{
    auto rgb = rawRGBColor();
    rgb[std::size_t(index)] = value;
    storeAndSend(toHSV(rgb));
}

void ColorWheel::setH(double value) { setComponent(0, value); }
void ColorWheel::setS(double value) { setComponent(1, value); }
void ColorWheel::setV(double value) { setComponent(2, value); }
void ColorWheel::setA(double value) { setComponent(3, value); }
void ColorWheel::setR(double value) { setRGBComponent(0, value); }
void ColorWheel::setG(double value) { setRGBComponent(1, value); }
void ColorWheel::setB(double value) { setRGBComponent(2, value); }

void ColorWheel::setRawHSVColors(const double hsva[4])
{
    if (hsva)
        storeAndSend({hsva[0], hsva[1], hsva[2], hsva[3]});
}

void ColorWheel::getRawHSVColors(double out[4]) const
{
    if (!out)
        return;
    const HSVA c = rawHSVColor();
    std::copy(c.begin(), c.end(), out);
}

ColorWheel::HSVA ColorWheel::rawHSVColor() const
{
    std::lock_guard lock(valLock_);
    return hsva_;
}

void ColorWheel::setRawRGBColor(double red, double green, double blue, double alpha)
{
    storeAndSend(toHSV({red, green, blue, alpha}));
}

std::array<double, 4> ColorWheel::rawRGBColor() const
{
    return toRGB(rawHSVColor());
}

QColor ColorWheel::color() const
{
    const auto c = rawRGBColor();
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

// ---- snapshots

QVariantMap ColorWheel::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s;
    s.insert(QStringLiteral("colorData"), ColorItemArchive::archiveDeviceRGB(rawRGBColor()));
    addRoutingToSnapshot(s);
    return s;
}

void ColorWheel::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return;
    loadRoutingFromSnapshot(snapshot, andOutput);
    if (const auto c = ColorItemArchive::colorFromSnapshot(snapshot)) {
        {
            std::lock_guard lock(valLock_);
            hsva_ = toHSV(*c);
        }
        setNeedsRender();
        if (andOutput)
            if (auto d = delegate())
                d->colorWheelUpdated(this);
    }
    sendCurrent(true);
    refreshInspectorTables();
}

// ---- mouse

void ColorWheel::inspectIfNeeded()
{
    if (!inspected())
        PLStandAloneItem::inspectThisObject(self());
}

void ColorWheel::_setColorFromClickPoint(const QPointF& point, const QRectF& bounds)
{
    double picked[3];
    getHSVColor(picked, point, bounds);
    HSVA c;
    {
        std::lock_guard lock(valLock_);
        hsva_[0] = picked[0];
        hsva_[1] = picked[1];
        hsva_[2] = picked[2];
        c = hsva_;
    }
    if (auto d = delegate())
        d->colorWheelUpdated(this);
    setNeedsRender();
    _outputColorToSenders(toRGB(c), true);
}

ColorWheel::MouseOutcome ColorWheel::mouseDown(const QPointF& point, const QRectF& bounds, int modifierFlags)
{
    if (deleted())
        return MouseOutcome::None;
    if (modifierFlags & kControlModifier)
        return rightMouseDown(point, bounds, modifierFlags);
    {
        std::lock_guard lock(mouseLock_);
        mouseDownModifierFlags_ = modifierFlags;
        mouseDownFlag_ = true;
    }
    if (modifierFlags & kShiftModifier) {
        if (inspected())
            PLStandAloneItem::uninspectThisObject(self());
        else
            PLStandAloneItem::inspectThisObjectToo(self());
        return MouseOutcome::None;
    }
    inspectIfNeeded();
    {
        std::lock_guard lock(mouseLock_);
        lastMouseDownCoords_ = point;
    }
    _setColorFromClickPoint(point, bounds);
    return MouseOutcome::None;
}

ColorWheel::MouseOutcome ColorWheel::mouseDragged(const QPointF& point, const QRectF& bounds)
{
    if (deleted())
        return MouseOutcome::None;
    int flags;
    {
        std::lock_guard lock(mouseLock_);
        flags = mouseDownModifierFlags_;
    }
    if (flags & kControlModifier)
        return rightMouseDragged(point, bounds);
    if (flags & kShiftModifier)
        return MouseOutcome::None;
    inspectIfNeeded();
    _setColorFromClickPoint(point, bounds);
    return MouseOutcome::None;
}

ColorWheel::MouseOutcome ColorWheel::mouseUp(const QPointF& point, const QRectF& bounds)
{
    int flags;
    {
        std::lock_guard lock(mouseLock_);
        flags = mouseDownModifierFlags_;
    }
    if (flags & kControlModifier)
        return rightMouseUp(point, bounds);
    std::lock_guard lock(mouseLock_);
    mouseDownFlag_ = false;
    return MouseOutcome::None;
}

ColorWheel::MouseOutcome ColorWheel::rightMouseDown(const QPointF& point, const QRectF&, int modifierFlags)
{
    if (deleted())
        return MouseOutcome::None;
    inspectIfNeeded();
    const bool offersSource = canActAsDSDragSource();
    std::lock_guard lock(mouseLock_);
    lastMouseDownCoords_ = point;
    mouseDownModifierFlags_ = modifierFlags;
    mouseDownFlag_ = true;
    if (offersSource)
        return MouseOutcome::None;
    mouseDownShouldOpenContextualMenu_ = true;
    return MouseOutcome::OpenContextualMenu;
}

ColorWheel::MouseOutcome ColorWheel::rightMouseDragged(const QPointF&, const QRectF&)
{
    if (deleted() || !canActAsDSDragSource())
        return MouseOutcome::None;
    {
        std::lock_guard lock(mouseLock_);
        mouseDownShouldOpenContextualMenu_ = false;
    }
    return MouseOutcome::BeginDataSourceDrag;
}

ColorWheel::MouseOutcome ColorWheel::rightMouseUp(const QPointF& point, const QRectF& bounds)
{
    std::lock_guard lock(mouseLock_);
    if (!mouseDownFlag_)
        return MouseOutcome::None;
    mouseDownFlag_ = false;
    return bounds.contains(point) && !deleted() ? MouseOutcome::OpenContextualMenu : MouseOutcome::None;
}

bool ColorWheel::mouseDownFlag() const
{
    std::lock_guard lock(mouseLock_);
    return mouseDownFlag_;
}

QPointF ColorWheel::lastMouseDownCoords() const
{
    std::lock_guard lock(mouseLock_);
    return lastMouseDownCoords_;
}

bool ColorWheel::mouseDownShouldOpenContextualMenu() const
{
    std::lock_guard lock(mouseLock_);
    return mouseDownShouldOpenContextualMenu_;
}

bool ColorWheel::skipReceivedValBecauseMouseDown() const
{
    return deleted() || mouseDownFlag();
}

bool ColorWheel::skipReceivedValBecauseMouseDownOrNotVisible() const
{
    return skipReceivedValBecauseMouseDown() || skipReceivedValBecauseNotVisible();
}

// ---- drag source

void ColorWheel::setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key)
{
    if (deleted() || snapshot.isEmpty() || key.isEmpty())
        return;
    std::lock_guard lock(dragSourceLock_);
    dsDragSourceSnapshots_.insert(key, snapshot);
}

void ColorWheel::clearDSDragSourceSnapshotsDict()
{
    if (deleted())
        return;
    std::lock_guard lock(dragSourceLock_);
    dsDragSourceSnapshots_.clear();
}

QVariantMap ColorWheel::dsDragSourceSnapshotsDict() const
{
    if (deleted())
        return {};
    std::lock_guard lock(dragSourceLock_);
    return dsDragSourceSnapshots_;
}

bool ColorWheel::canActAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard lock(dragSourceLock_);
    return !dsDragSourceSnapshots_.isEmpty();
}

bool ColorWheel::actingAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard lock(dragSourceLock_);
    return actingAsDSDragSource_;
}

void ColorWheel::setActingAsDSDragSource(bool acting)
{
    if (deleted())
        return;
    std::lock_guard lock(dragSourceLock_);
    actingAsDSDragSource_ = acting;
}

// ---- OSCQuery owners

std::shared_ptr<OSCMessage> ColorWheel::lastPublishedOSCQMsg() const
{
    std::lock_guard lock(publishedLock_);
    return lastPublishedOSCQMsg_.lock();
}

void ColorWheel::setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg)
{
    std::lock_guard lock(publishedLock_);
    lastPublishedOSCQMsg_ = msg;
}

void ColorWheel::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) {}

// ---- receivers

void ColorWheel::_colorReceived(ColorNodeReceiver*, const QColor& value)
{
    if (!value.isValid() || skipReceivedValBecauseMouseDownOrNotVisible())
        return;
    const QColor rgb = value.toRgb();
    const HSVA c = toHSV({rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()});
    {
        std::lock_guard lock(valLock_);
        hsva_ = c;
    }
    if (auto d = delegate())
        d->colorWheelUpdated(this);
    setNeedsRender();
    _outputColorToSenders(toRGB(c), false);
}

bool ColorWheel::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    auto d = delegate();
    return !d || d->isReceiverPathSafeForColorWheel(receiver, path, this);
}

bool ColorWheel::_bangsReceiverOnEnable() const
{
    return PLStandAloneItem::_bangsReceiverOnEnable() && !skipReceivedValBecauseMouseDownOrNotVisible();
}

void ColorWheel::_inspectedDidChange(bool)
{
    setNeedsRender();
    if (auto d = delegate())
        d->inspectDidChange(this);
}
