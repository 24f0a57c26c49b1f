// The transport's class-wide button images: every button wears its resource image tinted from
// the theme, and a theme edit tints them again for every transport.
#include "media/players/PLTransportControls.h"

#include "media/players/tests/ButtonTints.h"

#include <gtest/gtest.h>

using namespace ButtonTints;

TEST(TransportButtonImages, EachButtonWearsItsTintedImageAndAThemeEditTintsItAgain)
{
    const auto a = PLTransportControls::create([] { return 0.0; });
    const auto b = PLTransportControls::create([] { return 0.0; });
    const auto buttons = [](const PLTransportControls& t) {
        return std::vector<std::shared_ptr<ButtonUIObject>>{t.reverseButton(), t.pauseButton(), t.jumpBackButton(),
                                                            t.jumpFwdButton(), t.quantizeButton(), t.syncButton()};
    };
    for (const auto& button : buttons(*a)) {
        SCOPED_TRACE(button->title().toStdString());
        const QImage strip = button->allocSafelyGetImgTiles();
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(button->imgTileSize(), QSizeF(36, 24)) << "a third of the strip's width, its whole height";
    }
    const QImage pause = a->pauseButton()->allocSafelyGetImgTiles();
    EXPECT_EQ(strongest(pause, 0).rgb(), themeColor("offFontAttribs").rgb());
    EXPECT_EQ(strongest(pause, 1).rgb(), themeColor("transitionFontAttribs").rgb());
    EXPECT_EQ(strongest(pause, 2).rgb(), themeColor("onFontAttribs").rgb());

    // A new off colour reaches both transports' buttons.
    const QColor fresh(12, 34, 56);
    const QVariantMap saved = editOffColor(fresh);
    for (const auto& t : {a, b})
        EXPECT_EQ(strongest(t->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), fresh.rgb());

    // A transport torn down keeps what it had.
    b->prepareToBeDeleted();
    restoreTheme(saved);
    EXPECT_EQ(strongest(a->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), themeColor("offFontAttribs").rgb());
    EXPECT_EQ(strongest(b->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), fresh.rgb());
    a->prepareToBeDeleted();
}
