/*
 * Checks what a Compositee starts with, which values its setters clamp, normalise or drop, and
 * what the reads of a drawing pass cost. Most cases set a good value, push bad ones after it and
 * read back, so a refused value shows as the earlier one still standing. Two helpers turn the
 * quad's float array and a filter's stored vector into values that compare directly. The two
 * pass-read cases count locks and allocations around the getters alone, and the last case checks
 * which reads still answer after prepareToBeDeleted.
 */
#include "render/layers/Compositee.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/coreimage/CIFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The array starts zeroed, so a copy that writes nothing reads as eight zeros. The teardown test
// at the end relies on this to recognise a refused copy.
std::array<float, 8> quadOf(const Compositee& c)
{
    std::array<float, 8> v{};
    c.copyQuadVerticesToArray(v.data());
    return v;
}

// A variant that holds no CIVector yields a default-constructed one instead of an error, so expect
// corners with distinct non-zero coordinates when using this.
QPointF corner(const CIFilter& f, const char* key)
{
    return f.valueForKey(QString::fromLatin1(key)).value<CIVector>().CGPointValue();
}

} // namespace

TEST(Compositee, StartsAsAnAdditionBlendOfTheWholeFrame)
{
    const auto c = Compositee::create();
    EXPECT_DOUBLE_EQ(c->opacity(), 1.0);
    EXPECT_TRUE(c->visible());
    EXPECT_EQ(c->compMode(), CompModeKind::blendRecipe);
    EXPECT_EQ(c->glslCompName(), QStringLiteral("Addition"));
    EXPECT_EQ(c->cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(c->layerRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(c->cleanApertureSettings(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(c->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_FALSE(c->glQuadFlag());
    EXPECT_EQ(c->sizeMode(), 0);
    EXPECT_TRUE(c->layerName().isNull());
    EXPECT_EQ(quadOf(*c), Compositee::defaultQuadVertices());
    ASSERT_NE(c->ciCompHolder(), nullptr);
    EXPECT_EQ(c->ciCompHolder()->filter()->name(), QStringLiteral("CIAdditionCompositing"));
    ASSERT_NE(c->qcCompHolder(), nullptr);
    EXPECT_EQ(c->qcCompHolder()->holderType(), QCCompHolder::CompositionModeType);
    EXPECT_EQ(c->allocSafelyGetCIOpacityFilter()->name(), QStringLiteral("PLFilterAlpha"));
}

TEST(Compositee, LayerRectRefusesCorruptValues)
{
    const auto c = Compositee::create();
    const QRectF good(10, 20, 300, 200);
    c->setLayerRect(good);
    // Together these hit x, y, width and height with a non-finite value. The last two are finite
    // but far too large, so a check for finiteness alone would not pass.
    for (const QRectF bad : {QRectF(0, 0, kInf, 10), QRectF(kNaN, 0, 10, 10), QRectF(0, -kInf, 10, 10),
                             QRectF(0, 0, 10, kNaN), QRectF(0, 0, 1.0e9, 10), QRectF(-2.0e6, 0, 10, 10)})
        c->setLayerRect(bad);
    // One check after the loop is enough: a bad value that was accepted would have replaced the
    // good one, and nothing sets it back.
    EXPECT_EQ(c->layerRect(), good);
    // Mirroring is a negative size, not corruption.
    c->setLayerRect(QRectF(100, 50, -40, 20));
    EXPECT_EQ(c->layerRect(), QRectF(100, 50, -40, 20));
}

TEST(Compositee, OpacityCropAndSizesAreCheckedBeforeTheCompositorSeesThem)
{
    const auto c = Compositee::create();
    // The rows depend on their order. NaN is dropped, so the 0.25 of the row before it stays,
    // while infinity is treated as a number that is too large and becomes 1.0.
    struct {
        double in, out;
    } opacities[] = {{0.25, 0.25}, {kNaN, 0.25}, {2.0, 1.0}, {-1.0, 0.0}, {kInf, 1.0}};
    for (const auto& o : opacities) {
        c->setOpacity(o.in);
        EXPECT_DOUBLE_EQ(c->opacity(), o.out) << o.in;
    }

    // The second row is cut to the unit square, leaving 0.5 of its size of 2. The third runs from
    // 0.75 back to 0.25 and is stored with a positive width, and the NaN row expects that result
    // again.
    struct {
        QRectF in, out;
    } crops[] = {
        {QRectF(0.25, 0, 0.5, 1), QRectF(0.25, 0, 0.5, 1)},
        {QRectF(0.5, 0.5, 2, 2), QRectF(0.5, 0.5, 0.5, 0.5)},
        {QRectF(0.75, 0, -0.5, 1), QRectF(0.25, 0, 0.5, 1)},
        {QRectF(kNaN, 0, 1, 1), QRectF(0.25, 0, 0.5, 1)},   // dropped: the previous stays
    };
    for (const auto& cr : crops) {
        c->setCropRect(cr.in);
        EXPECT_EQ(c->cropRect(), cr.out);
    }

    c->setLayerSize(QSizeF(1920, 1080));
    // A negative size is refused here, unlike in setLayerRect, where it means mirroring.
    for (const QSizeF bad : {QSizeF(kNaN, 10), QSizeF(10, kInf), QSizeF(-1, 10), QSizeF(1e9, 10)})
        c->setLayerSize(bad);
    EXPECT_EQ(c->layerSize(), QSizeF(1920, 1080));
    c->setSizeMode(7);
    c->setSizeMode(-1);
    EXPECT_EQ(c->sizeMode(), 0);
}

// The compositor reads these for every layer of every pass: no lock, no allocation, and each
// read gives what was last set.
TEST(Compositee, TheRectanglesAndRecipeNameAPassReadsTakeNoLock)
{
    Compositee c;
    const QString names[] = {QStringLiteral("Multiply"), QStringLiteral("Screen")};
    for (int i = 0; i < 2; ++i) {
        // Both crops lie inside the unit square, so setCropRect has nothing to trim and the exact
        // comparison below holds.
        const QRectF rect(10.0 * i, 5.0, 320.0 + i, 240.0), crop(0.1 * i, 0.2, 0.5, 0.5);
        c.setLayerRect(rect);
        c.setCropRect(crop);
        c.setGLSLCompName(names[i]);
        QRectF readRect, readCrop;
        QString readName;
        // Only the getters run inside the lambda, since the setters may lock and allocate.
        // Assigning the name shares the string's data by reference count, so a count above zero
        // would come from the getter itself.
        const auto counts = dsptest::realTimeCountsDuring([&] {
            readRect = c.layerRect();
            readCrop = c.cropRect();
            readName = c.glslCompName();
        });
        EXPECT_EQ(readRect, rect);
        EXPECT_EQ(readCrop, crop);
        EXPECT_EQ(readName, names[i]);
        EXPECT_EQ(counts.locks, 0) << i;
        EXPECT_EQ(counts.allocations, 0) << i;
    }
}

// The quad a pass reads for every placed-by-quad layer: no lock, no allocation, and each read
// (the corners and the box around them) gives the corners last set.
TEST(Compositee, TheQuadAPassReadsTakesNoLock)
{
    Compositee c;
    c.setGlQuadFlag(true);
    const std::array<float, 8> quads[] = {{0, 480, 640, 480, 640, 0, 0, 0}, {10, 20, 300, 40, 280, 200, 30, 180}};
    for (const auto& quad : quads) {
        c.setQuadVerticesFromArray(quad.data());
        std::array<float, 8> read{};
        QRectF box;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            c.copyQuadVerticesToArray(read.data());
            box = c.calculateBoundingRect();
        });
        EXPECT_EQ(read, quad);
        // For the second quad the corners span 10 to 300 and 20 to 200, so the box starts at (10,
        // 20) and measures 291 by 181. The extra 1.0 on the far edges is part of the expected
        // result.
        EXPECT_EQ(box, QRectF(QPointF(std::min({quad[0], quad[2], quad[4], quad[6]}), std::min({quad[1], quad[3], quad[5], quad[7]})),
                              QPointF(std::max({quad[0], quad[2], quad[4], quad[6]}) + 1.0, std::max({quad[1], quad[3], quad[5], quad[7]}) + 1.0)));
        EXPECT_EQ(counts.locks, 0);
        EXPECT_EQ(counts.allocations, 0);
    }
}

// The corners run from the smallest x and y around the rectangle. (100, 50, -40, 20) covers x 60
// to 100, so the first corner is (60, 50) and the mirroring no longer shows in the order.
TEST(Compositee, RectVerticesAreNormalised)
{
    struct {
        QRectF rect;
        std::array<float, 8> expected;
    } cases[] = {
        {QRectF(100, 50, -40, 20), {60, 50, 100, 50, 100, 70, 60, 70}},
        {QRectF(0, 0, 640, 480), {0, 0, 640, 0, 640, 480, 0, 480}},
        {QRectF(10, 90, 20, -40), {10, 50, 30, 50, 30, 90, 10, 90}},
    };
    const auto c = Compositee::create();
    for (const auto& cs : cases) {
        c->setLayerRect(cs.rect);
        std::array<float, 8> v{};
        c->copyRectVerticesToArray(v.data());
        EXPECT_EQ(v, cs.expected);
    }
}

TEST(Compositee, BoundingRectFollowsTheQuadOnlyInQuadMode)
{
    const auto c = Compositee::create();
    const float quad[8] = {0, 0, 10, 0, 10, 5, 0, 5};
    c->setQuadVerticesFromArray(quad);
    c->setLayerRect(QRectF(1, 2, 3, 4));
    EXPECT_EQ(c->calculateBoundingRect(), QRectF(1, 2, 3, 4));
    c->setGlQuadFlag(true);
    // The corners reach 10 and 5, and the box adds 1 on each far edge, hence 11 by 6.
    EXPECT_EQ(c->calculateBoundingRect(), QRectF(0, 0, 11, 6));
}

TEST(Compositee, QuadFilterCopiesCarryTheCornersAndStayApart)
{
    const auto c = Compositee::create();
    const float quad[8] = {1, 2, 30, 4, 50, 60, 7, 80};
    c->setQuadVerticesFromArray(quad);
    const auto a = c->allocSafelyGetCIQuadFilter();
    const auto b = c->allocSafelyGetCIQuadFilter();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    for (const auto& f : {a, b}) {
        EXPECT_EQ(corner(*f, "inputBottomLeft"), QPointF(1, 2));
        EXPECT_EQ(corner(*f, "inputBottomRight"), QPointF(30, 4));
        EXPECT_EQ(corner(*f, "inputTopRight"), QPointF(50, 60));
        EXPECT_EQ(corner(*f, "inputTopLeft"), QPointF(7, 80));
    }
    // A pass that sets its copy's input leaves the shared filter alone.
    a->setValue(QVariant::fromValue(CIVector(0, 0)), QStringLiteral("inputTopLeft"));
    // A fresh copy still has the corner set through the Compositee, although the first copy was
    // changed. The opacity filter differs: both calls return the same object.
    EXPECT_EQ(corner(*c->allocSafelyGetCIQuadFilter(), "inputTopLeft"), QPointF(7, 80));
    EXPECT_EQ(c->allocSafelyGetCIOpacityFilter(), c->allocSafelyGetCIOpacityFilter());
}

TEST(Compositee, CorruptQuadIsRefusedWhole)
{
    const auto c = Compositee::create();
    const float good[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    c->setQuadVerticesFromArray(good);
    // The first corner (5, 5) is valid, so a setter that stored values until it met the bad one
    // would show up in the final comparison.
    const float bad[8] = {5, 5, float(kNaN), 0, 10, 10, 0, 10};
    c->setQuadVerticesFromArray(bad);
    const float huge[8] = {5, 5, 3e7f, 0, 10, 10, 0, 10};
    c->setQuadVerticesFromArray(huge);
    c->setQuadVerticesFromArray(nullptr);
    EXPECT_EQ(quadOf(*c), (std::array<float, 8>{0, 0, 10, 0, 10, 10, 0, 10}));
}

TEST(Compositee, CompositionFilterGetsThePanelValues)
{
    const auto c = Compositee::create();
    c->ciCompHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")));
    // The value goes to the holder's UI item, not to the filter. The fetch below has to carry it
    // over into the filter it returns.
    ASSERT_TRUE(c->ciCompHolder()->setUIItemValue(QStringLiteral("alphaNumber"), 0.4));
    const auto f = c->allocSafelyGetCICompositionFilterAndPopUIItems();
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->valueForKey(QStringLiteral("alphaNumber")).toDouble(), 0.4);
}

TEST(Compositee, TeardownFreezesNameAndQuad)
{
    const auto c = Compositee::create();
    c->prepareToBeDeleted();
    EXPECT_TRUE(c->glslCompName().isNull());
    c->setGLSLCompName(QStringLiteral("Multiply"));
    EXPECT_TRUE(c->glslCompName().isNull());
    const float quad[8] = {1, 1, 2, 2, 3, 3, 4, 4};
    c->setQuadVerticesFromArray(quad);
    c->setGlQuadFlag(true);
    // The unit rectangle is neither the layer rectangle nor the box of the quad just passed, which
    // would be (1, 1) with size 4 by 4. Both the late corners and the quad flag are therefore
    // without effect.
    EXPECT_EQ(c->calculateBoundingRect(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(c->ciCompHolder()->deleted());
    EXPECT_TRUE(c->qcCompHolder()->deleted());
    // The other reads keep their values.
    EXPECT_DOUBLE_EQ(c->opacity(), 1.0);
    EXPECT_EQ(c->layerRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(quadOf(*c), (std::array<float, 8>{}));   // nothing is copied once deleted
}
