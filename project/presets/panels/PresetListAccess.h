#pragma once
// The preset list the preset inspector works with: the Presets tab's. Null without a tab.
// Main thread.
#include "project/presets/ProjPresets.h"
#include "project/presets/panels/ProjPresetsTab.h"

#include <memory>

namespace PresetListAccess {
inline std::shared_ptr<ProjPresets> list()
{
    const auto tab = ProjPresetsTab::mainInstance();
    return tab ? tab->list() : nullptr;
}
inline bool hasList() { return list() != nullptr; }
inline QString lastPresetName()
{
    const auto l = list();
    return l ? l->lastPresetName() : QString();
}
inline void setLastPresetName(const QString& name)
{
    if (const auto l = list())
        l->setLastPresetName(name);
}
inline QImage imageOfCurrentOutput()
{
    const auto l = list();
    return l ? l->getImageOfCurrentOutput() : QImage();
}
} // namespace PresetListAccess
