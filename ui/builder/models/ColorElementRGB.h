#pragma once
// The colour element with a swatch: four sliders (red, green, blue, alpha, or hue, saturation,
// value, alpha while the "HSV" toggle is on), the swatch (a ColorUI that always holds the colour
// as RGBA and carries the receivers and senders), a "Sample" toggle that takes the colour of the
// pixel the user clicks in an output or preview, and the "HSV" toggle. Sliders, swatch and the
// element's own copy of the colour stay in step; every change tells the delegate
// colorElementUsed. A fresh element shows opaque white.
// Layout (content coordinates, y up, W x H the content size): sample button top right
// (W - 52, H - 22, 50, 20), toggle bottom right (W - 52, 0, 50, 20), the swatch between them, the
// sliders to the left, red (hue) on top and alpha at the bottom; a vertical element turns it all.
// Snapshot: the base keys, "A"-"D", "smpl" and "hsv" (each only when not in its default state) and
// "colorUI" (always). Older snapshots (with "rSlider") convert.
//
// Threads: any thread. rawColor and hsvFlag are read and written only under varLock_, which guards
// nothing but the colour conversions (never a call into a control, the swatch or the delegate).
// The controls guard themselves; their actions come on the thread that changed them.
#include "ui/builder/models/ColorElement.h"
#include "ui/items/colour/ColorUI.h"
#include "platform/foundation/PLObserverToken.h"

#include <QColor>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class ButtonUIObject;
class SliderUIObject;

class ColorElementRGB : public ColorElement, public PLColorUIDelegateProtocol {
public:
    using RGBA = std::array<double, 4>;
    static const QString kClickColorNotification;   // "PLPrevWinClickColorNotification"

    static std::shared_ptr<ColorElementRGB> create(const QRectF& frame = QRectF());
    ~ColorElementRGB() override;
    QString description() const override;

    void prepareToBeDeleted() override;
    void setUIItemDescription(const QString& description) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    QSizeF minGridSize() const override { return QSizeF(8, 4); }
    QSizeF initialGridSize() const override { return QSizeF(8, 4); }
    void uninspectUnderlyingItem() override;

    // ---- the colour
    // Sets the whole colour: sliders (without output), swatch, then the delegate.
    void setRawRGBColor(double red, double green, double blue, double alpha);
    void setR(double value);
    void setG(double value);
    void setB(double value);
    void setA(double value);
    // A colour's four components; an invalid colour is ignored.
    void setColor(const QColor& color);
    QColor color() const;
    void getColorComponents(double out[4]) const;   // RGBA; nothing for null or after deletion
    RGBA rgbaColor() const;
    // The stored form: RGBA, or HSVA while in HSV mode.
    RGBA rawColor() const;
    // Converts the stored colour to the other form; sliders and their names follow, the colour
    // itself does not change (no swatch update, no delegate call).
    void setHSVFlag(bool flag);
    bool hsvFlag() const;
    // ---- controls
    std::shared_ptr<ColorUI> colorUI() const { return colorUI_; }
    std::shared_ptr<ButtonUIObject> sampleButton() const { return sampleButton_; }
    std::shared_ptr<ButtonUIObject> hsvToggle() const { return hsvToggle_; }

    // Where the controls go for the current content frame (content coordinates, y up).
    struct Layout {
        QRectF sampleButton, hsvToggle, swatch;
        std::array<QRectF, 4> sliders;   // A, B, C, D
    };
    Layout layout() const;
    static Layout layoutForContentSize(const QSizeF& size);

    // ---- the controls' reports (any thread)
    void sliderUsed(const SliderUIObject* slider) override;
    void sampleButtonUsed();
    void hsvToggleUsed();
    // A click colour (an output or preview window's pixel); null logs.
    void clickedOnAColor(const QColor* color);

    // ---- the swatch's delegate protocol
    void colorUIUpdated(ColorUI* item) override;
    void inspectDidChange(ColorUI* item) override { (void)item; }
    bool isReceiverPathSafeForColorUI(PLNodeReceiver* receiver, const QString& path, ColorUI* item) override;

    // ---- older snapshots
    static bool _isB7SnapDict(const QVariantMap& dict);
    static std::optional<QVariantMap> _convertB7SnapDict(const QVariantMap& dict);

protected:
    explicit ColorElementRGB(const QRectF& frame);
    void generalInit() override;

private:
    void renameSliders(bool hsv);
    void setComponent(int index, double value);

    std::shared_ptr<ButtonUIObject> sampleButton_;
    std::shared_ptr<ColorUI> colorUI_;
    std::shared_ptr<ButtonUIObject> hsvToggle_;
    mutable std::mutex varLock_;   // leaf: rawColor_, hsvFlag_
    RGBA rawColor_{0, 0, 0, 0};
    bool hsvFlag_ = false;
    PLObserverToken clickObserver_;
    std::mutex clickObserverLock_;   // leaf: clickObserver_
};
