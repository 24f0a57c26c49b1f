/*
 * Drives the picker through its volume-adjusting subclass, so one fixture covers the menu, undo,
 * the remembered choice, the trim and the meter. Two list-backed handlers supply the sources, and
 * the tests call the menu's slot methods directly instead of clicking. Choices then run through
 * the real controller, and the results are read from the widgets, the handlers and the user
 * defaults.
 */
#include "audio/picker/views/MultiAudioSourceVolAdjustViewController.h"

#include "audio/picker/tests/ListAudioSourceHandler.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using H = ListAudioSourceHandler;

struct PickerViewTest : ::testing::Test {
    void SetUp() override
    {
        // The second description has no fields at all and becomes a separator. Only "Synth" has an
        // id.
        apps->list = {H::make("Apps", "SCAppsUID", "All Apps", "SCAllAppsUID", {}), H::make({}, {}, {}, {}, {}),
                      H::make("Apps", "SCAppsUID", "Synth", "synth", 100)};
        inputs->list = {H::make("Audio Inputs", "CAInputsUID", "System Default", "CADefaultInputUID", {})};
        // The handlers must be added before the menu is filled, since it is built from the
        // controller's handlers at that moment.
        view.masController()->addHandlers({apps, inputs});
        view.populatePUBForAllDescriptions();
        view.setUndoManager(undo);
    }
    // The user defaults outlive the fixture, so a leftover entry would reach the next test.
    void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey(kKey); }
    // The menu item of that title in the kind's submenu (or at the top for the kind "").
    QAction* item(const QString& kind, const QString& title)
    {
        const QMenu* menu = view.sourceMenu();
        if (!kind.isEmpty()) {
            menu = nullptr;
            for (QAction* a : view.sourceMenu()->actions())
                if (a->text() == kind)
                    menu = a->menu();
        }
        if (!menu)
            return nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    }
    const QString kKey = QStringLiteral("PickerViewTestSource");
    std::shared_ptr<H> apps = std::make_shared<H>("Apps", "SCAppsUID");
    std::shared_ptr<H> inputs = std::make_shared<H>("Audio Inputs", "CAInputsUID");
    std::shared_ptr<QUndoStack> undo = std::make_shared<QUndoStack>();
    // Declared last and therefore destroyed first, while the handlers and the undo stack still
    // exist.
    MultiAudioSourceVolAdjustViewController view;
};

TEST_F(PickerViewTest, TheMenuOffersNoAudioAndASubmenuPerKind)
{
    QStringList top;
    for (QAction* a : view.sourceMenu()->actions())
        top << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The kinds appear in the order in which the handlers were added.
    EXPECT_EQ(top, (QStringList{"No Audio", "-", "Apps", "Audio Inputs"}));
    QAction* synth = item("Apps", "Synth");
    ASSERT_TRUE(synth);
    EXPECT_EQ(synth->toolTip(), "synth");
    EXPECT_EQ(synth->data().toLongLong(), 100);
    // "All Apps" has no id, so its item carries 0.
    EXPECT_EQ(item("Apps", "All Apps")->data().toLongLong(), 0);
    EXPECT_TRUE(item("Apps", "All Apps")->menu() == nullptr);
    int separators = 0;
    for (QAction* a : item("", "Apps")->menu()->actions())
        separators += a->isSeparator();
    EXPECT_EQ(separators, 1);
}

TEST_F(PickerViewTest, ChoosingASourceShowsRemembersAndUndoes)
{
    // Without a key, the choice would not be written to the user defaults.
    view.setUserDefaultKey(kKey);
    view.srcMenuItemUsed(item("Apps", "Synth"));
    EXPECT_EQ(view.srcNameTF()->text(), "Synth");
    EXPECT_EQ(view.selectedTitle(), "Apps");
    EXPECT_TRUE(apps->isRunning());
    EXPECT_EQ(UserDefaults::standardUserDefaults().dictionaryForKey(kKey).value("srcName"), "Synth");
    EXPECT_EQ(undo->undoText(), "Audio Src Change to Synth");

    view.srcMenuItemUsed(item("Audio Inputs", "System Default"));
    // Choosing from another kind stops the handler that was streaming.
    EXPECT_FALSE(apps->isRunning());
    EXPECT_EQ(view.srcNameTF()->text(), "System Default");

    // "No Audio": everything stops, the choice is forgotten.
    view.srcMenuItemUsed(item("", "No Audio"));
    EXPECT_FALSE(apps->isRunning());
    EXPECT_FALSE(inputs->isRunning());
    EXPECT_EQ(view.srcNameTF()->text(), "");
    EXPECT_EQ(view.selectedTitle(), "No Audio");
    EXPECT_EQ(view.srcImgView()->property("imageName").toString(), "microphone.slash");
    // A switch to nothing removes the entry instead of storing an empty one.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasKey(kKey));
    EXPECT_EQ(undo->undoText(), "Audio Src Change");

    // Three steps are on the stack: nothing to "Synth", "Synth" to "System Default", and "System
    // Default" to nothing. Two undos go back to "Synth", and two redos lead forward to the empty
    // state again.
    undo->undo();
    EXPECT_EQ(view.srcNameTF()->text(), "System Default");
    undo->undo();
    EXPECT_EQ(view.srcNameTF()->text(), "Synth");
    EXPECT_TRUE(apps->isRunning());
    undo->redo();
    EXPECT_EQ(view.srcNameTF()->text(), "System Default");
    undo->redo();
    EXPECT_EQ(view.srcNameTF()->text(), "");
}

TEST_F(PickerViewTest, TheKindsTopItemPicksItsFirstSource)
{
    // Selecting a title only sets the display; the source starts with srcPUBUsed, which takes the
    // first entry, "All Apps".
    view.selectItemWithTitle("Apps");
    view.srcPUBUsed();
    ASSERT_TRUE(view.masController()->currentSource());
    EXPECT_EQ(view.masController()->currentSource()->srcName(), "All Apps");
    view.selectItemWithTitle("No Audio");
    view.srcPUBUsed();
    EXPECT_EQ(view.srcNameTF()->text(), "");
}

TEST_F(PickerViewTest, SnapshotsAndRememberedChoicesRestoreTheSource)
{
    // Index 2 is "Synth", after "All Apps" and the separator.
    view.switchToAudioSourceWithDescription(apps->list[2]);
    const QVariantMap snap = view.createSnapshot();
    EXPECT_EQ(snap.value("srcInfo").toMap().value("srcID"), 100);
    // Noted because a restart would leave the picker looking the same; only the count of starts
    // reveals it.
    const int starts = apps->starts;
    view.loadSnapshot(snap);
    EXPECT_EQ(apps->starts, starts);   // the same source is not started again
    // An empty snapshot means "no source" and stops the streaming.
    view.loadSnapshot({});
    EXPECT_FALSE(apps->isRunning());
    EXPECT_TRUE(view.createSnapshot().isEmpty());

    // The user defaults hold the bare description, without the "srcInfo" wrapper a snapshot has,
    // so the inner map is stored.
    UserDefaults::standardUserDefaults().setObject(snap.value("srcInfo"), kKey);
    EXPECT_TRUE(view.loadSettingsFromUserDefaultWithKey(kKey));
    EXPECT_EQ(view.srcNameTF()->text(), "Synth");
    // A remembered source that no longer exists: "No Audio", and it is forgotten.
    apps->list.removeLast();
    // The key has been set by the load above, so this switch also removes the stored entry. It is
    // written again on the next line to give the failing load something to find.
    view.switchToAudioSourceWithDescription(nullptr);
    UserDefaults::standardUserDefaults().setObject(snap.value("srcInfo"), kKey);
    EXPECT_FALSE(view.loadSettingsFromUserDefaultWithKey(kKey));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasKey(kKey));
    // A failed restore still leaves the key set for later choices.
    EXPECT_EQ(view.userDefaultKey(), kKey);
}

TEST_F(PickerViewTest, ARebuildKeepsTheSelectedKindAndALostSourceShowsNoAudioImage)
{
    view.switchToAudioSourceWithDescription(apps->list[2]);
    // Called directly on the main thread, so the rebuild happens at once and does not wait for the
    // throttle.
    view.audioSourceListChanged();
    EXPECT_EQ(view.selectedTitle(), "Apps");
    inputs->list.clear();
    // Removes a kind other than the selected one: the menu changes, but "Apps" must stay selected.
    view.masController()->removeHandlers({inputs});
    view.audioSourceListChanged();
    EXPECT_EQ(view.selectedTitle(), "Apps");

    apps->lose();
    // Updates the display explicitly, so the checks do not depend on when the update sent by the
    // bridge runs.
    view.updateUIForSourceDescriptor(view.masController()->currentSource());
    EXPECT_EQ(view.srcNameTF()->text(), "Synth");
    EXPECT_EQ(view.srcImgView()->property("imageName").toString(), "microphone.slash");
}

TEST_F(PickerViewTest, TheTrimScalesEveryBufferAndTheMeterShowsTheLevel)
{
    std::vector<float> tapped;
    // The tap gets what processBuffer returns, so the recorded first sample shows the trim's
    // effect.
    view.masController()->setInputTapBlock([&](const std::shared_ptr<PLAudioPCMBuffer>& b, const PLAudioTime*) {
        tapped.push_back(b->floatChannelData()[0][0]);
    });
    const auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 4);
    // Refills both channels on each push, so the expected values do not depend on what the
    // previous pass left in the shared buffer.
    const auto push = [&](float v) {
        buffer->setFrameLength(4);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < 4; ++f)
                buffer->floatChannelData()[c][f] = v;
        apps->pushAudioBufferToDelegate(buffer, nullptr);
    };
    // The slider's 50 corresponds to a factor of 0.5.
    view.volSlider()->setValue(50);
    EXPECT_FLOAT_EQ(view.volume(), 0.5f);
    push(1.0f);
    EXPECT_FLOAT_EQ(tapped.back(), 0.5f);
    // The level is measured after the trim: 1.0 x 0.5 gives 0.5, which the indicator shows as 5.
    EXPECT_FLOAT_EQ(view.audioLevel(), 0.5f);
    view.updateMeter();
    EXPECT_DOUBLE_EQ(view.lvlIndicator()->value(), 5);

    view.disableLevelMeter();
    EXPECT_DOUBLE_EQ(view.lvlIndicator()->value(), 0);
    // With the meter off the trim still applies, 0.8 x 0.5 = 0.4, but the level stays at 0.
    push(0.8f);
    EXPECT_FLOAT_EQ(tapped.back(), 0.4f);
    EXPECT_FLOAT_EQ(view.audioLevel(), 0);
    EXPECT_FALSE(view.lvlIndicator()->isEnabled());
    view.enableLevelMeter();
    EXPECT_TRUE(view.lvlIndicator()->isEnabled());
}

} // namespace
