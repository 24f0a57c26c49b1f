/*
 * Builds .cube text in memory, along with two maps whose results are easy to predict. Red is the
 * innermost loop because the reader expects it to vary fastest.
 */
#pragma once
// Writes small .cube texts for the tests: a size-n table of a function of the grid inputs.
#include <QByteArray>

#include <array>
#include <functional>

namespace cubetext {

using Map = std::function<std::array<double, 3>(double r, double g, double b)>;

inline QByteArray table(int n, const Map& map, const QByteArray& header = {})
{
    // The header goes in unchanged, so it must end with its own newline.
    QByteArray out = header + "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // n must be at least 2, or this divides zero by zero. With n = 3 the inputs are 0,
                // 0.5 and 1.
                const auto v = map(double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1));
                out += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' '
                       + QByteArray::number(v[2], 'f', 6) + '\n';
            }
    return out;
}

inline std::array<double, 3> identity(double r, double g, double b)
{
    return {r, g, b};
}

inline std::array<double, 3> invert(double r, double g, double b)
{
    return {1 - r, 1 - g, 1 - b};
}

}
