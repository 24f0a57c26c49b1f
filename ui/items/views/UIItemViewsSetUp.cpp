#include "ui/items/views/UIItemViewsSetUp.h"

#include "ui/controls/models/ControlsSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectPreset.h"
#include "ui/items/views/ColorItemView.h"
#include "ui/items/views/ItemViewHandOffs.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/items/views/LPInsp.h"
#include "ui/items/views/PUBInsp.h"
#include "ui/items/views/UIItemKindInsp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/PLSystemMenus.h"

namespace UIItemViewsSetUp {

void setUp()
{
    // Made once for the process: the items keep finding the same inspectors by name.
    static const bool registered = [] {
        const auto plain = [](const char* name) { return std::make_shared<UIItemKindInspector>(QString::fromLatin1(name)); };
        InspectorChainManager::registerInspectorObject(plain(SliderUIObject::kInspectorName));
        InspectorChainManager::registerInspectorObject(plain(SliderUIObjectPreset::kInspectorName));
        InspectorChainManager::registerInspectorObject(plain(ButtonUIObject::kInspectorName));
        InspectorChainManager::registerInspectorObject(std::make_shared<PUBInspector>());
        InspectorChainManager::registerInspectorObject(std::make_shared<LPInspector>());
        LocalPresetControlSeams::presetClickedWhileLearning.set([](LocalPresetUIObject*, qint64 index) {
            if (auto lp = std::dynamic_pointer_cast<LPInspector>(kindInspector(LocalPresetUIObject::kInspectorName)))
                lp->showPresetRow(index);
        });
        return true;
    }();
    (void)registered;
    setUpColorItemViews();
    ItemViewHandOffs::setUp();
    ControlsSeams::menuFromMenuRep.set([](const PLMenuRep& menu) { return PLSystemMenus::createNSMenuFromMe(menu); });
}

std::shared_ptr<InspectorObject> kindInspector(const char* kindInspectorName)
{
    return InspectorChainManager::inspectorNamed(QString::fromLatin1(kindInspectorName));
}

} // namespace UIItemViewsSetUp
