#include "project/presets/PresetListSeams.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/foundation/MainThread.h"
#include "project/presets/PLMasterPresetSeams.h"
#include "project/presets/ProjPresets.h"

#include <atomic>
#include <mutex>

namespace {

using PresetPtr = std::shared_ptr<PLMasterPreset>;

std::atomic<ProjPresets*> seamRaw{nullptr};
std::mutex& seamLock()
{
    static std::mutex m;
    return m;
}
std::weak_ptr<ProjPresets>& seamList()
{
    static std::weak_ptr<ProjPresets> w;
    return w;
}
std::shared_ptr<ProjPresets> currentSeamList()
{
    std::lock_guard g(seamLock());
    return seamList().lock();
}

} // namespace

namespace PresetListSeams {

void install(const std::shared_ptr<ProjPresets>& list)
{
    {
        std::lock_guard g(seamLock());
        seamList() = list;
        seamRaw.store(list.get());
    }
    if (!list) {
        PLMasterPresetSeams::triggerPreset.reset();
        PLMasterPresetSeams::topLevelPresets.reset();
        PLMasterPresetSeams::reloadOutlineView.reset();
        CanvasSeams::presetFadingOpacityModifier.reset();
        return;
    }
    PLMasterPresetSeams::triggerPreset.set([](const PresetPtr& preset) {
        if (const auto l = currentSeamList())
            l->triggerPreset(preset);
    });
    PLMasterPresetSeams::topLevelPresets.set([]() -> QList<PresetPtr> {
        if (const auto l = currentSeamList())
            return l->presets();
        return {};
    });
    PLMasterPresetSeams::reloadOutlineView.set([] {
        runOnMain([] {
            if (const auto l = currentSeamList())
                if (const auto d = l->delegate())
                    d->reloadOutline();
        });
    });
    CanvasSeams::presetFadingOpacityModifier.set([] {
        ProjPresets* l = seamRaw.load();
        return l ? l->presetFadingOpacityModifier() : 1.0;
    });
}

} // namespace PresetListSeams
