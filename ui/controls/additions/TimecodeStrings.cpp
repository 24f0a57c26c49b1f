/*
 * Converts between seconds, a set of sign, hours, minutes, seconds and frames, and timecode text.
 * Both directions pass through TimecodeParts: seconds are split into parts and printed, while text
 * is cut into runs of digits, read into parts and summed to seconds. Both directions replace an
 * unusable rate by the same fallback, so text written at rate 0 reads back consistently.
 * StringIsFormattedTimecode stands apart: it checks only the shape of a text and yields no value.
 */
#include "ui/controls/additions/TimecodeStrings.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// ASCII digits only: other Unicode digits act as separators, so subtracting '0' in runValue gives
// 0 to 9.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A run of decimal digits as a number; an empty run is 0. False when it does not fit 32 bits.
bool runValue(QStringView run, std::int32_t* out)
{
    std::int64_t v = 0;
    for (QChar c : run) {
        v = v * 10 + (c.unicode() - '0');
        // Tested after each digit, so v stays below about ten times the 32-bit limit and cannot
        // overflow 64 bits, however long the run.
        if (v > kInt32Max)
            return false;
    }
    *out = std::int32_t(v);
    return true;
}

} // namespace

double EffectiveTimecodeFPS(double fps) { return std::isfinite(fps) && fps > 0 ? fps : 30; }

TimecodeParts TimecodePartsFromSeconds(TimecodeRounding rounding, double seconds, double fps)
{
    TimecodeParts p;
    if (!std::isfinite(seconds))
        return p;
    const double f = EffectiveTimecodeFPS(fps);
    const double a = std::fabs(seconds);
    p.negative = seconds < 0;
    // Whole seconds bounded so that hours stay within 32 bits.
    constexpr double kMaxWhole = double(kInt32Max) * 3600.0 + 3599.0;
    // The bound also keeps the cast to int64 below defined: 1e300 would not fit.
    double w = std::min(std::floor(a), kMaxWhole);
    const double x = (a - std::floor(a)) * f;
    // The small addition lets a product just under a whole frame, such as 14.9999999, count as
    // frame 15 when truncating.
    double frames = rounding == TimecodeRounding::Truncate ? std::floor(x + 0.000001) : std::round(x);
    // Compared with the rate itself, which may be fractional: 1.999 s at 29.97 gives 29.94, rounds
    // to 30 and becomes 2 s, frame 0.
    if (frames >= f) {
        w = std::min(w + 1, kMaxWhole);
        frames = 0;
    }
    const auto whole = std::int64_t(w);
    p.hours = std::int32_t(whole / 3600);
    p.minutes = std::int32_t((whole % 3600) / 60);
    p.seconds = std::int32_t(whole % 60);
    // A very high but finite rate can give more frames than 32 bits hold.
    p.frames = std::int32_t(std::clamp(frames, 0.0, double(kInt32Max)));
    return p;
}

double SecondsFromTimecodeParts(const TimecodeParts& parts, double fps)
{
    // The parts are magnitudes, so the sign is applied to the whole sum: negative with 1 second
    // and 15 frames at 30 is -1.5.
    const double s = double(parts.frames) / EffectiveTimecodeFPS(fps) + double(parts.seconds) +
                     double(parts.hours) * 3600.0 + double(parts.minutes) * 60.0;
    return parts.negative ? -s : s;
}

QString TimecodeStringFromParts(bool showsSign, bool truncateLeadingZeroGroups, bool oneBasedFrames,
                                const TimecodeParts& parts)
{
    const char* sign = parts.negative ? "-" : (showsSign ? "+" : "");
    // Widened before the addition, so the largest 32-bit frame can still be raised by one.
    const std::int64_t frame = std::int64_t(parts.frames) + (oneBasedFrames ? 1 : 0);
    const std::int64_t h = parts.hours, m = parts.minutes, s = parts.seconds;
    if (truncateLeadingZeroGroups && h == 0) {
        // Seconds are kept even when 0, so a zero time prints as "00:00".
        if (m == 0)
            return QString::asprintf("%s%02lld:%02lld", sign, qlonglong(s), qlonglong(frame));
        return QString::asprintf("%s%02lld:%02lld:%02lld", sign, qlonglong(m), qlonglong(s), qlonglong(frame));
    }
    return QString::asprintf("%s%02lld:%02lld:%02lld:%02lld", sign, qlonglong(h), qlonglong(m), qlonglong(s),
                             qlonglong(frame));
}

QString TimecodeStringFromSeconds(TimecodeRounding rounding, bool showPlusSign, bool trimLeadingZeroGroups,
                                  bool oneBasedFrames, double seconds, double fps)
{
    return TimecodeStringFromParts(showPlusSign, trimLeadingZeroGroups, oneBasedFrames,
                                   TimecodePartsFromSeconds(rounding, seconds, fps));
}

bool TimecodePartsFromString(const QString& text, bool oneBasedFrames, TimecodeParts* outParts)
{
    if (!outParts)
        return false;
    QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t = t.mid(1);
    }
    if (!std::any_of(t.cbegin(), t.cend(), isDigit))
        return false;
    // Runs of digits between runs of anything else; empty runs where a separator starts or ends
    // the text.
    QList<QStringView> runs;
    qsizetype i = 0;
    while (true) {
        const qsizetype start = i;
        while (i < t.size() && isDigit(t.at(i)))
            ++i;
        // Empty runs are kept because they hold a place: "5:" gives "5" and "", which is 5 seconds
        // and 0 frames.
        runs << t.mid(start, i - start);
        if (i >= t.size())
            break;
        while (i < t.size() && !isDigit(t.at(i)))
            ++i;
    }
    TimecodeParts p;
    p.negative = negative;
    bool ok = true;
    if (runs.size() > 1) {
        const qsizetype n = runs.size();
        // Counted from the end, so "1:02" is 1 second and 2 frames. A failure may leave p half
        // filled, which is harmless as the caller's struct is assigned only at the end.
        ok = runValue(runs.at(n - 1), &p.frames) && runValue(runs.at(n - 2), &p.seconds) &&
             (n < 3 || runValue(runs.at(n - 3), &p.minutes)) && (n < 4 || runValue(runs.at(n - 4), &p.hours));
    } else {
        const QStringView d = runs.at(0);
        const qsizetype n = d.size();
        // For "12345" the calls with 0, 2 and 4 give "45", "23" and "1"; past the start the view
        // is empty and reads as 0.
        const auto pair = [&](qsizetype fromRight) { // the two digits ending fromRight digits from the end
            const qsizetype end = n - fromRight;
            const qsizetype start = std::max<qsizetype>(0, end - 2);
            return end > 0 ? d.mid(start, end - start) : QStringView();
        };
        ok = runValue(pair(0), &p.frames) && runValue(pair(2), &p.seconds) && runValue(pair(4), &p.minutes) &&
             runValue(n > 6 ? d.left(n - 6) : QStringView(), &p.hours);
    }
    if (!ok)
        return false;
    if (oneBasedFrames)
        p.frames = std::max(0, p.frames - 1);
    *outParts = p;
    return true;
}

bool SecondsFromTimecodeString(const QString& text, bool oneBasedFrames, double* outSeconds, double fps)
{
    TimecodeParts p;
    if (!TimecodePartsFromString(text, oneBasedFrames, &p))
        return false;
    // The text is parsed in full even without outSeconds, so the result still tells whether it is
    // readable.
    if (outSeconds)
        *outSeconds = SecondsFromTimecodeParts(p, fps);
    return true;
}

bool StringIsFormattedTimecode(const QString& text)
{
    // Matched by hand: the same as the pattern above, with no shared state between threads.
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    const qsizetype firstStart = i;
    while (i < n && isDigit(text.at(i)))
        ++i;
    if (i == firstStart)
        return false;
    int groups = 0;
    while (i < n) {
        // The length test comes before both digit reads. A third digit, as in "01:023", fails on
        // the next pass, where a colon is expected.
        if (text.at(i) != QLatin1Char(':') || i + 2 >= n || !isDigit(text.at(i + 1)) || !isDigit(text.at(i + 2)))
            return false;
        i += 3;
        ++groups;
    }
    return groups >= 1 && groups <= 3;
}
