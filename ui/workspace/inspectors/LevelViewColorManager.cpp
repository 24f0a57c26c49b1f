/*
 * Lists the colours of three level meters for ThemeColorManager, which builds the wells and
 * handles edits; there are no fonts, and a shared instance works on the store's own dictionary.
 */
#include "ui/workspace/inspectors/LevelViewColorManager.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

// Each path is a meter's map followed by a colour key, so "backgroundColor" can appear three times
// without clashing. The null extras mean that a change posts the levels notification alone.
LevelViewColorManager::LevelViewColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kLevels,
                        {
                            {"simpleBackground", "Meter background", {"simpleLevelView", "backgroundColor"}, nullptr},
                            {"simpleLevel", "Meter level", {"simpleLevelView", "levelColor"}, nullptr},
                            {"titleBarBackground", "Title-bar meter background", {"titleBarLevelView", "backgroundColor"}, nullptr},
                            {"titleBarLevel", "Title-bar meter level", {"titleBarLevelView", "levelColor"}, nullptr},
                            {"previewBackground", "Preview meter background", {"previewLevelView", "backgroundColor"}, nullptr},
                            {"previewLevel", "Preview meter level", {"previewLevelView", "levelColor"}, nullptr},
                        },
                        {})
{
    view_->setObjectName(QStringLiteral("LevelViewColorManager"));
}

LevelViewColorManager* LevelViewColorManager::mainInstance()
{
    static auto* manager = new LevelViewColorManager(&ThemeColorStore::levelViewColorDict());
    return manager;
}
