/*
 * Builds a pad and two slider controls for a position element and keeps them where the element's
 * layout puts them. The parts are made once, in the constructor; each display request places them
 * again and has the pad update its sprites.
 */
#include "ui/builder/PositionElementView.h"

#include "ui/builder/ElementViewParts.h"
#include "ui/builder/PositionUI.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/controls/PLSliderControl.h"

PositionElementView::PositionElementView(const std::shared_ptr<PositionElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    // Without an element no parts are made and pad_ stays null, which the other methods test for.
    if (!element)
        return;
    pad_ = new PositionUI(element, contentView());
    xControl_ = ElementViewParts::boundSliderControl(element->xSlider(), contentView());
    yControl_ = ElementViewParts::boundSliderControl(element->ySlider(), contentView());
    placeParts();
}

PositionElementView::~PositionElementView() = default;

void PositionElementView::placeParts()
{
    const auto e = element_.lock();
    // The test of pad_ covers the slider controls too, since the constructor makes all three or
    // none.
    if (!e || e->deleted() || !pad_)
        return;
    // Laid out for the content view as it is: a turned box's content view is turned already.
    const QSizeF content = QSizeF(contentView()->size());
    const auto l = PositionElement::layoutForContent(content);
    const double h = content.height();
    ElementViewParts::place(pad_, l.pad, h);
    ElementViewParts::place(xControl_, l.xSlider, h);
    ElementViewParts::place(yControl_, l.ySlider, h);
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
    ElementViewParts::registerView<PositionElement, PositionElementView>();
}
