// The transport's class-wide button images: every button wears its resource image tinted from
// the theme, and a theme edit tints them again for every transport.
#include "media/players/PLTransportControls.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QColor strongest(const QImage& strip, int tile)
{
    // The most covered pixel of the tile: the glyph's colour.
    const int w = strip.width() / 3;
    QColor best;
    int alpha = -1;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = tile * w; x < (tile + 1) * w; ++x)
            if (const QColor c = strip.pixelColor(x, y); c.alpha() > alpha) {
                alpha = c.alpha();
                best = c;
            }
    return best;
}

void postRedraw() { NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kButtons)); }

} // namespace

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
    const QVariantMap leaf = ButtonUIObject::buttonColorDict().value("unselected").toMap().value("unsync").toMap();
    const auto themeColor = [&leaf](const char* key) { return leaf.value(key).toMap().value("NSColor").value<QColor>(); };
    const QImage pause = a->pauseButton()->allocSafelyGetImgTiles();
    EXPECT_EQ(strongest(pause, 0).rgb(), themeColor("offFontAttribs").rgb());
    EXPECT_EQ(strongest(pause, 1).rgb(), themeColor("transitionFontAttribs").rgb());
    EXPECT_EQ(strongest(pause, 2).rgb(), themeColor("onFontAttribs").rgb());

    // A new off colour reaches both transports' buttons.
    const QVariantMap saved = ThemeColorStore::buttonColorDict();
    QVariantMap& theme = ThemeColorStore::buttonColorDict();
    QVariantMap half = theme.value("unselected").toMap();
    QVariantMap edited = half.value("unsync").toMap();
    QVariantMap attribs = edited.value("offFontAttribs").toMap();
    const QColor fresh(12, 34, 56);
    attribs.insert("NSColor", fresh);
    edited.insert("offFontAttribs", attribs);
    half.insert("unsync", edited);
    theme.insert("unselected", half);
    postRedraw();
    for (const auto& t : {a, b})
        EXPECT_EQ(strongest(t->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), fresh.rgb());

    // A transport torn down keeps what it had.
    b->prepareToBeDeleted();
    ThemeColorStore::buttonColorDict() = saved;
    postRedraw();
    EXPECT_EQ(strongest(a->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), themeColor("offFontAttribs").rgb());
    EXPECT_EQ(strongest(b->pauseButton()->allocSafelyGetImgTiles(), 0).rgb(), fresh.rgb());
    a->prepareToBeDeleted();
}
