/*
 * Connects presets and the canvas to the installed preset list without owning it. Calls from
 * presets go through a weak pointer that is locked for each call, so they do nothing, or return an
 * empty list, once the list is gone. The fade factor takes a raw atomic pointer instead, which
 * spares the frame path a mutex and a reference count.
 */
#include "project/presets/PresetListSeams.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/foundation/MainThread.h"
#include "project/presets/PLMasterPreset.h"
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

// The list as its presets ask it: the one installed, while it lives.
class ListForPresets : public PLMasterPresetList {
public:
    void triggerPreset(const PresetPtr& preset) override
    {
        if (const auto l = currentSeamList())
            l->triggerPreset(preset);
    }
    QList<PresetPtr> topLevelPresets() override
    {
        if (const auto l = currentSeamList())
            return l->presets();
        return {};
    }
    void reloadOutlineView() override
    {
        // The list is looked up inside the task, so a list replaced or destroyed before the task
        // runs is not touched.
        runOnMain([] {
            if (const auto l = currentSeamList())
                if (const auto d = l->delegate())
                    d->reloadOutline();
        });
    }
};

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
        PLMasterPreset::setList(nullptr);
        CanvasSeams::presetFadingOpacityModifier.reset();
        return;
    }
    PLMasterPreset::setList(std::make_shared<ListForPresets>());
    CanvasSeams::presetFadingOpacityModifier.set([] {
        ProjPresets* l = seamRaw.load();
        // With no list the factor is 1.0, which leaves the opacity unchanged.
        return l ? l->presetFadingOpacityModifier() : 1.0;
    });
}

} // namespace PresetListSeams
