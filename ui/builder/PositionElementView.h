#pragma once
// The view of a PositionElement: the element box's title and content view holding the pad
// (PositionUI) and two slider controls bound to the element's sliders, placed where the
// element's layout puts them and redrawn whenever the element changes.
// Main thread only.
#include "ui/builder/ElementBoxView.h"

#include <memory>

class PLSliderControl;
class PositionElement;
class PositionUI;

class PositionElementView : public ElementBoxView {
public:
    explicit PositionElementView(const std::shared_ptr<PositionElement>& element, QWidget* parent = nullptr);
    ~PositionElementView() override;

    PositionUI* pad() const { return pad_; }
    PLSliderControl* xSliderControl() const { return xControl_; }
    PLSliderControl* ySliderControl() const { return yControl_; }

    void elementBoxNeedsDisplay(ElementBox* box) override;

private:
    void placeParts();

    std::weak_ptr<PositionElement> element_;
    PositionUI* pad_ = nullptr;
    PLSliderControl* xControl_ = nullptr;
    PLSliderControl* yControl_ = nullptr;
};

// Makes PositionElementView the view of every PositionElement the builder shows.
void registerPositionElementViews();
