#pragma once
// The DMX Fixtures plugin (kind "DMXFixturesPlugin", base name "DMX Fixtures"): a fixture whose
// channels become UI items in its panel and whose item values go out over Art-Net through the
// dedicated DMX outputs. The fixture is defined in the "DMX Fixtures Inspector" while the plugin
// is inspected.
//
// Snapshot: the plugin's keys plus "fixturesController" (DMXFixturesController's) and "lclPrsts".
//
// Class-wide: every live plugin, weakly; classSetUp registers the kind, the inspector and the
// push on the Art-Net send pass (InputSeams::dmxFixturesPortsWillSend).
//
// Threads: made, edited, snapshotted and torn down on main; portsWillSend on the send thread.
#include "plugins/core/PLPlugin.h"
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class LocalPresetTargetProtocol;
class LocalPresetUIObject;

class DMXFixturesPlugin : public PLPlugin {
public:
    using Ptr = std::shared_ptr<DMXFixturesPlugin>;
    static constexpr const char* kClassName = "DMXFixturesPlugin";

    static Ptr create();
    DMXFixturesPlugin();   // use create()
    ~DMXFixturesPlugin() override;
    static void classSetUp();
    static QList<Ptr> allPlugins();
    // Every live fixture writes its changed values into the outputs. Art-Net send thread.
    static void portsWillSend();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    void prepareToBeDeleted() override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    DMXFixturesController::Ptr fixturesController() const { return controller_; }
    QComboBox* modesButton() const { return modesButton_.data(); }

private:
    class ModesMenu;
    void _finishCreation();

    DMXFixturesController::Ptr controller_;
    std::shared_ptr<ModesMenu> modesMenu_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> presetTarget_;
    QPointer<QComboBox> modesButton_;
};
