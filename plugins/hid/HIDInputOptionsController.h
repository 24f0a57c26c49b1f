#pragma once
// The small inspectable object each HID input plugin owns for "HID Input Options Inspector": the
// plugin inspects it while the plugin itself is inspected. The class keeps the one inspector,
// made and registered with the inspector chain by classSetUp, and forwards to it.
//
// Threads: main; the plugin is held weakly.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <atomic>
#include <memory>

class HIDInputPlugin;
class HIDInputOptionsInspector;

class HIDInputOptionsController : public MirxObject, public InspectableObjectProtocol,
                                  public std::enable_shared_from_this<HIDInputOptionsController> {
public:
    // Needs a widget application for the panel; harmless to repeat.
    static void classSetUp();
    static std::shared_ptr<HIDInputOptionsInspector> optionsInsp();
    // Each ignores a missing object.
    static void inspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object);
    static void uninspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object);
    static void uninspectAll();
    static std::shared_ptr<HIDInputOptionsController> firstInspectedObject();

    std::shared_ptr<HIDInputPlugin> hidInput() const { return hidInput_.lock(); }
    void setHIDInput(const std::shared_ptr<HIDInputPlugin>& plugin) { hidInput_ = plugin; }
    void prepareToBeDeleted();

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("HIDInputOptionsController"); }

private:
    std::weak_ptr<HIDInputPlugin> hidInput_;
    std::atomic<bool> inspected_{false};
    std::atomic<bool> deleted_{false};
};
