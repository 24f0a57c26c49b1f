/*
 * Describes to the base theme editor which entries it edits: two colours and one font, each with a
 * label and a key path that starts at "textAttribs" in the given dictionary.
 */
#include "plugins/core/kinds/StickyColorManager.h"

#include "ui/controls/models/RedrawNotifications.h"

StickyColorManager::StickyColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kSticky,
                        {
                            {"textColor", "Text colour", {"textAttribs", "NSColor"}, nullptr},
                            {"textBgColor", "Background", {"textAttribs", "BGColor"}, nullptr},
                        },
                        {
                            {"textFont", "Font", {"textAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("StickyColorManager"));
}
