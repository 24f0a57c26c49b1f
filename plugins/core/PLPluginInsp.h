#pragma once
// The one inspector of every plugin kind: it shows the view of an inspected plugin that has no
// drag-tab window (a windowed plugin keeps its view in its window), titled with the plugin's tab
// title. Made by PLPlugin::classSetUp and registered with the inspector registry.
//
// Threads: as DragTabViewControllerInspector (refresh on main; counting from any thread).
#include "ui/workspace/DragTabViewControllerInsp.h"

#include <memory>

class PLPlugin;

class PLPluginInspector : public DragTabViewControllerInspector {
public:
    PLPluginInspector();
    ~PLPluginInspector() override;

    QString className() const override { return QStringLiteral("PLPluginInspector"); }

    bool refresh() override;
    // Plugins are counted together (a windowed one beside the windowless one shown): appends.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    // Inspected plugins without a drag-tab window.
    int countOfObjectsInInspector() const;
    std::shared_ptr<MirxObject> firstInspectedObject() const override;
    std::shared_ptr<PLPlugin> firstInspectedPlugin() const;
};
