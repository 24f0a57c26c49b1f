/*
 * Ties one settings record to the shared inspector: the inspected flag is passed straight to the
 * record, while showing and hiding go through the inspector with this entry as the object. Calls
 * that only look or uninspect ask for the inspector without making it, so they never build a pane.
 */
#include "plugins/timecode/TimecodePluginSettingsEntry.h"

#include "plugins/timecode/TimecodePluginSettingsInsp.h"

std::shared_ptr<TimecodePluginSettingsInsp> TimecodePluginSettingsEntry::settingsInsp()
{
    return TimecodePluginSettingsInsp::sharedInsp();
}

void TimecodePluginSettingsEntry::uninspectAll()
{
    if (const auto insp = TimecodePluginSettingsInsp::sharedInsp(false))
        insp->uninspectAll();
}

std::shared_ptr<TimecodePluginSettingsEntry> TimecodePluginSettingsEntry::firstInspectedObject()
{
    const auto insp = TimecodePluginSettingsInsp::sharedInsp(false);
    return insp ? std::dynamic_pointer_cast<TimecodePluginSettingsEntry>(insp->firstInspectedObject()) : nullptr;
}

std::shared_ptr<InspectorPaneProtocol> TimecodePluginSettingsEntry::inspectorInstance() const
{
    return settingsInsp();
}

void TimecodePluginSettingsEntry::setInspected(bool inspected)
{
    if (settings_)
        settings_->setInspected(inspected);
}

bool TimecodePluginSettingsEntry::inspected() const
{
    return settings_ && settings_->inspected();
}

void TimecodePluginSettingsEntry::setInspectedAndInspect(bool inspected)
{
    // Uninspecting before the inspector exists has nothing to undo, so this path returns without
    // building one.
    const auto insp = inspected ? settingsInsp() : TimecodePluginSettingsInsp::sharedInsp(false);
    if (!insp)
        return;
    if (inspected)
        insp->inspectThisObject(shared_from_this());
    else
        insp->uninspectThisObject(shared_from_this());
}
