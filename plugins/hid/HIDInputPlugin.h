#pragma once
// The HID input plugin (kind "HIDInputPlugin", base name "HID Input"): a device pop-up and a status
// line over one HIDInputEngine, which publishes the chosen game pad's elements as normalised
// floats on "/<plugin>/<element>". Every change of the HID layer's device list rebuilds the menu
// and relinks, on main.
//
// Threads: made, named, snapshotted and torn down on main; values run on the HID thread inside
// the engine.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/hid/models/HIDInputEngine.h"

#include <QPointer>

class HIDInputOptionsController;
class PLNSTextLabel;
class PLPopUpButton;
class PopUpButtonUIObject;

class HIDInputPlugin : public PLPlugin {
public:
    using Ptr = std::shared_ptr<HIDInputPlugin>;
    static Ptr create();
    ~HIDInputPlugin() override;
    // Registers the kind's factory; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QStringLiteral("HIDInputPlugin"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    // Inspected, the plugin shows its elements in "HID Input Options Inspector".
    void setInspected(bool inspected) override;
    std::shared_ptr<HIDInputOptionsController> optionsController() const { return optionsController_; }
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    HIDInputEngine::Ptr engine() const { return engine_; }
    std::shared_ptr<PopUpButtonUIObject> deviceButton() const { return deviceButton_; }
    QString statusText() const;

    void deviceButtonUsed();
    void devicesChangedNotification();

protected:
    HIDInputPlugin();

private:
    void _finishCreation();
    void _updateDeviceMenu();
    void _showDevice();

    HIDInputEngine::Ptr engine_;
    std::shared_ptr<HIDInputOptionsController> optionsController_;
    std::shared_ptr<PopUpButtonUIObject> deviceButton_;
    QPointer<PLPopUpButton> devicePopUp_;
    QPointer<PLNSTextLabel> statusLabel_;
    PLObserverToken devicesToken_;
};
