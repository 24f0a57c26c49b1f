#pragma once
// The small inspectable object each LFO plugin owns for the "LFO Inspector": the
// plugin inspects or uninspects it as it is itself inspected. The class keeps the one
// LFOSettingsControllerInspector of the program, made and registered with the inspector chain by
// classSetUp, and forwards the class operations to it.
//
// Threads: inspection from any thread (as InspectorObject); the plugin is held weakly.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <atomic>
#include <memory>

class LFOPlugin;
class LFOSettingsControllerInspector;

class LFOSettingsController : public MirxObject, public InspectableObjectProtocol,
                                public std::enable_shared_from_this<LFOSettingsController> {
public:
    // Makes and registers the inspector when there is none (needs a widget application for its
    // panel); harmless to repeat.
    static void classSetUp();
    // The one inspector (the class-level inspectorInstance).
    static std::shared_ptr<LFOSettingsControllerInspector> settingsInspector();
    // Each ignores a missing object.
    static void inspectThisObject(const std::shared_ptr<LFOSettingsController>& object);
    static void inspectThisObjectToo(const std::shared_ptr<LFOSettingsController>& object);
    static void uninspectThisObject(const std::shared_ptr<LFOSettingsController>& object);
    static void uninspectAll();
    static std::shared_ptr<LFOSettingsController> firstInspectedObject();

    std::shared_ptr<LFOPlugin> plugin() const { return plugin_.lock(); }
    void setPlugin(const std::shared_ptr<LFOPlugin>& plugin) { plugin_ = plugin; }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("LFOSettingsController"); }

private:
    std::weak_ptr<LFOPlugin> plugin_;
    std::atomic<bool> inspected_{false};
};
