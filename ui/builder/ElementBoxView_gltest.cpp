/*
 * Checks the box view in two ways: by the geometry of its content view after a resize, and by
 * rendering it to a transparent image and looking for painted pixels in the strip and outside it.
 * Both tests run over a table of sizes that covers the turned and the unturned layout.
 */
#include "ui/builder/ElementBoxView.h"

#include "ui/controls/additions/PLSafeString.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {
// Whether any pixel inside `area` is not transparent.
bool drawnIn(const QImage& image, const QRect& area)
{
    // QRect's bottom and right are inclusive, so a strip 12 high is scanned over rows 0 to 11.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

QImage render(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before drawnIn can rely on alpha.
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the widget's background from filling the image, which
    // would make every area count as drawn.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

TEST(ElementBoxView, ContentSitsBelowTheStripAndBesideItWhenTurned)
{
    const struct {
        const char* name;
        QSize size;
        bool vertical;
        QRect content;
    } cases[] = {
        {"wide", QSize(80, 30), false, QRect(0, 12, 80, 18)},
        {"tall", QSize(30, 80), true, QRect(12, 0, 18, 80)},
        {"square", QSize(40, 40), false, QRect(0, 12, 40, 28)},
    };
    for (const auto& c : cases) {
        // Each case starts from the same 80 x 30 box, so the tall one proves that a resize alone
        // turns it; the square one shows that equal sides stay unturned.
        const auto box = ElementBox::create(QRectF(0, 0, 80, 30));
        ElementBoxView view(box);
        view.resize(c.size);
        view.show();   // a hidden widget gets its resize event only when shown
        EXPECT_EQ(box->frameSize(), QSizeF(c.size)) << c.name;
        EXPECT_EQ(box->vertFlag(), c.vertical) << c.name;
        EXPECT_EQ(view.contentView()->geometry(), c.content) << c.name;
        box->prepareToBeDeleted();
    }
}

TEST(ElementBoxView, TheTitleIsDrawnInTheStripOnly)
{
    const struct {
        const char* name;
        QSize size;
        QRect strip;
        QRect rest;
    } cases[] = {
        {"wide", QSize(80, 30), QRect(0, 0, 80, 12), QRect(0, 12, 80, 18)},
        {"tall", QSize(30, 80), QRect(0, 0, 12, 80), QRect(12, 0, 18, 80)},
    };
    for (const auto& c : cases) {
        const auto box = ElementBox::create(QRectF(QPointF(), QSizeF(c.size)));
        box->setTitle(QStringLiteral("WWWW"));
        box->titleString()->setForegroundColor(Qt::black);
        ElementBoxView view(box);
        view.resize(c.size);
        view.show();   // a hidden widget gets its resize event only when shown
        const QImage image = render(view);
        EXPECT_TRUE(drawnIn(image, c.strip)) << c.name;
        EXPECT_FALSE(drawnIn(image, c.rest)) << c.name;   // no background of its own

        box->prepareToBeDeleted();
        // Once the box is deleted paintEvent returns early, so the same strip that held the title
        // must now come out empty.
        EXPECT_FALSE(drawnIn(render(view), c.strip)) << c.name;
    }
}
