/*
 * Checks the sizing functions against each other and against the meaning of their modes. A shared
 * table of rectangle pairs is run through the modes, first to see that rectangle, transform and
 * inverse agree, then to see that size and centre are right. A last test feeds empty and
 * non-finite rectangles and mode numbers outside the enum.
 */
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Tool = COM_PALUND_PLOPENSOURCE_PLSizingTool;

namespace {

// Compares with a tolerance because scaling and centring round; the text tells which of several
// calls failed.
void expectNear(const QRectF& a, const QRectF& b, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9) << what;
    EXPECT_NEAR(a.y(), b.y(), 1e-9) << what;
    EXPECT_NEAR(a.width(), b.width(), 1e-9) << what;
    EXPECT_NEAR(a.height(), b.height(), 1e-9) << what;
}

struct Case {
    QRectF src, dst;
};

// The sources and destinations all have area, so the tests can divide by their sizes and expect an
// invertible transform. The third pair has equal aspects, where fit and fill coincide at scale
// 0.5.
const Case kCases[] = {
    {{0, 0, 1920, 1080}, {0, 0, 1280, 1024}},     // wider source
    {{0, 0, 100, 300}, {10, 20, 400, 400}},       // taller source, offset destination
    {{50, 60, 640, 480}, {-100, -50, 320, 240}},  // same aspect, both offset
    {{0, 0, 4000, 10}, {0, 0, 160, 90}},          // extreme aspect
    {{5, 5, 30, 30}, {0, 0, 20, 800}},            // square into a thin strip
};

}

TEST(PLSizingTool, RectAndBothTransformsAgreeInEveryMode)
{
    for (const Case& c : kCases) {
        for (int mode = 0; mode <= 3; ++mode) {
            const QRectF r = Tool::rectThatFitsRect(c.src, c.dst, mode);
            const QTransform t = Tool::transformThatFitsRect(c.src, c.dst, mode);
            const QTransform inv = Tool::inverseTransformThatFitsRect(c.src, c.dst, mode);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " src " << c.src.width() << "x" << c.src.height());
            expectNear(t.mapRect(c.src), r, "transform maps the source onto the fitted rectangle");
            expectNear(inv.mapRect(r), c.src, "inverse maps it back");
            // A point off the centre and off both diagonals, so a swapped axis or a wrong offset
            // would not cancel out.
            const QPointF p(c.src.x() + c.src.width() * 0.3, c.src.y() + c.src.height() * 0.8);
            const QPointF back = inv.map(t.map(p));
            // Looser than the rectangle checks, as the point passes through two mappings and their
            // rounding.
            EXPECT_NEAR(back.x(), p.x(), 1e-6);
            EXPECT_NEAR(back.y(), p.y(), 1e-6);
        }
    }
}

TEST(PLSizingTool, ModesPlaceTheSourceAsNamed)
{
    for (const Case& c : kCases) {
        const double aspect = c.src.width() / c.src.height();
        const QRectF fit = Tool::rectThatFitsRect(c.src, c.dst, Tool::Fit);
        const QRectF fill = Tool::rectThatFitsRect(c.src, c.dst, Tool::Fill);
        const QRectF stretch = Tool::rectThatFitsRect(c.src, c.dst, Tool::Stretch);
        const QRectF copy = Tool::rectThatFitsRect(c.src, c.dst, Tool::Copy);
        // Fit: inside, aspect kept, touching two opposite sides.
        EXPECT_NEAR(fit.width() / fit.height(), aspect, 1e-9);
        EXPECT_LE(fit.width(), c.dst.width() + 1e-9);
        EXPECT_LE(fit.height(), c.dst.height() + 1e-9);
        // The smaller ratio makes one side match exactly: 4000x10 into 160x90 scales by 0.04 to
        // 160x0.4, touching left and right.
        EXPECT_TRUE(std::fabs(fit.width() - c.dst.width()) < 1e-9 || std::fabs(fit.height() - c.dst.height()) < 1e-9);
        // Fill: covering, aspect kept.
        EXPECT_NEAR(fill.width() / fill.height(), aspect, 1e-9);
        // The larger ratio covers instead: the 30x30 square into 20x800 scales by 26.67 to
        // 800x800, far wider than the strip.
        EXPECT_GE(fill.width(), c.dst.width() - 1e-9);
        EXPECT_GE(fill.height(), c.dst.height() - 1e-9);
        expectNear(stretch, c.dst, "stretch is the destination");
        EXPECT_DOUBLE_EQ(copy.width(), c.src.width());
        EXPECT_DOUBLE_EQ(copy.height(), c.src.height());
        // Copy is checked for its centre but not against the destination's bounds, since it may
        // overhang: 1920x1080 in 1280x1024 starts at (-320, -28).
        for (const QRectF& r : {fit, fill, copy}) {   // all centred
            EXPECT_NEAR(r.center().x(), c.dst.center().x(), 1e-9);
            EXPECT_NEAR(r.center().y(), c.dst.center().y(), 1e-9);
        }
    }
}

TEST(PLSizingTool, DegenerateAndNonFiniteInputsStaySafe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QRectF dst(0, 0, 100, 50);
    const QRectF zero(0, 0, 0, 0);
    // Modes 7 and -1 lie outside the enum and take the fit path.
    for (int mode : {0, 1, 2, 3, 7, -1}) {
        // The second source cleans to (0, 0, 0, 10), without width, and the third has no height.
        // Fit then returns an empty rectangle at the destination's centre (50, 25).
        for (const QRectF& src : {zero, QRectF(nan, 0, inf, 10), QRectF(0, 0, 10, 0)}) {
            const QRectF r = Tool::rectThatFitsRect(src, dst, mode);
            EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                        std::isfinite(r.height()));
            // Both outcomes must be finite. The empty source under fit keeps scale 1 and inverts
            // to a shift by (-50, -25); the 10x0 source under fit has x scale 0 / 10 = 0, so the
            // identity comes back.
            const QTransform inv = Tool::inverseTransformThatFitsRect(src, dst, mode);
            EXPECT_TRUE(std::isfinite(inv.m11()) && std::isfinite(inv.m22()) && std::isfinite(inv.dx()));
        }
    }
    // A destination without area cannot be inverted: the identity comes back.
    EXPECT_TRUE(Tool::inverseTransformThatFitsRect(QRectF(0, 0, 10, 10), zero, Tool::Fit).isIdentity());
    // An unknown mode fits.
    EXPECT_EQ(Tool::rectThatFitsRect(QRectF(0, 0, 10, 20), dst, 9),
              Tool::rectThatFitsRect(QRectF(0, 0, 10, 20), dst, Tool::Fit));
}
