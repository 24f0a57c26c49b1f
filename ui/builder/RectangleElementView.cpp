#include "ui/builder/RectangleElementView.h"

#include "ui/controls/PLSliderControl.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* RectangleElementView::create(const std::shared_ptr<RectangleElement>& element, QWidget* parent)
{
    if (!element)
        return nullptr;
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(element->title(), w));
    for (const auto& s : {element->xSlider(), element->ySlider(), element->widthSlider(), element->heightSlider()}) {
        auto* c = new PLSliderControl(w);
        c->deleteLocalSliderUIObject();
        s->addView(c);
        s->setObjToPassWithTarget(nullptr);   // the action is the element's, not the view's
        layout->addWidget(c);
    }
    return w;
}
