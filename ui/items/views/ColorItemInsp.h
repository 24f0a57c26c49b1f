#pragma once
// The inspectors of the colour item and the colour wheel: one each, for one item at a time (adding
// an item replaces the inspected one). A receive tab (the item's colour receivers) and a send tab
// (its senders); the tab shown decides which of the item's receivers or senders stay in their
// inspectors: showing one tab takes every object of the other out. With hardware learn on, the
// receive tab gives an item without receivers one and selects it, so the next control moved is
// learned into it.
// The items ask for a tables refresh through the inspector's refresh request (they know only the
// pane), so every refresh request of these inspectors brings the tables up to date.
//
// Threads: inspect, uninspect and refresh requests from any thread; the rest on main.
#include "ui/items/views/UIItemInsp.h"

#include <functional>

class PLStandAloneItem;

class ColorItemInspector : public UIItemInspector {
public:
    // Makes a tab controller for an owner; null leaves the tab an empty page.
    using TabFactory = std::function<std::shared_ptr<CellInspectorTab>(CellInspectorOwner& owner)>;
    // The receivers and senders tab controllers every colour inspector made afterwards uses.
    // By default the routing panels' receivers tab and the colour senders tab.
    static void setTabFactories(TabFactory receivers, TabFactory senders);
    static std::pair<TabFactory, TabFactory> tabFactories();

    static constexpr int kReceiveTab = 0;
    static constexpr int kSendTab = 1;

    // Answers false once torn down.
    bool refresh() override;
    void setNeedsRefresh(bool needs) override;
    void setUIItemDescription(const QString& description) override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    // Replaces the inspected item.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void prepareToBeDeleted() override;

    // The tab action: the hidden tab's objects leave their inspectors, the shown tab refreshes and
    // pushes its selection; the tables flag clears.
    void tabViewElementChanged();
    std::shared_ptr<PLStandAloneItem> inspectedItem() const;

protected:
    ColorItemInspector(const char* className, const QString& displayName);
    void makeTabs() override;

private:
    std::atomic<bool> deleted_{false};
    bool madeTabs_ = false;
};

class ColorUIInspector : public ColorItemInspector {
public:
    ColorUIInspector();
};

class ColorWheelInspector : public ColorItemInspector {
public:
    ColorWheelInspector();
};
