/*
 * Exercises the colour conversions, band drawing and image encodings on small values whose results
 * can be worked out by hand. Painted bands go into in-memory images one pixel wide and are read
 * back as pixels, while the encoded quads are collected by a recording sink. Expected colours
 * allow small tolerances where rounding to float or to a colour channel comes in. The null-image
 * cases also count the logged lines.
 */
#include "ui/controls/additions/ColorAdditions.h"

#include "platform/testing/PLLogCapture.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row runs forward in double and in float, then its RGB side runs backward, so both
// directions are held to the same table.
TEST(ColorAdditions, HsvAndRgb)
{
    struct Case {
        double hsv[3];
        double rgb[3];
    };
    const Case cases[] = {
        {{0, 0, 0.5}, {0.5, 0.5, 0.5}},   // grey
        {{0, 1, 1}, {1, 0, 0}},
        {{1, 1, 1}, {1, 0, 0}},           // hue 1 counts as 0
        {{2.0 / 3, 1, 1}, {0, 0, 1}},
        {{1.0 / 3, 1, 0.5}, {0, 0.5, 0}},
        {{0.5, 0.5, 1}, {0.5, 1, 1}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        double d[3] = {c.hsv[0], c.hsv[1], c.hsv[2]};
        float f[3] = {float(c.hsv[0]), float(c.hsv[1]), float(c.hsv[2])};
        convertHSVtoRGBDouble(d);
        convertHSVtoRGBFloat(f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d[i], c.rgb[i], 1e-9) << c.hsv[0] << " " << i;
            // Looser than for double, as a float carries only about seven decimal digits.
            EXPECT_NEAR(f[i], c.rgb[i], 1e-6);
        }
        // And back, where the hue is defined (hue 1 comes back as 0).
        double back[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        convertRGBtoHSVDouble(back);
        // Greys come back with hue 0 whatever hue went in, because RGBtoHSV skips the hue step for
        // them.
        const bool grey = c.hsv[1] == 0;
        EXPECT_NEAR(back[0], grey ? 0 : (c.hsv[0] == 1 ? 0 : c.hsv[0]), 1e-9);
        EXPECT_NEAR(back[1], c.hsv[1], 1e-9);
        EXPECT_NEAR(back[2], c.hsv[2], 1e-9);
    }
    // RGBtoHSV gives no negative results, so a hue left unwritten would show as -1.
    double h = -1, s = -1, v = -1;
    // Blue is the largest channel: 4 + (0 - 0) / 1 = 4 sixths, times 60 is 240.
    RGBtoHSV(0, 0, 1, &h, &s, &v);
    EXPECT_DOUBLE_EQ(h, 240);
    RGBtoHSV(1, 0, 1, &h, &s, &v);   // negative sixths wrap
    EXPECT_DOUBLE_EQ(h, 300);
}

TEST(ColorAdditions, DeviceColours)
{
    EXPECT_EQ(invertedColor(QColor(255, 0, 0)), QColor(0, 255, 255));
    EXPECT_EQ(invertedColor(QColor(255, 0, 0, 128)).alpha(), 128);
    // The colour is held as HSV, so this also covers the conversion to RGB ahead of the inversion.
    EXPECT_EQ(invertedColor(QColor::fromHsv(0, 255, 255)).toRgb(), QColor(0, 255, 255));
    EXPECT_FALSE(invertedColor(QColor()).isValid());
    const QColor device = createDeviceColor(QColor::fromHsvF(0.5f, 1, 1));
    EXPECT_EQ(device, device.toRgb());
    EXPECT_FALSE(createDeviceColor(QColor()).isValid());
    // -1 lies outside the component range and so marks a slot that was not written.
    double c[4] = {-1, -1, -1, -1};
    getDevRGBComponents(QColor(), c);
    EXPECT_EQ(c[0], -1);   // nothing written
    getDevRGBComponents(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1), c);
    // QColor keeps 16 bits per channel, so 0.75 returns only approximately.
    EXPECT_NEAR(c[2], 0.75, 1e-4);
    // Passes by returning without writing through the null pointer.
    getDevRGBComponents(Qt::red, nullptr);
}

// The row colours of a painted strip, top to bottom.
std::vector<QRgb> rows(const QImage& img)
{
    std::vector<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        out.push_back(img.pixel(0, y));
    return out;
}

// The heights cover the rounding of 0.2 * height: 100 gives 20, 12 gives 2.4 and so 2, and 4 gives
// 0.8 and so no bands.
TEST(ColorAdditions, ThreePieceBands)
{
    struct Case {
        int height;
        int band;
    };
    for (const Case& c : {Case{100, 20}, Case{4, 0}, Case{12, 2}}) {
        QImage img(1, c.height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        const double rgba[4] = {0.5, 0.5, 0.5, 1};
        drawThreePieceGradientInRect(p, QRectF(0, 0, 1, c.height), rgba);
        // The painter is ended before the pixels are read, so that all drawing has reached the
        // image.
        p.end();
        const auto r = rows(img);
        const int mid = qGray(r[size_t(c.height / 2)]);
        // 0.5 of 255 is 127.5, so either neighbouring value passes.
        EXPECT_NEAR(mid, 128, 1) << c.height;
        if (c.band == 0) {
            EXPECT_EQ(qGray(r.front()), mid);
            EXPECT_EQ(qGray(r.back()), mid);
            continue;
        }
        EXPECT_GT(qGray(r[0]), mid) << c.height;                              // lighter on top
        EXPECT_EQ(qGray(r[size_t(c.band)]), mid) << c.height;                 // band ends
        EXPECT_LT(qGray(r[size_t(c.height - 1)]), mid) << c.height;           // darker below
        // The last row of the middle: at height 12 the middle covers rows 2 to 9, and 12 - 1 - 2 =
        // 9.
        EXPECT_EQ(qGray(r[size_t(c.height - 1 - c.band)]), mid) << c.height;
    }
}

// Source-atop keeps the alpha of what lies beneath, so the gloss darkens drawn rows and leaves
// transparent ones transparent.
TEST(ColorAdditions, GlossOnlyOverWhatIsDrawn)
{
    QImage img(1, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 1, 2), Qt::gray);   // drawn only in the two top rows
    drawDarkGradientInRect(p, QRectF(0, 0, 1, 10));
    p.end();
    EXPECT_LT(qGray(img.pixel(0, 0)), qGray(QColor(Qt::gray).rgb()));
    EXPECT_EQ(qAlpha(img.pixel(0, 3)), 0);   // the top 40 % includes row 3, but nothing was there
    // Row 8 lies outside the band, which covers rows 0 to 3.
    EXPECT_EQ(qAlpha(img.pixel(0, 8)), 0);
}

// A height of 100 gives bands of 20. The middle starts at 50 + 20 - 1 = 69 and is 100 - 40 + 2 =
// 62 tall, so it ends at 131, one unit into the top band that starts at 130.
TEST(ColorAdditions, EncodedQuadsStayInTheRectangle)
{
    std::vector<std::pair<QRectF, QColor>> quads;
    const double rgba[4] = {0.5, 0.5, 0.5, 0.5};
    encodeThreePieceGradientInRect(QRectF(0, 50, 10, 100), rgba, [&](const QRectF& r, const QColor& c) {
        quads.emplace_back(r, c);
    });
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].first, QRectF(0, 50 + 19, 10, 62));    // middle, overlapping each band by one
    EXPECT_EQ(quads[1].first, QRectF(0, 50 + 80, 10, 20));    // top (y up)
    EXPECT_EQ(quads[2].first, QRectF(0, 50, 10, 20));         // bottom
    // 0.5 * 1.08 = 0.54 for the top and 0.5 * 0.92 = 0.46 for the bottom.
    EXPECT_NEAR(quads[1].second.redF(), 0.54, 0.01);
    EXPECT_NEAR(quads[2].second.redF(), 0.46, 0.01);
    // The painter version makes its bands opaque; here they keep the alpha that was passed in.
    EXPECT_NEAR(quads[1].second.alphaF(), 0.5, 0.01);
    encodeThreePieceGradientInRect(QRectF(0, 0, 1, 1), rgba, {});   // no sink: nothing
}

TEST(ColorAdditions, ImageEncodings)
{
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QByteArray png = PNGRepresentation(img);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // PNG is lossless, so the pixel must match exactly; for JPEG only the leading marker is
    // compared.
    EXPECT_EQ(QImage::fromData(png).pixel(1, 1), QColor(Qt::red).rgb());
    EXPECT_TRUE(JPEGRepresentationWithCompression(img, 0.8).startsWith("\xFF\xD8"));
    // Capture begins after the successful encodings, and the count below expects one line from
    // each of the two null-image calls.
    PLLogCapture log;
    EXPECT_TRUE(PNGRepresentation(QImage()).isEmpty());
    EXPECT_TRUE(JPEGRepresentationWithCompression(QImage(), 0.5).isEmpty());
    EXPECT_EQ(log.count("ERR: rep was nil"), 2);
}

} // namespace
