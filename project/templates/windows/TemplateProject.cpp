/*
 * Connects the template code to the open project through one replaceable object. The default
 * implementation keeps no state: it asks for the main layer, plugin and preset lists on each call,
 * so its answers follow whichever lists exist at that moment, and it copes with a missing one.
 */
#include "project/templates/windows/TemplateProject.h"

#include "plugins/core/ProjPlugins.h"
#include "project/ProjectFileManager.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "render/layers/ProjLayers.h"

namespace {

// The open project's lists.
class OpenProject : public TemplateProject {
public:
    QVariantMap layersSnapshot() override
    {
        const auto list = ProjLayers::mainInstance();
        return list ? list->createSnapshot() : QVariantMap();
    }
    QVariantMap pluginsSnapshot() override
    {
        const auto list = ProjPlugins::mainInstance();
        return list ? list->createSnapshot() : QVariantMap();
    }
    std::optional<QVariantMap> createWorkspaceSnapshot() override
    {
        const auto presets = ProjPresets::mainInstance();
        // No value means there is no preset list, which differs from a workspace whose snapshot is
        // empty.
        if (!presets)
            return std::nullopt;
        return presets->createWorkspaceSnapshot();
    }
    void triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoName) override
    {
        if (const auto presets = ProjPresets::mainInstance())
            presets->triggerWorkspaceSnapshot(snapshot, undoName);
    }
    bool triggerTemplateSnapshots(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap) override
    {
        const auto presets = ProjPresets::mainInstance();
        // No preset is made without a list, so the one null check below covers both.
        const auto preset = presets ? PLMasterPreset::create() : nullptr;
        if (!preset)
            return false;
        preset->setLayersSnapDict(layersSnap);
        preset->setPluginsSnapDict(pluginsSnap);
        preset->setPresetName(presets->lastPresetName());
        presets->_actuallyTriggerPreset(preset);
        presets->setLastTriggeredWasTemplate(true);
        return true;
    }
    void newProject() override { ProjectFileManager::mainInstance()->newProject(); }
};

TemplateProject* gCurrent = nullptr;

} // namespace

TemplateProject& TemplateProject::current()
{
    static OpenProject open;
    // The pointer is borrowed: whoever sets it must keep the object alive until another, or null,
    // is set.
    return gCurrent ? *gCurrent : open;
}

void TemplateProject::setCurrent(TemplateProject* project)
{
    gCurrent = project;
}
