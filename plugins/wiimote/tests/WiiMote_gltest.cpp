// The WiiMote kind over the scripted kit: made by its factory, its detect button connects a remote
// whose button reaches its node, the battery meter shows, the options inspector shows and writes
// the LEDs and one option at a time, and a snapshot brings LEDs and options back.
#include "plugins/wiimote/WMOptionsController.h"
#include "plugins/wiimote/WMOptionsInsp.h"
#include "plugins/wiimote/WiiMote.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// One backend shared by the suite, made on first use. The pointer is never deleted, so it stays
// valid while other statics are destroyed at exit.
WKScriptedBackend::Ptr& backend()
{
    static auto* b = new WKScriptedBackend::Ptr(WKScriptedBackend::create());
    return *b;
}

// Gives -1 when the node is missing or has not received a value, which a button's 0 or 1 cannot be
// mistaken for.
double lastValueAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

class WiiMoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes before the plugin's own set-up, so every plugin made later finds the scripted
        // backend as the default.
        WKUseDefaultBackend(backend());
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        WiiMote::classSetUp();
    }
    void TearDown() override
    {
        for (const auto& p : made_) {
            // Takes the plugin out of inspection before it is deleted, so the next test starts
            // with nothing inspected.
            p->setInspected(false);
            p->prepareToBeDeleted();
        }
        made_.clear();
    }
    WiiMote::Ptr make(const QString& name)
    {
        // Goes through the registry by class name, as this also checks that classSetUp registered
        // the kind.
        const auto factory = SafePluginClassFromPluginClassName(QStringLiteral("WiiMote"));
        auto p = factory ? std::dynamic_pointer_cast<WiiMote>(factory()) : nullptr;
        EXPECT_TRUE(p);
        if (!p)
            return nullptr;
        p->setPluginName(name);
        made_.append(p);
        return p;
    }
    // Finds an inspector control by its object name and type. The result is null if the inspector,
    // its view or the control is missing, so callers check it before use.
    template <class T>
    static T* control(const char* name)
    {
        const auto insp = WMOptionsController::optionsInsp();
        return insp && insp->objectView() ? insp->objectView()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QList<WiiMote::Ptr> made_;
};

} // namespace

TEST_F(WiiMoteTest, DetectConnectsARemoteWhoseButtonReachesItsNode)
{
    const auto p = make(QStringLiteral("Wii Panel"));
    EXPECT_TRUE(p->batteryView()->isHidden());
    p->detectButton()->setBoolValue(true, true);
    backend()->plug(QStringLiteral("r1"), QStringLiteral("00:1f:32"));
    ASSERT_TRUE(PLWaitFor([&] {
        // Interface updates can be queued for this thread, and without this call they would not
        // run while the test waits.
        QApplication::processEvents();
        return p->statusText() == "Wiimote connected: 00:1f:32" && !p->batteryView()->isHidden();
    })) << qPrintable(p->statusText());
    WKEvent battery;
    battery.type = 6;
    battery.subtype = 3;
    // Half of the full reading of 192. 0.5 is exact in binary, so the meter can be compared with
    // == below.
    battery.status = 96;
    backend()->send(QStringLiteral("r1"), battery);
    WKEvent a;
    // Bit 8 is button A; the other fields keep their defaults, which make this a press on the
    // remote itself.
    a.button = 8;
    backend()->send(QStringLiteral("r1"), a);
    ASSERT_TRUE(PLWaitFor([&] {
        QApplication::processEvents();
        return lastValueAt("/Wii Panel/WiiMote/Button/A") == 1.0 && p->batteryView()->val() == 0.5;
    }));
    p->detectButtonUsed();
    EXPECT_EQ(p->statusText(), "Manually Disconnected");
    // The backend outlives this test, so the remote is removed for those that follow.
    backend()->unplug(QStringLiteral("r1"));
}

TEST_F(WiiMoteTest, TheOptionsInspectorShowsAndWritesLedsAndOneOptionAtATime)
{
    const auto p = make(QStringLiteral("Wii Opts"));
    const auto insp = WMOptionsController::optionsInsp();
    ASSERT_TRUE(insp);
    auto* led1 = control<QCheckBox>("led1");
    auto* led2 = control<QCheckBox>("led2");
    auto* led3 = control<QCheckBox>("led3");
    auto* rollHigh = control<QLineEdit>("wimRollClipHighField");
    ASSERT_TRUE(led1 && led2 && led3 && rollHigh);

    // Nothing inspected: a used control changes nothing.
    rollHigh->setText(QStringLiteral("0.5"));
    insp->wimElementUsed(rollHigh);
    led2->setChecked(true);
    insp->ledButtonUsed();
    // The plugin exists but is not inspected, so its own values must stay at the defaults: a clip
    // of 1 and LED mask 1.
    EXPECT_DOUBLE_EQ(p->engine()->options(0).clipHigh[WMRoll], 1);
    EXPECT_EQ(p->ledState(), 1);

    // 5 is 101 in binary, so the first and third boxes should be checked and the second not.
    p->setLedState(5);
    p->setInspected(true);
    insp->refresh();
    EXPECT_TRUE(led1->isChecked());
    EXPECT_FALSE(led2->isChecked());
    EXPECT_TRUE(led3->isChecked());

    p->setLedState(1);
    // Brings the boxes back to mask 1 before the click; adding the second LED, worth 2, then gives
    // 3.
    insp->refresh();
    led2->click();
    EXPECT_EQ(p->ledState(), 3);

    rollHigh->setText(QStringLiteral("0.75"));
    insp->wimElementUsed(rollHigh);
    EXPECT_DOUBLE_EQ(p->engine()->options(0).clipHigh[WMRoll], 0.75);
    // The other fields of the same source and the same field of the other source show that only
    // the one option was written.
    EXPECT_DOUBLE_EQ(p->engine()->options(0).clipHigh[WMPitch], 1);
    EXPECT_DOUBLE_EQ(p->engine()->options(1).clipHigh[WMRoll], 1);

    // A snapshot brings LEDs and options to another plugin.
    QVariantMap s = p->createSnapshot();
    s.insert(QStringLiteral("RestContent"), true);
    const auto q = make(QStringLiteral("Wii Opts 2"));
    q->loadSnapshot(s);
    EXPECT_EQ(q->ledState(), 3);
    EXPECT_DOUBLE_EQ(q->engine()->options(0).clipHigh[WMRoll], 0.75);
    EXPECT_EQ(q->statusText(), QString());   // loading never starts a search
}
