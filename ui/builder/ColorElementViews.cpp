/*
 * Builds the widgets of the colour elements from the elements' own models and keeps them where the
 * elements' layouts put them. Each constructor creates its controls first and calls placeControls
 * last, because placeControls dereferences them without a check. After that a resize or a redraw
 * request from the box runs the base class's step and then placeControls again. The element owns
 * the models and the geometry, while the views hold only raw pointers to child widgets that Qt
 * deletes with their parent.
 */
#include "ui/builder/ColorElementViews.h"

#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ColorElement.h"
#include "ui/builder/models/ColorElementHSV.h"
#include "ui/builder/models/ColorElementRGB.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/builder/ColorItemViewSeams.h"

#include <typeindex>

namespace {

PLSliderControl* boundSlider(const std::shared_ptr<SliderUIObject>& model, QWidget* parent)
{
    auto* c = new PLSliderControl(parent);
    c->deleteLocalSliderUIObject();
    model->addView(c);
    model->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
    return c;
}

PLButton* boundButton(const std::shared_ptr<ButtonUIObject>& model, QWidget* parent)
{
    auto* b = new PLButton(parent);
    b->deleteLocalButtonUIObject();
    model->addView(b);
    model->setObjToPassWithTarget(nullptr);
    return b;
}

// A rectangle of the content area (y up, from the content frame's corner) in the content view's
// widget coordinates.
QRect inContent(const ElementBoxView& view, const QRectF& rect)
{
    // The content frame's topLeft is its lowest x and y, which with y up is the lower left corner.
    // Example: in a 200 x 112 box with a 100-high content area, (148, 21, 50, 56) maps to y = 112
    // - 77 = 35 in the box view; taking off the content view's y of 12 gives 23.
    const QRectF content = view.box()->contentFrame();
    const QRectF inBox = rect.translated(content.topLeft());
    return view.mapFromBox(inBox).translated(-QPointF(view.contentView()->pos())).toRect();
}

} // namespace

void registerColorElementViews()
{
    ElementViewRegistry::registerElementView(
        std::type_index(typeid(ColorElementRGB)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
            // The registry passes the base type, so the maker casts back and returns null for a
            // box of another type.
            auto e = std::dynamic_pointer_cast<ColorElementRGB>(box);
            return e ? new ColorElementRGBView(e, parent) : nullptr;
        });
    ElementViewRegistry::registerElementView(
        std::type_index(typeid(ColorElementHSV)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
            auto e = std::dynamic_pointer_cast<ColorElementHSV>(box);
            return e ? new ColorElementHSVView(e, parent) : nullptr;
        });
}

// ---- shared

ColorElementView::ColorElementView(const std::shared_ptr<ColorElement>& element, QWidget* parent)
    : ElementBoxView(element, parent)
{
}

void ColorElementView::makeSliderControls(const ColorElement& element)
{
    const std::array<std::shared_ptr<SliderUIObject>, 4> models = {element.sliderA(), element.sliderB(), element.sliderC(),
                                                                    element.sliderD()};
    // Creation order is also Qt's stacking and default tab order, so the loop must run from D down
    // to A.
    for (int i = 3; i >= 0; --i)
        sliders_[std::size_t(i)] = boundSlider(models[std::size_t(i)], contentView());
}

void ColorElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    // The base class moves the content view first; inContent subtracts that view's position, so
    // placing the controls earlier would use the old one.
    ElementBoxView::elementBoxNeedsDisplay(box);
    placeControls();
}

void ColorElementView::resizeEvent(QResizeEvent* event)
{
    // The base class hands the new size to the box here, and the element's layout has to be read
    // after that.
    ElementBoxView::resizeEvent(event);
    placeControls();
}

// ---- RGB

ColorElementRGBView::ColorElementRGBView(const std::shared_ptr<ColorElementRGB>& element, QWidget* parent)
    : ColorElementView(element, parent), element_(element)
{
    QWidget* content = contentView();
    // In the order the element adds them: sample button, swatch, toggle, sliders D to A.
    sample_ = boundButton(element_->sampleButton(), content);
    // An unset seam and a maker that returns null both end in the plain widget, so swatch_ is
    // never null afterwards.
    swatch_ = ColorItemViewSeams::makeColorUIView(element_->colorUI(), content).value_or(nullptr);
    if (!swatch_)
        swatch_ = new QWidget(content);
    hsv_ = boundButton(element_->hsvToggle(), content);
    makeSliderControls(*element_);
    placeControls();
}

ColorElementRGBView::~ColorElementRGBView() = default;

void ColorElementRGBView::placeControls()
{
    if (!element_ || element_->deleted())
        return;
    const auto l = element_->layout();
    sample_->setGeometry(inContent(*this, l.sampleButton));
    hsv_->setGeometry(inContent(*this, l.hsvToggle));
    swatch_->setGeometry(inContent(*this, l.swatch));
    for (int i = 0; i < 4; ++i)
        sliders_[std::size_t(i)]->setGeometry(inContent(*this, l.sliders[std::size_t(i)]));
}

// ---- HSV

ColorElementHSVView::ColorElementHSVView(const std::shared_ptr<ColorElementHSV>& element, QWidget* parent)
    : ColorElementView(element, parent), element_(element)
{
    QWidget* content = contentView();
    wheel_ = ColorItemViewSeams::makeColorWheelView(element_->colorUI(), content).value_or(nullptr);
    if (!wheel_)
        wheel_ = new QWidget(content);
    // The parent is the box view, not the content view, since the title strip lies outside the
    // content area and a child is clipped to its parent.
    xy_ = boundButton(element_->xyButton(), this);
    xy_->setMinimumHeight(0);   // it fits the 12-point title strip
    makeSliderControls(*element_);
    placeControls();
}

ColorElementHSVView::~ColorElementHSVView() = default;

void ColorElementHSVView::placeControls()
{
    if (!element_ || element_->deleted())
        return;
    const auto l = element_->layout();
    wheel_->setGeometry(inContent(*this, l.wheel));
    for (int i = 0; i < 4; ++i)
        sliders_[std::size_t(i)]->setGeometry(inContent(*this, l.sliders[std::size_t(i)]));
    // This rectangle is in box coordinates, unlike the sliders and the wheel, so it skips the
    // content offset.
    xy_->setGeometry(mapFromBox(l.xyButton).toRect());
}
