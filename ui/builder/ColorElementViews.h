#pragma once
// The views of the two colour elements: the element box view with the element's controls in its
// content view, each control bound to the element's model of it (sliders, toggles, the swatch or
// wheel), placed where the element's layout puts them and placed again whenever the box changes
// size. The HSV element's mode toggle sits in the title strip, on the box view itself.
// registerColorElementViews registers both makers with ElementViewRegistry. The swatch and the
// wheel come from ColorItemViewSeams (set by the item views' set-up); while unset they are empty
// widgets in their place.
// Main thread only.
#include "ui/builder/ElementBoxView.h"

#include <QPointer>

#include <array>
#include <memory>

class ColorElementHSV;
class ColorElementRGB;
class PLButton;
class PLSliderControl;

void registerColorElementViews();

class ColorElement;

// What both views share: the four slider controls in the content view and placing the controls
// again whenever the box changes.
class ColorElementView : public ElementBoxView {
public:
    void elementBoxNeedsDisplay(ElementBox* box) override;
    PLSliderControl* sliderControl(int index) const { return sliders_.at(std::size_t(index)); }

protected:
    ColorElementView(const std::shared_ptr<ColorElement>& element, QWidget* parent);
    // Binds slider controls D to A to the element's sliders.
    void makeSliderControls(const ColorElement& element);
    virtual void placeControls() = 0;
    void resizeEvent(QResizeEvent* event) override;

    std::array<PLSliderControl*, 4> sliders_{};
};

class ColorElementRGBView : public ColorElementView {
public:
    explicit ColorElementRGBView(const std::shared_ptr<ColorElementRGB>& element, QWidget* parent = nullptr);
    ~ColorElementRGBView() override;

    QWidget* swatchView() const { return swatch_; }
    PLButton* sampleButtonControl() const { return sample_; }
    PLButton* hsvToggleControl() const { return hsv_; }

protected:
    void placeControls() override;

private:
    std::shared_ptr<ColorElementRGB> element_;
    PLButton* sample_ = nullptr;
    PLButton* hsv_ = nullptr;
    QWidget* swatch_ = nullptr;
};

class ColorElementHSVView : public ColorElementView {
public:
    explicit ColorElementHSVView(const std::shared_ptr<ColorElementHSV>& element, QWidget* parent = nullptr);
    ~ColorElementHSVView() override;

    QWidget* wheelView() const { return wheel_; }
    PLButton* xyButtonControl() const { return xy_; }

protected:
    void placeControls() override;

private:
    std::shared_ptr<ColorElementHSV> element_;
    PLButton* xy_ = nullptr;
    QWidget* wheel_ = nullptr;
};
