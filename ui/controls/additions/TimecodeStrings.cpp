#include "ui/controls/additions/TimecodeStrings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A run of decimal digits as a number; an empty run is 0. Doubles, so long runs cannot overflow.
double runValue(QStringView run)
{
    double v = 0;
    for (QChar c : run)
        v = v * 10 + (c.unicode() - '0');
    return v;
}

} // namespace

QString TimecodeStringFromSeconds(TimecodeRounding rounding, bool showPlusSign, bool trimLeadingZeroGroups,
                                  bool oneBasedFrames, double seconds, double fps)
{
    if (!(fps > 0))
        fps = 30;
    qint64 whole = 0, frames = 0;
    QString sign;
    if (std::isfinite(seconds)) {
        const double a = std::fabs(seconds);
        // Hours stay printable: beyond this the text would be meaningless anyway.
        const double w = std::min(std::floor(a), 9.0e15);
        double f = (a - std::floor(a)) * fps;
        f = rounding == TimecodeRounding::Truncate ? std::trunc(f + 0.000001) : std::round(f);
        whole = qint64(w);
        frames = qint64(std::min(f, 9.0e15));
        if (double(frames) >= fps) {
            ++whole;
            frames = 0;
        }
        sign = seconds < 0 ? QStringLiteral("-") : (showPlusSign ? QStringLiteral("+") : QString());
    }
    if (oneBasedFrames)
        ++frames;
    const qint64 h = whole / 3600, m = (whole % 3600) / 60, s = whole % 60;
    if (trimLeadingZeroGroups && h == 0) {
        if (m == 0)
            return QString::asprintf("%s%02lld:%02lld", qPrintable(sign), s, frames);
        return QString::asprintf("%s%02lld:%02lld:%02lld", qPrintable(sign), m, s, frames);
    }
    return QString::asprintf("%s%02lld:%02lld:%02lld:%02lld", qPrintable(sign), h, m, s, frames);
}

bool SecondsFromTimecodeString(const QString& text, bool oneBasedFrames, double* outSeconds, double fps)
{
    QString t = text.trimmed();
    if (t.isEmpty() || !std::any_of(t.cbegin(), t.cend(), isDigit))
        return false;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    // Runs of digits between runs of anything else; empty runs where a separator ends the text.
    QList<QStringView> runs;
    qsizetype i = 0;
    const QStringView v(t);
    while (true) {
        const qsizetype start = i;
        while (i < v.size() && isDigit(v.at(i)))
            ++i;
        runs << v.mid(start, i - start);
        if (i >= v.size())
            break;
        while (i < v.size() && !isDigit(v.at(i)))
            ++i;
    }
    double h = 0, m = 0, s = 0, f = 0;
    if (runs.size() > 1) {
        const qsizetype n = runs.size();
        f = runValue(runs.at(n - 1));
        s = runValue(runs.at(n - 2));
        m = n > 2 ? runValue(runs.at(n - 3)) : 0;
        h = n > 3 ? runValue(runs.at(n - 4)) : 0;
    } else {
        const QStringView d = runs.at(0);
        const qsizetype n = d.size();
        f = runValue(d.mid(std::max<qsizetype>(0, n - 2)));
        s = n > 2 ? runValue(d.mid(std::max<qsizetype>(0, n - 4), std::min<qsizetype>(2, n - 2))) : 0;
        m = n > 4 ? runValue(d.mid(std::max<qsizetype>(0, n - 6), std::min<qsizetype>(2, n - 4))) : 0;
        h = n > 6 ? runValue(d.left(n - 6)) : 0;
    }
    if (oneBasedFrames)
        f = std::max(0.0, f - 1);
    if (!(fps > 0))
        fps = 30;
    const double out = h * 3600 + m * 60 + s + f / fps;
    if (outSeconds)
        *outSeconds = negative ? -out : out;
    return true;
}
