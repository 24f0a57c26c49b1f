/*
 * Builds typed input values, with numbers held as doubles in one array and pictures by shared
 * pointer, and reads the first number back as an integer. Each factory fills only the slots its
 * type uses, so the others keep their defaults.
 */
#include "platform/isf/ISFMSLSceneVal.h"

#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>
#include <limits>

namespace {
// Values arrive from controls, snapshots and OSC: anything not finite becomes 0.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }
}

ISFMSLSceneVal ISFMSLSceneVal::createWithFloat(double value)
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Float;
    v.values_[0] = finiteOrZero(value);
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithBool(bool value)
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Bool;
    v.values_[0] = value ? 1.0 : 0.0;
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithEvent()
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Event;
    v.values_[0] = 1.0;
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithLong(qint64 value)
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Long;
    // A double is exact only up to 2^53: 9007199254740993 is stored as 9007199254740992.
    v.values_[0] = double(value);
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithPoint2D(const QPointF& point)
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Point2D;
    v.values_[0] = finiteOrZero(point.x());
    v.values_[1] = finiteOrZero(point.y());
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithColorVals(const double* rgba)
{
    ISFMSLSceneVal v;
    v.type_ = ISFValType::Color;
    // A null pointer still gives a Color, with its components left at their defaults.
    if (rgba)
        for (int i = 0; i < 4; ++i)
            v.values_[size_t(i)] = finiteOrZero(rgba[i]);
    return v;
}

ISFMSLSceneVal ISFMSLSceneVal::createWithTextureImage(std::shared_ptr<PLMTLTextureImage> image)
{
    ISFMSLSceneVal v;
    // Without a picture the type is never set to Image, so type Image implies a non-null pointer.
    if (!image)
        return v;
    v.type_ = ISFValType::Image;
    v.image_ = std::move(image);
    return v;
}

qint64 ISFMSLSceneVal::longValue() const
{
    const double d = values_[0];
    if (std::isnan(d))
        return 0;
    // Converting a double beyond the qint64 range is undefined, so it saturates just short of 2^63
    // (about 9.223e18); smaller values truncate toward zero, -2.7 to -2.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}
