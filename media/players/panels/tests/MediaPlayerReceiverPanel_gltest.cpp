/*
 * Shows a receiver's tap name and audio choice in its panel and follows changes made on the
 * player. The two update differently: the pop-up shares the player's item and follows at once,
 * while the label is read again only when the test calls refreshLabel.
 */
#include "media/players/panels/MediaPlayerReceiverPanel.h"

#include "media/players/MediaPlayerReceiver.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(MediaPlayerReceiverPanel, ShowsTheTapNameAndTheAudioChoice)
{
    UIItemsSetUp::classSetUp();
    auto player = MediaPlayerReceiver::create();
    {
        // The panel lives in this inner scope so that it is destroyed before the player is shut
        // down.
        MediaPlayerReceiverPanel panel(player);
        panel.refreshLabel();
        EXPECT_EQ(panel.currentLabel()->text(), "<No Src>");
        ASSERT_EQ(panel.audioSourcePopUpButton()->myObject(), player->audioSourcePopUpButton());
        ASSERT_EQ(panel.audioSourceChannelsPopUpButton()->myObject(), player->audioSourceChannelsPopUpButton());
        EXPECT_EQ(panel.audioSourcePopUpButton()->titleOfSelectedItem(), "Default");

        player->setAudioSourceValue(QStringLiteral("No Audio"));
        EXPECT_EQ(panel.audioSourcePopUpButton()->titleOfSelectedItem(), "No Audio");
        player->setReceiverLabel(QStringLiteral("Layer 2"), true);
        panel.refreshLabel();
        EXPECT_EQ(panel.currentLabel()->text(), "Layer 2");
        EXPECT_FALSE(player->showInputButtonHidden());
    }
    player->prepareToBeDeleted();
}
