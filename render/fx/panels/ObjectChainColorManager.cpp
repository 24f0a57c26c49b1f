/*
 * Lists the editable entries of the object-chain theme for the general editor in
 * ThemeColorManager: one table of colours and one of fonts, each row holding a control name, a
 * label, a key path and an extra notification or null. The key paths must match the nested map
 * built by ObjectChainObjectView::defaultObjectChainColorDict, so a key renamed there has to be
 * renamed here too. The shared instance edits the live dictionary by pointer, and the panels read
 * their colours from it again when they repaint.
 */
#include "render/fx/panels/ObjectChainColorManager.h"

#include "render/fx/panels/ObjectChainObjectView.h"

#include "ui/controls/models/RedrawNotifications.h"

using namespace RedrawNotifications;

// A key path runs from the outer map inwards: {"tableAttribs", "textAttribs", "NSColor"} is the
// colour in the text attributes of the table map. Rows with a null notification rely on the redraw
// notification alone, which each panel observes.
ObjectChainColorManager::ObjectChainColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, ObjectChainObjectView::kRedrawNotification,
                        {
                            {"titleBar", "Title bar", {"titleBar"}, nullptr},
                            {"fill", "Fill", {"fill"}, kLabels},
                            {"expand", "Expand toggle", {"expand"}, nullptr},
                            {"resize", "Resize handle", {"resize"}, nullptr},
                            {"titleBarText", "Title bar text", {"titleBarFontAttribs", "NSColor"}, nullptr},
                            {"labelText", "Label text", {"textLabelAttribs", "NSColor"}, kLabels},
                            {"tableFill", "Table fill", {"tableAttribs", "fill"}, kTables},
                            {"tableFrame", "Table frame", {"tableAttribs", "frame"}, kTables},
                            {"tableSelection", "Table selection", {"tableAttribs", "selection"}, kTables},
                            {"tableText", "Table text", {"tableAttribs", "textAttribs", "NSColor"}, kTables},
                        },
                        {
                            {"titleBarTextFont", "Title bar font", {"titleBarFontAttribs", "NSFont"}, nullptr},
                            {"labelTextFont", "Label font", {"textLabelAttribs", "NSFont"}, kLabels},
                            {"tableTextFont", "Table font", {"tableAttribs", "textAttribs", "NSFont"}, kTables},
                        },
                        Style{.postsItself = true, .labelShowsStored = true})
{
    view_->setObjectName(QStringLiteral("ObjectChainColorManager"));
}

ObjectChainColorManager* ObjectChainColorManager::mainInstance()
{
    // Never freed: its widgets must not outlive the application object at exit.
    static auto* manager = new ObjectChainColorManager(&ObjectChainObjectView::_objectChainColorDict());
    return manager;
}
