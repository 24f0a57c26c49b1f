/*
 * Builds, checks and prints a vector of up to four doubles; the constructors zero the unused slots
 * and set count_, which bounds what the other methods look at.
 */
#include "platform/coreimage/CIVector.h"

#include <cmath>

CIVector::CIVector(double x, double y) : values_{x, y, 0, 0}, count_(2) {}
CIVector::CIVector(double x, double y, double z) : values_{x, y, z, 0}, count_(3) {}
CIVector::CIVector(double x, double y, double z, double w) : values_{x, y, z, w}, count_(4) {}

CIVector CIVector::vectorWithCGRect(const QRectF& r)
{
    return CIVector(r.x(), r.y(), r.width(), r.height());
}

double CIVector::valueAtIndex(int index) const
{
    return index >= 0 && index < count_ ? values_[size_t(index)] : 0.0;
}

bool CIVector::isFinite() const
{
    // A vector with no components passes, since the loop finds nothing to reject.
    for (int i = 0; i < count_; ++i)
        if (!std::isfinite(values_[size_t(i)]))
            return false;
    return true;
}

QString CIVector::stringRepresentation() const
{
    QStringList parts;
    for (int i = 0; i < count_; ++i)
        parts << QString::number(values_[size_t(i)], 'g', 10);
    // The rectangle (1, 2.5, 3, 4) gives "[1 2.5 3 4]"; no components give "[]".
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}
