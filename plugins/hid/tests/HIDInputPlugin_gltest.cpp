// The HID Input kind over the scripted backend: made by its factory, its device pop-up picks the
// pad and publishes its elements, the options inspector lists them and corrects a range, and a
// snapshot brings the choice and the range back.
#include "plugins/hid/HIDInputOptionsController.h"
#include "plugins/hid/HIDInputOptionsInsp.h"
#include "plugins/hid/HIDInputPlugin.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kX = 3u << 16;

// One backend serves the whole suite, because the main manager is tied to it. The pointer is
// allocated and never freed, so it stays valid while other statics are destroyed at exit.
PLHIDScriptedBackend::Ptr& backend()
{
    static auto* b = new PLHIDScriptedBackend::Ptr(PLHIDScriptedBackend::create());
    return *b;
}

double lastValueAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

class HIDInputPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The backend is handed over first, before the plugin class is set up and before
        // mainManager() is called below, so that the main manager works on the scripted devices.
        PLHIDManager::useBackendForMainManager(backend());
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        HIDInputPlugin::classSetUp();
        PLHIDDeviceInfo info;
        info.id = QStringLiteral("pad");
        info.product = QStringLiteral("Pad");
        info.usagePage = 1;
        info.usage = 5;
        info.location = 7;
        // One element of each of three types. The options list shows the last one, of the Misc
        // type, as "Slider".
        backend()->plug(info, {{PLHIDElementAxis, kX, 1, 0x30, 0, 255}, {PLHIDElementButton, (1u << 16) | 0x130, 9, 1, 0, 1},
                               {PLHIDElementMisc, 9, 1, 0x36, 0, 10}});
        PLHIDManager::mainManager()->waitForIdle();
    }
    // Runs even when a test stops at a failed ASSERT. Inspection is switched off first, so the
    // options inspector is not left showing a plugin that is being deleted.
    void TearDown() override
    {
        for (const auto& p : made_) {
            p->setInspected(false);
            p->prepareToBeDeleted();
        }
        made_.clear();
    }
    HIDInputPlugin::Ptr make(const QString& name)
    {
        // The plugin is made through the registry by its class name, so this also checks that
        // classSetUp() registered a factory giving the right type.
        const auto factory = SafePluginClassFromPluginClassName(QStringLiteral("HIDInputPlugin"));
        auto p = factory ? std::dynamic_pointer_cast<HIDInputPlugin>(factory()) : nullptr;
        EXPECT_TRUE(p);
        if (!p)
            return nullptr;
        p->setPluginName(name);
        // Recorded before the wait, so TearDown() cleans the plugin up even if its menu never
        // fills.
        made_.append(p);
        // The list's notification reaches main asynchronously.
        EXPECT_TRUE(PLWaitFor([&] {
            // No event loop is running here, so the condition handles the pending events itself
            // each time it is tried. Three items means two fixed ones and the pad.
            QApplication::processEvents();
            return p->deviceButton()->numberOfItems() == 3;
        }));
        return p;
    }
    QList<HIDInputPlugin::Ptr> made_;
};

} // namespace

TEST_F(HIDInputPluginTest, ThePopUpPicksThePadAndTheOptionsCorrectItsRange)
{
    const auto p = make(QStringLiteral("HID Panel"));
    const auto insp = HIDInputOptionsController::optionsInsp();
    ASSERT_TRUE(insp);
    insp->refresh();
    EXPECT_EQ(insp->numberOfRows(), 0);   // nothing inspected

    EXPECT_EQ(p->statusText(), "No device selected");
    // Index 2 is the pad; the status checked next shows that the selection reached the engine.
    p->deviceButton()->selectItemAtIndex(2, true);
    EXPECT_EQ(p->statusText(), "Pad (7)");
    p->setInspected(true);
    insp->refresh();
    // One row for each published element, in the order the backend listed them.
    ASSERT_EQ(insp->numberOfRows(), 3);
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::NameColumn, 0).toString(), "X");
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::TypeColumn, 0).toString(), "Axis");
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::TypeColumn, 1).toString(), "Button");
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::TypeColumn, 2).toString(), "Slider");
    ASSERT_TRUE(insp->tableView());
    EXPECT_EQ(insp->tableView()->rowCount(), 3);

    // Cell edits arrive as text. The two valid numbers set the range, while "ten" leaves the
    // maximum at 200.
    insp->setObjectValue(QStringLiteral("10"), HIDInputOptionsInspector::MinColumn, 0);
    insp->setObjectValue(QStringLiteral("200"), HIDInputOptionsInspector::MaxColumn, 0);
    insp->setObjectValue(QStringLiteral("ten"), HIDInputOptionsInspector::MaxColumn, 0);   // ignored
    insp->setObjectValue(QStringLiteral("Renamed"), HIDInputOptionsInspector::NameColumn, 0);   // ignored
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::MaxColumn, 0).toLongLong(), 200);
    EXPECT_EQ(insp->objectValue(HIDInputOptionsInspector::NameColumn, 0).toString(), "X");
    // With the corrected range, (105 - 10) / (200 - 10) = 0.5; with the device's own 0 to 255 it
    // would be about 0.41.
    backend()->move(QStringLiteral("pad"), kX, 105);
    PLHIDManager::mainManager()->waitForIdle();
    EXPECT_DOUBLE_EQ(lastValueAt("/HID Panel/X"), 0.5);

    // The snapshot keeps the device and the range; a new plugin loading it links and restores.
    const QVariantMap s = p->createSnapshot();
    // The first plugin gives the pad up before the second loads the snapshot, since a device in
    // use is not taken by another engine.
    p->deviceButton()->selectItemAtIndex(0, true);
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/HID Panel"));
    const auto q = make(QStringLiteral("HID Panel 2"));
    QVariantMap restore = s;
    restore.insert(QStringLiteral("RestContent"), true);
    q->loadSnapshot(restore);
    EXPECT_EQ(q->statusText(), "Pad (7)");
    ASSERT_FALSE(q->engine()->dataSources().isEmpty());
    // The minimum is 10 from the snapshot, not the 0 that the device reports.
    EXPECT_EQ(q->engine()->dataSources().first()->logicalMin(), 10);
}
