#pragma once
// What the inspector chain holds for one Timecode plugin's settings record
// (TimecodePluginSettings, of the engine): inspecting it shows "Timecode Settings" with that
// plugin, and its inspected flag is the record's.
//
// Threads: main (inspection from elsewhere only marks the inspector).
#include "platform/foundation/MirxObject.h"
#include "plugins/timecode/models/TimecodePluginSettings.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <memory>

class TimecodePluginSettingsInsp;

class TimecodePluginSettingsEntry : public MirxObject, public InspectableObjectProtocol,
                                    public std::enable_shared_from_this<TimecodePluginSettingsEntry> {
public:
    explicit TimecodePluginSettingsEntry(TimecodePluginSettings::Ptr settings) : settings_(std::move(settings)) {}

    // The one settings inspector (made on first need with a widget application).
    static std::shared_ptr<TimecodePluginSettingsInsp> settingsInsp();
    static void uninspectAll();
    static std::shared_ptr<TimecodePluginSettingsEntry> firstInspectedObject();

    const TimecodePluginSettings::Ptr& settings() const { return settings_; }
    // A change inspects or uninspects this entry.
    void setInspectedAndInspect(bool inspected);

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override;
    QString inspClassName() const override { return QStringLiteral("TimecodePluginSettings"); }

private:
    TimecodePluginSettings::Ptr settings_;
};
