/*
 * Checks that the check boxes, sliders and pop-ups of the shared inspector write to the inspected
 * VideoTracking plugin, and that its taps and snapshots follow. The fixture makes a fresh plugin
 * for each test and inspects it, while the inspector itself is shared. Control edits go straight
 * into the plugin's state; states set or loaded in code show in the controls only after refresh().
 * Once the plugin is uninspected, the same controls must leave it untouched.
 */
#include "analysis/plugins/VideoTrackingInsp.h"

#include "analysis/plugins/VideoTracking.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

#include <functional>

namespace {

using Insp = VideoTrackingStateInspector;

class VideoTrackingInspTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as this set-up is shared by the whole class
    // and not tied to one plugin.
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        VideoTracking::classSetUp();
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the test body does not run and plugin stays null.
        if (!gputest::device())
            GTEST_SKIP() << "no GPU";
        insp = Insp::sharedInspector();
        ASSERT_TRUE(insp);
        plugin = VideoTracking::create();
        // The tap names expected in the tests begin with this name.
        plugin->setPluginName("Opts");
        plugin->setInspected(true);
        insp->refresh();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp skipped or failed, when there may be no
        // plugin to let go of.
        if (!plugin)
            return;
        plugin->setInspected(false);
        plugin->prepareToBeDeleted();
    }
    std::shared_ptr<Insp> insp;
    VideoTracking::Ptr plugin;
};

}

TEST_F(VideoTrackingInspTest, EveryCheckBoxSetsItsSettingAndTheBackendFollows)
{
    ASSERT_EQ(insp->firstInspectedObject(), plugin);
    // A null tap means the setting publishes nothing of its own, and the tap checks are passed
    // over.
    struct Case {
        Insp::Toggle box;
        std::function<bool(const VideoTrackingState&)> took;
        // A tap the setting brings (with the detection it previews already on).
        const char* tap;
    };
    const Case cases[] = {
        {Insp::MinimumLatency, [](auto& s) { return s.minimumLatency; }, nullptr},
        {Insp::HumanDetect, [](auto& s) { return s.humanDetectEnabled; }, nullptr},
        // The box's state is the field's value, not its opposite.
        {Insp::HumanFullBody, [](auto& s) { return s.humanDetectFullBody; }, nullptr},
        {Insp::HumanPreview, [](auto& s) { return s.humanDetectShowPreview; }, "Opts- Human Detect"},
        {Insp::FaceDetect, [](auto& s) { return s.faceDetectEnabled; }, nullptr},
        {Insp::FacePreview, [](auto& s) { return s.faceDetectShowPreview; }, "Opts- Face Detect"},
        {Insp::HandDetect, [](auto& s) { return s.handDetectEnabled; }, nullptr},
        {Insp::HandPreview, [](auto& s) { return s.handDetectShowPreview; }, "Opts- Hand Detect"},
        {Insp::HumanMask, [](auto& s) { return s.humanMaskEnabled; }, "Opts- Human Mask"},
        {Insp::AttentionSaliency, [](auto& s) { return s.attentionSaliencyMaskEnabled; }, "Opts- Attention Mask"},
        {Insp::ObjectSaliency, [](auto& s) { return s.objectSaliencyMaskEnabled; }, "Opts- Object Mask"},
    };
    for (const Case& c : cases) {
        VideoTrackingState base;
        // A preview tap appears only while its detection runs, so the detection is switched on
        // beforehand for the preview cases alone. For the HumanDetect box it must stay off, or the
        // box would start ticked.
        base.humanDetectEnabled = c.box == Insp::HumanPreview;
        base.faceDetectEnabled = c.box == Insp::FacePreview;
        base.handDetectEnabled = c.box == Insp::HandPreview;
        plugin->setState(base);
        insp->refresh();
        QCheckBox* box = insp->toggle(c.box);
        ASSERT_TRUE(box) << c.box;
        // Shows that the click to come is a tick and that refresh() really cleared the box after
        // the previous case.
        EXPECT_FALSE(box->isChecked()) << c.box;
        box->click();
        const VideoTrackingState now = plugin->state();
        EXPECT_TRUE(c.took(now)) << box->objectName().toStdString();
        // Fails a case whose took is already true for the base state and so proves nothing.
        EXPECT_NE(now, base) << box->objectName().toStdString();
        if (c.tap) {
            EXPECT_TRUE(PLTapSend::findTapNamed(QString::fromLatin1(c.tap))) << c.tap;
        }
        // The edit is in the plugin's own snapshot.
        EXPECT_EQ(VideoTrackingState::createWithSnapshot(plugin->createLocalPresetSnapshot().value("kVideoAnalysisState").toMap()), now)
            << box->objectName().toStdString();
        // The second click must restore the base exactly, with no other field changed on the way,
        // and take the tap away again.
        box->click();
        EXPECT_EQ(plugin->state(), base) << box->objectName().toStdString();
        if (c.tap) {
            EXPECT_FALSE(PLTapSend::findTapNamed(QString::fromLatin1(c.tap))) << c.tap;
        }
    }
}

TEST_F(VideoTrackingInspTest, SlidersStoreTheNearestWholeNumber)
{
    struct Case {
        Insp::Slider slider;
        double value;
        int32_t stored;
        // A pointer to member lets one loop read a different field for each case.
        int32_t VideoTrackingState::*field;
    };
    // Halves go up: 0.5 becomes 1 and 20.5 becomes 21, where rounding halves to even would give 0
    // and 20. 2.49 stays at 2, so values are not simply rounded up either.
    const Case cases[] = {
        {Insp::HandCount, 3.5, 4, &VideoTrackingState::handDetectMaxCount},
        {Insp::HandCount, 2.49, 2, &VideoTrackingState::handDetectMaxCount},
        {Insp::HumanStickiness, 0.5, 1, &VideoTrackingState::humanDetectStickiness},
        {Insp::HumanStickiness, 0, 0, &VideoTrackingState::humanDetectStickiness},
        {Insp::FaceStickiness, 20.5, 21, &VideoTrackingState::faceDetectStickiness},
    };
    for (const Case& c : cases) {
        // Called directly because a QSlider holds whole numbers and could not deliver 3.5.
        insp->sliderUsed(c.slider, c.value);
        EXPECT_EQ(plugin->state().*c.field, c.stored) << c.slider << " " << c.value;
    }
    // The last hand count in the table was 2.49, stored as 2; the stickiness cases after it must
    // not disturb the field.
    EXPECT_EQ(insp->handCountField()->text(), "2");
    // NaN changes nothing.
    const auto before = plugin->state();
    // Converting NaN to an integer is undefined in C++, so it has to be turned away before the
    // rounding.
    insp->sliderUsed(Insp::HandCount, std::nan(""));
    EXPECT_EQ(plugin->state(), before);
    // Dragging the real slider is the same action.
    insp->slider(Insp::HandCount)->setValue(5);
    EXPECT_EQ(plugin->state().handDetectMaxCount, 5);
    EXPECT_EQ(insp->handCountField()->text(), "5");
}

TEST_F(VideoTrackingInspTest, PopUpsSetTheModesAndRefreshShowsTheSettings)
{
    insp->popUp(Insp::HandChirality)->selectItemAtIndex(1, true);
    insp->popUp(Insp::MaskQuality)->selectItemAtIndex(2, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(plugin->state().handDetectChirality, 1);
    EXPECT_EQ(plugin->state().humanMaskQuality, 2u);

    // A preset load changes the settings under the inspector: it shows them at its next refresh.
    VideoTrackingState s;
    // The mode values differ from those just picked: chirality goes from 1 to 2 and mask quality
    // from 2 to 0, so a stale pop-up would show.
    s.faceDetectEnabled = true;
    s.faceDetectStickiness = 30;
    s.handDetectMaxCount = 6;
    s.handDetectChirality = 2;
    s.humanMaskQuality = 0;
    plugin->loadLocalPresetSnapshot({{"kVideoAnalysisState", s.createSnapshot()}});
    // Loading only marks the inspector as out of date; the controls change at the refresh() that
    // follows.
    EXPECT_TRUE(insp->needsRefresh());
    insp->refresh();
    EXPECT_TRUE(insp->toggle(Insp::FaceDetect)->isChecked());
    EXPECT_FALSE(insp->toggle(Insp::HumanDetect)->isChecked());
    EXPECT_EQ(insp->slider(Insp::FaceStickiness)->value(), 30);
    EXPECT_EQ(insp->handCountField()->text(), "6");
    EXPECT_EQ(insp->popUp(Insp::HandChirality)->titleOfSelectedItem(), "Right");
    EXPECT_EQ(insp->popUp(Insp::MaskQuality)->titleOfSelectedItem(), "Accurate");
    // Showing is not editing.
    EXPECT_EQ(plugin->state(), s);

    // Uninspected, the controls reach nothing.
    plugin->setInspected(false);
    // Both ways in are tried, a real click and a direct sliderUsed call. Either would show in the
    // state, as human detection is off and the hand count is 6, not 1.
    EXPECT_FALSE(insp->firstInspectedObject());
    insp->toggle(Insp::HumanDetect)->click();
    insp->sliderUsed(Insp::HandCount, 1);
    EXPECT_EQ(plugin->state(), s);
}
