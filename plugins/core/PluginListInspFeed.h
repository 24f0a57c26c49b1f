#pragma once
// What the inspectors show for the plugin table's selection: the other kinds of inspected
// objects are put away; one selected plugin is inspected (its window's tab selected, the shared
// plugin inspector and the chain views refreshed when it has no window of its own); any other
// selection leaves no plugin inspected. Main thread.
class PluginListSelection;

namespace PluginListInspFeed {

void showSelection(const PluginListSelection& selection);

}   // namespace PluginListInspFeed
