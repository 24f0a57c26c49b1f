// The two-channel mixer against real layers: the crossfade through the layers' opacity sliders,
// Cut, timed fades on a scripted clock, Auto Fade on a layer's new clip, the published nodes and
// their rename, the receiver path check, and the snapshot round trip.
#include "plugins/timing/TwoChannelMixer.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/timing/TCMOptionsController.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/tests/LayerTestFixture.h"
#include "plugins/timing/TCMOptionsInsp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"

#include <gtest/gtest.h>

namespace {

// Two layers and a mixer whose taps name them. Each mixer made with makeMixer() reads the time
// from the fixture's now, so a test decides how much of a fade has passed when it calls
// fadeTimerCallback(). The mixers list holds each one, second mixers included, until TearDown()
// has prepared it for deletion.
class TwoChannelMixerTest : public LayerFixture {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        TwoChannelMixer::classSetUp();
    }
    void SetUp() override
    {
        LayerFixture::SetUp();
        left = makeLayer(QStringLiteral("Left One"));
        right = makeLayer(QStringLiteral("Right One"));
        mixer = makeMixer();
        // A tap finds its layer by name, so these strings must match the ones given to makeLayer()
        // above.
        mixer->leftTap()->setName(QStringLiteral("Left One"));
        mixer->rightTap()->setName(QStringLiteral("Right One"));
    }
    void TearDown() override
    {
        // The mixers are prepared for deletion before LayerFixture::TearDown() runs. The mixer
        // member still holds its object after clear(), so dropping the list alone would not end
        // it.
        for (const auto& m : mixers)
            m->prepareToBeDeleted();
        mixers.clear();
        // A test that renames its mixer leaves nodes under /Fader, the others under /TCM. The
        // address space outlives the fixture, so both are cleared for the next test, which expects
        // its mixer to be named TCM again.
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/TCM"));
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/Fader"));
        LayerFixture::TearDown();
    }
    TwoChannelMixer::Ptr makeMixer()
    {
        auto m = TwoChannelMixer::create();
        m->setClockForTests([this] { return now; });
        mixers.append(m);
        return m;
    }
    static double opacity(const std::shared_ptr<Layer>& layer) { return layer->compController()->alphaItem()->doubleValue(); }
    void setX(double x) { mixer->crossfadeSlider()->setDoubleValue(x, true); }
    // The buttons and the fade-time slider fire on main, through the event loop.
    static void settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<Layer> left, right;
    TwoChannelMixer::Ptr mixer;
    QList<TwoChannelMixer::Ptr> mixers;
    double now = 100.0;
};

TEST_F(TwoChannelMixerTest, PicksLayersByTheirTapsAndCrossfadesTheirOpacitySliders)
{
    EXPECT_EQ(mixer->pluginName(), QStringLiteral("TCM"));
    // The pop-ups list the layers' outputs and pick by them.
    mixer->leftTap()->setName(QString());
    auto other = makeMixer();
    // Picking by title goes through the pop-up, whereas the fixture sets the tap's name directly.
    // The choice takes effect through the event loop, hence settle() before the checks.
    other->leftLayerButton()->selectItemWithTitle(QStringLiteral("Right One"), true);
    settle();
    EXPECT_EQ(other->leftLayer(), right);
    EXPECT_EQ(other->leftLayerButton()->titleOfSelectedItem(), QStringLiteral("Right One"));
    EXPECT_EQ(other->rightLayerButton()->indexOfItemWithTitle(QStringLiteral("Right One (Pre-FX)")), -1);
    mixer->leftTap()->setName(QStringLiteral("Left One"));
    EXPECT_EQ(mixer->leftLayer(), left);
    EXPECT_EQ(mixer->rightLayer(), right);
    // The new curves: the left layer alone at 0, the right alone at 1.
    struct Case {
        double x, left, right;
        bool buttons;
    };
    // With the default curves left is 1 - x and right is x, so 0.25 gives 0.75 and 0.25. The
    // buttons show the side: 0.5 already counts as right, 0.49 as left. The order of the cases
    // makes them switch at each step.
    for (const Case c : {Case{0.0, 1.0, 0.0, false}, Case{1.0, 0.0, 1.0, true}, Case{0.25, 0.75, 0.25, false},
                         Case{0.5, 0.5, 0.5, true}, Case{0.49, 0.51, 0.49, false}}) {
        SCOPED_TRACE(c.x);
        setX(c.x);
        EXPECT_NEAR(opacity(left), c.left, 1e-6);
        EXPECT_NEAR(opacity(right), c.right, 1e-6);
        EXPECT_EQ(mixer->cutButton()->boolValue(), c.buttons);
        EXPECT_EQ(mixer->fadeButton()->boolValue(), c.buttons);
    }
    // The curves shape the law: the left layer out by the middle.
    mixer->leftFadeCurve()->addNodeAtPoint(QPointF(0.5, 0.0));
    mixer->leftFadeCurve()->sortPointsArray();
    // The left curve now falls from 1 at 0 to 0 at 0.5, so at 0.3 it gives 1 - 0.3 / 0.5 = 0.4.
    // The right curve is untouched and still gives 0.3.
    setX(0.3);
    EXPECT_NEAR(opacity(left), 0.4, 1e-6);
    EXPECT_NEAR(opacity(right), 0.3, 1e-6);
}

TEST_F(TwoChannelMixerTest, CutJumpsToASideAndStopsAFade)
{
    mixer->setFadeDuration(2.0);
    mixer->startFadeTo(1.0);
    ASSERT_TRUE(mixer->fading());
    mixer->cutButton()->setBoolValue(true, true);
    settle();
    EXPECT_FALSE(mixer->fading());
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 1.0);
    EXPECT_NEAR(opacity(left), 0.0, 1e-6);
    EXPECT_NEAR(opacity(right), 1.0, 1e-6);
    // The button's state names the side: on is right (1.0), off is left (0.0). The Fade button
    // follows the position, so it reads off after this cut although it was not pressed.
    mixer->cutButton()->setBoolValue(false, true);
    settle();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 0.0);
    EXPECT_NEAR(opacity(left), 1.0, 1e-6);
    EXPECT_FALSE(mixer->fadeButton()->boolValue());
}

TEST_F(TwoChannelMixerTest, FadesLinearlyOnTheClockAndStopsAtTheEnvelope)
{
    setX(0.2);
    mixer->setFadeDuration(2.0);
    mixer->startFadeTo(1.0);
    // Half of the two seconds has passed: 0.2 + (1.0 - 0.2) * 0.5 = 0.6, and the layers follow at
    // 0.4 and 0.6.
    now += 1.0;
    mixer->fadeTimerCallback();
    EXPECT_NEAR(mixer->crossfadeValue(), 0.6, 1e-6);
    EXPECT_NEAR(opacity(left), 0.4, 1e-6);
    EXPECT_NEAR(opacity(right), 0.6, 1e-6);
    EXPECT_TRUE(mixer->fading());
    // The clock now stands 2.5 s after the start of a 2 s fade. The progress is held at the end,
    // so the value lands on 1.0 instead of running past it, and the fade stops.
    now += 1.5;
    mixer->fadeTimerCallback();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 1.0);
    EXPECT_FALSE(mixer->fading());

    // The Fade button fades back; an envelope maximum below the target ends a fade early.
    mixer->crossfadeSlider()->setMaxEnv(0.8, false);
    setX(0.2);
    mixer->startFadeTo(1.0);
    now += 1.5;   // 0.2 + 0.8 * 0.75 = 0.8
    mixer->fadeTimerCallback();
    EXPECT_NEAR(mixer->crossfadeValue(), 0.8, 1e-6);
    EXPECT_FALSE(mixer->fading());

    // No fade time: the target at the first tick.
    mixer->setFadeDuration(0.0);
    // Off means a fade to the left. The button only starts it; the tick then reaches 0.0 with now
    // unchanged, so a duration of zero must not be used as a divisor.
    mixer->fadeButton()->setBoolValue(false, true);
    settle();
    ASSERT_TRUE(mixer->fading());
    mixer->fadeTimerCallback();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 0.0);
    EXPECT_FALSE(mixer->fading());
}

TEST_F(TwoChannelMixerTest, AutoFadeFollowsANewClipOnEitherLayerButNotDuringAPreset)
{
    // The layer goes along as the notification's sender, and the mixer tells left from right by
    // it.
    const auto trigger = [](const std::shared_ptr<Layer>& layer) {
        NotificationCenter::defaultCenter().post(LayerTriggerNotification, layer.get());
    };
    trigger(right);
    EXPECT_FALSE(mixer->fading()) << "Auto Fade is off";
    mixer->autoFadeButton()->setBoolValue(true, true);
    settle();
    mixer->setFadeDuration(0.0);
    trigger(right);
    ASSERT_TRUE(mixer->fading());
    mixer->fadeTimerCallback();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 1.0);
    trigger(left);
    mixer->fadeTimerCallback();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 0.0);

    // The same layer on both sides goes left.
    mixer->rightTap()->setName(QStringLiteral("Left One"));
    setX(1.0);
    trigger(left);
    mixer->fadeTimerCallback();
    EXPECT_DOUBLE_EQ(mixer->crossfadeValue(), 0.0);

    // While a preset is applied the layers keep their opacity and triggers start nothing.
    mixer->rightTap()->setName(QStringLiteral("Right One"));
    // This sets the left layer to 1.0. Inside the preset, setX(1.0) would otherwise take it to
    // 0.0, so a reading of still 1.0 shows that the slider moved without writing to the layer.
    setX(0.0);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetStartNotification"));
    trigger(right);
    EXPECT_FALSE(mixer->fading());
    setX(1.0);
    EXPECT_NEAR(opacity(left), 1.0, 1e-6);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
    setX(0.9);
    EXPECT_NEAR(opacity(left), 0.1, 1e-6);
}

TEST_F(TwoChannelMixerTest, PublishesItsThreeNumbersAndMovesThemWithItsName)
{
    const auto x = listen(QStringLiteral("/TCM/crossfader"));
    const auto l = listen(QStringLiteral("/TCM/leftOpacity"));
    const auto r = listen(QStringLiteral("/TCM/rightOpacity"));
    setX(0.25);
    ASSERT_FALSE(x->taken().isEmpty());
    EXPECT_FLOAT_EQ(x->taken().last(), 0.25f);
    EXPECT_FLOAT_EQ(l->taken().last(), 0.75f);
    EXPECT_FLOAT_EQ(r->taken().last(), 0.25f);

    // The rename must move the same node object, not make a new one: a listener attached under
    // /TCM keeps receiving, as the 0.5 read through x below shows.
    const auto node = mixer->nodes().crossfadeNode();
    mixer->setPluginName(QStringLiteral("Fader"));
    const auto& space = OSCAddressSpace::mainAddressSpace();
    EXPECT_EQ(space->findNodeForAddress(QStringLiteral("/Fader/crossfader")), node);
    EXPECT_EQ(mixer->nodes().crossfadeNode(), node);
    EXPECT_EQ(space->findNodeForAddress(QStringLiteral("/TCM")), nullptr);
    setX(0.5);
    EXPECT_FLOAT_EQ(x->taken().last(), 0.5f);

    // No control of the mixer listens to its own crossfader.
    const QString own = QStringLiteral("/Fader/crossfader");
    EXPECT_FALSE(mixer->isReceiverPathSafe(nullptr, own, nullptr));
    EXPECT_TRUE(mixer->isReceiverPathSafe(nullptr, QStringLiteral("/OSC/x"), nullptr));
    // The refusal has to reach a control's own check too, so it is asked through the Cut button's
    // UI object as well. A button listening to the crossfader it moves would close a loop.
    const auto cut = std::dynamic_pointer_cast<ButtonUIObject>(mixer->cutButton()->buttonUIObject());
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(cut->receiverIsPathSafe(nullptr, own));
    EXPECT_TRUE(cut->receiverIsPathSafe(nullptr, QStringLiteral("/OSC/x")));
}

TEST_F(TwoChannelMixerTest, SnapshotRoundTrip)
{
    mixer->leftFadeCurve()->addNodeAtPoint(QPointF(0.5, 0.0));
    mixer->leftFadeCurve()->sortPointsArray();
    setX(0.3);
    mixer->autoFadeButton()->setBoolValue(true, true);
    settle();
    const auto opts = mixer->optionsController();
    opts->setMaxFadeDuration(5.0);
    opts->fadeTimeSlider()->setValueWithRangedValue(2.5, true);
    settle();
    opts->setAudioFlag(false);
    EXPECT_DOUBLE_EQ(mixer->fadeDuration(), 2.5);
    const QVariantMap snap = mixer->createSnapshot();
    const QVariantMap state = snap.value(QStringLiteral("state")).toMap();
    for (const char* key : {"x", "cut", "fade", "LT", "RT", "opts", "autoxb", "left", "right"})
        EXPECT_TRUE(state.contains(QLatin1String(key))) << key;
    EXPECT_EQ(state.value(QStringLiteral("opts")).toMap().value(QStringLiteral("audio")), QVariant(false));

    // Renaming the first mixer frees TCM, so the second takes that name and does not share
    // addresses with the first.
    mixer->setPluginName(QStringLiteral("Fader"));
    auto other = makeMixer();
    ASSERT_EQ(other->pluginName(), QStringLiteral("TCM"));
    QVariantMap load = snap;
    load.insert(QStringLiteral("RestContent"), true);
    other->loadSnapshot(load);
    settle();
    EXPECT_EQ(other->leftLayer(), left);
    EXPECT_EQ(other->rightLayer(), right);
    EXPECT_NEAR(other->crossfadeValue(), 0.3, 1e-6);
    // The loaded left curve falls to 0 at 0.5, so it gives 0.5 at 0.25, where a default curve
    // would give 0.75. The right one has no extra node and gives 0.25.
    EXPECT_NEAR(other->leftFadeCurve()->evaluateAtTime(0.25), 0.5, 1e-6);
    EXPECT_NEAR(other->rightFadeCurve()->evaluateAtTime(0.25), 0.25, 1e-6);
    EXPECT_TRUE(other->autoFadeButton()->boolValue());
    EXPECT_DOUBLE_EQ(other->optionsController()->maxFadeDuration(), 5.0);
    EXPECT_NEAR(other->fadeDuration(), 2.5, 1e-6);
    EXPECT_FALSE(other->optionsController()->audioFlag());
    EXPECT_NE(other->nodes().crossfadeNode(), nullptr);
    // Auto Fade came back on with it.
    other->setFadeDuration(0.0);
    // fading() is read without a tick, because a tick with no fade time would already end the
    // fade.
    NotificationCenter::defaultCenter().post(LayerTriggerNotification, right.get());
    EXPECT_TRUE(other->fading());

    // Older options: audio fading on, at most 10 s; an older Auto Fade state as a number.
    other->optionsController()->loadSnapshot({});
    EXPECT_TRUE(other->optionsController()->audioFlag());
    EXPECT_DOUBLE_EQ(other->optionsController()->maxFadeDuration(), 10.0);
    // Auto Fade is on at this point, so reading it as off shows that the numeric key was used.
    other->loadLocalPresetSnapshot({{QStringLiteral("autox"), 0}}, false);
    EXPECT_FALSE(other->autoFadeButton()->boolValue());
}

} // namespace

namespace {

TEST_F(TwoChannelMixerTest, InspectedOptionsShowTheCurvesTheFadeTimeAndTheAudioSwitch)
{
    const auto insp = TCMOptionsController::sharedInspector();
    ASSERT_NE(insp, nullptr);
    ASSERT_NE(insp->fadeDurationField(), nullptr) << "the inspector's panel";
    mixer->setInspected(true);
    const auto opts = mixer->optionsController();
    ASSERT_TRUE(opts->inspected());
    EXPECT_EQ(opts->fadeTimeSlider()->parentWidget(), insp->sliderHost());
    EXPECT_EQ(insp->waveformsForView(nullptr), (QList<std::shared_ptr<PLWaveform>>{mixer->leftFadeCurve(), mixer->rightFadeCurve()}));
    // The inspector's time is the crossfader position. Moving it marks the curve view for a
    // refresh, and refresh() clears the mark.
    setX(0.75);
    EXPECT_DOUBLE_EQ(insp->timeForWaveform(nullptr), 0.75);
    EXPECT_TRUE(insp->waveformViewNeedsRefresh());
    insp->refresh();
    EXPECT_FALSE(insp->waveformViewNeedsRefresh());
    EXPECT_EQ(insp->fadeDurationField()->stringValue(), QLocale().toString(10.0, 'f', 1));

    // A typed maximum rescales the fade time; text that is no number changes nothing.
    insp->fadeDurationField()->setStringValue(QStringLiteral("5"));
    // The test calls the field's handler itself after setting the text. The fade time ends at a
    // tenth of the new maximum: 0.5 of 5.
    insp->textFieldUsed();
    EXPECT_DOUBLE_EQ(opts->maxFadeDuration(), 5.0);
    EXPECT_NEAR(mixer->fadeDuration(), 0.5, 1e-9);
    // A negative number and zero are refused along with plain text: a maximum must be above zero.
    for (const char* bad : {"fast", "-2", "0"}) {
        insp->fadeDurationField()->setStringValue(QLatin1String(bad));
        insp->textFieldUsed();
        EXPECT_DOUBLE_EQ(opts->maxFadeDuration(), 5.0) << bad;
    }
    insp->fadeAudioToggle()->setChecked(false);
    insp->fadeAudioToggleUsed();
    EXPECT_FALSE(opts->audioFlag());

    mixer->setInspected(false);
    EXPECT_FALSE(opts->inspected());
    // The slider is handed back without a parent, so deleting the host widget cannot delete it.
    // With nothing inspected the inspector answers -1.0 for the time and an empty list of curves.
    EXPECT_EQ(opts->fadeTimeSlider()->parentWidget(), nullptr);
    EXPECT_DOUBLE_EQ(insp->timeForWaveform(nullptr), -1.0);
    EXPECT_TRUE(insp->waveformsForView(nullptr).isEmpty());
}

} // namespace
