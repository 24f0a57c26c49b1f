#pragma once
// The view of a RectangleElement: the element box's title and content view holding the pad
// (RectangleUI) framed by four slider controls bound to the element's edge sliders, placed where
// the element's layout puts them and redrawn whenever the element changes. Made by whoever shows
// the element and owned by its parent; the element holds it only weakly.
// Main thread only.
#include "ui/builder/ElementBoxView.h"

#include <array>
#include <memory>

class PLSliderControl;
class RectangleElement;
class RectangleUI;

class RectangleElementView : public ElementBoxView {
public:
    explicit RectangleElementView(const std::shared_ptr<RectangleElement>& element, QWidget* parent = nullptr);
    ~RectangleElementView() override;

    // A new view parented to `parent`; null for a null element.
    static RectangleElementView* create(const std::shared_ptr<RectangleElement>& element, QWidget* parent = nullptr);

    RectangleUI* pad() const { return pad_; }
    // By RectangleElement::Edge.
    PLSliderControl* sliderControl(int edge) const;

    void elementBoxNeedsDisplay(ElementBox* box) override;
    // The element's frame, at least the minimum size: what a host's layout gives the view.
    QSize sizeHint() const override;

private:
    void placeParts();

    std::weak_ptr<RectangleElement> element_;
    RectangleUI* pad_ = nullptr;
    std::array<PLSliderControl*, 4> controls_{};
};

// Makes RectangleElementView the view of every RectangleElement the builder shows.
void registerRectangleElementViews();
