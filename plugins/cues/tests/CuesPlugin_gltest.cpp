// The Cue List kind on the live address space: made by its factory, ticked through the control
// tick's "CuesPlugin" callback, its panel's controls bound to its items and driving its engine,
// renames that move its addresses, snapshots that give the same list back, the button redraw
// passed on, and the question before cues are deleted.
#include "plugins/cues/CuesPlugin.h"
#include "plugins/cues/CuesPluginOptions.h"
#include "plugins/cues/CuesPluginOptionsInsp.h"

#include "control/routing/NumFXChainManager.h"
#include "app/services/ModalVisibility.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

double lastValueAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

void tick() { ControlTickSeams::timedPluginCallbacks.runEach({QStringLiteral("CuesPlugin")}); }

class CuesPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        CuesPlugin::classSetUp();
    }
    void TearDown() override
    {
        for (const auto& p : made_)
            p->prepareToBeDeleted();
        made_.clear();
        PLFoundationSeams::alertResponder.set({});
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("cueListSuppressDeleteWarning"));
    }
    CuesPlugin::Ptr make(const QString& name)
    {
        auto p = [] {
            const auto factory = SafePluginClassFromPluginClassName(QStringLiteral("CuesPlugin"));
            return factory ? std::dynamic_pointer_cast<CuesPlugin>(factory()) : nullptr;
        }();
        EXPECT_TRUE(p);
        if (!p)
            return nullptr;
        p->setPluginName(name);
        made_.append(p);
        return p;
    }
    QList<CuesPlugin::Ptr> made_;
};

// The kind's factory makes a Cue List whose tick, through the control tick's callback, publishes
// the starter fade; the panel's pause button, time slider and loop button reach the engine, and
// the engine's loop mode comes back to its button.
TEST_F(CuesPluginTest, TheKindTicksAndItsPanelDrivesTheEngine)
{
    const auto p = make(QStringLiteral("Cues A"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pluginClassName(), QStringLiteral("CuesPlugin"));
    EXPECT_EQ(p->basePluginName(), QStringLiteral("Cue List"));
    ASSERT_TRUE(p->panel().timeSlider && p->panel().pauseButton && p->panel().timeSyncPickerPUB);
    EXPECT_EQ(p->panel().timeSlider->myObject().get(), static_cast<SliderUIObjectProtocol*>(p->timeSlider().get()));

    p->pauseButton()->setBoolValue(true);   // as a click does: with its action
    EXPECT_TRUE(p->engine()->paused());
    p->timeSlider()->setValueWithRangedValue(20.0);
    tick();
    EXPECT_NEAR(p->engine()->currentTime(), 20.0, 1e-6);
    EXPECT_NEAR(lastValueAt(QStringLiteral("/Cues A/Float 1")), 0.25 + 0.25 * 5.0 / 15.0, 1e-4);

    // The loop button and the engine's loop mode follow each other.
    EXPECT_TRUE(p->panel().loopButton && p->panel().loopButton->boolValue());
    const auto loop = p->panel().loopButton->myObject();
    ASSERT_TRUE(loop);
    loop->setBoolValue(false);
    EXPECT_EQ(p->engine()->loopMode(), 1);
    p->engine()->setLoopMode(2);
    EXPECT_TRUE(PLWaitFor([&] { return loop->boolValue(); }, std::chrono::seconds(5)));
}

// A rename moves the list's addresses; a snapshot loaded into another list gives the same cues,
// targets and settings back; a deleted list makes no snapshot of its own.
TEST_F(CuesPluginTest, RenamesAndSnapshotsKeepTheList)
{
    const auto p = make(QStringLiteral("Cues B"));
    ASSERT_TRUE(p);
    p->pauseButton()->setBoolValue(true);
    p->engine()->setClockBPM(90);
    p->engine()->setDisplayFPS(25);
    p->setPluginName(QStringLiteral("Cues C"));
    p->timeSlider()->setValueWithRangedValue(30.0);
    tick();
    EXPECT_NEAR(lastValueAt(QStringLiteral("/Cues C/Float 1")), 0.5, 1e-4);
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Cues B/Float 1")));

    const QVariantMap snap = p->createSnapshot();
    for (const char* key : {"cues", "cuesDataSources", "timeSlider", "pauseButton", "lclPrsts", "clockBPM", "displayFPS"})
        EXPECT_TRUE(snap.contains(QString::fromLatin1(key))) << key;
    const auto q = make(QStringLiteral("Cues D"));
    ASSERT_TRUE(q);
    QVariantMap into = snap;
    into.remove(QStringLiteral("name"));
    q->loadSnapshot(into);
    const QVariantMap back = q->createSnapshot();
    for (const char* key : {"cues", "cuesDataSources", "clockBPM", "displayFPS", "loopMode", "timeSignatureMode"})
        EXPECT_EQ(back.value(QString::fromLatin1(key)), snap.value(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(q->engine()->paused());

    // A window-only restore keeps the list's own cues.
    q->engine()->removeAllCues();
    QVariantMap windowOnly = into;
    windowOnly.insert(QStringLiteral("RestContent"), false);
    q->loadSnapshot(windowOnly);
    EXPECT_TRUE(q->engine()->cues().isEmpty());

    p->prepareToBeDeleted();
    EXPECT_FALSE(p->createSnapshot().contains(QStringLiteral("cues")));
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Cues C/Float 1")));
}

// The theme's button redraw is passed on to every list's buttons.
TEST_F(CuesPluginTest, TheButtonRedrawIsPassedOn)
{
    int reloads = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(QStringLiteral("reloadCuesButtonImagesNotification"), nullptr,
                                                                       [&](const PLNotification&) { ++reloads; });
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kButtons));
    EXPECT_TRUE(PLWaitFor([&] { return reloads == 1; }, std::chrono::seconds(5)));
    NotificationCenter::defaultCenter().removeObserver(token);
}

// Deleting cues asks first, naming the one cue by name and time or counting them; "Don't show
// this again" is kept in the defaults and spares the next question; a cancel deletes nothing and
// a locked cue stays.
TEST_F(CuesPluginTest, DeletingCuesAsksUntilToldNotTo)
{
    const auto p = make(QStringLiteral("Cues E"));
    ASSERT_TRUE(p);
    QStringList asked;
    PLAlertAnswer answer;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked.append(r.title + QStringLiteral(": ") + r.message);
        EXPECT_TRUE(r.suppressionButton);
        EXPECT_EQ(r.button1, QStringLiteral("Yes"));
        return answer;
    });
    QList<CuesEngine::CuePtr> cues = p->engine()->cues();
    ASSERT_EQ(cues.size(), 5);
    cues.at(1)->setCueName(QStringLiteral("Intro"));
    answer.button = 1001;
    p->deleteCues({cues.at(1)});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.last(), QStringLiteral("Warning!: Delete \u201cIntro\u201d at time 00:00:15:00?"));
    EXPECT_EQ(p->engine()->cues().size(), 5);

    cues.at(2)->setLocked(true);
    answer = PLAlertAnswer{1000, true};
    p->deleteCues({cues.at(2), cues.at(3)});
    EXPECT_EQ(asked.last(), QStringLiteral("Warning!: Delete 2 cues?"));
    EXPECT_TRUE(CuesPlugin::suppressDeleteWarning());
    EXPECT_EQ(p->engine()->cues().size(), 4) << "the locked cue stays";
    p->deleteCues({cues.at(4)});
    EXPECT_EQ(asked.size(), 2) << "not asked again";
    EXPECT_EQ(p->engine()->cues().size(), 3);
}

// The import's question: answered at once on a free main screen; under a fullscreen output it
// waits without replacing anything and is asked once the screen is free; a newer question answers
// a waiting one no.
TEST_F(CuesPluginTest, TheImportQuestionWaitsForAFullscreenOutput)
{
    QStringList asked;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked.append(r.title + QStringLiteral(": ") + r.message + QStringLiteral(" [") + r.button1 + QStringLiteral("|") + r.button2 + QStringLiteral("]"));
        return PLAlertAnswer{1000, false};
    });
    QList<std::pair<int, bool>> answers;
    CuesPlugin::askToReplaceCues(5, [&](bool yes) { answers.append({5, yes}); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), QStringLiteral("Finished reading CSV: Replace existing cues with 5 cues read from CSV? [Continue|Cancel]"));
    EXPECT_EQ(answers, (QList<std::pair<int, bool>>{{5, true}}));

    bool covered = true;
    const auto before = PLSetWillFullscreenHideAModalCheck([&covered] { return covered; });
    answers.clear();
    CuesPlugin::askToReplaceCues(7, [&](bool yes) { answers.append({7, yes}); });
    CuesPlugin::askToReplaceCues(8, [&](bool yes) { answers.append({8, yes}); });
    PLWaitFor([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(asked.size(), 1) << "no alert while the output covers the main screen";
    EXPECT_EQ(answers, (QList<std::pair<int, bool>>{{7, false}}));
    covered = false;
    EXPECT_TRUE(PLWaitFor([&] { return answers.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(answers.value(1), (std::pair<int, bool>{8, true}));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.last().contains(QStringLiteral("with 8 cues")));
    PLSetWillFullscreenHideAModalCheck(before);
}

} // namespace

// Inspecting the list shows its options in the "Cues Inspector", whose controls reach its engine;
// leaving it lets the inspector go.
TEST_F(CuesPluginTest, InspectingTheListShowsItsOptions)
{
    const auto p = make(QStringLiteral("Cues Options"));
    ASSERT_TRUE(p && p->options());
    p->setInspected(true);
    const auto insp = CuesPluginOptions::optionsInspector();
    ASSERT_TRUE(insp);
    EXPECT_EQ(insp->plugin() ? insp->plugin()->cuesEngine() : nullptr, p->engine());
    insp->refresh();
    insp->publishHSVAButton()->click();
    EXPECT_EQ(p->engine()->colorMode(), 2);
    p->setInspected(false);
    EXPECT_EQ(insp->plugin(), nullptr);
}
