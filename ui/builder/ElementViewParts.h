#pragma once
// What the views of elements built of sliders share: slider controls bound to the element's slider
// items, and placing a part at a frame the element's layout gives (content coordinates, y up).
// Main thread only.
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ElementBox.h"

#include <QRectF>

#include <memory>
#include <typeinfo>

class PLSliderControl;
class QWidget;
class SliderUIObject;

namespace ElementViewParts {

// A control showing the slider; its frame comes from the element's layout, whatever the
// control's usual minimum, and its action stays the element's.
PLSliderControl* boundSliderControl(const std::shared_ptr<SliderUIObject>& slider, QWidget* parent);
// Puts the part at the frame inside its parent, `contentHeight` high.
void place(QWidget* part, const QRectF& frame, double contentHeight);

// Registers View (made from a std::shared_ptr<Element> and a parent) as the view of Element.
template <class Element, class View>
void registerView()
{
    ElementViewRegistry::registerElementView(
        typeid(Element), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
            const auto e = std::dynamic_pointer_cast<Element>(box);
            return e ? new View(e, parent) : nullptr;
        });
}

} // namespace ElementViewParts
