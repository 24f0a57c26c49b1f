#pragma once
// The colour element with a wheel: a ColorWheel (which carries the receivers and senders) with hue,
// saturation, value and alpha sliders and a toggle titled "HSV mode" / "XY mode" at the right end
// of the title strip. In XY mode the first two sliders ("X", "Y") place the wheel's reticle in the
// unit square instead of setting hue and saturation. The element keeps its own copy of the colour
// (hue, saturation, value, alpha) in step with the wheel and the sliders and tells its delegate
// colorElementUsed after every change. The element never turns; its layout follows the aspect
// ratio: tall (H >= W + 64: sliders above and below the wheel), wide (W >= H + 64: sliders left
// and right), otherwise a ring of sliders around the wheel. Subclasses (control surface, OSCQuery
// client) hold a wheel of their own class (makeColorWheel).
// Snapshot: the base keys, "A"-"D" (only when not in their default state), "xy" and "colorWheel"
// (always).
//
// Threads: any thread. rawColor is under valLock_ and xyMode under xyModeLock_ (leaves, each
// released before any other call); the controls guard themselves.
#include "ui/builder/models/ColorElement.h"
#include "ui/items/colour/ColorWheel.h"

#include <array>
#include <memory>
#include <mutex>

class ButtonUIObject;
class SliderUIObject;

class ColorElementHSV : public ColorElement, public PLColorWheelDelegateProtocol {
public:
    using HSVA = std::array<double, 4>;

    static std::shared_ptr<ColorElementHSV> create(const QRectF& frame = QRectF());
    ~ColorElementHSV() override;
    QString description() const override;

    void prepareToBeDeleted() override;
    void setUIItemDescription(const QString& description) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    QSizeF minGridSize() const override { return QSizeF(8, 8); }
    QSizeF initialGridSize() const override { return QSizeF(8, 8); }
    // The wheel in its inspector (when it is not shown there yet) / out of it.
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem() override;

    // ---- the colour
    // To the wheel; with output the element then follows the wheel and tells its delegate,
    // without it follows quietly.
    void setRawRGBColor(double red, double green, double blue, double alpha, bool andOutput = true);
    // Four components, or three (alpha 1); other colours are ignored.
    void setNSColor(const QColor& color, bool andOutput = true);
    void setR(double value);
    void setG(double value);
    void setB(double value);
    void setA(double value);
    QColor color() const;   // invalid after deletion
    // Hue, saturation, value, alpha as stored; nothing for null.
    void getColorComponents(double out[4]) const;
    HSVA rawColor() const;
    bool xyMode() const;
    void updateSliderValues();

    // ---- controls
    std::shared_ptr<ColorWheel> colorUI() const { return wheel_; }
    std::shared_ptr<ButtonUIObject> xyButton() const { return xyButton_; }
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg);

    struct Layout {
        QRectF wheel;
        std::array<QRectF, 4> sliders;   // A (hue), B, C, D (alpha); content coordinates, y up
        QRectF xyButton;                 // box coordinates: the right end of the title strip
    };
    Layout layout() const;
    static Layout layoutForContentSize(const QSizeF& size);

    // ---- the controls' reports (any thread)
    void sliderUsed(const SliderUIObject* slider) override;
    void xyButtonUsed();

    // ---- the wheel's delegate protocol
    void colorWheelUpdated(ColorWheel* wheel) override;
    void inspectDidChange(ColorWheel* wheel) override { (void)wheel; }
    bool isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel) override;

protected:
    explicit ColorElementHSV(const QRectF& frame);
    void generalInit() override;
    // The wheel to hold; subclasses hold their own kind.
    virtual std::shared_ptr<ColorWheel> makeColorWheel() const { return ColorWheel::create(); }

private:
    void followWheel(bool notify);
    // Through the wheel's setter of that kind, then as a change of the wheel.
    void setThroughWheel(void (ColorWheel::*setter)(double), double value);

    std::shared_ptr<ButtonUIObject> xyButton_;
    std::shared_ptr<ColorWheel> wheel_;
    mutable std::mutex xyModeLock_;   // leaf: xyMode_
    bool xyMode_ = false;
    mutable std::mutex valLock_;      // leaf: rawColor_
    HSVA rawColor_{1, 1, 1, 1};
};
