#pragma once
// One value of a shader input: an event, a bool, a long, a float, a point, a colour or an image.
// A plain value; copy it freely between threads (an image value shares its texture image).
#include <QPointF>

#include <array>
#include <memory>

class PLMTLTextureImage;

// The input kinds, numbered as the holders read them.
enum class ISFValType { None = 0, Event = 1, Bool = 2, Long = 3, Float = 4, Point2D = 5, Color = 6, Image = 8,
                        Audio = 9, AudioFFT = 10 };

class ISFMSLSceneVal {
public:
    ISFMSLSceneVal() = default;

    static ISFMSLSceneVal createWithFloat(double value);
    static ISFMSLSceneVal createWithBool(bool value);
    static ISFMSLSceneVal createWithEvent();
    static ISFMSLSceneVal createWithLong(qint64 value);
    static ISFMSLSceneVal createWithPoint2D(const QPointF& point);
    // Red, green, blue, alpha.
    static ISFMSLSceneVal createWithColorVals(const double* rgba);
    static ISFMSLSceneVal createWithTextureImage(std::shared_ptr<PLMTLTextureImage> image);

    ISFValType type() const { return type_; }
    bool isNull() const { return type_ == ISFValType::None; }
    bool boolValue() const { return values_[0] != 0.0; }
    // Truncated, clamped to the range of qint64; 0 for NaN.
    qint64 longValue() const;
    double doubleValue() const { return values_[0]; }
    QPointF point2DVal() const { return {values_[0], values_[1]}; }
    // Four doubles for a colour value, nullptr for any other kind.
    const double* colorValuePointer() const { return type_ == ISFValType::Color ? values_.data() : nullptr; }
    std::shared_ptr<PLMTLTextureImage> imageBuffer() const { return image_; }

private:
    ISFValType type_ = ISFValType::None;
    std::array<double, 4> values_{0, 0, 0, 0};
    std::shared_ptr<PLMTLTextureImage> image_;
};
