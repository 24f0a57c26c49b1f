/*
 * Builds a pad and four bound sliders once, then lays them out again whenever the box reports a
 * display change. The geometry comes from RectangleElement, worked out from the content view's
 * size, and this code hands the resulting rectangles to the widgets. The element is held weakly,
 * so the methods that use it lock it first and cope with its absence.
 */
#include "ui/builder/RectangleElementView.h"

#include "ui/builder/ElementViewParts.h"
#include "ui/builder/RectangleUI.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/controls/PLSliderControl.h"

RectangleElementView::RectangleElementView(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    if (!element)
        return;
    pad_ = new RectangleUI(element, contentView());
    for (int i = 0; i < 4; ++i)
        controls_[i] = ElementViewParts::boundSliderControl(element->slider(RectangleElement::Edge(i)), contentView());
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

QSize RectangleElementView::sizeHint() const
{
    const auto e = element_.lock();
    const QSize frame = e ? e->frameSize().toSize() : QSize(0, 0);
    // The larger value wins on each axis: a 100 x 200 frame with the minimum 160 x 132 gives 160 x
    // 200.
    return frame.expandedTo(minimumSize());
}

PLSliderControl* RectangleElementView::sliderControl(int edge) const
{
    return edge >= 0 && edge < 4 ? controls_[edge] : nullptr;
}

void RectangleElementView::placeParts()
{
    const auto e = element_.lock();
    // A view built for a null element has no pad or sliders; they are made together, so testing
    // the pad covers both.
    if (!e || e->deleted() || !pad_)
        return;
    const QSizeF content = QSizeF(contentView()->size());
    const auto l = RectangleElement::layoutForContent(content);
    const double h = content.height();
    ElementViewParts::place(pad_, l.pad, h);
    for (int i = 0; i < 4; ++i)
        ElementViewParts::place(controls_[i], l.sliders[i], h);
}

void RectangleElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    placeParts();
    // A changed rectangle can leave the pad's own geometry as it was, so its sprites are marked
    // explicitly.
    if (pad_)
        pad_->setSpritesNeedUpdate(true);
}

void registerRectangleElementViews()
{
    ElementViewParts::registerView<RectangleElement, RectangleElementView>();
}
