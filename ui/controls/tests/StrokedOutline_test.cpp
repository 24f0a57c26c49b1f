// A kept outline draws what the stroke itself draws (an edge pixel the stroke covers in part may
// be one level off in a channel), follows every change of what it was stroked for, and strokes
// straight onto painters a blend would not match.
#include "ui/controls/SliderPainter.h"
#include "ui/controls/StrokedOutline.h"
#include "ui/controls/tests/ImageDiff.h"

#include <QPicture>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Sizes are in points, and banded() multiplies them by the device pixel ratio. Both stay whole at
// the ratios used here: 92 x 18 becomes 138 x 27 at 1.5, so int() cuts nothing off.
constexpr int kW = 92, kH = 18;

// Bands of opaque and translucent colours under the outline, as a slider's fill lies under it.
QImage banded(qreal dpr, int w = kW, int h = kH)
{
    QImage img(int(w * dpr), int(h * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels. Without this fill the 3-point gaps between the
    // bands would differ from image to image and the comparisons would mean nothing.
    img.fill(Qt::transparent);
    QPainter p(&img);
    // The step of 7 is odd, so x alternates between even and odd and the bands between alpha 140
    // (x = 0, 14, ...) and 255 (x = 7, 21, ...). The widest image used, 112 points, ends with x =
    // 105, which keeps both colour channels within 0 to 255.
    for (int x = 0; x < w; x += 7)
        p.fillRect(QRectF(x, 0, 4, h), QColor(30 + x, 200 - x, 90, x % 2 ? 255 : 140));
    return img;
}

QPainterPath outlinePath(double radius, double shift = 0)
{
    // With no shift the path runs on half points, so at ratio 1 a pen of width 1 covers whole
    // pixels: the left side at 1.5 fills 1 to 2. A shift of 0.25 puts it at 1.75, covering 1.25 to
    // 2.25, so its edge pixels are covered in part.
    const QRectF inset(1.5 + shift, 1.5, kW - 3, kH - 3);
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(inset, radius, radius);
    else
        path.addRect(inset);
    return path;
}

using PainterSetUp = std::function<void(QPainter&)>;

void antialiased(QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }

// The reference: a plain one-point stroke, set up by the same function as the kept draw. The image
// is taken by value, so painting detaches it and the caller's copy stays as it was; one background
// can therefore serve both sides of a comparison.
QImage stroked(QImage img, const QPainterPath& path, const QColor& c, const PainterSetUp& setup = antialiased)
{
    QPainter p(&img);
    setup(p);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return img;
}

// The counterpart of stroked(). The outline comes by reference because what it keeps has to
// survive from one call to the next, while each call gets its own image and painter.
QImage kept(StrokedOutline& o, QImage img, const QPainterPath& path, const QColor& c, const PainterSetUp& setup = antialiased)
{
    QPainter p(&img);
    setup(p);
    o.draw(p, path, c);
    return img;
}

// Maps y to 18 - y, so the outline's top at 1.5 lands on 16.5 and its bottom on 1.5. The flipped
// outline covers the same place, but the painter's transform differs.
const QTransform kUp(1, 0, 0, -1, 0, kH);

// A view transform beside the world one: the window moved two points left of the viewport.
void throughAWindow(QPainter& p)
{
    antialiased(p);
    p.setViewport(QRect(0, 0, kW, kH));
    // A point x is drawn at x + 2: the left side moves from 1.5 to 3.5 and the right one from 90.5
    // to 92.5, past the 92-point image. This also covers an outline that is partly cut off by its
    // device.
    p.setWindow(QRect(-2, 0, kW, kH));
}

TEST(StrokedOutline, DrawsWhatTheStrokeDraws)
{
    const PainterSetUp up = [](QPainter& p) {
        antialiased(p);
        p.setTransform(kUp, true);
    };
    const struct {
        const char* what;
        PainterSetUp setup;
    } setups[] = {{"y down", antialiased}, {"y up", up}, {"through a window", throughAWindow}};
    // Ratio 1.5 matters most for soft edges: the side at 1.5 points lies at 2.25 pixels and the
    // pen is 1.5 pixels wide, so it covers 1.5 to 3 and leaves a half-covered pixel.
    for (const qreal dpr : {1.0, 1.5, 2.0})
        for (const double radius : {0.0, 3.0, 8.0})
            for (const QColor& c : {QColor(120, 120, 120), QColor(200, 20, 40)})
                for (const auto& [what, setup] : setups) {
                    SCOPED_TRACE(testing::Message() << "dpr " << dpr << " radius " << radius << " alpha " << c.alpha()
                                                    << " " << what);
                    const QPainterPath path = outlinePath(radius);
                    const QImage want = stroked(banded(dpr), path, c, setup);
                    // A new outline for each combination, so imagesStroked() counts from zero and
                    // nothing kept for an earlier combination can answer.
                    StrokedOutline o;
                    EXPECT_LE(maxDiff(kept(o, banded(dpr), path, c, setup), want), 1);
                    EXPECT_EQ(o.imagesStroked(), 1);
                    // The later draws come from the kept image, over another background too.
                    EXPECT_LE(maxDiff(kept(o, banded(dpr), path, c, setup), want), 1);
                    EXPECT_TRUE(o.lastDrawFromImage());
                    // A plain opaque background in place of the bands. If the kept image had
                    // picked up any of the background it was first drawn over, the bands would
                    // show here.
                    QImage plain(banded(dpr).size(), QImage::Format_ARGB32_Premultiplied);
                    plain.setDevicePixelRatio(dpr);
                    plain.fill(QColor(10, 250, 130));
                    EXPECT_LE(maxDiff(kept(o, plain, path, c, setup), stroked(plain, path, c, setup)), 1);
                    EXPECT_EQ(o.imagesStroked(), 1);
                }
}

// Neighbouring rows differ in as little as one input of the draw, so an input left out of the
// comparison with the kept image would leave the previous row's outline in place and fail that
// row.
TEST(StrokedOutline, FollowsEveryChange)
{
    struct Row {
        const char* what;
        qreal dpr;
        int w;
        QPainterPath path;
        QColor color;
        PainterSetUp setup;
    };
    const QColor grey(120, 120, 120);
    const PainterSetUp down = antialiased;
    const PainterSetUp up = [](QPainter& p) {
        antialiased(p);
        p.setTransform(kUp, true);
    };
    const PainterSetUp shifted = [](QPainter& p) {
        antialiased(p);
        p.translate(0.25, 0);
    };
    // Has the same world transform as `shifted`, a translation by 0.25, and differs only by the
    // window. Comparing world transforms alone would miss the change between those two rows.
    const PainterSetUp windowed = [](QPainter& p) {
        throughAWindow(p);
        p.translate(0.25, 0);
    };
    // Sets nothing, since a new painter starts without antialiasing.
    const PainterSetUp aliased = [](QPainter&) {};
    const Row rows[] = {
        {"the first", 1, kW, outlinePath(0), grey, down},
        {"another colour", 1, kW, outlinePath(0), QColor(250, 200, 0), down},
        {"another radius", 1, kW, outlinePath(3), QColor(250, 200, 0), down},
        {"the path moved a quarter", 1, kW, outlinePath(3, 0.25), QColor(250, 200, 0), down},
        {"flipped", 1, kW, outlinePath(3, 0.25), QColor(250, 200, 0), up},
        {"translated a quarter", 1, kW, outlinePath(3, 0.25), QColor(250, 200, 0), shifted},
        {"through a window", 1, kW, outlinePath(3, 0.25), QColor(250, 200, 0), windowed},
        {"without antialiasing", 1, kW, outlinePath(3, 0.25), QColor(250, 200, 0), aliased},
        {"a wider image", 1, kW + 20, outlinePath(3, 0.25), QColor(250, 200, 0), aliased},
        {"another scale", 2, kW + 20, outlinePath(3, 0.25), QColor(250, 200, 0), aliased},
        {"back to the first", 1, kW, outlinePath(0), grey, down},
    };
    StrokedOutline o;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QImage want = stroked(banded(r.dpr, r.w), r.path, r.color, r.setup);
        // Counted relative to the row before, because one outline serves all rows. The last row
        // repeats the first one's inputs and still expects one more stroke: an image replaced by
        // later ones is not brought back.
        const int before = o.imagesStroked();
        EXPECT_LE(maxDiff(kept(o, banded(r.dpr, r.w), r.path, r.color, r.setup), want), 1);
        EXPECT_TRUE(o.lastDrawFromImage());
        EXPECT_EQ(o.imagesStroked(), before + 1);
        // Then kept.
        EXPECT_LE(maxDiff(kept(o, banded(r.dpr, r.w), r.path, r.color, r.setup), want), 1);
        EXPECT_TRUE(o.lastDrawFromImage());
        EXPECT_EQ(o.imagesStroked(), before + 1);
    }
}

// These draws must equal the plain stroke exactly, with a difference of 0 instead of 1, because
// they take the same route as the reference.
TEST(StrokedOutline, StrokesStraightOntoPaintersABlendWouldNotMatch)
{
    const QColor c(200, 20, 40);
    const QPainterPath path = outlinePath(3);
    struct Row {
        const char* what;
        PainterSetUp setup;
    };
    // In Source mode, for instance, the clear pixels of a blended image would replace the bands
    // inside the outline, where a stroke touches only the line itself.
    const Row rows[] = {
        {"clipped", [](QPainter& p) { antialiased(p); p.setClipRect(QRectF(10, 0, 30, kH)); }},
        {"composing in Source", [](QPainter& p) { antialiased(p); p.setCompositionMode(QPainter::CompositionMode_Source); }},
        {"at half opacity", [](QPainter& p) { antialiased(p); p.setOpacity(0.5); }},
    };
    // A translucent colour, on a painter that would take the kept image.
    {
        SCOPED_TRACE("a translucent colour");
        const QColor half(200, 20, 40, 180);
        // Drawn twice, since an image kept by the first draw could first be used by the second.
        StrokedOutline o;
        EXPECT_EQ(maxDiff(kept(o, banded(1), path, half), stroked(banded(1), path, half)), 0);
        EXPECT_EQ(maxDiff(kept(o, banded(1), path, half), stroked(banded(1), path, half)), 0);
        EXPECT_FALSE(o.lastDrawFromImage());
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The preparatory draw leaves an image of the same path and colour, so the next draw has
        // something it must decline because of the painter's state alone.
        StrokedOutline o;
        // Kept once, unclipped, then asked on the other painter.
        kept(o, banded(1), path, c);
        EXPECT_EQ(maxDiff(kept(o, banded(1), path, c, r.setup), stroked(banded(1), path, c, r.setup)), 0);
        EXPECT_FALSE(o.lastDrawFromImage());
    }
    // Not an image: recorded as a stroke.
    QPicture recorded, direct;
    StrokedOutline o;
    {
        // The inner scope ends the painter, which completes the picture's data before it is read
        // below.
        QPainter p(&recorded);
        o.draw(p, path, c);
    }
    EXPECT_FALSE(o.lastDrawFromImage());
    {
        QPainter p(&direct);
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Compares the recorded commands themselves: pen, brush and path have to be recorded as the
    // direct calls record them, and a blended image would give other bytes.
    EXPECT_EQ(QByteArray(recorded.data(), int(recorded.size())), QByteArray(direct.data(), int(direct.size())));
}

// A slider painted with its kept outline, render after render, looks as one painted afresh, and
// strokes it once while only its value moves.
TEST(StrokedOutline, ASliderKeepsItsOutline)
{
    SliderPaintState s;
    s.size = QSize(kW, kH);
    s.bg = QRectF(1, 1, kW - 2, kH - 2);
    s.colors = {{QStringLiteral("SliderColorBG"), QColor(50, 50, 60)},
                {QStringLiteral("SliderColorFill"), QColor(40, 120, 220)},
                {QStringLiteral("SliderColorSlider"), QColor(230, 230, 230)},
                {QStringLiteral("SliderColorStroke"), QColor(150, 150, 150)},
                {QStringLiteral("radius"), 3.0}};
    s.clearColor = QColor(20, 20, 20);
    StrokedOutline o;
    // The number of ratios seen so far, which is also the number of strokes expected: 1 for the
    // four values at ratio 1, then 2 for the four at ratio 2.
    int scales = 0;
    for (const qreal dpr : {1.0, 2.0}) {
        ++scales;
        for (const double value : {0.0, 0.3, 0.71, 1.0}) {
            SCOPED_TRACE(testing::Message() << "dpr " << dpr << " value " << value);
            s.value = value;
            QImage fresh(int(kW * dpr), int(kH * dpr), QImage::Format_ARGB32_Premultiplied);
            fresh.setDevicePixelRatio(dpr);
            fresh.fill(Qt::transparent);
            // Copied while still blank, so both paintings start from the same pixels; painting
            // either one detaches it from the other.
            QImage keptImg = fresh;
            // Without an outline to keep, paintSlider gives the reference picture. The same state
            // is painted again below with only this pointer changed.
            s.outline = nullptr;
            {
                QPainter p(&fresh);
                paintSlider(p, s);
            }
            s.outline = &o;
            {
                QPainter p(&keptImg);
                paintSlider(p, s);
            }
            EXPECT_TRUE(o.lastDrawFromImage());
            EXPECT_EQ(o.imagesStroked(), scales);
            EXPECT_LE(maxDiff(keptImg, fresh), 1);
        }
    }
}

} // namespace
