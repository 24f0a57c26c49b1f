/*
 * Pairs the remote element classes with the views that draw them, and makes a press on the
 * position view inspect its item. Only that view is a class of its own; the other four pairs reuse
 * existing views.
 */
#include "plugins/oscquery/OSCQElementViews.h"

#include "plugins/control-surface/MultiElementViews.h"
#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/oscquery/models/OSCQStringElement.h"
#include "ui/builder/ColorElementViews.h"
#include "ui/builder/ElementViewParts.h"
#include "ui/builder/StringElementView.h"

#include <QMouseEvent>

OSCQPositionElementView::OSCQPositionElementView(const std::shared_ptr<OSCQPositionElement>& element, QWidget* parent)
    : PositionElementView(element, parent), item_(element)
{
}

void OSCQPositionElementView::mousePressEvent(QMouseEvent* event)
{
    PositionElementView::mousePressEvent(event);
    // The item is held weakly, so a press after it has gone gets only the base class's handling.
    if (const auto item = item_.lock())
        item->elementClicked(event->modifiers().testFlag(Qt::ShiftModifier));
}

void registerOSCQElementViews()
{
    // A view is found by exact class, so registering a base element's view would not cover the
    // remote class derived from it.
    ElementViewParts::registerView<OSCQColorElementHSV, ColorElementHSVView>();
    ElementViewParts::registerView<OSCQStringElement, StringElementView>();
    ElementViewParts::registerView<OSCQPositionElement, OSCQPositionElementView>();
    ElementViewParts::registerView<OSCQMultiButtonElement, MultiButtonElementView>();
    ElementViewParts::registerView<OSCQMultiSliderElement, MultiSliderElementView>();
}
