/*
 * Binds the controls of a theme page to entries of one colour dictionary. The constructor hands
 * the base class two tables, one of colours and one of fonts, in which each row ties a control
 * name and a label to a key path. A one-key path is a top-level entry; a two-key path goes through
 * the nested map titleFontAttribs, which the title colour and the title font share. Edits arrive
 * in colorAttributeChanged, which makes sure that map exists before the base class handles the
 * change.
 */
#include "browser/MBColorManager.h"

#include "browser/MediaBrowserTriggerView.h"

#include "ui/controls/models/RedrawNotifications.h"

MBColorManager::MBColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kMB,
                        {
                            {"bgColor", "Background", {"bg"}, nullptr},
                            {"lineColor", "Cell outline", {"frame"}, nullptr},
                            {"selectColor", "Selection", {"sel"}, nullptr},
                            {"triggerColor", "Trigger rows", {"trig"}, nullptr},
                            {"triggerBGColor", "Trigger label", {"trigBG"}, nullptr},
                            {"iconBGColor", "Icon background", {"iconBG"}, nullptr},
                            {"layerSelColor", "Playing tint", {"layerSel"}, nullptr},
                            {"layerSelTextColor", "Layer names", {"layerSelText"}, nullptr},
                            {"titleBGColor", "Title strip", {"titleBG"}, nullptr},
                            {"titleText", "Title text", {"titleFontAttribs", "NSColor"}, nullptr},
                            {"inspectorAttributeValueColor", "Attribute value", {"attrVal"}, nullptr},
                            {"inspectorAttributeSettingsColor", "All settings", {"attrSnap"}, nullptr},
                            {"inspectorAttributeMixedColor", "Mixed values", {"attrMix"}, nullptr},
                        },
                        {
                            {"titleTextFont", "Title font", {"titleFontAttribs", "NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("MBColorManager"));
}

MBColorManager* MBColorManager::mainInstance()
{
    // Never freed: its widgets must not outlive the application object at exit.
    static auto* manager = new MBColorManager(&MediaBrowserTriggerView::_mediaBrowserColorDict());
    return manager;
}

void MBColorManager::colorAttributeChanged(QObject* sender)
{
    // The insert must come before the base call, which then finds the nested map in place. A map
    // that is already there is kept, since replacing it would drop a font stored under NSFont.
    if (dict_ && sender && sender == control<ColorWell>(QStringLiteral("titleText"))
        && !dict_->contains(QStringLiteral("titleFontAttribs")))
        dict_->insert(QStringLiteral("titleFontAttribs"), QVariantMap());
    ThemeColorManager::colorAttributeChanged(sender);
}
