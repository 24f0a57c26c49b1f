#pragma once
// What the look tests compare drawings by.
#include <QImage>

#include <algorithm>
#include <cstdlib>

// The largest difference of any channel of any pixel (-1: the sizes differ).
inline int maxDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                          std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
        }
    return d;
}
