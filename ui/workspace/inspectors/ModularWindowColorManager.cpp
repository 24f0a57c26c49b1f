/*
 * Edits the window theme, which has separate entries for locked and unlocked windows. The tables
 * given to ThemeColorManager hold paths relative to one entry, and relevantPath supplies the
 * leading key from the check box. Toggling the box therefore redirects both reading and storing,
 * and stateChanged then refreshes the controls from the entry now in force.
 */
#include "ui/workspace/inspectors/ModularWindowColorManager.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QCheckBox>
#include <QGridLayout>

using namespace RedrawNotifications;

// Paths here leave out the leading "locked" or "unlocked". With the box off, "titleText" is found
// at "unlocked", "ModWindowColorTitleAttribs", "NSColor".
ModularWindowColorManager::ModularWindowColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, kWindows,
                        {
                            {"background", "Background", {"ModWindowColorBG"}, kLabels},
                            {"titleBar", "Title bar", {"ModWindowColorTitleBar"}, nullptr},
                            {"expand", "Expand toggle", {"ModWindowColorExpand"}, nullptr},
                            {"resize", "Resize handle", {"ModWindowColorResize"}, nullptr},
                            {"frontTab", "Front tab", {"frontTab"}, nullptr},
                            {"frontTabText", "Front tab text", {"frontTabText"}, nullptr},
                            {"backTab", "Back tab", {"backTab"}, nullptr},
                            {"backTabText", "Back tab text", {"backTabText"}, nullptr},
                            {"titleText", "Title text", {"ModWindowColorTitleAttribs", "NSColor"}, nullptr},
                            {"labelText", "Label text", {"ModWindowColorLabelAttribs", "NSColor"}, kLabels},
                            {"tableFill", "Table fill", {"tableAttribs", "fill"}, kTables},
                            {"tableFrame", "Table frame", {"tableAttribs", "frame"}, kTables},
                            {"tableSelection", "Table selection", {"tableAttribs", "selection"}, kTables},
                            {"tableText", "Table text", {"tableAttribs", "textAttribs", "NSColor"}, kTables},
                        },
                        {
                            {"titleFont", "Title font", {"ModWindowColorTitleAttribs", "NSFont"}, nullptr},
                            {"labelFont", "Label font", {"ModWindowColorLabelAttribs", "NSFont"}, kLabels},
                            {"tableFont", "Table font", {"tableAttribs", "textAttribs", "NSFont"}, kTables},
                        })
{
    view_->setObjectName(QStringLiteral("ModularWindowColorManager"));
    locked_ = new QCheckBox(QStringLiteral("Locked windows"), view_);
    locked_->setObjectName(QStringLiteral("locked"));
    // The box is also the connection's context object, so the connection ends when the box is
    // destroyed with the panel.
    QObject::connect(locked_, &QCheckBox::toggled, locked_, [this] { stateChanged(locked_); });
    // Placed in the row after the base class's colour and font rows, spanning two columns.
    grid()->addWidget(locked_, nextRow(), 0, 1, 2);
}

ModularWindowColorManager* ModularWindowColorManager::mainInstance()
{
    static auto* manager = new ModularWindowColorManager(&ThemeColorStore::windowColorDict());
    return manager;
}

QStringList ModularWindowColorManager::relevantPath() const
{
    // The pointer stays null until the constructor body makes the box; until then the unlocked
    // entry is the answer.
    const bool locked = locked_ && locked_->isChecked();
    return {locked ? QStringLiteral("locked") : QStringLiteral("unlocked")};
}

void ModularWindowColorManager::stateChanged(QObject*)
{
    // Qt emits toggled after the check state has changed, so relevantPath already names the new
    // entry here. If that entry is not a map, the push returns early and the controls keep what
    // they showed.
    pushColorsToUI();
}
