#pragma once
// Our stand-in for Core Image's filter: a named operation with keyed inputs that answers its
// result as a lazy CIImage ("outputImage"). Filters are made by name from one registry that
// knows each filter's attributes (Core Image's keys: class, type, default, minimum, maximum,
// slider range, identity, display name) and categories, so callers can list, for instance, the
// compositing filters (kCICategoryCompositeOperation) and build controls from the inputs.
// Registered: "PLFilterAlpha" (inputImage, alphaNumber 0...1), "CIPerspectiveTransform"
// (inputImage, inputTopLeft, inputTopRight, inputBottomRight, inputBottomLeft), "CICrop"
// (inputImage, inputRectangle), "CIAffineTransform" (inputImage, inputTransform), and the
// compositing filters with inputImage over inputBackgroundImage: "CIAdditionCompositing",
// "CISourceOverCompositing", "CISourceAtopCompositing", "CIMultiplyCompositing",
// "CIMultiplyBlendMode", "CIScreenBlendMode", "CIOverlayBlendMode", "CIDarkenBlendMode",
// "CILightenBlendMode", "CIDifferenceBlendMode", "CIExclusionBlendMode",
// "CISubtractBlendMode", "CIColorDodgeBlendMode", "CIColorBurnBlendMode",
// "CIHardLightBlendMode", "CISoftLightBlendMode", "CIMaximumCompositing",
// "CIMinimumCompositing". The generators (no image input, infinite output, kCICategoryGenerator):
// "CIConstantColorGenerator" (inputColor), "CICheckerboardGenerator" and "CIStripesGenerator"
// (inputCenter, inputColor0, inputColor1, inputWidth, inputSharpness), "CILinearGradient"
// (inputPoint0, inputPoint1, inputColor0, inputColor1), "CIRadialGradient" (inputCenter,
// inputRadius0, inputRadius1, inputColor0, inputColor1) and "CIRandomGenerator" (none).
// Any thread: inputs are read and written under the filter's own lock, so one filter may be
// set on the render thread while the main thread reads it; outputImage is a snapshot of the
// inputs at the time of the call.
#include "platform/coreimage/CIBlendKernel.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/CIVector.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

// Attribute keys and values, spelled as Core Image spells them (so stored settings match).
inline constexpr char kCIAttributeFilterName[] = "CIAttributeFilterName";
inline constexpr char kCIAttributeFilterDisplayName[] = "CIAttributeFilterDisplayName";
inline constexpr char kCIAttributeDescription[] = "CIAttributeDescription";
inline constexpr char kCIAttributeFilterCategories[] = "CIAttributeFilterCategories";
inline constexpr char kCIAttributeClass[] = "CIAttributeClass";
inline constexpr char kCIAttributeType[] = "CIAttributeType";
inline constexpr char kCIAttributeDefault[] = "CIAttributeDefault";
inline constexpr char kCIAttributeMin[] = "CIAttributeMin";
inline constexpr char kCIAttributeMax[] = "CIAttributeMax";
inline constexpr char kCIAttributeSliderMin[] = "CIAttributeSliderMin";
inline constexpr char kCIAttributeSliderMax[] = "CIAttributeSliderMax";
inline constexpr char kCIAttributeIdentity[] = "CIAttributeIdentity";
inline constexpr char kCIAttributeDisplayName[] = "CIAttributeDisplayName";
inline constexpr char kCIAttributeTypeScalar[] = "CIAttributeTypeScalar";
inline constexpr char kCIAttributeTypePosition[] = "CIAttributeTypePosition";
inline constexpr char kCIAttributeTypeRectangle[] = "CIAttributeTypeRectangle";
inline constexpr char kCIAttributeTypeTransform[] = "CIAttributeTypeTransform";
inline constexpr char kCIAttributeTypeImage[] = "CIAttributeTypeImage";
inline constexpr char kCICategoryCompositeOperation[] = "CICategoryCompositeOperation";
inline constexpr char kCICategoryGeometryAdjustment[] = "CICategoryGeometryAdjustment";
inline constexpr char kCICategoryColorAdjustment[] = "CICategoryColorAdjustment";
inline constexpr char kCICategoryVideo[] = "CICategoryVideo";
inline constexpr char kCICategoryStillImage[] = "CICategoryStillImage";
inline constexpr char kCICategoryBuiltIn[] = "CICategoryBuiltIn";
inline constexpr char kCICategoryGenerator[] = "CICategoryGenerator";
inline constexpr char kCICategoryGradient[] = "CICategoryGradient";
inline constexpr char kCIAttributeTypeColor[] = "CIAttributeTypeColor";
inline constexpr char kCIInputImageKey[] = "inputImage";
inline constexpr char kCIInputBackgroundImageKey[] = "inputBackgroundImage";
inline constexpr char kCIOutputImageKey[] = "outputImage";

struct CIFilterDescriptor;

class CIFilter : public MirxObject {
public:
    // A new filter with its defaults set; nullptr for a name the registry does not know.
    static std::shared_ptr<CIFilter> filterWithName(const QString& name);
    // Registered names in registry order; a filter is listed when it has every category given.
    static QStringList filterNamesInCategory(const QString& category);
    static QStringList filterNamesInCategories(const QStringList& categories);
    static QString localizedNameForFilterName(const QString& name);         // empty when unknown
    static QString localizedDescriptionForFilterName(const QString& name);  // empty when unknown

    QString name() const;
    // The filter's attribute dictionary: kCIAttributeFilterName, kCIAttributeFilterDisplayName,
    // kCIAttributeDescription, kCIAttributeFilterCategories (QStringList) and, per input and
    // for "outputImage", a QVariantMap of that key's attributes (kCIAttributeClass "CIImage",
    // "NSNumber", "CIVector", "NSAffineTransform" ...).
    QVariantMap attributes() const;
    QStringList inputKeys() const;    // in declaration order
    // Whether an input takes an image (an effect) rather than none (a generator): an attribute
    // other than "outputImage" whose class is "CIImage".
    bool containsImageInput() const;
    QStringList outputKeys() const;   // "outputImage"

    // Every input back to its default (images to none).
    void setDefaults();
    // Values: images as QVariant::fromValue(std::shared_ptr<CIImage>), numbers as double (any
    // numeric QVariant is taken), vectors as CIVector (a QPointF or QRectF is taken too),
    // transforms as QTransform. A value of the wrong kind, a non-finite number or vector, and
    // an unknown key are ignored; numbers are clamped to the attribute's minimum and maximum.
    // A null QVariant resets the key to its default.
    void setValue(const QVariant& value, const QString& key);
    // The input's current value, or for "outputImage" the output image; null QVariant for an
    // unknown key.
    QVariant valueForKey(const QString& key) const;
    void setImage(const std::shared_ptr<CIImage>& image, const QString& key = QString(kCIInputImageKey));
    std::shared_ptr<CIImage> imageForKey(const QString& key) const;
    // nullptr when a required image input is missing.
    std::shared_ptr<CIImage> outputImage() const;

    // A second filter of the same name with the same input values.
    std::shared_ptr<CIFilter> copy() const;

    QString description() const override;

    explicit CIFilter(const CIFilterDescriptor* descriptor);

private:
    const CIFilterDescriptor* const descriptor_;  // non-owning: the registry lives forever
    mutable std::mutex lock_;
    QVariantMap values_;
};
