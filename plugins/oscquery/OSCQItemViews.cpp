#include "plugins/oscquery/OSCQItemViews.h"

#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/controls/PLPopUpButton.h"

#include <QMouseEvent>
#include <QVBoxLayout>

OSCQPopUpElementView::OSCQPopUpElementView(const std::shared_ptr<OSCQPopUpElement>& element, QWidget* parent)
    : ElementBoxView(element, parent)
{
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    popUp_ = new PLPopUpButton(contentView());
    layout->addWidget(popUp_);
    if (const auto button = element ? element->popUpButton() : nullptr) {
        popUp_->deleteLocalPopUpButtonUIObject();
        button->popUpObject()->addView(popUp_);
        button->popUpObject()->setObjToPassWithTarget(nullptr);   // the element's action, not the view's
    }
}

OSCQPopUpElementView::~OSCQPopUpElementView()
{
    const auto element = std::dynamic_pointer_cast<OSCQPopUpElement>(box());
    if (const auto button = element ? element->popUpButton() : nullptr)
        button->popUpObject()->removeView(popUp_);
}

void OSCQPopUpElementView::mousePressEvent(QMouseEvent* event)
{
    ElementBoxView::mousePressEvent(event);
    if (const auto element = std::dynamic_pointer_cast<OSCQPopUpElement>(box()))
        element->mouseDown(event->modifiers().testFlag(Qt::ShiftModifier));
}

void registerOSCQItemViews()
{
    ElementViewRegistry::registerElementView(typeid(OSCQPopUpElement), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) {
        return new OSCQPopUpElementView(std::static_pointer_cast<OSCQPopUpElement>(box), parent);
    });
}
