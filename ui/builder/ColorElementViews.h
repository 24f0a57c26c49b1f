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

class ColorElementRGBView : public ElementBoxView {
public:
    explicit ColorElementRGBView(const std::shared_ptr<ColorElementRGB>& element, QWidget* parent = nullptr);
    ~ColorElementRGBView() override;

    void elementBoxNeedsDisplay(ElementBox* box) override;
    QWidget* swatchView() const { return swatch_; }
    PLSliderControl* sliderControl(int index) const { return sliders_.at(index); }
    PLButton* sampleButtonControl() const { return sample_; }
    PLButton* hsvToggleControl() const { return hsv_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();

    std::shared_ptr<ColorElementRGB> element_;
    std::array<PLSliderControl*, 4> sliders_{};
    PLButton* sample_ = nullptr;
    PLButton* hsv_ = nullptr;
    QWidget* swatch_ = nullptr;
};

class ColorElementHSVView : public ElementBoxView {
public:
    explicit ColorElementHSVView(const std::shared_ptr<ColorElementHSV>& element, QWidget* parent = nullptr);
    ~ColorElementHSVView() override;

    void elementBoxNeedsDisplay(ElementBox* box) override;
    QWidget* wheelView() const { return wheel_; }
    PLSliderControl* sliderControl(int index) const { return sliders_.at(index); }
    PLButton* xyButtonControl() const { return xy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();

    std::shared_ptr<ColorElementHSV> element_;
    std::array<PLSliderControl*, 4> sliders_{};
    PLButton* xy_ = nullptr;
    QWidget* wheel_ = nullptr;
};
