#include "plugins/oscquery/OSCQElementViews.h"

#include "plugins/control-surface/MultiElementViews.h"
#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/oscquery/models/OSCQStringElement.h"
#include "ui/builder/ColorElementViews.h"
#include "ui/builder/ElementViewParts.h"
#include "ui/builder/PositionElementView.h"
#include "ui/builder/StringElementView.h"

void registerOSCQElementViews()
{
    ElementViewParts::registerView<OSCQColorElementHSV, ColorElementHSVView>();
    ElementViewParts::registerView<OSCQStringElement, StringElementView>();
    ElementViewParts::registerView<OSCQPositionElement, PositionElementView>();
    ElementViewParts::registerView<OSCQMultiButtonElement, MultiButtonElementView>();
    ElementViewParts::registerView<OSCQMultiSliderElement, MultiSliderElementView>();
}
