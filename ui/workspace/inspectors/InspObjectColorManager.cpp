/*
 * Describes the inspector theme to ThemeColorManager as two tables, one of colours and one of
 * fonts; the base class builds the controls from them and does the reading, storing and posting. A
 * shared instance edits the application-wide dictionary in place.
 */
#include "ui/workspace/inspectors/InspObjectColorManager.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

using namespace RedrawNotifications;

// An entry gives the control's object name, its row title, the key path in the dictionary and an
// extra notification, or null for the family one alone. The text colour of tables, for example, is
// reached through "tableAttribs", then "textAttribs", then "NSColor".
InspectorObjectColorManager::InspectorObjectColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, kInspectors,
                        {
                            {"titleBar", "Title bar", {"titleBar"}, nullptr},
                            {"fill", "Fill", {"fill"}, kLabels},
                            {"expand", "Expand toggle", {"expand"}, nullptr},
                            {"resize", "Resize handle", {"resize"}, nullptr},
                            {"titleBarText", "Title text", {"titleBarFontAttribs", "NSColor"}, nullptr},
                            {"labelText", "Label text", {"textLabelAttribs", "NSColor"}, kLabels},
                            {"tableFill", "Table fill", {"tableAttribs", "fill"}, kTables},
                            {"tableFrame", "Table frame", {"tableAttribs", "frame"}, kTables},
                            {"tableSelection", "Table selection", {"tableAttribs", "selection"}, kTables},
                            {"tableText", "Table text", {"tableAttribs", "textAttribs", "NSColor"}, kTables},
                        },
                        {
                            {"titleBarFont", "Title font", {"titleBarFontAttribs", "NSFont"}, nullptr},
                            {"labelFont", "Label font", {"textLabelAttribs", "NSFont"}, kLabels},
                            {"tableFont", "Table font", {"tableAttribs", "textAttribs", "NSFont"}, kTables},
                        })
{
    view_->setObjectName(QStringLiteral("InspectorObjectColorManager"));
}

// The static is set up once, on the first call, and holds a pointer to the store's dictionary, so
// edits land there directly.
InspectorObjectColorManager* InspectorObjectColorManager::mainInstance()
{
    // Never freed: its widgets must not outlive the application object at exit.
    static auto* manager = new InspectorObjectColorManager(&ThemeColorStore::inspectorObjectColorDict());
    return manager;
}
