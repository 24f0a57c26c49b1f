/*
 * Turns the table's selection into what is inspected. Other kinds of objects are uninspected first
 * whatever the selection, then exactly one selected row leads to its plugin being inspected. Zero
 * or several rows leave no plugin inspected.
 */
#include "plugins/core/PluginListInspFeed.h"

#include "app/services/TheApplication.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/PLPluginInsp.h"
#include "plugins/core/PluginListSelection.h"
#include "ui/workspace/InspChainManager.h"

void PluginListInspFeed::showSelection(const PluginListSelection& selection)
{
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    TheApplication::uninspectAssets();
    TheApplication::uninspectLayers();
    TheApplication::uninspectPresets();
    TheApplication::uninspectFiles();
    TheApplication::uninspectVideoInputs();
    if (selection.size() != 1) {
        TheApplication::uninspectPlugins();
        PLPlugin::uninspectAll();
        return;
    }
    const auto plugin = selection.firstPlugin();
    if (!plugin) {
        PLPlugin::uninspectAll();
        return;
    }
    plugin->selectMyWindowTab();
    PLPlugin::uninspectAll();
    PLPlugin::uninspectThisObject(plugin);
    PLPlugin::inspectThisObject(plugin);
    // A plugin with a drag-tab window shows its view there, so the shared inspector and the chain
    // views need refreshing only for one without.
    if (!plugin->dragTabWindow()) {
        if (const auto inspector = PLPlugin::sharedInspector())
            inspector->refresh();
        InspectorChainManager::resizeChainViews();
        InspectorChainManager::recalculateChainViews();
    }
}
