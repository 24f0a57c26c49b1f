#pragma once
// A colour in Core Image's sense: four components 0...1, not premultiplied. A value type.
#include <QColor>
#include <QMetaType>

class CIColor {
public:
    CIColor() = default;
    CIColor(double red, double green, double blue, double alpha = 1.0);
    static CIColor colorWithQColor(const QColor& color);
    static CIColor clearColor();    // 0, 0, 0, 0
    static CIColor blackColor();    // 0, 0, 0, 1
    static CIColor whiteColor();    // 1, 1, 1, 1

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    QColor toQColor() const;
    bool operator==(const CIColor& other) const = default;

private:
    // Components are clamped to 0...1 and non-finite ones become 0.
    double r_ = 0.0, g_ = 0.0, b_ = 0.0, a_ = 0.0;
};

Q_DECLARE_METATYPE(CIColor)
