#include "ui/builder/PositionElementView.h"

#include "ui/builder/PositionUI.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ElementLayout.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {
PLSliderControl* boundControl(const std::shared_ptr<SliderUIObject>& slider, QWidget* parent)
{
    auto* c = new PLSliderControl(parent);
    c->setMinimumSize(0, 0);   // the element's layout gives it its frame (a 17-point strip)
    c->deleteLocalSliderUIObject();
    slider->addView(c);
    slider->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
    return c;
}
} // namespace

PositionElementView::PositionElementView(const std::shared_ptr<PositionElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    if (!element)
        return;
    pad_ = new PositionUI(element, contentView());
    xControl_ = boundControl(element->xSlider(), contentView());
    yControl_ = boundControl(element->ySlider(), contentView());
    placeParts();
}

PositionElementView::~PositionElementView() = default;

void PositionElementView::placeParts()
{
    const auto e = element_.lock();
    if (!e || e->deleted() || !pad_)
        return;
    // Laid out for the content view as it is: a turned box's content view is turned already.
    const QSizeF content = QSizeF(contentView()->size());
    const auto l = PositionElement::layoutForContent(content);
    const double h = content.height();
    pad_->setGeometry(ElementLayout::flipped(l.pad, h).toRect());
    xControl_->setGeometry(ElementLayout::flipped(l.xSlider, h).toRect());
    yControl_->setGeometry(ElementLayout::flipped(l.ySlider, h).toRect());
}

void PositionElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    placeParts();
    if (pad_)
        pad_->setSpritesNeedUpdate(true);
}

void registerPositionElementViews()
{
    ElementViewRegistry::registerElementView(typeid(PositionElement), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
        const auto e = std::dynamic_pointer_cast<PositionElement>(box);
        return e ? new PositionElementView(e, parent) : nullptr;
    });
}
