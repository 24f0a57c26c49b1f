/*
 * Builds the two-tab inspector panel of a stand-alone colour item and keeps the item's receivers
 * and senders in step with the tab shown. The tab controllers come from one pair of factories,
 * shared behind a lock and copied when an inspector first makes its tabs. Refresh requests and tab
 * switches both raise the tables flag; refresh() then drops the hidden side's selection on the
 * item before the base class updates the tables. Once prepareToBeDeleted() has run, refresh()
 * answers false.
 */
#include "ui/items/views/ColorItemInsp.h"

#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/SenderDropPayload.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/items/colour/PLStandAloneItem.h"

#include <mutex>

namespace {

// The lock covers both members, so a reader never gets receivers from one setTabFactories() call
// with senders from another.
struct Factories {
    std::mutex lock;   // a leaf
    ColorItemInspector::TabFactory receivers;
    ColorItemInspector::TabFactory senders;
};

// The colour kinds' senders tab: the shared table over a stand-alone item's senders.
class ColorItemSendersTab : public CellInspectorSenderControllerColorOnly {
public:
    using CellInspectorSenderControllerColorOnly::CellInspectorSenderControllerColorOnly;

protected:
    // Null unless the first inspected object is a PLStandAloneItem. With two objects inspected,
    // item(true) is null and the table has no rows, while item(false) still gives the first, which
    // creating, deleting and drops act on.
    std::shared_ptr<PLStandAloneItem> item(bool onlyOne) const
    {
        const auto objects = owner_.ownerInspector().inspectedObjects();
        if (objects.isEmpty() || (onlyOne && objects.size() != 1))
            return nullptr;
        return std::dynamic_pointer_cast<PLStandAloneItem>(objects.constFirst());
    }
    QList<std::shared_ptr<DataSender>> rowHolders() const override
    {
        const auto i = item(true);
        return i ? i->senders() : QList<std::shared_ptr<DataSender>>();
    }
    bool hasFirstObject() const override { return item(false) != nullptr; }
    QList<std::shared_ptr<DataSender>> firstObjectHolders() const override
    {
        const auto i = item(false);
        return i ? i->senders() : QList<std::shared_ptr<DataSender>>();
    }
    std::shared_ptr<DataSender> createHolder() override
    {
        const auto i = item(false);
        return i ? i->createNewSender() : nullptr;
    }
    void deleteHolderAtIndex(int index) override
    {
        if (const auto i = item(false))
            i->deleteSenderAtIndex(index);
    }
    void inspectHolderAtIndex(int index) override
    {
        if (const auto i = item(false))
            i->inspectSenderAtIndex(index);
    }
    bool moveHolder(int, int) override { return false; }   // the colour items keep their order
    bool oscValueDropped(const QVariantMap& dict) override
    {
        const auto i = item(false);
        if (!i || !SenderDropPayload::valueDropFits(dict, i->senderTypesMask()))
            return false;
        i->oscSendDropHappened(dict);
        reloadTable();
        return true;
    }
};

// Built on the first call, which C++ makes thread-safe, so the defaults are there whichever thread
// asks first.
Factories& factories()
{
    // The routing panels' tabs.
    static Factories f{{},
                       [](CellInspectorOwner& owner) { return std::make_shared<CellInspectorReceiverController>(owner); },
                       [](CellInspectorOwner& owner) { return std::make_shared<ColorItemSendersTab>(owner); }};
    return f;
}

} // namespace

// Reaches only inspectors whose tabs are not made yet, since makeTabs() copies the pair once.
void ColorItemInspector::setTabFactories(TabFactory receivers, TabFactory senders)
{
    Factories& f = factories();
    std::lock_guard g(f.lock);
    f.receivers = std::move(receivers);
    f.senders = std::move(senders);
}

std::pair<ColorItemInspector::TabFactory, ColorItemInspector::TabFactory> ColorItemInspector::tabFactories()
{
    Factories& f = factories();
    std::lock_guard g(f.lock);
    return {f.receivers, f.senders};
}

ColorItemInspector::ColorItemInspector(const char* className, const QString& displayName)
    : UIItemInspector(QString::fromLatin1(className))
{
    setName(displayName);
}

ColorUIInspector::ColorUIInspector() : ColorItemInspector(ColorUI::kInspectorName, QStringLiteral("Color Inspector")) {}

ColorWheelInspector::ColorWheelInspector()
    : ColorItemInspector(ColorWheel::kInspectorName, QStringLiteral("Color Wheel Inspector"))
{
}

void ColorItemInspector::makeTabs()
{
    if (madeTabs_)
        return;
    madeTabs_ = true;
    TabFactory receivers;
    TabFactory senders;
    {
        // Copied out so that the factories run without the lock; one that called tabFactories()
        // under it would deadlock.
        Factories& f = factories();
        std::lock_guard g(f.lock);
        receivers = f.receivers;
        senders = f.senders;
    }
    // The order fixes the indexes: the first tab added is kReceiveTab (0), the second kSendTab
    // (1).
    addTab(QStringLiteral("Receiving"), receivers ? receivers(*this) : nullptr);
    addTab(QStringLiteral("Sending"), senders ? senders(*this) : nullptr);
    if (auto* tv = tabView()) {
        tv->setPreventClickInspect(true);
        tv->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
    }
}

std::shared_ptr<PLStandAloneItem> ColorItemInspector::inspectedItem() const
{
    return std::dynamic_pointer_cast<PLStandAloneItem>(firstInspectedObject());
}

bool ColorItemInspector::refresh()
{
    if (deleted_.load())
        return false;
    // A refresh with the flag down leaves the item's selections alone. A negative selected index
    // counts as the receive tab.
    if (tablesNeedRefresh() && firstInspectedObject()) {
        // The tab switch below clears the flag; the item's side of it goes first.
        const int tab = selectedTab() < 0 ? kReceiveTab : selectedTab();
        const auto item = inspectedItem();
        if (item && tab == kSendTab) {
            item->inspectReceiverAtIndex(-1);
        } else if (item && tab == kReceiveTab) {
            item->inspectSenderAtIndex(-1);
            if (auto pane = PLNodeReceiver::inspectorNamed(QString::fromLatin1(ColorNodeReceiver::kInspectorClassName)))
                pane->setNeedsRefresh(true);
            // Made before the base refresh below, so the table already has a row for hardware
            // learn to select.
            if (PLHardwareLearn::hardwareLearnFlag() && item->receivers().isEmpty())
                item->createNewReceiver();
        }
    }
    return UIItemInspector::refresh();
}

void ColorItemInspector::tabViewElementChanged()
{
    // The flag must be up first: refresh() would otherwise skip the item's side and leave the
    // hidden tab's objects inspected.
    UIItemInspector::setTablesNeedRefresh(true);
    refresh();
}

// A request with the flag down goes round once: raising the flag calls back here, the test then
// fails and the request reaches the base class. A request of false, or one after teardown, goes
// straight there.
void ColorItemInspector::setNeedsRefresh(bool needs)
{
    // Only the items' table requests and the inspection changes ask, and both need the tables.
    if (needs && !tablesNeedRefresh() && !deleted_.load()) {
        UIItemInspector::setTablesNeedRefresh(true);   // asks again, with the flag set
        return;
    }
    UIItemInspector::setNeedsRefresh(needs);
}

void ColorItemInspector::setUIItemDescription(const QString& description)
{
    UIItemInspector::setUIItemDescription(description);
    // The panel is made when first shown, not for a description.
    if (!madeTabs_)
        return;
    if (auto* tv = tabView())
        tv->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
}

bool ColorItemInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // The last item left: its receivers and senders leave their inspectors before the panel goes.
    if (!firstInspectedObject() && chain())
        for (int i = 0; i < tabCount(); ++i)
            if (const auto tab = tabAt(i))
                tab->hideFromInspectors();
    return UIItemInspector::quietlyAddOrRemoveFromChainIfNecessary();
}

void ColorItemInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted_.load())
        return;
    inspectThisObject(object);
}

void ColorItemInspector::prepareToBeDeleted()
{
    // Raised first, so a refresh or inspect request from another thread during the teardown below
    // is already turned away.
    deleted_.store(true);
    UIItemInspector::prepareToBeDeleted();
}
