// The filter registry and input handling, without a GPU: what callers list and build controls
// from, and what a bad value gets.
#include "platform/coreimage/CIFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Crops an endless white colour to w by h at the origin, so the tests get an image with a known
// finite extent that needs no texture and so no GPU.
std::shared_ptr<CIImage> colorImage(double w, double h)
{
    return CIImage::imageWithColor(CIColor::whiteColor())->imageByCroppingToRect(QRectF(0, 0, w, h));
}
} // namespace

TEST(CIFilter, TheCompositingFiltersAreListedWithBothImageInputs)
{
    const QStringList names = CIFilter::filterNamesInCategory(kCICategoryCompositeOperation);
    // Only membership is checked, not the full list, so filters can join the category without an
    // edit here; the loop below still holds each newcomer to the same rules.
    for (const char* n : {"CIAdditionCompositing", "CISourceOverCompositing", "CIMultiplyCompositing", "CIScreenBlendMode"})
        EXPECT_TRUE(names.contains(n)) << n;
    // Both names are real filters, created by name in the tests below, so their absence shows that
    // the category narrows the list.
    EXPECT_FALSE(names.contains("PLFilterAlpha"));
    EXPECT_FALSE(names.contains("CIPerspectiveTransform"));
    QStringList displayNames;
    for (const QString& n : names) {
        // Names the filter in each failure message of this pass. A failed ASSERT ends the whole
        // test, not just this pass.
        SCOPED_TRACE(qPrintable(n));
        const auto f = CIFilter::filterWithName(n);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->inputKeys().contains(kCIInputImageKey));
        EXPECT_TRUE(f->inputKeys().contains(kCIInputBackgroundImageKey));
        const QVariantMap a = f->attributes();
        EXPECT_EQ(a.value(kCIAttributeFilterName).toString(), n);
        EXPECT_EQ(a.value(kCIInputImageKey).toMap().value(kCIAttributeClass).toString(), "CIImage");
        displayNames << a.value(kCIAttributeFilterDisplayName).toString();
        EXPECT_FALSE(CIFilter::localizedDescriptionForFilterName(n).isEmpty());
    }
    // If two modes shared a display name, the list would shrink here and fall short of the count
    // of filter names.
    displayNames.removeDuplicates();
    EXPECT_EQ(displayNames.size(), names.size()) << "menus select a mode by its display name";
    EXPECT_EQ(CIFilter::filterWithName("CINoSuchFilter"), nullptr);
    EXPECT_TRUE(CIFilter::localizedNameForFilterName("CINoSuchFilter").isEmpty());
}

TEST(CIFilter, ValuesOfTheWrongKindOrOutOfRangeAreRefusedOrClamped)
{
    auto f = CIFilter::filterWithName("PLFilterAlpha");
    ASSERT_NE(f, nullptr);
    const QVariantMap alpha = f->attributes().value("alphaNumber").toMap();
    EXPECT_EQ(alpha.value(kCIAttributeDefault).toDouble(), 1.0);
    EXPECT_EQ(alpha.value(kCIAttributeMin).toDouble(), 0.0);
    EXPECT_EQ(alpha.value(kCIAttributeMax).toDouble(), 1.0);
    const struct {
        QVariant in;
        // The rows share one filter and build on each other. -3.0 leaves 0 behind, so an infinity
        // that was clamped like 7.0 would show as 1, while a refused one leaves the 0. Moving a
        // row changes what the later ones prove.
        double stored;
    } rows[] = {
        {0.25, 0.25}, {QVariant(qint64(0)), 0.0}, {7.0, 1.0}, {-3.0, 0.0},
        {NAN, 0.0},   // refused: the previous value stays
        {INFINITY, 0.0}, {QStringLiteral("0.5"), 0.0}, {QVariant::fromValue(CIVector(1, 1)), 0.0},
    };
    for (const auto& r : rows) {
        f->setValue(r.in, "alphaNumber");
        EXPECT_EQ(f->valueForKey("alphaNumber").toDouble(), r.stored) << qPrintable(r.in.toString());
    }
    // The last row left 0 stored, so reading 1 here can only come from the reset.
    f->setValue(QVariant(), "alphaNumber");
    EXPECT_EQ(f->valueForKey("alphaNumber").toDouble(), 1.0) << "null resets to the default";
    f->setValue(1.0, "noSuchKey");
    EXPECT_FALSE(f->valueForKey("noSuchKey").isValid());
    f->setValue(0.5, kCIInputImageKey);
    EXPECT_EQ(f->imageForKey(kCIInputImageKey), nullptr) << "a number is no image";
    EXPECT_EQ(f->outputImage(), nullptr) << "no input image, no output";

    auto p = CIFilter::filterWithName("CIPerspectiveTransform");
    p->setValue(QVariant::fromValue(CIVector(NAN, 1)), "inputTopLeft");
    // Nothing was set on this filter before the NaN vector, so 118, 484 is the value the corner
    // started with.
    EXPECT_EQ(p->valueForKey("inputTopLeft").value<CIVector>(), CIVector(118, 484));
    // A QPointF is accepted for a vector input and reads back as a CIVector.
    p->setValue(QPointF(3, 4), "inputTopLeft");
    EXPECT_EQ(p->valueForKey("inputTopLeft").value<CIVector>(), CIVector(3, 4));
}

TEST(CIFilter, ACopyHasTheSameValuesAndChangesApart)
{
    auto p = CIFilter::filterWithName("CIPerspectiveTransform");
    p->setValue(QVariant::fromValue(CIVector(1, 2)), "inputBottomLeft");
    auto q = p->copy();
    ASSERT_NE(q, p);
    EXPECT_EQ(q->name(), "CIPerspectiveTransform");
    EXPECT_EQ(q->valueForKey("inputBottomLeft").value<CIVector>(), CIVector(1, 2));
    // Only the copy gets (5, 6); the original must still answer (1, 2), which fails if the two
    // share their stored values.
    q->setValue(QVariant::fromValue(CIVector(5, 6)), "inputBottomLeft");
    EXPECT_EQ(p->valueForKey("inputBottomLeft").value<CIVector>(), CIVector(1, 2));
}

TEST(CIFilter, OutputsAreLazyGraphsWithTheRightExtent)
{
    const auto img = colorImage(100, 50);
    auto persp = CIFilter::filterWithName("CIPerspectiveTransform");
    persp->setImage(img);
    persp->setValue(QPointF(10, 10), "inputBottomLeft");
    persp->setValue(QPointF(210, 10), "inputBottomRight");
    persp->setValue(QPointF(210, 110), "inputTopRight");
    persp->setValue(QPointF(10, 110), "inputTopLeft");
    ASSERT_NE(persp->outputImage(), nullptr);
    // The corners run from (10, 10) to (210, 110), so the 100 by 50 image must cover 200 by 100.
    // The tolerance allows for rounding in the projective map.
    const QRectF e = persp->outputImage()->extent();
    EXPECT_NEAR(e.x(), 10, 1e-6);
    EXPECT_NEAR(e.y(), 10, 1e-6);
    EXPECT_NEAR(e.width(), 200, 1e-6);
    EXPECT_NEAR(e.height(), 100, 1e-6);
    persp->setValue(QPointF(10, 10), "inputTopLeft");   // three corners on one line
    // Three corners now sit at (10, 10) and the shape has no area; the filter must still answer an
    // image rather than null.
    persp->setValue(QPointF(10, 10), "inputTopRight");
    ASSERT_NE(persp->outputImage(), nullptr);

    auto add = CIFilter::filterWithName("CIAdditionCompositing");
    add->setImage(img);
    EXPECT_EQ(add->outputImage(), nullptr) << "the background is needed too";
    add->setImage(colorImage(10, 300), kCIInputBackgroundImageKey);
    ASSERT_NE(add->outputImage(), nullptr);
    // The extent is the union of both inputs: 100 wide from the image, 300 high from the
    // background.
    EXPECT_EQ(add->outputImage()->extent(), QRectF(0, 0, 100, 300));
    EXPECT_TRUE(add->valueForKey(kCIOutputImageKey).isValid());
}

TEST(CIImage, CropsAndTransformsOfBadValuesKeepTheImage)
{
    // A fully transparent colour still counts as infinite: extent does not depend on alpha.
    const auto clear = CIImage::imageWithColor(CIColor::clearColor());
    EXPECT_TRUE(clear->isInfinite());
    const auto cropped = clear->imageByCroppingToRect(QRectF(0, 0, 64, 32));
    EXPECT_FALSE(cropped->isInfinite());
    EXPECT_EQ(cropped->extent(), QRectF(0, 0, 64, 32));
    // Compares pointers: a refused crop or transform answers the very same object, not an equal
    // copy.
    EXPECT_EQ(cropped->imageByCroppingToRect(QRectF(NAN, 0, 1, 1)), cropped);
    EXPECT_EQ(cropped->imageByApplyingTransform(QTransform::fromScale(0, 1)), cropped) << "not invertible";
    EXPECT_EQ(cropped->imageByApplyingTransform(QTransform(INFINITY, 0, 0, 1, 0, 0)), cropped);
    // Width 64 times 2 is 128, and height 32 times 0.5 is 16.
    EXPECT_EQ(cropped->imageByApplyingTransform(QTransform::fromScale(2, 0.5))->extent(), QRectF(0, 0, 128, 16));
    EXPECT_TRUE(cropped->imageByCroppingToRect(QRectF(100, 100, 5, 5))->isEmpty());
    EXPECT_TRUE(CIImage::emptyImage()->isEmpty());
    EXPECT_EQ(CIImage::imageWithPLMTLTextureImage(nullptr), nullptr);
    // Components are clamped one by one: 2 becomes 1, -1 and NaN become 0, and 0.5 stays.
    EXPECT_EQ(CIColor(2, -1, NAN, 0.5), CIColor(1, 0, 0, 0.5));
}
