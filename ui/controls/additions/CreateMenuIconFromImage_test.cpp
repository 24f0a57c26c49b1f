/*
 * Checks the size, colour and untouched source of icons made from plain blue images, and that a
 * null image stays null.
 */
#include "ui/controls/additions/CreateMenuIconFromImage.h"

#include <gtest/gtest.h>

TEST(CreateMenuIconFromImage, ScalesToSixteenWideKeepingTheSource)
{
    struct Case {
        QSize source;
        QSize icon;
    };
    // The last row works out as 10 * 16 / 1000 = 0.16, which rounds to 0 and is raised to 1.
    const Case cases[] = {
        {{64, 32}, {16, 8}},
        {{16, 16}, {16, 16}},
        {{8, 24}, {16, 48}},
        {{1000, 10}, {16, 1}},   // never flatter than one row
    };
    for (const Case& c : cases) {
        QImage source(c.source, QImage::Format_ARGB32);
        source.fill(Qt::blue);
        const QImage icon = CreateMenuIconFromImage(source);
        EXPECT_EQ(icon.size(), c.icon) << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(source.size(), c.source);
        EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::blue));
    }
    EXPECT_TRUE(CreateMenuIconFromImage(QImage()).isNull());
}
