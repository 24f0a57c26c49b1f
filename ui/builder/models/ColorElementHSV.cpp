/*
 * Keeps one HSVA colour in step between a wheel, four sliders and the element's own copy,
 * rawColor_. A change made on the wheel or through the RGB setters ends in followWheel, which
 * copies the wheel's colour, refreshes the sliders and, when asked, tells the delegate. A change
 * made on a slider goes the other way, from sliderUsed into the wheel, and then to the delegate.
 * In XY mode the first two sliders hold a position instead of hue and saturation, while rawColor_
 * stays HSVA.
 */
#include "ui/builder/models/ColorElementHSV.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {

constexpr double kFullTurn = 6.2831853;

} // namespace

// Two steps, because generalInit needs shared_from_this, which works only once a shared_ptr owns
// the element, and calls the virtual makeColorWheel, which from a constructor would not reach a
// subclass.
std::shared_ptr<ColorElementHSV> ColorElementHSV::create(const QRectF& frame)
{
    std::shared_ptr<ColorElementHSV> e(new ColorElementHSV(frame));
    e->generalInit();
    return e;
}

ColorElementHSV::ColorElementHSV(const QRectF& frame) : ColorElement(frame) {}

ColorElementHSV::~ColorElementHSV()
{
    if (!deleted())
        ColorElementHSV::prepareToBeDeleted();
}

QString ColorElementHSV::description() const
{
    return QStringLiteral("<ColorElementHSV %1>").arg(key());
}

void ColorElementHSV::generalInit()
{
    ElementBox::generalInit();
    setSkipBoundsRotation(true);
    const std::weak_ptr<ColorElementHSV> weak = std::static_pointer_cast<ColorElementHSV>(shared_from_this());
    wheel_ = makeColorWheel();
    // An aliasing pointer: it shares ownership with the element but points at its wheel protocol
    // base.
    wheel_->setDelegate(std::shared_ptr<PLColorWheelDelegateProtocol>(shared_from_this(), static_cast<PLColorWheelDelegateProtocol*>(this)));
    xyButton_ = ButtonUIObject::create();
    xyButton_->setButtonType(1);
    xyButton_->setTitle(QStringLiteral("HSV mode"));
    xyButton_->setTitle2(QStringLiteral("XY mode"));
    xyButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto e = weak.lock())
            e->xyButtonUsed();
    });
    // Last, because the sliders output 1.0 at once and sliderUsed ignores reports while there is
    // no wheel.
    makeSliders({"Hue", "Saturation", "Value", "Alpha"});
}

void ColorElementHSV::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (xyButton_)
        xyButton_->prepareToBeDeleted();
    if (wheel_)
        wheel_->prepareToBeDeleted();
    ColorElement::prepareToBeDeleted();
}

void ColorElementHSV::inspectUnderlyingItem()
{
    if (!deleted() && wheel_ && !wheel_->inspected())
        PLStandAloneItem::inspectThisObject(wheel_);
}

void ColorElementHSV::uninspectUnderlyingItem()
{
    if (!deleted() && wheel_ && wheel_->inspected())
        PLStandAloneItem::uninspectThisObject(wheel_);
}

// ---- layout

ColorElementHSV::Layout ColorElementHSV::layoutForContentSize(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    Layout l;
    // Two sliders of 15 with gaps of 1 take 31 at each end; the 64 leaves the wheel at least 32
    // there, so they never overlap. With 100 x 200, A and B start at y 185 and 169, C and D at 16
    // and 0, and the wheel fills y 50 to 150.
    if (h >= w + 64) {
        l.sliders = {QRectF(0, h - 15, w, 15), QRectF(0, h - 31, w, 15), QRectF(0, 16, w, 15), QRectF(0, 0, w, 15)};
        l.wheel = QRectF(0, std::trunc((h - w) / 2), w, w);
    } else if (w >= h + 64) {
        l.sliders = {QRectF(0, 0, 15, h), QRectF(16, 0, 15, h), QRectF(w - 31, 0, 15, h), QRectF(w - 15, 0, 15, h)};
        l.wheel = QRectF(std::trunc((w - h) / 2), 0, h, h);
    } else {
        // Each slider stops 16 short of one corner, where the next one passes. With 100 x 100, A
        // runs along the top from x 0 to 84 and D fills the right edge from x 85; the wheel gets
        // 100 - 32 = 68 at (16, 16).
        l.sliders = {QRectF(0, h - 15, w - 16, 15), QRectF(16, 0, w - 16, 15), QRectF(0, 0, 15, h - 16),
                     QRectF(w - 15, 16, 15, h - 16)};
        const double s = std::min(w, h) - 32;
        l.wheel = QRectF(std::trunc((w - s) / 2), std::trunc((h - s) / 2), s, s);
    }
    return l;
}

ColorElementHSV::Layout ColorElementHSV::layout() const
{
    const QRectF content = contentFrame();
    Layout l = layoutForContentSize(content.size());
    // Offset by the content's origin, unlike the other rectangles, and 1 above the content's top
    // edge. A 200 x 100 content at (0, 0) gives (136, 101, 64, 11).
    l.xyButton = QRectF(content.x() + content.width() - 64, content.y() + content.height() + 1, 64, 11);
    return l;
}

// ---- the colour

ColorElementHSV::HSVA ColorElementHSV::rawColor() const
{
    std::lock_guard lock(valLock_);
    return rawColor_;
}

bool ColorElementHSV::xyMode() const
{
    std::lock_guard lock(xyModeLock_);
    return xyMode_;
}

void ColorElementHSV::followWheel(bool notify)
{
    const ColorWheel::HSVA hsva = wheel_->rawHSVColor();
    bool valueChanged;
    {
        // The comparison has to come before the copy. The lock ends with this block because
        // updateSliderValues reads the colour through rawColor(), which takes the same
        // non-recursive mutex.
        std::lock_guard lock(valLock_);
        valueChanged = rawColor_[2] != hsva[2];
        rawColor_ = hsva;
    }
    updateSliderValues();
    if (valueChanged)
        wheel_->setNeedsRender();
    if (notify)
        bang();
}

void ColorElementHSV::setRawRGBColor(double red, double green, double blue, double alpha, bool andOutput)
{
    if (deleted() || !wheel_)
        return;
    wheel_->setRawRGBColor(red, green, blue, alpha);
    followWheel(andOutput);
}

void ColorElementHSV::setNSColor(const QColor& color, bool andOutput)
{
    if (!color.isValid())
        return;
    // Only RGB colours (three components, or four with alpha); a grey or another model changes
    // nothing.
    if (color != color.toRgb() && color != color.toExtendedRgb())   // equal only in its own model
        return;
    setRawRGBColor(color.redF(), color.greenF(), color.blueF(), color.alphaF(), andOutput);
}

void ColorElementHSV::setThroughWheel(void (ColorWheel::*setter)(double), double value)
{
    // One RGB component can shift hue, saturation and value together, so the wheel works out the
    // result and all four numbers are read back from it.
    if (deleted() || !wheel_)
        return;
    ((*wheel_).*setter)(value);
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::setR(double value) { setThroughWheel(&ColorWheel::setR, value); }
void ColorElementHSV::setG(double value) { setThroughWheel(&ColorWheel::setG, value); }
void ColorElementHSV::setB(double value) { setThroughWheel(&ColorWheel::setB, value); }
void ColorElementHSV::setA(double value) { setThroughWheel(&ColorWheel::setA, value); }

QColor ColorElementHSV::color() const
{
    return deleted() || !wheel_ ? QColor() : wheel_->color();
}

void ColorElementHSV::getColorComponents(double out[4]) const
{
    if (!out)
        return;
    const HSVA c = rawColor();
    std::copy(c.begin(), c.end(), out);
}

void ColorElementHSV::updateSliderValues()
{
    if (deleted())
        return;
    const HSVA c = rawColor();
    double a = c[0], b = c[1];
    if (xyMode()) {
        // Hue is the angle and saturation the distance from the centre, mapped from -1..1 to 0..1.
        // Hue 0 with saturation 0.5 gives (0.75, 0.5); hue 0.25 with saturation 1 gives (0.5, 1).
        a = std::cos(kFullTurn * c[0]) * c[1] * 0.5 + 0.5;
        b = std::sin(kFullTurn * c[0]) * c[1] * 0.5 + 0.5;
    }
    setSlidersQuietly({a, b, c[2], c[3]});
}

// ---- reports

void ColorElementHSV::sliderUsed(const SliderUIObject* slider)
{
    const int index = sliderIndex(slider);
    if (index < 0 || deleted() || !wheel_)
        return;
    const double value = slider->doubleValue();
    // A position needs both coordinates, so both sliders are read whichever one moved. Alpha is no
    // part of the position and is carried over from the stored colour.
    if (xyMode() && index < 2) {
        double hsv[3];
        wheel_->getHSVColor(hsv, QPointF(sliders_[0]->doubleValue(), sliders_[1]->doubleValue()), QRectF(0, 0, 1, 1));
        const double hsva[4] = {hsv[0], hsv[1], hsv[2], rawColor()[3]};
        wheel_->setRawHSVColors(hsva);
    } else {
        {
            std::lock_guard lock(valLock_);
            rawColor_[std::size_t(index)] = value;
        }
        switch (index) {
        case 0: wheel_->setH(value); break;
        case 1: wheel_->setS(value); break;
        case 2:
            wheel_->setV(value);
            // Asked for here because rawColor_ already holds the new value, so followWheel would
            // find no difference and not ask for it.
            wheel_->setNeedsRender();
            break;
        default: wheel_->setA(value); break;
        }
    }
    bang();
}

void ColorElementHSV::xyButtonUsed()
{
    const bool on = xyButton_->boolValue();
    {
        // The mode must be stored, and the lock released, before colorWheelUpdated, which reads it
        // through xyMode() to choose what the sliders show. The delegate is told as well, although
        // only the presentation changed.
        std::lock_guard lock(xyModeLock_);
        if (xyMode_ == on)
            return;
        xyMode_ = on;
    }
    sliders_[0]->setSliderName(on ? QStringLiteral("X") : QStringLiteral("Hue"));
    sliders_[1]->setSliderName(on ? QStringLiteral("Y") : QStringLiteral("Saturation"));
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::colorWheelUpdated(ColorWheel*)
{
    if (deleted() || !wheel_)
        return;
    followWheel(true);
}

bool ColorElementHSV::isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel*)
{
    return delegateSaysPathSafe(receiver, path);
}

std::shared_ptr<OSCMessage> ColorElementHSV::lastPublishedOSCQMsg() const
{
    return wheel_ ? wheel_->lastPublishedOSCQMsg() : nullptr;
}

void ColorElementHSV::setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg)
{
    if (wheel_)
        wheel_->setLastPublishedOSCQMsg(msg);
}

// ---- description and snapshots

void ColorElementHSV::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    const QString full = applyDescription(description);
    xyButton_->setUIItemDescription(full);
    wheel_->setUIItemDescription(full);
}

QVariantMap ColorElementHSV::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s = ElementBox::createSnapshot();
    addSliderSnapshots(s);
    s.insert(QStringLiteral("xy"), xyButton_->createSnapshot());
    s.insert(QStringLiteral("colorWheel"), wheel_->createSnapshot());
    return s;
}

void ColorElementHSV::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    ElementBox::loadSnapshot(snapshot);
    // The mode goes before the sliders, whose saved numbers are positions in XY mode; a later
    // switch through xyButtonUsed would overwrite them from the wheel. Without an "xy" entry the
    // current mode stays, whereas missing sliders are reset.
    const QVariantMap xy = mapAt(snapshot, "xy");
    if (!xy.isEmpty())
        xyButton_->loadSnapshot(xy, true);
    loadSliderSnapshots(snapshot);
    const QVariantMap wheel = mapAt(snapshot, "colorWheel");
    if (!wheel.isEmpty())
        wheel_->loadSnapshot(wheel, true);
}
