// The Timecode kind on the live address space: made by its factory, ticked through the control
// tick's "TimecodePlugin" callback; its panel's field takes typed timecode only for the generator;
// the settings inspector's source panel, reference table and pasteboard act on the inspected
// plugin.
#include "media/players/PLTransportControls.h"
#include "plugins/timecode/TimecodePlugin.h"
#include "plugins/timecode/TimecodePluginReceiverUICtrlr.h"
#include "plugins/timecode/TimecodePluginRefTimeTVCtrlr.h"
#include "plugins/timecode/TimecodePluginSenderCellView.h"
#include "plugins/timecode/TimecodePluginSettingsEntry.h"
#include "plugins/timecode/TimecodePluginSettingsInsp.h"
#include "plugins/timecode/TimecodeRefTimesPasteboard.h"

#include "control/routing/NumFXChainManager.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timecode/models/TimecodeEngine.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/items/UIItemsSetUp.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

double lastValueAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

void tick() { ControlTickSeams::timedPluginCallbacks.runEach({QStringLiteral("TimecodePlugin")}); }

class TimecodePluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        TimecodePlugin::classSetUp();
    }
    void TearDown() override
    {
        for (const auto& p : made_) {
            p->setInspected(false);
            p->prepareToBeDeleted();
        }
        made_.clear();
    }
    TimecodePlugin::Ptr make(const QString& name)
    {
        const auto factory = SafePluginClassFromPluginClassName(QStringLiteral("TimecodePlugin"));
        auto p = factory ? std::dynamic_pointer_cast<TimecodePlugin>(factory()) : nullptr;
        EXPECT_TRUE(p);
        if (!p)
            return nullptr;
        p->setPluginName(name);
        made_.append(p);
        return p;
    }
    // The plugin shown in the settings inspector, refreshed.
    std::shared_ptr<TimecodePluginSettingsInsp> inspect(const TimecodePlugin::Ptr& p)
    {
        p->setInspected(true);
        const auto insp = TimecodePluginSettingsInsp::sharedInsp();
        EXPECT_TRUE(insp);
        if (insp) {
            EXPECT_EQ(insp->_inspectedPlugin(), p->engine());
            insp->refresh();
        }
        return insp;
    }
    QList<TimecodePlugin::Ptr> made_;
};

// The generator runs from 0 on the tick and publishes "/<name>/Timecode"; the panel's field shows
// it, and timecode typed there seeks the generator; with another kind the field is read-only.
TEST_F(TimecodePluginTest, TheFieldShowsTheTimeAndTakesATypedStartOnlyForTheGenerator)
{
    const auto p = make(QStringLiteral("TC Panel"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pluginClassName(), QStringLiteral("TimecodePlugin"));
    PLTimecodeField* field = p->panel().smpteField;
    ASSERT_TRUE(field);
    ASSERT_TRUE(PLWaitFor([&] {
        tick();
        return lastValueAt(QStringLiteral("/TC Panel/Timecode")) >= 0 && !field->text().isEmpty();
    }));
    EXPECT_FALSE(field->isReadOnly());
    const double fps = p->engine()->fps();
    field->setStringValue(QStringLiteral("01:00:00:00"));
    p->smpteFieldUsed();
    tick();
    const double t = lastValueAt(QStringLiteral("/TC Panel/Timecode"));
    EXPECT_GE(t, 3600.0 - 2.0 / fps);
    EXPECT_LT(t, 3601.0);
    EXPECT_TRUE(PLWaitFor([&] {
        tick();
        return field->text().startsWith(QStringLiteral("01:00:0"));
    })) << qPrintable(field->text());

    p->engine()->rxr()->setType(TimecodePluginReceiver::KindTimeOfDay);
    EXPECT_TRUE(PLWaitFor([&] { return field->isReadOnly(); }));
    EXPECT_FALSE(p->panel().playPauseButton->isEnabled());

    // Play/pause and reset wear the transport's PlayPause and QuantizeReset images.
    const auto worn = [](PLButton* b) {
        const auto item = b->myObject();
        return item ? item->allocSafelyGetImgTiles() : QImage();
    };
    for (const auto& [button, slot] : {std::pair{p->panel().playPauseButton.data(), 1}, std::pair{p->panel().resetButton.data(), 5}}) {
        const QImage strip = PLTransportControls::buttonImageDict(slot).value("unselected").toMap().value("unsync").value<QImage>();
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(worn(button), strip);
    }
}

// The source panel shows the kind's page and the LTC status line; choosing a kind in its pop-up
// switches the source.
TEST_F(TimecodePluginTest, TheSourcePanelSwitchesKindsAndSaysWhatTheLTCInputHears)
{
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(48000, 25, true), QStringLiteral("48 khz - 25.00 fps"));
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(44100, 29.97, false), QStringLiteral("Waiting for LTC at 44 khz"));
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(0, 0, false), QStringLiteral("Waiting for LTC signal"));
    // A signal lost for over a second says what the input carries instead.
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(48000, 25, true, LTCInputState::Silent),
              QStringLiteral("Waiting for LTC at 48 khz - input silent"));
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(48000, 30, false, LTCInputState::Noisy),
              QStringLiteral("Waiting for LTC at 48 khz - audio but no LTC"));
    EXPECT_EQ(TimecodePluginReceiverUICtrlr::ltcStatusText(48000, 25, true, LTCInputState::Locked), QStringLiteral("48 khz - 25.00 fps"));

    const auto p = make(QStringLiteral("TC Source"));
    const auto insp = inspect(p);
    ASSERT_TRUE(insp && insp->rxrCtrlr());
    TimecodePluginReceiverUICtrlr& ui = *insp->rxrCtrlr();
    EXPECT_EQ(ui.typePUB->titleOfSelectedItem(), QStringLiteral("Generated"));
    EXPECT_EQ(ui.tabView->selectedTabViewIndex(), 4);
    EXPECT_EQ(ui.smpteDisplayTabView->selectedTabViewIndex(), 1);

    // The pop-ups act on main, on the next turn of the loop.
    ui.typePUB->selectItemWithTitle(QStringLiteral("LTC"), true);
    EXPECT_TRUE(PLWaitFor([&] { return p->engine()->rxr()->type() == TimecodePluginReceiver::KindLTC; }));
    EXPECT_TRUE(PLWaitFor([&] { return ui.tabView->selectedTabViewIndex() == 2; }));
    EXPECT_EQ(ui.smpteDisplayTabView->selectedTabViewIndex(), 0);
    EXPECT_TRUE(ui.audioStatusLabel->stringValue().startsWith(QStringLiteral("Waiting for LTC"))) << qPrintable(ui.audioStatusLabel->stringValue());
    // A display rate chosen while the kind has its own rate is not taken.
    const auto before = p->engine()->rxr()->displayFPS();
    ui.smpteDisplayPUB->selectItemWithTitle(before == 60 ? QStringLiteral("24") : QStringLiteral("60"), true);
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(p->engine()->rxr()->displayFPS(), before);

    // A typed offset at the display rate.
    ui.typePUB->selectItemWithTitle(QStringLiteral("Data Source"), true);
    EXPECT_TRUE(PLWaitFor([&] { return p->engine()->rxr()->type() == TimecodePluginReceiver::KindDataSource; }));
    ui.offsetTimeField->setStringValue(QStringLiteral("00:00:10:00"));
    ui.offsetTimeFieldUsed();
    EXPECT_DOUBLE_EQ(p->engine()->rxr()->offsetTimeInSeconds(), 10.0);
}

// References in the table: a typed time re-sorts, a duplicate name is not taken, rows move only
// while the list is neither sorted nor filtered, and out-of-range rows move nothing.
TEST_F(TimecodePluginTest, TheReferenceTableEditsAndMovesRows)
{
    const auto p = make(QStringLiteral("TC Table"));
    const auto& e = p->engine();
    e->rxr()->setType(TimecodePluginReceiver::KindDataSource);
    e->rxr()->setDisplayFPS(25);
    e->addRefTimes({QVariantMap{{"name", "A"}, {"time", 10.0}}, QVariantMap{{"name", "B"}, {"time", 20.0}},
                    QVariantMap{{"name", "C"}, {"time", 30.0}}, QVariantMap{{"name", "D"}, {"time", 40.0}}});
    const auto insp = inspect(p);
    ASSERT_TRUE(insp);
    TimecodePluginRefTimeTVCtrlr& t = *insp->refTimesTVCtrlr();
    ASSERT_EQ(t.numberOfRows(), 4);
    // 01:00:00:00 at 25 fps: 3600 s, so A goes last.
    ASSERT_TRUE(t.setObjectValue(1, 0, QStringLiteral("01:00:00:00")));
    EXPECT_EQ(e->refTimes().last()->name(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(e->refTimes().last()->time(), 3600.0);
    EXPECT_FALSE(t.setObjectValue(2, 0, QStringLiteral("C")));
    EXPECT_EQ(e->refTimes().first()->name(), QStringLiteral("B"));

    EXPECT_FALSE(t.canDragRows());
    e->setSortRefTimesByTime(false);
    t.filterField->setText(QStringLiteral("b"));
    t.filterFieldUsed();
    EXPECT_EQ(t.numberOfRows(), 1);
    EXPECT_FALSE(t.canDragRows());
    t.clearFilter();
    ASSERT_TRUE(t.canDragRows());
    // B C D A: rows 2 and 3 above row 0 give D A B C.
    ASSERT_TRUE(t.acceptDrop({2, 3}, 0));
    QStringList names;
    for (const auto& r : e->refTimes())
        names.append(r->name());
    EXPECT_EQ(names, (QStringList{"D", "A", "B", "C"}));
    EXPECT_FALSE(t.acceptDrop({7, 9}, 0));
}

// Copy puts both types on the pasteboard; paste into another plugin adds them (selected), a
// second paste of the same adds nothing.
TEST_F(TimecodePluginTest, ReferencesCopyAndPasteBetweenPlugins)
{
    const auto a = make(QStringLiteral("TC Copy A"));
    a->engine()->addRefTimes({QVariantMap{{"name", "Intro"}, {"time", 10.0}}, QVariantMap{{"name", "Act 2"}, {"time", 750.0}}});
    auto insp = inspect(a);
    ASSERT_TRUE(insp);
    insp->copyAllRefTimesUsed();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip && clip->hasFormat(QString::fromLatin1(TimecodeRefTimesPasteboard::kType)));
    EXPECT_TRUE(clip->text().contains(QStringLiteral("\tIntro\n")));
    a->setInspected(false);

    const auto b = make(QStringLiteral("TC Copy B"));
    insp = inspect(b);
    insp->pasteRefTimesUsed();
    ASSERT_EQ(b->engine()->refTimes().size(), 2);
    EXPECT_EQ(insp->refTimesTVCtrlr()->selectedRefTimes().size(), 2);
    insp->pasteRefTimesUsed();
    EXPECT_EQ(b->engine()->refTimes().size(), 2);
}

// Save, load, save: the second plugin's snapshot equals the first's (its state, references,
// outputs and panel items).
TEST_F(TimecodePluginTest, ASnapshotGivesTheSamePluginBack)
{
    const auto a = make(QStringLiteral("TC Snap"));
    const auto& e = a->engine();
    e->rxr()->setStartTimeInSeconds(12.5);
    e->rxr()->setOffsetTimeInSeconds(-1.0);
    e->addRefTimes({QVariantMap{{"name", "Intro"}, {"time", 10.0}}});
    e->createSender()->setType(TimecodePluginSender::KindOSC);
    const QVariantMap saved = a->createSnapshot();
    ASSERT_TRUE(saved.value("state").toMap().contains("refTimes1"));
    a->prepareToBeDeleted();
    made_.removeAll(a);

    const auto b = make(QStringLiteral("TC Snap"));
    b->loadSnapshot(saved);
    EXPECT_EQ(b->engine()->refTimes().size(), 1);
    EXPECT_EQ(b->engine()->senders().size(), 1);
    EXPECT_EQ(b->createSnapshot().value("state"), saved.value("state"));
    EXPECT_EQ(b->createSnapshot().value("lclPrsts"), saved.value("lclPrsts"));
}

// Clear All asks first, naming what the filter hides; on "Clear All" the list empties, on "Cancel"
// it stays.
TEST_F(TimecodePluginTest, ClearAllAsksFirst)
{
    EXPECT_EQ(TimecodePluginSettingsInsp::clearAllQuestion(1, false), QStringLiteral("Delete the 1 reference time? This can't be undone."));
    EXPECT_EQ(TimecodePluginSettingsInsp::clearAllQuestion(3, true),
              QStringLiteral("Delete all 3 reference times? This includes the ones the filter hides. This can't be undone."));
    const auto p = make(QStringLiteral("TC Clear"));
    p->engine()->addRefTimes({QVariantMap{{"name", "A"}, {"time", 1.0}}, QVariantMap{{"name", "B"}, {"time", 2.0}}});
    const auto insp = inspect(p);
    ASSERT_TRUE(insp);
    insp->refTimesTVCtrlr()->filterField->setText(QStringLiteral("A"));
    QString asked;
    int answer = 1001;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked = r.message;
        return PLAlertAnswer{answer, false};
    });
    insp->clearAllRefTimesUsed();
    EXPECT_EQ(asked, TimecodePluginSettingsInsp::clearAllQuestion(2, true));
    EXPECT_EQ(p->engine()->refTimes().size(), 2);
    answer = 1000;
    insp->clearAllRefTimesUsed();
    EXPECT_TRUE(p->engine()->refTimes().isEmpty());
    PLFoundationSeams::alertResponder.set({});
    insp->refTimesTVCtrlr()->clearFilter();
}

// A new output is MTC; its cell switches it to OSC, and an address typed with characters OSC
// paths may not hold is cleaned before the sender takes it.
TEST_F(TimecodePluginTest, AnOutputCellSwitchesKindAndCleansTheOSCAddress)
{
    const auto p = make(QStringLiteral("TC Out"));
    const auto sender = p->engine()->createSender();
    TimecodePluginSenderCellView cell;
    cell.refreshWithSender(sender, 30);
    EXPECT_EQ(cell.typePUB->titleOfSelectedItem(), QStringLiteral("MTC"));
    cell.typePUB->selectItemWithTitle(QStringLiteral("OSC"), true);
    ASSERT_TRUE(PLWaitFor([&] { return sender->type() == TimecodePluginSender::KindOSC; }));
    ASSERT_TRUE(sender->oscSender());
    cell.oscAddressField->setStringValue(QStringLiteral("tc//out#1*/"));
    cell.oscAddressFieldUsed();
    EXPECT_EQ(sender->oscSender()->msgAddress(), QStringLiteral("/tc/out_1_"));
    EXPECT_EQ(cell.oscAddressField->text(), QStringLiteral("/tc/out_1_"));
}

// The files an LTC search takes from what was chosen: audio files below folders (subfolders too,
// in file-manager order, "._" files skipped), each once however often it was chosen.
TEST(TimecodeLTCFiles, FoldersGiveTheirAudioFilesOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("b")));
    for (const char* name : {"a.wav", "b/c.wav", "._d.wav", "notes.txt", "a10.wav", "a9.wav"}) {
        QFile f(root + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    // A link in a loop, a dangling one and a link to the folder itself (not followed).
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/loop2.wav"), root + QStringLiteral("/loop1.wav")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/loop1.wav"), root + QStringLiteral("/loop2.wav")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/gone.wav"), root + QStringLiteral("/b/dangling.wav")));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/b/up")));
    QStringList unreadable;
    const QList<QUrl> got = TimecodePluginSettingsInsp::_audioFileURLsForURLs(
        {QUrl::fromLocalFile(root), QUrl::fromLocalFile(root + QStringLiteral("/a.wav"))}, &unreadable);
    for (QString& u : unreadable)
        u = QDir(root).relativeFilePath(u);
    EXPECT_EQ(unreadable, (QStringList{"b/dangling.wav", "loop1.wav", "loop2.wav"}));
    QStringList names;
    for (const QUrl& u : got)
        names.append(QDir(root).relativeFilePath(u.toLocalFile()));
    EXPECT_EQ(names, (QStringList{"a.wav", "a9.wav", "a10.wav", "b/c.wav"}));
}

} // namespace
