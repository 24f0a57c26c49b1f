#pragma once
// The Wii Remote plugin (kind "WiiMote", base name "WiiMote"): a detect button, a status line and
// a battery meter over one WiiMoteEngine, which publishes the remote's buttons, motion, pointer and
// extension data on "/<plugin>/...". Inspected, it shows its options in "WiiMote Options Inspector".
//
// Threads: made, named, snapshotted and torn down on main; the engine reports status and battery
// from the kit thread and the panel follows on main.
#include "plugins/core/PLPlugin.h"
#include "plugins/wiimote/models/WiiMoteEngine.h"

#include <QPointer>

class ButtonUIObject;
class PLButton;
class PLNSTextLabel;
#include "audio/panels/SimpleLevelView.h"
class WMOptionsController;

class WiiMote : public PLPlugin {
public:
    using Ptr = std::shared_ptr<WiiMote>;
    static Ptr create();
    ~WiiMote() override;
    // Registers the kind's factory and the options inspector; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QStringLiteral("WiiMote"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    // The remote, its discovery and the Bluetooth HID manager go.
    void applicationWillTerminateNotification() override;
    void setInspected(bool inspected) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    WiiMoteEngine::Ptr engine() const { return engine_; }
    std::shared_ptr<WMOptionsController> optionsController() const { return optionsController_; }
    std::shared_ptr<ButtonUIObject> detectButton() const { return detectButton_; }
    SimpleLevelView* batteryView() const { return batteryView_.data(); }
    QString statusText() const;

    void detectButtonUsed();
    int ledState() const { return engine_ ? engine_->ledState() : 0; }
    void setLedState(int state);

protected:
    WiiMote();

private:
    void _finishCreation();
    void _showStatus();
    void _showBattery();

    WiiMoteEngine::Ptr engine_;
    std::shared_ptr<WMOptionsController> optionsController_;
    std::shared_ptr<ButtonUIObject> detectButton_;
    QPointer<PLButton> detectControl_;
    QPointer<PLNSTextLabel> statusLabel_;
    QPointer<SimpleLevelView> batteryView_;
};
