/*
 * Fills a receiver panel from a single receiver, the first of those being edited. The base
 * inspector refreshes first and its result is what refresh() returns; the controls are then set
 * from that receiver. The two concrete inspectors differ only in class name and title.
 */
#include "control/routing/panels/StringColorReceiverInsps.h"

#include "control/routing/PLNodeReceiver.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QCheckBox>

FirstReceiverInspector::FirstReceiverInspector(const QString& className, const QString& title) : PLNodeReceiverInspector(className, title)
{
    firstReceiverOnly_ = true;
}

QWidget* FirstReceiverInspector::makePanel()
{
    // No detect-kind pop-up: these receivers learn from OSC only.
    return makeSourceControls(nullptr, false, true);
}

void FirstReceiverInspector::setUIItemDescription(const QString& description)
{
    // The base goes first because both texts below are read back through uiItemDescription().
    PLNodeReceiverInspector::setUIItemDescription(description);
    if (detectButton())
        detectButton()->setUIItemDescription(uiItemDescription());
    if (dataSourcesPUB())
        dataSourcesPUB()->setUIItemDescription(QStringLiteral("%1 -> Data Sources").arg(uiItemDescription()));
}

bool FirstReceiverInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = PLNodeReceiverInspector::refresh();
    const auto receivers = editedReceivers();
    // With no receiver to edit, the controls keep what the base refresh left in them.
    if (receivers.empty())
        return changed;
    inspectorView();
    ensureEchoMenus();
    const auto& receiver = receivers.front();
    showCheckState(enableToggle(), receiver->enabled() ? 1 : 0);
    refreshEchoControls(receivers);
    // A field with keyboard focus is left alone, so a refresh doesn't replace text while it is
    // being typed.
    if (selectedItemName() && !selectedItemName()->hasFocus())
        selectedItemName()->setStringValue(receiver->srcString());
    if (listItemField() && !listItemField()->hasFocus())
        listItemField()->setStringValue(QString::number(listItemIndexOf(*receiver)));
    return changed;
}

StringNodeReceiverInspector::StringNodeReceiverInspector()
    : FirstReceiverInspector(QString::fromLatin1(kClassName), QStringLiteral("String Data Receiver"))
{
}

ColorNodeReceiverInspector::ColorNodeReceiverInspector()
    : FirstReceiverInspector(QString::fromLatin1(kClassName), QStringLiteral("Color Data Receiver"))
{
}
