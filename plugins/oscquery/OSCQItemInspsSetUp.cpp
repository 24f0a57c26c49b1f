/*
 * Makes the remote items' inspectors and registers them in one go, however often the function is
 * called.
 */
#include "plugins/oscquery/OSCQButtonInsp.h"
#include "plugins/oscquery/OSCQColorElementHSVInsp.h"
#include "plugins/oscquery/OSCQMultiButtonElementInsp.h"
#include "plugins/oscquery/OSCQMultiSliderElementInsp.h"
#include "plugins/oscquery/OSCQPopUpButtonInsp.h"
#include "plugins/oscquery/OSCQPositionElementInsp.h"
#include "plugins/oscquery/OSCQSliderInsp.h"
#include "plugins/oscquery/OSCQStringElementInsp.h"

void registerOSCQItemInspectors()
{
    // The lambda runs when this static is initialised, which C++ does once even if threads race
    // here. Later calls find it set and register nothing twice. A new inspector type needs its own
    // line in this list.
    static const bool registered = [] {
        CSItemInsp::makeAndRegister<OSCQSliderInspector>();
        CSItemInsp::makeAndRegister<OSCQButtonInspector>();
        CSItemInsp::makeAndRegister<OSCQPopUpButtonInspector>();
        CSItemInsp::makeAndRegister<OSCQColorElementHSVInspector>();
        CSItemInsp::makeAndRegister<OSCQStringElementInspector>();
        CSItemInsp::makeAndRegister<OSCQPositionElementInspector>();
        CSItemInsp::makeAndRegister<OSCQMultiButtonElementInspector>();
        CSItemInsp::makeAndRegister<OSCQMultiSliderElementInspector>();
        return true;
    }();
    (void)registered;
}
