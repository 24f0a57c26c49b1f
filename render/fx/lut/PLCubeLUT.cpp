/*
 * Parses the text of a .cube file into a PLLUT with four floats per entry, red varying fastest.
 * The QIODevice form of readCube does the work line by line, and the other two readers wrap it.
 * Keywords set the size and input domain, then the rows fill the table; the first problem ends the
 * parse with a reason. A table with another domain than 0…1 is resampled at the end, so users of
 * the result need not know about domains.
 */
#include "render/fx/lut/PLCubeLUT.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Longest line taken, in bytes without its newline. The read buffer adds two, for the newline and
// the terminating zero that readLine writes.
constexpr qint64 kMaxLine = 4096;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::vector<std::string_view> tokens(std::string_view line)
{
    // The views point into the caller's buffer, so in readCube they hold only until the next line
    // is read over it.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        size_t j = i;
        while (j < line.size() && !isSpace(line[j]))
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<double> number(std::string_view t)
{
    // from_chars takes no leading plus sign, so it is removed first. It ignores the locale, and
    // the whole token must be used up: "0.5x" is refused, as are "nan", "inf" and "1e400".
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// An upper-case keyword such as LUT_3D_SIZE: what the format puts before its rows.
bool isKeyword(std::string_view t)
{
    // Rows start with a digit, a sign or a point, so they fail this test. Lower-case words fail
    // too and are then treated as a row.
    if (t.empty() || !((t[0] >= 'A' && t[0] <= 'Z') || t[0] == '_'))
        return false;
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

QString at(qint64 line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// Trilinear look-up of a table over its own grid, `u` in 0…1 per axis.
void sample(const PLLUT& t, const double u[3], float out[4])
{
    const auto s = t.size();
    int64_t i0[3], i1[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // With 33 points, u = 0.5 gives x = 16 and fraction 0. At u = 1, x is 32, but the lower
        // index is held at 31 with fraction 1, so the upper neighbour stays inside the grid. This
        // needs at least 2 points per axis, which readCube demands.
        const double x = std::clamp(u[a], 0.0, 1.0) * double(s[a] - 1);
        i0[a] = std::min<int64_t>(int64_t(std::floor(x)), s[a] - 2);
        i1[a] = i0[a] + 1;
        f[a] = x - double(i0[a]);
    }
    for (int c = 0; c < 4; ++c) {
        double acc = 0;
        // Bits 0, 1 and 2 of corner choose the upper neighbour in red, green and blue: corner 5 is
        // upper red, lower green, upper blue. The eight weights add up to 1.
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t r = corner & 1 ? i1[0] : i0[0];
            const int64_t g = corner & 2 ? i1[1] : i0[1];
            const int64_t b = corner & 4 ? i1[2] : i0[2];
            const double w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1])
                             * (corner & 4 ? f[2] : 1 - f[2]);
            acc += w * double(t.entry(r, g, b)[c]);
        }
        out[c] = float(acc);
    }
}

// The table re-gridded so that grid ends are inputs 0 and 1 (inputs outside the file's domain
// take its edge values).
std::shared_ptr<PLLUT> toUnitDomain(const std::shared_ptr<PLLUT>& t, const double lo[3], const double hi[3])
{
    // The usual domain returns the same table, so its values are not touched by resampling.
    if (lo[0] == 0 && lo[1] == 0 && lo[2] == 0 && hi[0] == 1 && hi[1] == 1 && hi[2] == 1)
        return t;
    const auto s = t->size();
    std::vector<float> data(t->lutData().size());
    float* o = data.data();
    for (int64_t b = 0; b < s[2]; ++b)
        for (int64_t g = 0; g < s[1]; ++g)
            for (int64_t r = 0; r < s[0]; ++r, o += 4) {
                const int64_t idx[3] = {r, g, b};
                double u[3];
                // For a domain of 0…2 and 33 points, new point 16 stands for input 0.5, which is u
                // = 0.25 and so old point 8. The divisor is not zero because readCube has checked
                // lo < hi.
                for (int a = 0; a < 3; ++a)
                    u[a] = (double(idx[a]) / double(s[a] - 1) - lo[a]) / (hi[a] - lo[a]);
                sample(*t, u, o);
            }
    return PLLUT::create(t->order(), s, std::move(data));
}

} // namespace

std::shared_ptr<PLLUT> PLCubeLUT::readCube(QIODevice& in, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<PLLUT> {
        if (error)
            *error = why;
        return nullptr;
    };
    int64_t n = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    std::vector<float> data;
    size_t expected = 0, rows = 0;
    qint64 lineNo = 0;
    char buf[kMaxLine + 2];
    for (;;) {
        const qint64 len = in.readLine(buf, sizeof buf);
        if (len < 0)
            break;
        ++lineNo;
        std::string_view line(buf, size_t(len));
        // A full buffer without a newline means the line goes on, unless the input ends there.
        // 4096 bytes plus a newline just fit.
        if (len >= qint64(sizeof buf) - 1 && line.back() != '\n' && !in.atEnd())
            return fail(at(lineNo, QStringLiteral("line too long")));
        // A UTF-8 byte order mark would otherwise stick to the first token and hide its keyword or
        // '#'.
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        const auto tk = tokens(line);
        if (tk.empty() || tk[0].front() == '#')
            continue;
        const std::string_view key = tk[0];
        if (isKeyword(key)) {
            // Size and domain are settled once rows begin. Before that, a repeated domain line
            // simply replaces the earlier one.
            if (rows > 0)
                return fail(at(lineNo, QStringLiteral("keyword %1 after the table rows").arg(QLatin1String(key))));
            if (key == "LUT_3D_SIZE") {
                if (n > 0)
                    return fail(at(lineNo, QStringLiteral("a second LUT_3D_SIZE line")));
                const auto v = tk.size() == 2 ? number(tk[1]) : std::nullopt;
                // Read as a double, so "33.0" passes and "33.5" does not.
                if (!v || *v != std::floor(*v) || *v < 2)
                    return fail(at(lineNo, QStringLiteral("LUT_3D_SIZE needs one whole number of at least 2")));
                // Compared before the cast, so a huge value is not converted to an integer.
                if (*v > double(kMaxSize))
                    return fail(at(lineNo, QStringLiteral("LUT_3D_SIZE %1 is above %2").arg(*v).arg(kMaxSize)));
                n = int64_t(*v);
                expected = size_t(n * n * n);
                data.reserve(std::min<size_t>(expected, size_t(1) << 20) * 4);   // grows with the rows actually there
            } else if (key == "LUT_1D_SIZE") {
                return fail(at(lineNo, QStringLiteral("1D tables (LUT_1D_SIZE) are not supported")));
            } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
                double* dst = key == "DOMAIN_MIN" ? lo : hi;
                if (tk.size() != 4)
                    return fail(at(lineNo, QStringLiteral("%1 needs three numbers").arg(QLatin1String(key))));
                for (int a = 0; a < 3; ++a) {
                    const auto v = number(tk[size_t(a) + 1]);
                    if (!v)
                        return fail(at(lineNo, QStringLiteral("%1 needs three numbers").arg(QLatin1String(key))));
                    dst[a] = *v;
                }
            } else if (key == "LUT_3D_INPUT_RANGE") {
                const auto a = tk.size() == 3 ? number(tk[1]) : std::nullopt;
                const auto b = tk.size() == 3 ? number(tk[2]) : std::nullopt;
                if (!a || !b)
                    return fail(at(lineNo, QStringLiteral("LUT_3D_INPUT_RANGE needs two numbers")));
                lo[0] = lo[1] = lo[2] = *a;
                hi[0] = hi[1] = hi[2] = *b;
            }
            // TITLE and keywords of other tools carry nothing the table needs.
            continue;
        }
        if (n == 0)
            return fail(at(lineNo, QStringLiteral("table rows before the LUT_3D_SIZE line")));
        if (tk.size() != 3)
            return fail(at(lineNo, QStringLiteral("a row needs three numbers, found %1 values").arg(tk.size())));
        // Tested before anything is stored: for size 2 the ninth row is refused.
        if (rows == expected)
            return fail(at(lineNo, QStringLiteral("more than the %1 rows of a size-%2 table").arg(expected).arg(n)));
        for (int a = 0; a < 3; ++a) {
            const auto v = number(tk[size_t(a)]);
            // The bound lies just under the largest float, so the cast below stays finite.
            if (!v || std::abs(*v) > 3.4e38)
                return fail(at(lineNo, QStringLiteral("\"%1\" is not a number")
                                           .arg(QString::fromUtf8(tk[size_t(a)].data(), qsizetype(tk[size_t(a)].size())))));
            data.push_back(float(*v));
        }
        // The file has no alpha; this fills the fourth float that sample and toUnitDomain step
        // over.
        data.push_back(1.0f);
        ++rows;
    }
    if (n == 0)
        return fail(QStringLiteral("no LUT_3D_SIZE line"));
    // Surplus rows were refused in the loop, so the difference cannot go below zero. Input that
    // stops early also ends up here.
    if (rows != expected)
        return fail(QStringLiteral("%1 of the %2 rows of a size-%3 table are missing").arg(expected - rows).arg(expected).arg(n));
    // Checked after the loop because the two DOMAIN lines may come in either order.
    for (int a = 0; a < 3; ++a)
        if (!(lo[a] < hi[a]))
            return fail(QStringLiteral("DOMAIN_MIN must be below DOMAIN_MAX on every channel"));
    auto lut = PLLUT::create(3, {n, n, n}, std::move(data));
    if (!lut)
        return fail(QStringLiteral("table could not be made"));
    return toUnitDomain(lut, lo, hi);
}

std::shared_ptr<PLLUT> PLCubeLUT::readCube(const QByteArray& text, QString* error)
{
    // QBuffer needs a non-const array; the copy is declared first so that it outlives the buffer.
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readCube(buffer, error);
}

std::shared_ptr<PLLUT> PLCubeLUT::readCubeFile(const QString& path, QString* error)
{
    QString why;
    std::shared_ptr<PLLUT> lut;
    QFile f(path);
    if (QFileInfo(path).isDir())
        why = QStringLiteral("is a folder");
    else if (!f.open(QIODevice::ReadOnly))
        why = QStringLiteral("cannot be read (%1)").arg(f.errorString());
    else
        lut = readCube(f, &why);
    // On success the caller's string is left alone. The two-argument arg() fills both places at
    // once, so a "%2" inside the path is not taken for a placeholder.
    if (!lut && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return lut;
}
