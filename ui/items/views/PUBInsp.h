#pragma once
// The one inspector of pop-up items ("Pop-Up Button Inspector"): a check box that switches the
// echo of every item receiver, over five tabs: the items (PUBInspItemController.h), the six
// navigation receivers, the senders, the presets and the echo velocities. It shows one pop-up at
// a time.
//
// Main thread, except inspect, uninspect and setTablesNeedRefresh (UIItemInsp.h).
#include "ui/items/views/ItemInspControls.h"
#include "ui/items/views/ItemNavTab.h"
#include "ui/items/views/UIItemInsp.h"

#include <QCheckBox>
#include <QPointer>

#include <atomic>
#include <memory>

class PopUpButtonUIObject;
class PUBInspector;
class PUBInspectorItemController;

class PUBInspectorNavController : public ItemNavReceiversTab {
public:
    explicit PUBInspectorNavController(PUBInspector& inspector);

protected:
    std::shared_ptr<PLNavigationReceivers> navigation() const override;
    void inspectNavReceiverAtIndex(qint64 index) const override;
    QString optionTitle() const override { return QStringLiteral("Ignore receivers while hidden"); }
    bool optionValue() const override;
    void setOptionValue(bool on) override;

private:
    PUBInspector& inspector_;
};

class PUBInspector : public UIItemInspector {
public:
    enum TabIndex { ItemsTab = 0, NavTab = 1, SendersTab = 2, PresetsTab = 3, EchoTab = 4 };

    PUBInspector();
    ~PUBInspector() override;

    // Every change of what is inspected rebuilds the tables at the next refresh; "too" replaces.
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;

    std::shared_ptr<PopUpButtonUIObject> firstPopUp() const;
    std::shared_ptr<PopUpButtonUIObject> onlyPopUp() const;

    // Set by the pop-up after a choice: the items tab selects the chosen item at the next refresh.
    void setItemNeedsSelection(bool needs) { itemNeedsSelection_.store(needs); }
    // The check box over the tabs: 1 on, 0 off, -1 mixed.
    static int echoItemsState(const PopUpButtonUIObject& popUp);
    void echoItemsButtonUsed(int state);
    MixedStateButton* echoItemsButton() const { return echoItemsButton_; }
    // The application's detect-all command: nothing here (the items tab learns by its button).
    void menuDetectAll() {}

    std::shared_ptr<PUBInspectorItemController> itemController() const { return itemController_; }
    std::shared_ptr<PUBInspectorNavController> navController() const { return navController_; }

protected:
    QWidget* makeHeader() override;
    void makeTabs() override;
    void refreshHeader() override;

private:
    std::atomic<bool> itemNeedsSelection_{false};
    QString lastShownChoice_;   // a new choice of the pop-up is selected in the items tab
    std::shared_ptr<PUBInspectorItemController> itemController_;
    std::shared_ptr<PUBInspectorNavController> navController_;
    QPointer<MixedStateButton> echoItemsButton_;
};
