/*
 * Limits the shared plugin inspector to plugins without a window. The count and the first-object
 * lookup both pass the inspected objects through showable(), and refresh() relies on them to
 * choose between the plain refresh and the tab view's. A windowed plugin can therefore be
 * inspected and still be neither counted nor returned.
 */
#include "plugins/core/PLPluginInsp.h"

#include "plugins/core/PLPlugin.h"

PLPluginInspector::PLPluginInspector() : DragTabViewControllerInspector(QStringLiteral("Plugin")) {}

PLPluginInspector::~PLPluginInspector() = default;

namespace {

// Windowed plugins keep their views in their windows; only the others are shown here.
bool showable(const std::shared_ptr<MirxObject>& object)
{
    const auto* plugin = dynamic_cast<const PLPlugin*>(object.get());
    return plugin && plugin->inspected() && !plugin->dragTabWindow();
}

} // namespace

int PLPluginInspector::countOfObjectsInInspector() const
{
    int n = 0;
    for (const auto& object : inspectedObjects())
        n += showable(object) ? 1 : 0;
    return n;
}

std::shared_ptr<MirxObject> PLPluginInspector::firstInspectedObject() const
{
    for (const auto& object : inspectedObjects())
        if (showable(object))
            return object;
    return nullptr;
}

std::shared_ptr<PLPlugin> PLPluginInspector::firstInspectedPlugin() const
{
    return std::dynamic_pointer_cast<PLPlugin>(firstInspectedObject());
}

void PLPluginInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (object && !deleted())
        InspectorObject::inspectThisObjectToo(object);
}

bool PLPluginInspector::refresh()
{
    if (deleted())
        return false;
    // Nothing to show: the plain refresh takes the inspector out of its chain.
    if (countOfObjectsInInspector() <= 0)
        return InspectorObject::refresh();
    // The strong reference keeps the plugin alive through the refresh, so its tab title can still
    // be read afterwards for the inspector's name.
    const auto plugin = firstInspectedPlugin();
    const bool r = DragTabViewControllerInspector::refresh();
    if (plugin)
        setName(plugin->controllerTabTitle());
    return r;
}
