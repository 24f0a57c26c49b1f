// Button image tiles: black-and-white strips tinted per tile, the theme's four states as a
// dictionary of strips, what the item keeps of a strip and which strip its selection picks.
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Three 2x1 tiles: an opaque white pixel and a half-covered grey one in each.
QImage bwStrip()
{
    QImage strip(6, 1, QImage::Format_ARGB32);
    for (int t = 0; t < 3; ++t) {
        strip.setPixel(2 * t, 0, qRgba(255, 255, 255, 255));
        // Lightness and alpha both at 128 let the tests tell whether the two are multiplied: 128 *
        // 128 / 255 is about 64.
        strip.setPixel(2 * t + 1, 0, qRgba(128, 128, 128, 128));
    }
    return strip;
}

QColor fontColor(const QVariantMap& leaf, const char* key)
{
    // A missing key at either level yields an invalid QColor rather than an error.
    return leaf.value(key).toMap().value("NSColor").value<QColor>();
}

} // namespace

TEST(ButtonImageTiles, EachTileTakesItsColourByTheLightnessAndAlphaOfItsPixels)
{
    // The three colours differ in their channels, so a swapped tile is noticed. The transition
    // colour is half transparent to show that a colour's own alpha counts too.
    const QColor off(200, 0, 0), transition(0, 0, 200, 128), on(0, 200, 0);
    const QImage tinted = tintBWImageTileWithColors(bwStrip(), off, transition, on);
    ASSERT_EQ(tinted.size(), QSize(6, 1));
    struct Row {
        int x;
        QColor colour;
        int alpha;
    };
    // Expected alpha is lightness times pixel alpha times colour alpha. The grey pixel gives 64
    // under an opaque colour, and about 32 under the transition colour, whose alpha is 128.
    for (const Row& r : {Row{0, off, 255}, Row{1, off, 64}, Row{2, transition, 128}, Row{3, transition, 32},
                         Row{4, on, 255}, Row{5, on, 64}}) {
        SCOPED_TRACE(r.x);
        const QRgb p = tinted.pixel(r.x, 0);
        // Both sides are compared without alpha: the tint must be the full colour even where the
        // pixel is faint.
        EXPECT_EQ(QColor(qRed(p), qGreen(p), qBlue(p)), QColor(r.colour.rgb()));
        // The tolerance of 1 allows for rounding in the products.
        EXPECT_NEAR(qAlpha(p), r.alpha, 1);
    }
    // What cannot be a strip of three tiles, or lacks a colour, gives nothing.
    EXPECT_TRUE(tintBWImageTileWithColors(QImage(), off, transition, on).isNull());
    // A width of 5 does not divide into three equal tiles.
    EXPECT_TRUE(tintBWImageTileWithColors(QImage(5, 1, QImage::Format_ARGB32), off, transition, on).isNull());
    // A default-constructed QColor is invalid, which stands for a missing colour.
    EXPECT_TRUE(tintBWImageTileWithColors(bwStrip(), off, QColor(), on).isNull());
}

TEST(ButtonImageTiles, TheThemesFourStatesEachTintTheStrip)
{
    // Refreshed first, so the test does not depend on an earlier one having filled the class-wide
    // dictionary.
    ButtonUIObject::refreshButtonColorDict();
    const QVariantMap theme = ButtonUIObject::buttonColorDict();
    // With an empty theme the lookups below would compare default colours, so the test stops here.
    ASSERT_FALSE(theme.isEmpty());
    const QVariantMap dict = ButtonUIObject::_allocColorDictForImage(bwStrip());
    for (const char* selection : {"selected", "unselected"})
        for (const char* sync : {"sync", "unsync"}) {
            SCOPED_TRACE(std::string(selection) + "/" + sync);
            const QVariantMap leaf = theme.value(selection).toMap().value(sync).toMap();
            const QImage strip = dict.value(selection).toMap().value(sync).value<QImage>();
            ASSERT_EQ(strip.size(), QSize(6, 1));
            // Pixels 0, 2 and 4 are the opaque white ones, one per tile, and take the theme's
            // colour unchanged. rgb() leaves alpha out of the comparison.
            EXPECT_EQ(strip.pixelColor(0, 0).rgb(), fontColor(leaf, "offFontAttribs").rgb());
            EXPECT_EQ(strip.pixelColor(2, 0).rgb(), fontColor(leaf, "transitionFontAttribs").rgb());
            EXPECT_EQ(strip.pixelColor(4, 0).rgb(), fontColor(leaf, "onFontAttribs").rgb());
        }
    EXPECT_TRUE(ButtonUIObject::_allocColorDictForImage(QImage()).isEmpty());
}

TEST(ButtonImageTiles, TheItemKeepsOnlyAStripOfThreeTilesAndPicksOneByItsState)
{
    const auto button = ButtonUIObject::create();
    EXPECT_TRUE(button->allocSafelyGetImgTiles().isNull()) << "none at first";
    struct Row {
        const char* what;
        QImage strip;
        QSizeF tile;
        const char* logged;   // nullptr: kept
    };
    // The strip is 6 wide, so a tile must be 2 wide: 3 would need a strip of 9. The accepted row
    // comes last, so the refused ones are checked on an item that has held no strip yet.
    for (const Row& r : {Row{"null image", QImage(), QSizeF(2, 1), "passed invalid value"},
                         Row{"tile below 1", bwStrip(), QSizeF(0.5, 1), "passed invalid value"},
                         Row{"not three tiles", bwStrip(), QSizeF(3, 1), "isn't sized correctly"},
                         Row{"three tiles", bwStrip(), QSizeF(2, 1), nullptr}}) {
        SCOPED_TRACE(r.what);
        // A new capture for each row, so a message logged by an earlier row cannot satisfy this
        // one.
        PLLogCapture log;
        button->useThisImageTile(r.strip, r.tile);
        if (r.logged) {
            EXPECT_TRUE(log.has(r.logged));
            EXPECT_TRUE(button->allocSafelyGetImgTiles().isNull());
            EXPECT_EQ(button->imgTileSize(), QSizeF());
        } else {
            EXPECT_EQ(button->allocSafelyGetImgTiles(), bwStrip());
            EXPECT_EQ(button->imgTileSize(), QSizeF(2, 1));
        }
    }

    // A dictionary replaces the strip; the state picks its entry.
    const auto marked = [](int shade) {
        // A uniform shade marks each strip, so comparing images tells which dictionary entry was
        // picked.
        QImage i(6, 1, QImage::Format_ARGB32);
        i.fill(qRgba(shade, shade, shade, 255));
        return i;
    };
    const QVariantMap dict{{"selected", QVariantMap{{"sync", marked(1)}, {"unsync", marked(2)}}},
                           {"unselected", QVariantMap{{"sync", marked(3)}, {"unsync", marked(4)}}}};
    button->useThisImageTileDict(dict, QSizeF(2, 1));
    // A fresh button counts as unselected and unsync, hence shade 4. Being inspected switches to
    // the "selected" half, shade 2, and the sync half stays the same throughout.
    EXPECT_EQ(button->allocSafelyGetImgTiles(), marked(4));
    button->setInspected(true);
    EXPECT_EQ(button->allocSafelyGetImgTiles(), marked(2));
    button->setInspected(false);
    EXPECT_EQ(button->allocSafelyGetImgTiles(), marked(4));

    PLLogCapture log;
    // An empty dictionary is logged and also drops the strip held so far; the item does not keep
    // showing shade 4.
    button->useThisImageTileDict({}, QSizeF(2, 1));
    EXPECT_TRUE(log.has("passed invalid value"));
    EXPECT_TRUE(button->allocSafelyGetImgTiles().isNull());
    button->prepareToBeDeleted();
}
