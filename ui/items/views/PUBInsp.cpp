/*
 * Shows one pop-up item in a tabbed inspector and edits its echo and visibility settings with
 * undo. Changes to what is inspected mark the tables as stale and then go to the base class.
 * refreshHeader later reads the pop-up, updates the check box and title, and passes a pending
 * selection to the items tab before refreshing it. The navigation tab holds no state of its own:
 * it asks the inspector for the current pop-up at each call.
 */
#include "ui/items/views/PUBInsp.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/popup/PUBMenuItem.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/PUBInspItemController.h"
#include "ui/workspace/InspObjectView.h"

#include <QCheckBox>
#include <QSpinBox>

// ---- navigation tab

PUBInspectorNavController::PUBInspectorNavController(PUBInspector& inspector) : ItemNavReceiversTab(inspector), inspector_(inspector) {}

std::shared_ptr<PLNavigationReceivers> PUBInspectorNavController::navigation() const
{
    // With several objects inspected this gives null, so no receivers are listed; the other
    // methods of this tab work on the first pop-up.
    const auto p = inspector_.onlyPopUp();
    return p ? p->navigation() : nullptr;
}

void PUBInspectorNavController::inspectNavReceiverAtIndex(qint64 index) const
{
    if (const auto p = inspector_.firstPopUp())
        p->inspectNavReceiverAtIndex(index);
}

bool PUBInspectorNavController::optionValue() const
{
    const auto p = inspector_.firstPopUp();
    return p && p->ignoreReceiversIfNotVisible();
}

void PUBInspectorNavController::setOptionValue(bool on)
{
    // The helper gets a getter and a setter, so that it can keep the old value for undo. Calling
    // the setter directly would leave no undo step.
    if (const auto p = inspector_.firstPopUp())
        CellInsp::editWithUndo<PopUpButtonUIObject, bool>(
            QStringLiteral("Ignore Receivers While Hidden"), {p}, [](PopUpButtonUIObject& i) { return i.ignoreReceiversIfNotVisible(); },
            [](PopUpButtonUIObject& i, const bool& v) { i.setIgnoreReceiversIfNotVisible(v); }, on);
}

// ---- inspector

PUBInspector::PUBInspector() : UIItemInspector(QString::fromLatin1(PopUpButtonUIObject::kInspectorName))
{
    setName(QStringLiteral("Pop-Up Button Inspector"));
}

PUBInspector::~PUBInspector() = default;

std::shared_ptr<PopUpButtonUIObject> PUBInspector::firstPopUp() const
{
    // An empty inspector or an object of another kind gives null, which the callers test.
    return std::dynamic_pointer_cast<PopUpButtonUIObject>(firstInspectedObject());
}

std::shared_ptr<PopUpButtonUIObject> PUBInspector::onlyPopUp() const
{
    const auto all = inspectedObjects();
    return all.size() == 1 ? std::dynamic_pointer_cast<PopUpButtonUIObject>(all.first()) : nullptr;
}

void PUBInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The flag is raised before the base class changes the list, so a refresh caused by that
    // change already rebuilds the tables.
    setTablesNeedRefresh(true);
    UIItemInspector::inspectThisObject(object);
}

void PUBInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectThisObject(object);
}

void PUBInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    UIItemInspector::uninspectAll();
}

void PUBInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (object && !deleted())
        inspectThisObject(object);
}

bool PUBInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // The pop-up's receivers, senders and presets leave their inspectors before this one goes.
    if (inspectedObjects().isEmpty())
        runTabSwitch();
    return UIItemInspector::quietlyAddOrRemoveFromChainIfNecessary();
}

QWidget* PUBInspector::makeHeader()
{
    echoItemsButton_ = new MixedStateButton(QStringLiteral("Echo items"));
    // The button is also the context object of the connection, so the connection ends when the
    // button is destroyed.
    QObject::connect(echoItemsButton_.data(), &QAbstractButton::clicked, echoItemsButton_, [this] { echoItemsButtonUsed(echoItemsButton_->intValue()); });
    return echoItemsButton_;
}

void PUBInspector::makeTabs()
{
    // The tabs must be added in the order of TabIndex, Items as 0 to Echo as 4. These two
    // controllers are also kept as members for later access.
    itemController_ = std::make_shared<PUBInspectorItemController>(*this);
    navController_ = std::make_shared<PUBInspectorNavController>(*this);
    addTab(QStringLiteral("Items"), itemController_);
    addTab(QStringLiteral("Navigation"), navController_);
    addTab(QStringLiteral("Sending"), std::make_shared<CellInspectorSenderController>(*this));
    addTab(QStringLiteral("Presets"), std::make_shared<CellInspectorPresetsController>(*this));
    addTab(QStringLiteral("Echo"), std::make_shared<CellInspectorEchoController>(*this));
    if (auto* tabs = tabView())
        tabs->setPreventClickInspect(true);
}

int PUBInspector::echoItemsState(const PopUpButtonUIObject& popUp)
{
    return PUBMenuItem::echoEnabledOfItems(popUp.buttonMenuRep()->itemArray().lockCreateArrayCopy());
}

void PUBInspector::refreshHeader()
{
    const auto p = firstPopUp();
    if (!p)
        return;
    // With more than one object inspected the check box keeps its state, as it could speak for the
    // first one only.
    if (echoItemsButton_ && inspectedObjects().size() == 1) {
        const int state = echoItemsState(*p);
        echoItemsButton_->setIntValue(state);
    }
    if (auto* view = objectView())
        view->setRightJustifiedTitle(p->displayString());
    // A new choice asks for a selection once: after "A" has been shown, a refresh that finds "A"
    // again does nothing, while "B" selects its row. A null name is remembered but selects
    // nothing.
    if (const QString choice = p->lastSelectedItemName(); choice != lastShownChoice_) {
        lastShownChoice_ = choice;
        if (!choice.isNull())
            itemNeedsSelection_.store(true);
    }
    if (itemController_) {
        // Reading and clearing happen in one step, so a request set by the pop-up at the same
        // moment is kept for this refresh or the next. The items tab must get it before its
        // refresh, which does the selecting.
        if (itemNeedsSelection_.exchange(false))
            itemController_->setItemNeedsSelection(true);
        itemController_->refresh();
    }
}

void PUBInspector::echoItemsButtonUsed(int state)
{
    const auto p = firstPopUp();
    if (deleted() || !p)
        return;
    // Both 1 and the mixed state -1 switch the echo on.
    const bool on = state != 0;
    // The undo step puts every item receiver's echo flag back.
    CellInsp::KeptValues<BoolNodeReceiver, bool> kept{
        {}, [](BoolNodeReceiver& r) { return r.echoEnabled(); }, [](BoolNodeReceiver& r, const bool& v) { r.setEchoEnabled(v); }};
    // The old flags are collected before the loop below changes them. This walk includes submenu
    // items, since the receivers below a top-level item can change with it.
    for (const auto& leaf : p->buttonMenuRep()->allItemsRecursively())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf))
            if (const auto r = pub->receiver())
                kept.values.emplace_back(r, r->echoEnabled());
    for (const auto& item : p->buttonMenuRep()->itemArray().lockCreateArrayCopy()) {
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item);
        if (!pub || pub->isSeparatorItem() || pub->isSearchItem())
            continue;
        // The state is read before it is overwritten. An item at 0 or -1 sends its last echo again
        // after being switched on; one already at 1 does not.
        const int was = pub->echoEnabled();
        pub->setEchoEnabled(on);
        // Controllers of items that were off or mixed are brought up to date at once.
        if (on && was != 1)
            pub->resendLastEchoMsg();
    }
    CellInsp::registerRestore(QStringLiteral("Echo Items"), std::move(kept));
    refreshHeader();
}
