// The movie transport panel shows the player's own items: what the player does reaches the
// controls, and a control used in the panel drives the player.
#include "media/players/panels/MediaPlayerAVFPanel.h"

#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/tests/MoviePlayerTestKit.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace movietest;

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
    h->finish(*rig.player, f->filePath());
    EXPECT_DOUBLE_EQ(panel->timeSlider()->myObject()->maxRange(), 20) << "the load reaches the shown slider";

    panel->loopModePopUpButton()->selectItemAtIndex(1, true);
    EXPECT_EQ(h->lastLoopMode, 1);
    panel->rateSlider()->myObject()->setValueWithRangedValue(2, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 2);

    // Without its panel the player keeps its transport.
    panel.reset();
    rig.player->renderUpkeep();
    rig.player->reverseButton()->setIntValue(1, true);
    EXPECT_DOUBLE_EQ(h->lastRate, -2);
}
