#pragma once
// The small inspectable object each Wii Remote plugin owns for "WiiMote Options Inspector": the
// plugin inspects it while the plugin itself is inspected. The class keeps the one inspector,
// made and registered with the inspector chain by classSetUp, and forwards to it.
//
// Threads: main; the plugin is held weakly.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <atomic>
#include <memory>

class WiiMote;
class WMOptionsInspector;

class WMOptionsController : public MirxObject, public InspectableObjectProtocol,
                                  public std::enable_shared_from_this<WMOptionsController> {
public:
    // Needs a widget application for the panel; harmless to repeat.
    static void classSetUp();
    static std::shared_ptr<WMOptionsInspector> optionsInsp();
    // Each ignores a missing object.
    static void inspectThisObject(const std::shared_ptr<WMOptionsController>& object);
    static void uninspectThisObject(const std::shared_ptr<WMOptionsController>& object);
    static void uninspectAll();
    static std::shared_ptr<WMOptionsController> firstInspectedObject();

    std::shared_ptr<WiiMote> wiimote() const { return wiimote_.lock(); }
    void setWiimote(const std::shared_ptr<WiiMote>& plugin) { wiimote_ = plugin; }
    void prepareToBeDeleted();

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("WMOptionsController"); }

private:
    std::weak_ptr<WiiMote> wiimote_;
    std::atomic<bool> inspected_{false};
    std::atomic<bool> deleted_{false};
};
