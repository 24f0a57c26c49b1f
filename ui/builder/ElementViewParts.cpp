/*
 * Binds a slider control to an element's slider item and places parts from frames whose y runs up.
 */
#include "ui/builder/ElementViewParts.h"

#include "ui/builder/models/ElementParts.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/slider/SliderUIObject.h"

namespace ElementViewParts {

PLSliderControl* boundSliderControl(const std::shared_ptr<SliderUIObject>& slider, QWidget* parent)
{
    auto* c = new PLSliderControl(parent);
    c->setMinimumSize(0, 0);
    c->deleteLocalSliderUIObject();
    slider->addView(c);
    slider->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
    return c;
}

void place(QWidget* part, const QRectF& frame, double contentHeight)
{
    // With content 60 high, a frame 29 high at y 0 gets its top at 60 - 29 = 31; a null part is
    // skipped.
    if (part)
        part->setGeometry(ElementParts::flipped(frame, contentHeight).toRect());
}

} // namespace ElementViewParts
