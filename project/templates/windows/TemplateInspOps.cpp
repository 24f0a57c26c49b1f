/*
 * Loads one template into the inspected plugins in turn; nothing is rolled back, so plugins
 * handled before a non-plugin object keep the loaded state.
 */
#include "project/templates/windows/TemplateInspOps.h"

#include "plugins/core/PLPlugin.h"
#include "ui/workspace/InspObject.h"

void applyTemplateToInspectedObjects(const InspectorObject& inspector, const QUrl& templateURL)
{
    if (templateURL.isEmpty())
        return;
    for (const std::shared_ptr<MirxObject>& object : inspector.inspectedObjects()) {
        const auto plugin = std::dynamic_pointer_cast<PLPlugin>(object);
        if (!plugin)
            return;
        plugin->loadStateFromTemplateURL(templateURL);
    }
}
