/*
 * Builds the button inspector's header and its four tabs, and keeps the echo checkbox in step with
 * the receivers of the inspected button. refreshHeader() reads the receivers into the checkbox; a
 * click goes the other way, through echoItemsButtonUsed(), which writes to all of them and asks
 * for a refresh. Both work through _button(), which answers null unless exactly one button is
 * inspected. Tab positions are shared knowledge: makeTabs() adds the tabs in the order of the Tab
 * enum, and refreshHeader() relies on that order.
 */
#include "ui/items/views/ButtonInsp.h"

// The tab controllers' headers use these widgets without including them.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include <QSpinBox>

#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/workspace/InspObjectView.h"

#include <QHBoxLayout>

ButtonInspector::ButtonInspector() : ItemInspectorBase(QString::fromLatin1(ButtonUIObject::kInspectorName))
{
    setName(QStringLiteral("Button Inspector"));
}

ButtonInspector::~ButtonInspector() = default;

// Null also when the single inspected object is not a button, so callers have to check.
std::shared_ptr<ButtonUIObject> ButtonInspector::_button() const
{
    const auto objects = inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<ButtonUIObject>(objects.constFirst()) : nullptr;
}

QString ButtonInspector::titleForButton(const ButtonUIObject& button)
{
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%2"
    // is left as it is. Titles "On" and "Off" give "On/Off"; with type 0 the second title is
    // ignored.
    return button.buttonType() != 0 ? QStringLiteral("%1/%2").arg(button.title(), button.title2()) : button.title();
}

void ButtonInspector::setUIItemDescription(const QString& description)
{
    // The echo tab keeps no description of its own.
    ItemInspectorBase::setUIItemDescription(description);
    if (PLNSTabView* tabs = tabView())
        tabs->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
}

QWidget* ButtonInspector::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    echoItemsButton_ = new MixedStateButton(QStringLiteral("Echo receivers"), header);
    // The connection belongs to the widgets, not to this inspector. The weak token tells the click
    // handler whether `this` may still be used, without keeping anything alive.
    const std::weak_ptr<void> life = life_;
    QObject::connect(echoItemsButton_.data(), &QCheckBox::clicked, header, [this, life] {
        if (!life.expired())
            echoItemsButtonUsed();
    });
    row->addWidget(echoItemsButton_);
    row->addStretch(1);
    return header;
}

void ButtonInspector::makeTabs()
{
    valueController_ = std::make_shared<CellInspectorReceiverController>(*this);
    echoController_ = std::make_shared<CellInspectorEchoController>(*this);
    // The order must match the Tab enum: refreshHeader() selects tabs by these positions and
    // enables them by bit.
    addTab(QStringLiteral("Receiving"), valueController_);
    addTab(QStringLiteral("Sending"), std::make_shared<CellInspectorSenderController>(*this));
    addTab(QStringLiteral("Presets"), std::make_shared<CellInspectorPresetsController>(*this));
    addTab(QStringLiteral("Echo"), echoController_);
    if (PLNSTabView* tabs = tabView())
        tabs->setPreventClickInspect(true);
}

void ButtonInspector::refreshHeader()
{
    if (inspectedObjects().isEmpty())
        return;
    const auto button = _button();
    if (button)
        if (InspObjectView* view = objectView())
            view->setRightJustifiedTitle(titleForButton(*button));
    // Echo: -1 where the receivers differ; without receivers only toggles may echo.
    int allowed = button && button->buttonType() != 0 ? 1 : 0;
    // Stays 0 without receivers, so a toggle that has none shows the checkbox unticked.
    int enabled = 0;
    bool first = true;
    for (const auto& r : button ? button->receivers() : QList<std::shared_ptr<PLNodeReceiver>>()) {
        if (!r)
            continue;
        const int a = r->echoAllowed() ? 1 : 0;
        const int e = r->echoEnabled() ? 1 : 0;
        // The first receiver replaces the starting values, so the button's type no longer counts
        // once there is a receiver.
        if (first) {
            allowed = a;
            enabled = e;
            first = false;
            continue;
        }
        // Once -1, it stays -1, as neither 0 nor 1 equals it. Receivers answering 1, 0, 0 give 1,
        // then -1, then -1.
        if (a != allowed)
            allowed = -1;
        if (e != enabled)
            enabled = -1;
    }
    if (echoItemsButton_) {
        echoItemsButton_->setIntValue(enabled);
        // Hidden only at 0: a mixed -1 still shows the checkbox, since at least one receiver
        // allows echo.
        echoItemsButton_->setVisible(allowed != 0);
    }
    PLNSTabView* tabs = tabView();
    if (!tabs)
        return;
    if (button && button->allowPresets()) {
        // One bit for each tab: 15 is binary 1111, all four. 11 is 1011, which leaves out bit 2,
        // PresetsTab.
        tabs->setButtonEnableMask(15);
    } else {
        tabs->setButtonEnableMask(11);
        // The tab being shown has just been disabled, so the inspector moves to one that is
        // available. This also happens when several buttons are inspected, as _button() is then
        // null.
        if (selectedTab() == PresetsTab) {
            selectTab(ReceiversTab);
            setTablesNeedRefresh(true);
        }
    }
}

void ButtonInspector::echoItemsButtonUsed()
{
    const auto button = _button();
    if (deleted() || !button || !echoItemsButton_)
        return;
    const auto receivers = button->receivers();
    // Any value but 0, the mixed -1 included, switches echo on for all receivers. Without
    // receivers nothing is stored, and refreshHeader() sets the checkbox back to 0.
    if (!receivers.isEmpty())
        ItemInsp::setEchoOfAll(receivers, echoItemsButton_->intValue() != 0);
    setNeedsRefresh(true);
}
