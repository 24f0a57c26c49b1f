// A cue list on a Timecode plugin's time: the list's own time-base pop-up lists the timecode the
// plugin seams name, the performer's choice in that pop-up binds the list to the timecode's nodes,
// and the list's time line then runs on the seconds those nodes publish, at their frame rate.
#include "plugins/cues/CuesPlugin.h"

#include "control/routing/NumFXChainManager.h"
#include "control/routing/TimeCodeClockReceiver.h"
#include "control/routing/TimeSourceSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/ControlsMenuSeams.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/PLSystemMenus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void tick() { ControlTickSeams::timedPluginCallbacks.runEach({QStringLiteral("CuesPlugin")}); }

void publish(const QString& address, double v)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    auto msg = OSCMessage::createWithAddress(address);
    msg->addDouble(v);
    node->dispatchMessage(msg);
}

double lastValueAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

// Opens the pop-up's menu as a click does and chooses the entry titled `title`; answers the
// enabled entries' titles the menu showed.
QStringList choose(PLPopUpButton* picker, const QString& title)
{
    QStringList shown;
    QTimer::singleShot(0, [&shown, title] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() && !a->text().isEmpty())
                continue;
            if (!a->isSeparator() && a->isEnabled())
                shown << a->text();
            if (a->text() == title && a->isEnabled())
                chosen = a;
        }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    picker->showMenu();
    PLWaitFor([&] { return !shown.isEmpty(); }, std::chrono::seconds(5));
    return shown;
}

class CuesTimecodeBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        CuesPlugin::classSetUp();
    }
    void SetUp() override
    {
        // The pop-up shows its menu model as the launched program does (headers disabled).
        ControlsSeams::menuFromMenuRep.set([](const PLMenuRep& menu) { return PLSystemMenus::createNSMenuFromMe(menu); });
        TimecodePluginSeams::timecodePluginNames.set([this] { return timecodes; });
        TimecodePluginSeams::timecodeFPSNamed.set([](const QString& name) -> std::optional<double> {
            return name == QLatin1String("Show TC") ? std::optional<double>(25.0) : std::nullopt;
        });
    }
    void TearDown() override
    {
        if (list)
            list->prepareToBeDeleted();
        TimecodePluginSeams::timecodePluginNames.reset();
        TimecodePluginSeams::timecodeFPSNamed.reset();
        ControlsSeams::menuFromMenuRep.reset();
    }
    QStringList timecodes;
    CuesPlugin::Ptr list;
};

} // namespace

TEST_F(CuesTimecodeBaseTest, TheListsPickerChoosesATimecodeAndTheListRunsOnItsSeconds)
{
    const auto factory = SafePluginClassFromPluginClassName(QStringLiteral("CuesPlugin"));
    ASSERT_TRUE(factory);
    list = std::dynamic_pointer_cast<CuesPlugin>(factory());
    ASSERT_TRUE(list);
    list->setPluginName(QStringLiteral("TC Cues"));
    PLPopUpButton* picker = list->panel().timeSyncPickerPUB;
    ASSERT_TRUE(picker);

    // A Timecode plugin comes (with its nodes): the list's pop-up lists it.
    for (const char* node : {"/Show TC/Timecode", "/Show TC/FPS", "/Show TC/Time since last ref"})
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QString::fromLatin1(node), true);
    timecodes = {QStringLiteral("Show TC")};
    NotificationCenter::defaultCenter().post(PLTimecodePluginsChangedNotification);
    ASSERT_TRUE(PLWaitFor([&] { return list->engine()->clockReceiver()->menuTitles().contains("Show TC"); },
                          std::chrono::seconds(5)));
    const QStringList shown = choose(picker, QStringLiteral("Show TC"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Show TC"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ref: Show TC")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Timecode Plugins")));   // headers are not choices

    const auto receiver = list->engine()->clockReceiver();
    ASSERT_TRUE(PLWaitFor([&] { return receiver->timeMode() == TimeCodeClockReceiver::TimeModeTimecode; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(picker->titleOfSelectedItem(), QStringLiteral("Show TC"));
    EXPECT_EQ(list->engine()->timeSignatureMode(), CuesEngine::TimeModeSMPTE);
    EXPECT_DOUBLE_EQ(list->engine()->displayFPS(), 25);   // the plugin's rate at once

    // The timecode runs: the list's time follows its seconds, and its cues with it.
    publish(QStringLiteral("/Show TC/Timecode"), 10.0);
    tick();
    publish(QStringLiteral("/Show TC/Timecode"), 12.0);
    tick();
    EXPECT_NEAR(list->engine()->currentTime(), 12.0, 1e-6);
    EXPECT_NEAR(lastValueAt(QStringLiteral("/TC Cues/Float 1")), 0.25 * 12.0 / 15.0, 1e-4);
    publish(QStringLiteral("/Show TC/FPS"), 30);
    EXPECT_DOUBLE_EQ(list->engine()->displayFPS(), 30);

    // Back to "-": the timecode no longer moves the list.
    choose(picker, QStringLiteral("-"));
    ASSERT_TRUE(PLWaitFor([&] { return receiver->timeMode() == TimeCodeClockReceiver::TimeModeNone; },
                          std::chrono::seconds(5)));
    list->engine()->setPaused(true);
    tick();
    const double stood = list->engine()->currentTime();
    publish(QStringLiteral("/Show TC/Timecode"), 40.0);
    tick();
    EXPECT_NEAR(list->engine()->currentTime(), stood, 1e-6);
}
