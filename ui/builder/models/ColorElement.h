#pragma once
// What the two colour elements (ColorElementRGB, ColorElementHSV) share: their delegate protocol,
// the four sliders A-D (made D to A, each then set to 1.0 with output so that a fresh element
// shows its colour through the same path as a user move), the delegate call after every change
// (bang), the description "<owner> -> Color UI '<key>'" handed to every control, the sliders'
// snapshot keys "A"-"D" (written only when not in their default state; a missing key resets the
// slider without output), and the relayout on a new frame size.
//
// Threads: any thread; the sliders guard themselves and call sliderUsed on the thread that moved
// them. Nothing here holds a lock while calling out.
#include "ui/builder/models/ElementBox.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>

class PLNodeReceiver;
class SliderUIObject;

// Told of every change of a colour element's colour (the element is the only argument), and asked
// whether a receiver of its hosted colour item may follow an address. Called on the thread that
// changed the colour, with no element lock held.
class ColorElementDelegate : public ElementBoxDelegate {
public:
    virtual void colorElementUsed(ElementBox* element) = 0;
    virtual bool isReceiverPathSafeForColorElement(PLNodeReceiver* receiver, const QString& path, ElementBox* element)
    {
        (void)receiver;
        (void)path;
        (void)element;
        return true;
    }
};

class ColorElement : public ElementBox {
public:
    using Components = std::array<double, 4>;

    void prepareToBeDeleted() override;
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;
    void setFrameSize(const QSizeF& size) override;
    // Tells the delegate colorElementUsed (unless deleted).
    void bang();

    std::shared_ptr<SliderUIObject> sliderA() const { return sliders_[0]; }
    std::shared_ptr<SliderUIObject> sliderB() const { return sliders_[1]; }
    std::shared_ptr<SliderUIObject> sliderC() const { return sliders_[2]; }
    std::shared_ptr<SliderUIObject> sliderD() const { return sliders_[3]; }

    // A slider moved (its own report; any thread).
    virtual void sliderUsed(const SliderUIObject* slider) = 0;

protected:
    explicit ColorElement(const QRectF& frame);
    // Makes the sliders, named (A, B, C, D), then sets each to 1.0 with output.
    void makeSliders(const std::array<const char*, 4>& names);
    // 0-3 for one of the sliders, else -1.
    int sliderIndex(const SliderUIObject* slider) const;
    void setSlidersQuietly(const Components& values);
    // Stores the formatted description on the box and the sliders; answers it for the rest.
    QString applyDescription(const QString& description);
    void addSliderSnapshots(QVariantMap& snapshot) const;
    void loadSliderSnapshots(const QVariantMap& snapshot);
    // The delegate's answer; no without a delegate or after deletion.
    bool delegateSaysPathSafe(PLNodeReceiver* receiver, const QString& path);
    // A dictionary entry, or an empty one.
    static QVariantMap mapAt(const QVariantMap& dict, const char* key);

    std::array<std::shared_ptr<SliderUIObject>, 4> sliders_;
};
