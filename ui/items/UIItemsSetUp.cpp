#include "ui/items/UIItemsSetUp.h"

#include "control/routing/RoutingSeams.h"
#include "ui/controls/ControlsSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/InspChainManager.h"

namespace UIItemsSetUp {

void classSetUp()
{
    InspectorChainManager::registerInspectorObject(SliderUIObject::inspectorInstance());
    InspectorChainManager::registerInspectorObject(ButtonUIObject::inspectorInstance());
    InspectorChainManager::registerInspectorObject(PopUpButtonUIObject::inspectorInstance());
    InspectorChainManager::registerInspectorObject(LocalPresetUIObject::inspectorInstance());
    ControlsSeams::makeSliderUIObject.set([]() -> std::shared_ptr<SliderUIObjectProtocol> { return SliderUIObject::create(); });
    ControlsSeams::makeButtonUIObject.set([]() -> std::shared_ptr<ButtonUIObjectProtocol> { return ButtonUIObject::create(); });
    ControlsSeams::makePopUpButtonUIObject.set(
        []() -> std::shared_ptr<PopUpButtonUIObjectProtocol> { return PopUpButtonUIObject::create(); });
    // A float receiver stored by an older slider converts its own part of that snapshot.
    RoutingSeams::isB7SliderSnapDict.set([](const QVariantMap& dict) { return SliderUIObject::_isB7SnapDict(dict); });
}

} // namespace UIItemsSetUp
