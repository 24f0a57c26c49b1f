// The file player's own button images: the eject button wears the eject image tinted with its
// colours, the layer audio's mute button the movie player's mute image, and a theme edit tints
// both again.
#include "media/players/FilePlayer.h"

#include "media/players/tests/ButtonTints.h"

#include <gtest/gtest.h>

using namespace ButtonTints;

TEST(FilePlayerButtonImages, EjectAndMuteWearTheirTintedImagesAndAThemeEditTintsThemAgain)
{
    const auto player = FilePlayer::create();
    const auto eject = std::dynamic_pointer_cast<ButtonUIObject>(player->ejectButton());
    const auto mute = player->audioController()->muteButton();
    ASSERT_TRUE(eject && mute);
    for (const auto& button : {eject, mute}) {
        SCOPED_TRACE(button->title().toStdString());
        const QImage strip = button->allocSafelyGetImgTiles();
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(button->imgTileSize(), QSizeF(36, 24)) << "a third of the strip's width, its whole height";
        EXPECT_EQ(strongest(strip, 0).rgb(), themeColor("offFontAttribs").rgb());
        EXPECT_EQ(strongest(strip, 2).rgb(), themeColor("onFontAttribs").rgb());
    }
    // Muted, the speaker loses its waves (tile x 23 to 29).
    const QImage muteStrip = mute->allocSafelyGetImgTiles();
    EXPECT_GT(muteStrip.pixelColor(24, 12).alpha(), 200);
    EXPECT_EQ(muteStrip.pixelColor(2 * 36 + 24, 12).alpha(), 0);

    const QColor fresh(12, 34, 56);
    const QVariantMap saved = editOffColor(fresh);
    for (const auto& button : {eject, mute}) {
        SCOPED_TRACE(button->title().toStdString());
        EXPECT_EQ(strongest(button->allocSafelyGetImgTiles(), 0).rgb(), fresh.rgb());
    }
    restoreTheme(saved);
    EXPECT_EQ(strongest(eject->allocSafelyGetImgTiles(), 0).rgb(), themeColor("offFontAttribs").rgb());
    player->prepareToBeDeleted();
}
