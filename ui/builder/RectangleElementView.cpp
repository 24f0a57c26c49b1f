#include "ui/builder/RectangleElementView.h"

#include "ui/builder/RectangleUI.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ElementLayout.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/slider/SliderUIObject.h"

RectangleElementView::RectangleElementView(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    if (!element)
        return;
    pad_ = new RectangleUI(element, contentView());
    for (int i = 0; i < 4; ++i) {
        auto* c = new PLSliderControl(contentView());
        c->setMinimumSize(0, 0);   // the element's layout gives it its frame
        c->deleteLocalSliderUIObject();
        const auto s = element->slider(RectangleElement::Edge(i));
        s->addView(c);
        s->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
        controls_[i] = c;
    }
    placeParts();
}

RectangleElementView::~RectangleElementView() = default;

RectangleElementView* RectangleElementView::create(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
{
    if (!element)
        return nullptr;
    auto* view = new RectangleElementView(element, parent);
    // Room for the frame of sliders and a pad when a layout, not a builder, sizes the view.
    view->setMinimumSize(160, 132);
    return view;
}

PLSliderControl* RectangleElementView::sliderControl(int edge) const
{
    return edge >= 0 && edge < 4 ? controls_[edge] : nullptr;
}

void RectangleElementView::placeParts()
{
    const auto e = element_.lock();
    if (!e || e->deleted() || !pad_)
        return;
    const QSizeF content = QSizeF(contentView()->size());
    const auto l = RectangleElement::layoutForContent(content);
    const double h = content.height();
    pad_->setGeometry(ElementLayout::flipped(l.pad, h).toRect());
    for (int i = 0; i < 4; ++i)
        controls_[i]->setGeometry(ElementLayout::flipped(l.sliders[i], h).toRect());
}

void RectangleElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    placeParts();
    if (pad_)
        pad_->setSpritesNeedUpdate(true);
}

void registerRectangleElementViews()
{
    ElementViewRegistry::registerElementView(typeid(RectangleElement), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
        const auto e = std::dynamic_pointer_cast<RectangleElement>(box);
        return e ? new RectangleElementView(e, parent) : nullptr;
    });
}
