/*
 * Implements named filters as data: makeRegistry() builds a list of descriptors, each with texts,
 * categories, input definitions and an apply function, and a CIFilter is a pointer into that list
 * plus a map of current values. Values enter through setValue(), where checkedValue() converts,
 * clamps or refuses them by the input's definition. outputImage() copies the map under lock_ and
 * gives the copy to the apply function, which builds the image. lock_ guards values_ alone;
 * descriptors do not change once registered, so they are read without it. filterWithName() sets
 * the defaults before it hands a filter out.
 */
#include "platform/coreimage/CIFilter.h"

#include "platform/coreimage/CIFilterDescriptor.h"
#include "platform/coreimage/CIImageNode.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// An absent key or a value of another type gives a null pointer, which is how the apply functions
// notice that an image was not set.
std::shared_ptr<CIImage> imageValue(const QVariantMap& v, const char* key)
{
    return v.value(QLatin1String(key)).value<std::shared_ptr<CIImage>>();
}

// No default is given, so setDefaults() leaves image keys out of the map and a new filter has no
// image until one is set.
CIFilterInput imageInput(const char* key, const char* displayName)
{
    CIFilterInput i;
    i.key = QLatin1String(key);
    i.attributeClass = QStringLiteral("CIImage");
    i.attributeType = QLatin1String(kCIAttributeTypeImage);
    i.displayName = QLatin1String(displayName);
    return i;
}

CIFilterInput positionInput(const char* key, const char* displayName, double x, double y)
{
    CIFilterInput i;
    i.key = QLatin1String(key);
    i.attributeClass = QStringLiteral("CIVector");
    i.attributeType = QLatin1String(kCIAttributeTypePosition);
    i.displayName = QLatin1String(displayName);
    // Defaults bypass checkedValue(), so they must already have the type it would store for this
    // class; the apply functions then read defaults and set values alike.
    i.defaultValue = QVariant::fromValue(CIVector(x, y));
    return i;
}

CIFilterInput colorInput(const char* key, const char* displayName, const CIColor& color)
{
    CIFilterInput i;
    i.key = QLatin1String(key);
    i.attributeClass = QStringLiteral("CIColor");
    i.attributeType = QLatin1String(kCIAttributeTypeColor);
    i.displayName = QLatin1String(displayName);
    i.defaultValue = QVariant::fromValue(color);
    return i;
}

// min is both the hard minimum and the start of the slider, while sliderMax limits the slider
// alone. Unless max is passed, checkedValue() applies no upper bound: a width with sliderMax 800
// keeps 1000, but -5 becomes 0.
CIFilterInput scalarInput(const char* key, const char* displayName, const char* type, double value, double min,
                          double sliderMax, QVariant max = {})
{
    CIFilterInput i;
    i.key = QLatin1String(key);
    i.attributeClass = QStringLiteral("NSNumber");
    i.attributeType = QLatin1String(type);
    i.displayName = QLatin1String(displayName);
    i.defaultValue = value;
    i.minimum = i.sliderMinimum = min;
    i.sliderMaximum = sliderMax;
    i.maximum = std::move(max);
    return i;
}

QStringList generatorCategories(bool gradient = false)
{
    QStringList c = {QLatin1String(kCICategoryGenerator), QLatin1String(kCICategoryVideo),
                     QLatin1String(kCICategoryStillImage), QLatin1String(kCICategoryBuiltIn)};
    // A gradient keeps the four generator categories and gains one in front, so it is found under
    // either heading.
    if (gradient)
        c.prepend(QLatin1String(kCICategoryGradient));
    return c;
}

CIColor colorValue(const QVariantMap& v, const char* key)
{
    return v.value(QLatin1String(key)).value<CIColor>();
}

// Positions are stored as CIVector even when the caller set a QPointF, so this is the one type to
// read.
QPointF pointValue(const QVariantMap& v, const char* key)
{
    return v.value(QLatin1String(key)).value<CIVector>().CGPointValue();
}

// A missing key gives 0. No range check is needed here, since setValue() clamps before it stores.
double numberValue(const QVariantMap& v, const char* key)
{
    return v.value(QLatin1String(key)).toDouble();
}

// An infinite image drawn by the renderer's pattern code.
std::shared_ptr<CIImage> patternImage(CIImage::Node::Pattern pattern, const CIColor& c0, const CIColor& c1,
                                      std::initializer_list<double> params)
{
    auto n = std::make_shared<CIImage::Node>();
    n->kind = CIImage::Node::Kind::Pattern;
    n->pattern = pattern;
    n->color = c0;
    n->color1 = c1;
    // std::copy does not check the target's size, so a list must fit the node's params array; the
    // longest one passed in this code has four values. With a shorter list the remaining params
    // keep their initial values.
    std::copy(params.begin(), params.end(), std::begin(n->params));
    // The flag and the extent belong together: a blend looks at the flag first and unites the
    // extents only when neither side is infinite.
    n->infinite = true;
    n->extent = CIImage::Node::infiniteRect();
    return std::make_shared<CIImage>(std::move(n));
}

// The checkerboard and the stripes take the same inputs.
CIFilterDescriptor tiles(const char* name, const char* displayName, const char* summary, CIImage::Node::Pattern pattern)
{
    CIFilterDescriptor d;
    d.name = QLatin1String(name);
    d.displayName = QLatin1String(displayName);
    d.summary = QLatin1String(summary);
    d.categories = generatorCategories();
    // Keys count the colours from 0 and display names from 1, so "inputColor0" is shown as "Color
    // 1". Callers must use the key.
    d.inputs = {positionInput("inputCenter", "Center", 150, 150),
                colorInput("inputColor0", "Color 1", CIColor::whiteColor()),
                colorInput("inputColor1", "Color 2", CIColor::blackColor()),
                scalarInput("inputWidth", "Width", "CIAttributeTypeDistance", 80, 0, 800),
                scalarInput("inputSharpness", "Sharpness", kCIAttributeTypeScalar, 1, 0, 1, 1.0)};
    // pattern is captured by value because the lambda is stored in the registry and runs long
    // after this call has returned.
    d.apply = [pattern](const QVariantMap& v) {
        const QPointF c = pointValue(v, "inputCenter");
        // The params are told apart by position alone: centre x, centre y, width, sharpness, which
        // is 150, 150, 80, 1 with the defaults. A change of order here must be matched where the
        // node's params are read.
        return patternImage(pattern, colorValue(v, "inputColor0"), colorValue(v, "inputColor1"),
                            {c.x(), c.y(), numberValue(v, "inputWidth"), numberValue(v, "inputSharpness")});
    };
    return d;
}

QStringList compositeCategories()
{
    return {QLatin1String(kCICategoryCompositeOperation), QLatin1String(kCICategoryVideo),
            QLatin1String(kCICategoryStillImage), QLatin1String(kCICategoryBuiltIn)};
}

CIFilterDescriptor compositing(const char* name, const char* displayName, const char* summary, const char* blend)
{
    CIFilterDescriptor d;
    d.name = QLatin1String(name);
    d.displayName = QLatin1String(displayName);
    d.summary = QLatin1String(summary);
    d.categories = compositeCategories();
    d.inputs = {imageInput(kCIInputImageKey, "Image"), imageInput(kCIInputBackgroundImageKey, "Background Image")};
    // One kernel is made per descriptor and shared by all filters of that name, also across
    // threads, as it is immutable. The constructor takes the name without the lookup that
    // kernelWithName() does, so blend must be a name platform/blend knows.
    const auto kernel = std::make_shared<CIBlendKernel>(QLatin1String(blend));
    d.apply = [kernel](const QVariantMap& v) {
        // The image is the foreground; swapping the arguments would change order-dependent blends
        // such as SourceOver. If either image is missing the result is nullptr, and outputImage()
        // passes that on.
        return kernel->applyWithForeground(imageValue(v, kCIInputImageKey), imageValue(v, kCIInputBackgroundImageKey));
    };
    return d;
}

// The order of the blocks is the order in which filterNamesInCategories() lists the filters. Names
// must be unique, because descriptorNamed() stops at the first match and a second entry of the
// same name could not be reached.
QList<CIFilterDescriptor> makeRegistry()
{
    QList<CIFilterDescriptor> r;
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("PLFilterAlpha");
        d.displayName = QStringLiteral("Alpha");
        d.summary = QStringLiteral("Multiplies the image's alpha by a number.");
        // kCICategoryBuiltIn is left out here, unlike in the other filters, so a listing of that
        // category does not include this one.
        d.categories = {QLatin1String(kCICategoryColorAdjustment), QLatin1String(kCICategoryVideo),
                        QLatin1String(kCICategoryStillImage)};
        CIFilterInput a;
        a.key = QStringLiteral("alphaNumber");
        a.attributeClass = QStringLiteral("NSNumber");
        a.attributeType = QLatin1String(kCIAttributeTypeScalar);
        a.displayName = QStringLiteral("Alpha");
        a.defaultValue = 1.0;
        // Hard limits and slider limits coincide, so an alpha of 1.5 is stored as 1 and -0.5 as 0
        // before the apply function sees it.
        a.minimum = a.sliderMinimum = 0.0;
        a.maximum = a.sliderMaximum = 1.0;
        a.identity = 1.0;
        d.inputs = {imageInput(kCIInputImageKey, "Image"), a};
        d.apply = [](const QVariantMap& v) -> std::shared_ptr<CIImage> {
            const auto image = imageValue(v, kCIInputImageKey);
            return image ? image->imageByMultiplyingAlpha(v.value(QStringLiteral("alphaNumber")).toDouble()) : nullptr;
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CIPerspectiveTransform");
        d.displayName = QStringLiteral("Perspective Transform");
        d.summary = QStringLiteral("Maps the image's corners onto four points.");
        d.categories = {QLatin1String(kCICategoryGeometryAdjustment), QLatin1String(kCICategoryVideo),
                        QLatin1String(kCICategoryStillImage), QLatin1String(kCICategoryBuiltIn)};
        d.inputs = {imageInput(kCIInputImageKey, "Image"), positionInput("inputTopLeft", "Top Left", 118, 484),
                    positionInput("inputTopRight", "Top Right", 646, 507),
                    positionInput("inputBottomRight", "Bottom Right", 548, 140),
                    positionInput("inputBottomLeft", "Bottom Left", 155, 153)};
        d.apply = [](const QVariantMap& v) -> std::shared_ptr<CIImage> {
            const auto image = imageValue(v, kCIInputImageKey);
            // Null, infinite and empty images are returned as they are, since they have no four
            // usable corners to map from.
            if (!image || image->isInfinite() || image->isEmpty())
                return image;
            const QRectF e = image->extent();
            // Both polygons must list their corners in the same order, or the image would be
            // flipped or twisted. With the default points, a 100x50 image at 0,0 has 0,0 going to
            // 155,153, then 100,0 to 548,140, then 100,50 to 646,507 and 0,50 to 118,484.
            const QPolygonF from{QPointF(e.left(), e.top()), QPointF(e.right(), e.top()), QPointF(e.right(), e.bottom()),
                                 QPointF(e.left(), e.bottom())};   // y up: bottom-left, bottom-right, top-right, top-left
            auto pt = [&](const char* key) { return v.value(QLatin1String(key)).value<CIVector>().CGPointValue(); };
            const QPolygonF to{pt("inputBottomLeft"), pt("inputBottomRight"), pt("inputTopRight"), pt("inputTopLeft")};
            QTransform t;
            if (!QTransform::quadToQuad(from, to, t))
                return CIImage::emptyImage();   // corners that no projective map reaches
            return image->imageByApplyingTransform(t);
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CICrop");
        d.displayName = QStringLiteral("Crop");
        d.summary = QStringLiteral("Keeps the part of the image inside a rectangle.");
        d.categories = {QLatin1String(kCICategoryGeometryAdjustment), QLatin1String(kCICategoryVideo),
                        QLatin1String(kCICategoryStillImage), QLatin1String(kCICategoryBuiltIn)};
        // The rectangle travels as a four-component CIVector; a QRectF given to setValue() is
        // turned into one before it is stored.
        CIFilterInput rect;
        rect.key = QStringLiteral("inputRectangle");
        rect.attributeClass = QStringLiteral("CIVector");
        rect.attributeType = QLatin1String(kCIAttributeTypeRectangle);
        rect.displayName = QStringLiteral("Rectangle");
        rect.defaultValue = QVariant::fromValue(CIVector(0, 0, 300, 300));
        d.inputs = {imageInput(kCIInputImageKey, "Image"), rect};
        d.apply = [](const QVariantMap& v) -> std::shared_ptr<CIImage> {
            const auto image = imageValue(v, kCIInputImageKey);
            return image ? image->imageByCroppingToRect(
                               v.value(QStringLiteral("inputRectangle")).value<CIVector>().CGRectValue())
                         : nullptr;
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CIAffineTransform");
        d.displayName = QStringLiteral("Affine Transform");
        d.summary = QStringLiteral("Applies an affine transform to the image.");
        d.categories = {QLatin1String(kCICategoryGeometryAdjustment), QLatin1String(kCICategoryVideo),
                        QLatin1String(kCICategoryStillImage), QLatin1String(kCICategoryBuiltIn)};
        CIFilterInput t;
        t.key = QStringLiteral("inputTransform");
        t.attributeClass = QStringLiteral("NSAffineTransform");
        t.attributeType = QLatin1String(kCIAttributeTypeTransform);
        t.displayName = QStringLiteral("Transform");
        // A default-constructed QTransform is the identity, so a new filter leaves its image where
        // it is until a transform is set.
        t.defaultValue = QVariant::fromValue(QTransform());
        d.inputs = {imageInput(kCIInputImageKey, "Image"), t};
        d.apply = [](const QVariantMap& v) -> std::shared_ptr<CIImage> {
            const auto image = imageValue(v, kCIInputImageKey);
            return image ? image->imageByApplyingTransform(v.value(QStringLiteral("inputTransform")).value<QTransform>())
                         : nullptr;
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CIConstantColorGenerator");
        d.displayName = QStringLiteral("Constant Color");
        d.summary = QStringLiteral("An image of one colour, without end.");
        d.categories = generatorCategories();
        d.inputs = {colorInput("inputColor", "Color", CIColor(1, 0, 0, 1))};
        // A single colour needs no pattern or params, so this goes through CIImage's own factory
        // instead of patternImage().
        d.apply = [](const QVariantMap& v) { return CIImage::imageWithColor(colorValue(v, "inputColor")); };
        r << d;
    }
    r << tiles("CICheckerboardGenerator", "Checkerboard", "A checkerboard of two colours.",
               CIImage::Node::Pattern::Checkerboard)
      << tiles("CIStripesGenerator", "Stripes", "Vertical stripes of two colours.", CIImage::Node::Pattern::Stripes);
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CILinearGradient");
        d.displayName = QStringLiteral("Linear Gradient");
        d.summary = QStringLiteral("A gradient from one colour to another along a line between two points.");
        d.categories = generatorCategories(true);
        d.inputs = {positionInput("inputPoint0", "Point 1", 0, 0), positionInput("inputPoint1", "Point 2", 200, 200),
                    colorInput("inputColor0", "Color 1", CIColor::whiteColor()),
                    colorInput("inputColor1", "Color 2", CIColor::blackColor())};
        d.apply = [](const QVariantMap& v) {
            const QPointF a = pointValue(v, "inputPoint0"), b = pointValue(v, "inputPoint1");
            // The params are the start point and then the end point, 0, 0, 200, 200 with the
            // defaults, so the order of a and b decides which end gets which colour.
            return patternImage(CIImage::Node::Pattern::LinearGradient, colorValue(v, "inputColor0"),
                                colorValue(v, "inputColor1"), {a.x(), a.y(), b.x(), b.y()});
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CIRadialGradient");
        d.displayName = QStringLiteral("Radial Gradient");
        d.summary = QStringLiteral("A gradient from one colour to another between two circles around a centre.");
        d.categories = generatorCategories(true);
        d.inputs = {positionInput("inputCenter", "Center", 150, 150),
                    scalarInput("inputRadius0", "Radius 1", "CIAttributeTypeDistance", 5, 0, 800),
                    scalarInput("inputRadius1", "Radius 2", "CIAttributeTypeDistance", 100, 0, 800),
                    colorInput("inputColor0", "Color 1", CIColor::whiteColor()),
                    colorInput("inputColor1", "Color 2", CIColor::blackColor())};
        d.apply = [](const QVariantMap& v) {
            const QPointF c = pointValue(v, "inputCenter");
            // Here the third and fourth params are the radii, 150, 150, 5, 100 with the defaults.
            // They are passed on in key order and are not sorted by size.
            return patternImage(CIImage::Node::Pattern::RadialGradient, colorValue(v, "inputColor0"),
                                colorValue(v, "inputColor1"),
                                {c.x(), c.y(), numberValue(v, "inputRadius0"), numberValue(v, "inputRadius1")});
        };
        r << d;
    }
    {
        CIFilterDescriptor d;
        d.name = QStringLiteral("CIRandomGenerator");
        d.displayName = QStringLiteral("Random Generator");
        d.summary = QStringLiteral("Random values in every channel of every pixel, without end.");
        d.categories = generatorCategories();
        // There are no inputs, so the value map is ignored. The colours are only there to fill the
        // arguments, and the empty list leaves the node's params untouched.
        d.apply = [](const QVariantMap&) {
            return patternImage(CIImage::Node::Pattern::Random, CIColor(), CIColor(), {});
        };
        r << d;
    }
    // The last argument names the blend function and may repeat: CIMultiplyCompositing and
    // CIMultiplyBlendMode both use "Multiply" and differ only in name and texts.
    r << compositing("CIAdditionCompositing", "Addition", "Adds the colours of the two images.", "Addition")
      << compositing("CISourceOverCompositing", "Source Over", "The image over the background.", "SourceOver")
      << compositing("CISourceAtopCompositing", "Source Atop",
                     "The image over the background, only where the background is opaque.", "SourceAtop")
      << compositing("CIMultiplyCompositing", "Multiply", "Multiplies the colours of the two images.", "Multiply")
      << compositing("CIMultiplyBlendMode", "Multiply Blend Mode", "Multiplies the colours: darkens.", "Multiply")
      << compositing("CIScreenBlendMode", "Screen Blend Mode", "Multiplies the inverses: lightens.", "Screen")
      << compositing("CIOverlayBlendMode", "Overlay Blend Mode", "Multiplies or screens by the background.", "Overlay")
      << compositing("CIDarkenBlendMode", "Darken Blend Mode", "The darker of the two colours.", "Darken")
      << compositing("CILightenBlendMode", "Lighten Blend Mode", "The lighter of the two colours.", "Lighten")
      << compositing("CIDifferenceBlendMode", "Difference Blend Mode", "The difference of the colours.", "Difference")
      << compositing("CIExclusionBlendMode", "Exclusion Blend Mode", "A softer difference.", "Exclusion")
      << compositing("CISubtractBlendMode", "Subtract Blend Mode", "Subtracts the image from the background.",
                     "Subtract")
      << compositing("CIColorDodgeBlendMode", "Color Dodge Blend Mode", "Brightens the background by the image.",
                     "ColorDodge")
      << compositing("CIColorBurnBlendMode", "Color Burn Blend Mode", "Darkens the background by the image.",
                     "ColorBurn")
      << compositing("CIHardLightBlendMode", "Hard Light Blend Mode", "Multiplies or screens by the image.",
                     "HardLight")
      << compositing("CISoftLightBlendMode", "Soft Light Blend Mode", "A gentle hard light.", "SoftLight")
      << compositing("CIMaximumCompositing", "Maximum", "The larger of each channel.", "Maximum")
      << compositing("CIMinimumCompositing", "Minimum", "The smaller of each channel.", "Minimum");
    return r;
}

// The list is built on the first call, and C++ runs that initialisation once even when several
// threads arrive together. It is const afterwards, so pointers to its elements stay valid;
// CIFilter::descriptor_ depends on that.
const QList<CIFilterDescriptor>& registry()
{
    // Never destroyed: a load still running on a library thread at exit may read it.
    static const QList<CIFilterDescriptor>* r = new QList<CIFilterDescriptor>(makeRegistry());
    return *r;
}

const CIFilterDescriptor* descriptorNamed(const QString& name)
{
    // d has to be a reference: the address returned must be that of the registry's element, not of
    // a copy that ends with the loop. The match is exact and case-sensitive.
    for (const auto& d : registry())
        if (d.name == name)
            return &d;
    return nullptr;
}

QVariantMap inputAttributes(const CIFilterInput& i)
{
    QVariantMap a;
    a.insert(QLatin1String(kCIAttributeClass), i.attributeClass);
    if (!i.attributeType.isEmpty())
        a.insert(QLatin1String(kCIAttributeType), i.attributeType);
    a.insert(QLatin1String(kCIAttributeDisplayName), i.displayName);
    // Unset fields are left out instead of being stored as null, so callers can test whether a key
    // is present. A width input, for example, has kCIAttributeSliderMax but no kCIAttributeMax.
    auto put = [&](const char* key, const QVariant& v) {
        if (v.isValid())
            a.insert(QLatin1String(key), v);
    };
    put(kCIAttributeDefault, i.defaultValue);
    put(kCIAttributeMin, i.minimum);
    put(kCIAttributeMax, i.maximum);
    put(kCIAttributeSliderMin, i.sliderMinimum);
    put(kCIAttributeSliderMax, i.sliderMaximum);
    put(kCIAttributeIdentity, i.identity);
    return a;
}

// The value as the input keeps it, or null when it is refused.
QVariant checkedValue(const CIFilterInput& i, const QVariant& v)
{
    if (i.attributeClass == QLatin1String("CIImage")) {
        // The exact type is required, not merely a convertible one. A null pointer of that type
        // passes, and setValue() then treats it as clearing the input.
        if (v.canConvert<std::shared_ptr<CIImage>>() && v.metaType() == QMetaType::fromType<std::shared_ptr<CIImage>>())
            return v;
        return {};
    }
    if (i.attributeClass == QLatin1String("NSNumber")) {
        bool ok = false;
        double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || v.metaType().id() == QMetaType::QString)
            return {};
        if (i.minimum.isValid())
            d = std::max(d, i.minimum.toDouble());
        if (i.maximum.isValid())
            d = std::min(d, i.maximum.toDouble());
        // Whatever numeric type came in, a double is stored. Slider limits play no part in the
        // clamping.
        return d;
    }
    if (i.attributeClass == QLatin1String("CIVector")) {
        // Points and rectangles become a CIVector so that the apply functions meet one type only.
        // Types are compared exactly, so a QPoint, for example, is refused and not converted.
        CIVector vec;
        if (v.metaType() == QMetaType::fromType<CIVector>())
            vec = v.value<CIVector>();
        else if (v.metaType().id() == QMetaType::QPointF)
            vec = CIVector::vectorWithCGPoint(v.toPointF());
        else if (v.metaType().id() == QMetaType::QRectF)
            vec = CIVector::vectorWithCGRect(v.toRectF());
        else
            return {};
        // The test runs on the converted vector, so a NaN or infinity inside a QPointF or QRectF
        // is caught as well.
        return vec.isFinite() ? QVariant::fromValue(vec) : QVariant();
    }
    if (i.attributeClass == QLatin1String("NSAffineTransform")) {
        if (v.metaType().id() != QMetaType::QTransform)
            return {};
        const QTransform t = v.value<QTransform>();
        // One non-finite number among these six elements refuses the whole transform, and the
        // filter keeps its former one.
        const double m[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
        if (!std::all_of(std::begin(m), std::end(m), [](double x) { return std::isfinite(x); }))
            return {};
        return v;
    }
    if (i.attributeClass == QLatin1String("CIColor")) {
        if (v.metaType() == QMetaType::fromType<CIColor>())
            return v;
        // Converted because colorValue() reads a CIColor. An invalid QColor is not refused:
        // colorWithQColor() makes it the clear colour.
        if (v.metaType().id() == QMetaType::QColor)
            return QVariant::fromValue(CIColor::colorWithQColor(v.value<QColor>()));
        return {};
    }
    // A class without a branch above refuses every value, so an input of a new class needs its own
    // branch here before it can be set.
    return {};
}

} // namespace

// The pointer is used without a null test throughout, so it must be non-null and outlive the
// filter. values_ starts empty; filterWithName() and copy() fill it.
CIFilter::CIFilter(const CIFilterDescriptor* descriptor) : descriptor_(descriptor) {}

std::shared_ptr<CIFilter> CIFilter::filterWithName(const QString& name)
{
    const CIFilterDescriptor* d = descriptorNamed(name);
    if (!d)
        return nullptr;
    auto f = std::make_shared<CIFilter>(d);
    // Without this step the map would be empty and numbers would read as 0: a new PLFilterAlpha
    // would use alpha 0 instead of 1.
    f->setDefaults();
    return f;
}

QStringList CIFilter::filterNamesInCategory(const QString& category)
{
    // An empty category turns into an empty list, meaning no condition, and not into a search for
    // a category with an empty name.
    return filterNamesInCategories(category.isEmpty() ? QStringList() : QStringList{category});
}

QStringList CIFilter::filterNamesInCategories(const QStringList& categories)
{
    QStringList names;
    // std::all_of is true for an empty list, so no categories gives every filter. Asking for
    // kCICategoryGenerator and kCICategoryGradient together gives CILinearGradient and
    // CIRadialGradient.
    for (const auto& d : registry())
        if (std::all_of(categories.begin(), categories.end(), [&](const QString& c) { return d.categories.contains(c); }))
            names << d.name;
    return names;
}

QString CIFilter::localizedNameForFilterName(const QString& name)
{
    const CIFilterDescriptor* d = descriptorNamed(name);
    return d ? d->displayName : QString();
}

QString CIFilter::localizedDescriptionForFilterName(const QString& name)
{
    const CIFilterDescriptor* d = descriptorNamed(name);
    return d ? d->summary : QString();
}

QString CIFilter::name() const
{
    return descriptor_->name;
}

QVariantMap CIFilter::attributes() const
{
    QVariantMap a;
    a.insert(QLatin1String(kCIAttributeFilterName), descriptor_->name);
    a.insert(QLatin1String(kCIAttributeFilterDisplayName), descriptor_->displayName);
    a.insert(QLatin1String(kCIAttributeDescription), descriptor_->summary);
    a.insert(QLatin1String(kCIAttributeFilterCategories), descriptor_->categories);
    // Inputs share one map with the filter's own entries and are told apart by type: an input is a
    // nested QVariantMap, the entries above are strings or a string list. containsImageInput()
    // depends on this.
    for (const auto& i : descriptor_->inputs)
        a.insert(i.key, inputAttributes(i));
    QVariantMap out;
    out.insert(QLatin1String(kCIAttributeClass), QStringLiteral("CIImage"));
    out.insert(QLatin1String(kCIAttributeDisplayName), QStringLiteral("Output Image"));
    a.insert(QLatin1String(kCIOutputImageKey), out);
    return a;
}

QStringList CIFilter::inputKeys() const
{
    QStringList keys;
    for (const auto& i : descriptor_->inputs)
        keys << i.key;
    return keys;
}

bool CIFilter::containsImageInput() const
{
    const QVariantMap attrs = attributes();
    for (auto it = attrs.constBegin(); it != attrs.constEnd(); ++it) {
        // The output entry also has the class "CIImage", so without this skip every generator
        // would count as taking an image. The type test passes over the name, description and
        // category entries.
        if (it.key() == QLatin1String(kCIOutputImageKey) || it.value().metaType() != QMetaType::fromType<QVariantMap>())
            continue;
        if (it.value().toMap().value(QString::fromLatin1(kCIAttributeClass)).toString() == QLatin1String("CIImage"))
            return true;
    }
    return false;
}

QStringList CIFilter::outputKeys() const
{
    return {QLatin1String(kCIOutputImageKey)};
}

void CIFilter::setDefaults()
{
    // The new map is completed before the lock is taken, so other threads see either the old
    // values or the full defaults. As the whole map is replaced, inputs without a default, such as
    // images, become unset.
    QVariantMap values;
    for (const auto& i : descriptor_->inputs)
        if (i.defaultValue.isValid())
            values.insert(i.key, i.defaultValue);
    std::lock_guard g(lock_);
    values_ = std::move(values);
}

void CIFilter::setValue(const QVariant& value, const QString& key)
{
    // An unknown key ends here. That covers "outputImage" too, since no registered filter declares
    // it as an input.
    const CIFilterInput* i = descriptor_->input(key);
    if (!i)
        return;
    // This is the reset case, an invalid QVariant. A QVariant that holds a null image pointer is
    // valid and is dealt with further down.
    if (!value.isValid()) {
        std::lock_guard g(lock_);
        if (i->defaultValue.isValid())
            values_.insert(key, i->defaultValue);
        else
            values_.remove(key);
        return;
    }
    // Checking needs only the definition and the new value, so it is done before locking. A
    // refused value leaves the previous one in place.
    const QVariant v = checkedValue(*i, value);
    if (!v.isValid())
        return;
    std::lock_guard g(lock_);
    // A stored null image would still be a valid QVariant, and valueForKey() would return it as if
    // the input were set; removing the key keeps "no image" in one form.
    if (i->attributeClass == QLatin1String("CIImage") && !v.value<std::shared_ptr<CIImage>>())
        values_.remove(key);
    else
        values_.insert(key, v);
}

QVariant CIFilter::valueForKey(const QString& key) const
{
    // This must come before the lock: outputImage() takes lock_ itself, and a std::mutex cannot be
    // locked again by the thread that holds it. A null image is turned into a null QVariant.
    if (key == QLatin1String(kCIOutputImageKey)) {
        const auto out = outputImage();
        return out ? QVariant::fromValue(out) : QVariant();
    }
    if (!descriptor_->input(key))
        return {};
    std::lock_guard g(lock_);
    return values_.value(key);
}

void CIFilter::setImage(const std::shared_ptr<CIImage>& image, const QString& key)
{
    // Going through setValue() means that a null image clears the input, and that a key of another
    // class, such as "alphaNumber", ignores the call.
    setValue(QVariant::fromValue(image), key);
}

std::shared_ptr<CIImage> CIFilter::imageForKey(const QString& key) const
{
    // Answered before locking for the same reason as in valueForKey(): outputImage() locks for
    // itself.
    if (key == QLatin1String(kCIOutputImageKey))
        return outputImage();
    std::lock_guard g(lock_);
    return values_.value(key).value<std::shared_ptr<CIImage>>();
}

std::shared_ptr<CIImage> CIFilter::outputImage() const
{
    QVariantMap values;
    {
        // Only the copy is made under the lock, and it is cheap because Qt's map shares its data
        // until one side is written. The apply function then runs unlocked, so it does not hold up
        // setValue(), and later changes do not alter its input.
        std::lock_guard g(lock_);
        values = values_;
    }
    return descriptor_->apply ? descriptor_->apply(values) : nullptr;
}

std::shared_ptr<CIFilter> CIFilter::copy() const
{
    // The copy shares the descriptor but has its own lock and map. Only this filter's lock is
    // needed, as no other thread can know f yet. setDefaults() is not called because the whole map
    // is taken over, including inputs that are unset.
    auto f = std::make_shared<CIFilter>(descriptor_);
    std::lock_guard g(lock_);
    f->values_ = values_;
    return f;
}

QString CIFilter::description() const
{
    return QStringLiteral("<CIFilter %1>").arg(descriptor_->name);
}
