#include "plugins/oscquery/OSCQButtonInsp.h"
#include "plugins/oscquery/OSCQColorElementHSVInsp.h"
#include "plugins/oscquery/OSCQMultiButtonElementInsp.h"
#include "plugins/oscquery/OSCQMultiSliderElementInsp.h"
#include "plugins/oscquery/OSCQPopUpButtonInsp.h"
#include "plugins/oscquery/OSCQPositionElementInsp.h"
#include "plugins/oscquery/OSCQSliderInsp.h"
#include "plugins/oscquery/OSCQStringElementInsp.h"
#include "ui/workspace/InspChainManager.h"

namespace {
template <class T>
void make()
{
    auto insp = std::make_shared<T>();
    insp->buildView();
    InspectorChainManager::registerInspectorObject(insp);
}
} // namespace

void registerOSCQItemInspectors()
{
    static const bool registered = [] {
        make<OSCQSliderInspector>();
        make<OSCQButtonInspector>();
        make<OSCQPopUpButtonInspector>();
        make<OSCQColorElementHSVInspector>();
        make<OSCQStringElementInspector>();
        make<OSCQPositionElementInspector>();
        make<OSCQMultiButtonElementInspector>();
        make<OSCQMultiSliderElementInspector>();
        return true;
    }();
    (void)registered;
}
