/*
 * Checks that the size follows the text and font, that painting uses the right attributes, and
 * that changes from other threads never show a value nobody set. Expected sizes are worked out
 * from font metrics at run time, so no pixel numbers depend on the installed fonts. That needs a
 * running GUI application. The threaded test compares what it reads with the full set of allowed
 * texts, fonts and sizes, since it cannot know which change came last.
 */
#include "ui/controls/additions/PLSafeString.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Follows the same rule as textSize(), flags 0 and each side rounded up; the two must change
// together.
QSizeF measured(const QString& text, const QFont& font)
{
    const QSizeF s = QFontMetricsF(font).size(0, text);
    return {std::ceil(s.width()), std::ceil(s.height())};
}

QFont sized(double points)
{
    QFont f = PLSafeString::fontOf(PLSafeString::defaultAttributes());
    f.setPointSizeF(points);
    return f;
}

} // namespace

TEST(PLSafeString, TheSizeFollowsTheTextAndTheFontButNotTheColour)
{
    struct Case {
        const char* what;
        std::function<void(PLSafeString&)> change;
        QString text;
        QFont font;
    };
    const QFont base = PLSafeString::fontOf(PLSafeString::defaultAttributes());
    const Case cases[] = {
        {"as made", [](PLSafeString&) {}, "Slider Name", base},
        {"new text", [](PLSafeString& s) { s.setString("a much longer slider name"); }, "a much longer slider name", base},
        {"null text", [](PLSafeString& s) { s.setString(QString()); }, "", base},
        {"colour", [](PLSafeString& s) { s.setForegroundColor(Qt::green); }, "Slider Name", base},
        {"font", [](PLSafeString& s) { s.setFont(sized(30)); }, "Slider Name", sized(30)},
        {"merged attributes", [](PLSafeString& s) { s.setFontAttributes({{PLSafeStringFontKey, sized(20)}}); },
         "Slider Name", sized(20)},
        {"font of an empty text", [](PLSafeString& s) { s.setString(""); s.setFont(sized(40)); }, "", sized(40)},
        {"font of the wrong type", [](PLSafeString& s) { s.setFontAttributes({{PLSafeStringFontKey, "Helvetica"}}); },
         "Slider Name", base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new string, so changes do not add up. Its size is then measured once,
        // so that a setter which fails to mark it as outdated returns the old size and is caught.
        auto s = PLSafeString::createWithString("Slider Name");
        (void)s->textSize();   // measured before the change
        c.change(*s);
        EXPECT_EQ(s->string(), c.text);
        // QString treats null and empty as equal, so the comparison above cannot tell them apart.
        EXPECT_FALSE(s->string().isNull());
        EXPECT_EQ(s->textSize(), measured(c.text, c.font));
    }
    EXPECT_EQ(PLSafeString(QString()).string(), QStringLiteral(""));
    EXPECT_FALSE(PLSafeString(QString()).string().isNull());
}

TEST(PLSafeString, DrawsWithItsOwnOrTheGivenAttributes)
{
    PLSafeString s("MMMM");
    s.setFont(sized(30));
    s.setForegroundColor(Qt::blue);
    QImage own(200, 60, QImage::Format_ARGB32), given(200, 60, QImage::Format_ARGB32);
    own.fill(Qt::white);
    given.fill(Qt::white);
    {
        // The enclosing block ends both painters before the pixels are read.
        QPainter p(&own);
        s.drawAtPoint(&p, QPointF(2, 2));
        QPainter q(&given);
        s.drawAtPoint(&q, QPointF(2, 2), {{PLSafeStringFontKey, sized(30)}, {PLSafeStringColorKey, QColor(Qt::green)}});
    }
    auto has = [](const QImage& img, auto pick) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (pick(img.pixelColor(x, y)))
                    return true;
        return false;
    };
    // White fails on its red of 255, and so does an edge pixel half blended with white, about
    // (128, 128, 255). Only nearly solid blue passes.
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    auto green = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    EXPECT_TRUE(has(own, blue));
    EXPECT_FALSE(has(own, green));
    EXPECT_TRUE(has(given, green));
    // Blue here would mean that the string's own colour had leaked into a draw with given
    // attributes.
    EXPECT_FALSE(has(given, blue));
}

// For ThreadSanitizer: writers change the text and the attributes while a painter takes drawing
// snapshots, asks for the size and draws. Every snapshot must be one the writers set.
TEST(PLSafeString, ChangesWhileAnotherThreadDraws)
{
    const QStringList texts{"short", "a middling label", "a rather long label for a slider"};
    const QList<double> points{9, 14, 22};
    // Text and font change independently, so all 3 x 3 = 9 pairings are allowed.
    QList<QSizeF> sizes;   // every size the text may have
    for (const QString& t : texts)
        for (double p : points)
            sizes.append(measured(t, sized(p)));

    // The painter may read before either writer has run, so the starting text and font must belong
    // to the allowed sets too.
    PLSafeString s(texts.first());
    s.setFont(sized(points.first()));
    std::atomic<int> writersLeft{2};
    constexpr int kRounds = 3000;

    std::thread textWriter([&] {
        for (int i = 0; i < kRounds; ++i)
            s.setString(texts[i % texts.size()]);
        --writersLeft;
    });
    std::thread attributeWriter([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Round 0 sets 9 points, round 1 only a colour, and round 2 merges in 22 points, so
            // both ways of changing the font run against the painter.
            if (i % 3 == 0)
                s.setFont(sized(points[i % points.size()]));
            else if (i % 3 == 1)
                s.setForegroundColor(i % 2 ? Qt::blue : Qt::black);
            else
                s.setFontAttributes({{PLSafeStringFontKey, sized(points[i % points.size()])}});
        }
        --writersLeft;
    });

    int bad = 0;
    QImage canvas(400, 60, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    // Makes sure that at least 50 rounds are painted even if the writers finish early.
    int rounds = 0;
    // Runs at least as long as the writers, and a while after them.
    while (writersLeft.load() > 0 || rounds < 50) {
        ++rounds;
        const PLSafeString::Snapshot snap = s.drawingSnapshot();
        if (!texts.contains(snap.string) || !points.contains(PLSafeString::fontOf(snap.attributes).pointSizeF()))
            ++bad;
        // This call takes the lock anew and may see a later change than the snapshot did, so it is
        // checked against every allowed size and not the snapshot's own.
        if (!sizes.contains(s.textSize()))
            ++bad;
        canvas.fill(Qt::white);
        s.drawAtPoint(&painter, QPointF(0, 0));
        s.drawInRect(&painter, QRectF(0, 0, 100, 40));
    }
    // Both joins must come before the final check, which reads text, font and size in separate
    // calls. The last round is 2999 for each writer, and 2999 % 3 = 2 leaves the longest text at
    // 22 points.
    textWriter.join();
    attributeWriter.join();
    EXPECT_EQ(bad, 0);
    // Once the writers are done the size is that of the final text and font.
    EXPECT_EQ(s.textSize(), measured(s.string(), PLSafeString::fontOf(s.fontAttribs())));
}
