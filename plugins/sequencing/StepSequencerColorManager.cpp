/*
 * Sets up the theme editor for the step views by handing the base class a table of colours and a
 * table with one font; the editing itself is left to the base. An entry's name need not match its
 * dictionary key: "time" goes with "currentTime".
 */
#include "plugins/sequencing/StepSequencerColorManager.h"

#include "ui/controls/models/RedrawNotifications.h"

// The last list of strings in an entry is a path of keys. Text colour and font share "textAttribs"
// and differ in the second key, so both live in one nested entry.
StepSequencerColorManager::StepSequencerColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kStepSeq,
                        {
                            {"background", "Background", {"background"}, nullptr},
                            {"division", "Divisions", {"division"}, nullptr},
                            {"time", "Current time", {"currentTime"}, nullptr},
                            {"floatFill", "Number step", {"floatFill"}, nullptr},
                            {"indexFill", "Index step", {"indexFill"}, nullptr},
                            {"boolFill", "Boolean step", {"boolFill"}, nullptr},
                            {"floatLevelFill", "Number level", {"floatLevelFill"}, nullptr},
                            {"indexLevelFill", "Index level", {"indexLevelFill"}, nullptr},
                            {"boolLevelFill", "Boolean level", {"boolLevelFill"}, nullptr},
                            {"textColor", "Text colour", {"textAttribs", "NSColor"}, nullptr},
                        },
                        {
                            {"textFont", "Font", {"textAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("StepSequencerColorManager"));
}
