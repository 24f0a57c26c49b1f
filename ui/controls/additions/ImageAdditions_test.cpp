/*
 * Checks icon loading, tinting, flipping and path building on actual pixels and points. The first
 * test reads PlusButton from the resources folder, so that icon has to be in place; the tinting
 * checks reuse the loaded image.
 */
#include "ui/controls/additions/ImageAdditions.h"

#include <gtest/gtest.h>

TEST(ImageAdditions, IconsLoadTintAndFlip)
{
    const QImage plus = PLImageNamed(QStringLiteral("PlusButton"), QSize(16, 16));
    ASSERT_FALSE(plus.isNull());
    EXPECT_EQ(plus.size(), QSize(16, 16));
    EXPECT_GT(qAlpha(plus.pixel(8, 8)), 200);   // the cross
    EXPECT_EQ(qAlpha(plus.pixel(0, 0)), 0);
    EXPECT_TRUE(PLImageNamed(QStringLiteral("NoSuchIcon"), QSize(16, 16)).isNull());
    // The path would lead back to an existing icon; the slash alone makes the answer null.
    EXPECT_TRUE(PLImageNamed(QStringLiteral("../icons/PlusButton"), QSize(16, 16)).isNull());
    EXPECT_TRUE(PLImageNamed(QStringLiteral("PlusButton"), QSize()).isNull());

    const QImage red = tintedImageWithColor(plus, QColor(255, 0, 0));
    const QColor centre = QColor::fromRgba(red.pixel(8, 8));
    // pixel() returns the premultiplied value, so pure red shows as a red equal to the alpha.
    EXPECT_EQ(centre.red(), centre.alpha());
    EXPECT_EQ(centre.green(), 0);
    EXPECT_EQ(qAlpha(red.pixel(0, 0)), 0);
    EXPECT_TRUE(tintedImageWithColor(plus, QColor()).isNull());
    EXPECT_TRUE(tintedImageWithColor(QImage(), Qt::red).isNull());

    QImage half(2, 2, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    half.setPixel(0, 0, qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(flippedImage(half).pixel(0, 1)), 255);
    EXPECT_EQ(qAlpha(flippedImage(half).pixel(0, 0)), 0);
}

TEST(ImageAdditions, RoundRectsNeverPassACapsule)
{
    const QRectF r(0, 0, 100, 20);
    // The radius is cut to 10, so (1, 1) lies about 12.7 from the corner's centre (10, 10),
    // outside the arc.
    const QPainterPath capsule = roundRectPathInRect(r, 90);
    EXPECT_EQ(capsule.boundingRect(), r);
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));   // the corner is cut
    EXPECT_TRUE(capsule.contains(QPointF(50, 1)));
    EXPECT_TRUE(roundRectPathInRect(r, 0).contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(roundRectPathInRect(QRectF(0, 0, 0, 10), 3).isEmpty());
}
