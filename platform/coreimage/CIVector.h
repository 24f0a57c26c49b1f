#pragma once
// Core Image's vector: one to four doubles (a point, a rectangle, a colour matrix row).
// A value type; any thread.
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>

class CIVector {
public:
    CIVector() = default;
    CIVector(double x, double y);
    CIVector(double x, double y, double z);
    CIVector(double x, double y, double z, double w);
    static CIVector vectorWithCGPoint(const QPointF& point) { return CIVector(point.x(), point.y()); }
    static CIVector vectorWithCGRect(const QRectF& rect);  // x, y, width, height

    int count() const { return count_; }
    // Components beyond count read as 0.
    double valueAtIndex(int index) const;
    double X() const { return values_[0]; }
    double Y() const { return values_[1]; }
    double Z() const { return values_[2]; }
    double W() const { return values_[3]; }
    QPointF CGPointValue() const { return {values_[0], values_[1]}; }
    QRectF CGRectValue() const { return {values_[0], values_[1], values_[2], values_[3]}; }
    // Whether every component is finite.
    bool isFinite() const;
    QString stringRepresentation() const;  // "[x y]" as Core Image writes it
    bool operator==(const CIVector& other) const = default;

private:
    std::array<double, 4> values_{0, 0, 0, 0};
    int count_ = 0;
};

Q_DECLARE_METATYPE(CIVector)
