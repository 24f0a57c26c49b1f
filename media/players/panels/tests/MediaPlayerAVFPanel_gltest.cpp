// The movie transport panel shows the player's own items: what the player does reaches the
// controls, and a control used in the panel drives the player.
#include "media/players/panels/MediaPlayerAVFPanel.h"

#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/tests/MoviePlayerTestKit.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace movietest;

// Drives a movie player and its transport panel as a pair and checks both directions: what the
// player sets appears in the controls, and what is done to a control reaches the object the rig
// made for the load, which records the last rate, loop mode and scratch times. Panel and player
// share the same item objects, so a change made on either side needs no copying. The later tests
// send real mouse events to the scratch slider and type into the measure field. A file has to be
// loaded through the rig before those records mean anything.
TEST(MediaPlayerAVFPanel, TheControlsShowThePlayersItemsAndDriveIt)
{
    UIItemsSetUp::classSetUp();
    Rig rig;
    auto panel = std::make_unique<MediaPlayerAVFPanel>(rig.player);
    ASSERT_EQ(panel->timeSlider()->myObject(), rig.player->timeSlider());
    ASSERT_EQ(panel->rateSlider()->myObject(), rig.player->rateSlider());
    ASSERT_EQ(panel->playPauseButton()->myObject(), rig.player->playPauseButton());
    ASSERT_EQ(panel->loopModePopUpButton()->myObject(), rig.player->loopModePopUpButton());
    EXPECT_EQ(panel->loopModePopUpButton()->titleOfSelectedItem(), "Loop");
    EXPECT_EQ(panel->playPauseButton()->title(), "Pause");

    const auto f = rig.file("a.mov");
    rig.load(f);
    auto h = rig.made.back();
    h->durationValue = 20;
    // The duration is set before finish reports the load, because the slider's maximum is expected
    // to be 20 as soon as this returns.
    h->finish(*rig.player, f->filePath());
    EXPECT_DOUBLE_EQ(panel->timeSlider()->myObject()->maxRange(), 20) << "the load reaches the shown slider";

    panel->loopModePopUpButton()->selectItemAtIndex(1, true);
    EXPECT_EQ(h->lastLoopMode, 1);
    panel->rateSlider()->myObject()->setValueWithRangedValue(2, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 2);

    // Without its panel the player keeps its transport.
    panel.reset();
    rig.player->renderUpkeep();
    // Reversing keeps the speed of 2 chosen earlier through the panel and flips its sign, so the
    // rate becomes -2 although the panel is gone.
    rig.player->reverseButton()->setIntValue(1, true);
    EXPECT_DOUBLE_EQ(h->lastRate, -2);
}

namespace {

void mouse(QWidget* w, QEvent::Type type, double x)
{
    // A release reports no button held any more, as Qt does for a real one; a press or a move
    // reports the left button down.
    QMouseEvent e(type, QPointF(x, 5), w->mapToGlobal(QPointF(x, 5)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(MediaPlayerAVFPanel, DraggingTheScratchSliderScratchesByTheSensitivity)
{
    UIItemsSetUp::classSetUp();
    Rig rig;
    auto panel = std::make_unique<MediaPlayerAVFPanel>(rig.player);
    ASSERT_EQ(panel->scratchSlider()->myObject(), rig.player->scratchSlider());
    ASSERT_NE(panel->waveformView(), nullptr) << "the waveform is shown behind the time slider";
    const auto h = rig.play(rig.file("a.mov"));
    auto& defaults = UserDefaults::standardUserDefaults();
    struct Case {
        QVariant sensitivity;
        double pixelsPerSecond;
    };
    // A sensitivity of 0 needs 90 pixels for one second and 2 needs 360; an empty value and 7 both
    // come out at 180.
    for (const Case& c : {Case{{}, 180}, Case{qint64(0), 90}, Case{qint64(2), 360}, Case{qint64(7), 180}}) {
        SCOPED_TRACE(c.pixelsPerSecond);
        defaults.setObject(c.sensitivity, "MirxScratchSensitivity");
        // Every pass starts again from 3 seconds, since the pass before it dragged the time back
        // to 0.
        rig.player->timeSlider()->setValueWithRangedValue(3, false);
        auto* s = panel->scratchSlider();
        mouse(s, QEvent::MouseButtonPress, 10);
        EXPECT_TRUE(h->scratching);
        // With 180 pixels per second, moving 180 pixels from the press at 10 adds one second, so 3
        // becomes 4.
        mouse(s, QEvent::MouseMove, 10 + c.pixelsPerSecond);
        ASSERT_FALSE(h->scratchTimes.empty());
        EXPECT_NEAR(h->scratchTimes.back(), 4, 1e-9) << "one second further";
        EXPECT_NEAR(rig.player->timeSlider()->rangedValue(), 4, 1e-9);
        // This lies 100 seconds to the left of the press, so the time would be -97 if it were not
        // held at 0.
        mouse(s, QEvent::MouseMove, 10 - 100 * c.pixelsPerSecond);
        EXPECT_NEAR(h->scratchTimes.back(), 0, 1e-9) << "held to the in point";
        mouse(s, QEvent::MouseButtonRelease, 0);
        EXPECT_FALSE(h->scratching) << "the player has its playhead back";
    }
    // The standard defaults are shared by the whole process, so the last value, 7, would otherwise
    // reach later tests.
    defaults.removeObjectForKey("MirxScratchSensitivity");
}

TEST(MediaPlayerAVFPanel, TheMeasureFieldShowsAndSetsThePlayersCount)
{
    UIItemsSetUp::classSetUp();
    Rig rig;
    auto panel = std::make_unique<MediaPlayerAVFPanel>(rig.player);
    rig.play(rig.file("a.mov"));
    rig.player->setDurationInMeasures(6);
    EXPECT_EQ(panel->durationInMeasuresTextField()->stringValue(), "6.0");
    EXPECT_EQ(panel->syncUnitsLabel()->stringValue(), "M:");
    panel->durationInMeasuresTextField()->setText("4*2");
    // Setting the text does not end an edit, so the signal is emitted by hand. The player then
    // gets the product, 8, and the field is rewritten as 8.0.
    emit panel->durationInMeasuresTextField()->editingFinished();
    EXPECT_DOUBLE_EQ(rig.player->durationInMeasures(), 8);
    EXPECT_EQ(panel->durationInMeasuresTextField()->stringValue(), "8.0");
}
