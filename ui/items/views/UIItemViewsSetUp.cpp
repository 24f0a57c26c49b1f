/*
 * Makes one inspector for each kind listed, registers it with the inspector chain manager, and
 * fills the seams through which other code has an item class drop its inspected objects or turns a
 * menu model into a system menu. The registration runs once per process, while the steps after it
 * run on each call. kindInspector reads from the same registry by name, so it depends on setUp
 * having run.
 */
#include "ui/items/views/UIItemViewsSetUp.h"

#include "app/services/ApplicationSeams.h"
#include "ui/controls/ControlsMenuSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectPreset.h"
#include "ui/items/views/ButtonInsp.h"
#include "ui/items/views/ColorItemView.h"
#include "ui/items/views/ItemPresetInsps.h"
#include "ui/items/views/ItemViewHandOffs.h"
#include "ui/items/views/LPInsp.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/items/views/PUBInsp.h"
#include "ui/items/views/SliderInsp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/PLSystemMenus.h"

namespace UIItemViewsSetUp {

void setUp()
{
    // Made once for the process: the items keep finding the same inspectors by name.
    static const bool registered = [] {
        // This block initialises a function-local static, so C++ runs it on the first call only
        // and makes a concurrent caller wait for it. Later calls skip it, and no second set of
        // inspectors replaces the registered one.
        InspectorChainManager::registerInspectorObject(std::make_shared<SliderInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<SliderPresetInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<ButtonInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<ButtonPresetInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<PUBInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<LPInspector>());
        // Each entry is keyed by class name and forwards to that class's static uninspectAll, so a
        // caller needs only the string and not the item's header.
        ApplicationSeams::uninspectAll.set(QStringLiteral("SliderUIObject"), [] { SliderUIObject::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("ButtonUIObject"), [] { ButtonUIObject::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("PopUpButtonUIObject"), [] { PopUpButtonUIObject::uninspectAll(); });
        ApplicationSeams::uninspectAll.set(QStringLiteral("LocalPresetUIObject"), [] { LocalPresetUIObject::uninspectAll(); });
        return true;
    }();
    (void)registered;
    // From here on the steps are outside the static and repeat with each call, so anything added
    // here must bear being run twice.
    setUpColorItemViews();
    ItemViewHandOffs::setUp();
    ControlsSeams::menuFromMenuRep.set([](const PLMenuRep& menu) { return PLSystemMenus::createNSMenuFromMe(menu); });
}

std::shared_ptr<InspectorObject> kindInspector(const char* kindInspectorName)
{
    return InspectorChainManager::inspectorNamed(QString::fromLatin1(kindInspectorName));
}

} // namespace UIItemViewsSetUp
