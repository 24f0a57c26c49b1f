/*
 * Turns times, colours and names into text and reads such text back. The timecode functions only
 * choose flags and hand the work to TimecodeStrings. The clock functions share clockParts for
 * writing, which counts from zero, and clockTime for reading, which is told how much to subtract.
 * Clock and colour parsing build on the regex helpers of StringAdditions and depend on the layout
 * of the lists these return.
 */
#include "ui/controls/additions/TimeColorStrings.h"

#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/additions/TimecodeStrings.h"

#include <QCryptographicHash>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A number of measures, divisions or subdivisions as an int; 0 for values that do not fit.
int toInt(double v)
{
    // Converting a double that is NaN or outside the int range is undefined behaviour, so such
    // values are filtered out before the cast.
    if (!std::isfinite(v) || v >= double(std::numeric_limits<int>::max()) || v <= double(std::numeric_limits<int>::min()))
        return 0;
    return int(v);
}

struct ClockParts {
    int measure, division, subdivision;
};

// Counts from zero. With 4 divisions of 4, 0.375 gives f = 1.5: measure 0, division 1 and, from
// the remaining 0.5, subdivision 2. Floor keeps the fraction from going below 0 for negative
// times, so -0.25 becomes measure -1, division 3, subdivision 0.
ClockParts clockParts(double t, int divisions, int subDivisions)
{
    if (!std::isfinite(t))
        t = 0;
    const double whole = std::floor(t);
    const double f = divisions * (t - whole);
    return {toInt(whole), toInt(std::trunc(f)), toInt(std::trunc(subDivisions * (f - std::trunc(f))))};
}

// Takes reduce off the numbers it finds. "3:3:1" in 4 by 4 with reduce 1 is 2 + 2/4 + 0/16 = 2.5;
// with reduce 0 it is 3 + 3/4 + 1/16 = 3.8125. Both counts must be at least 1, which the callers
// check, because the last line divides by them.
double clockTime(const QString& text, int divisions, int subDivisions, double reduce)
{
    if (text.isNull())
        return 0;
    const QStringList comps = componentsSeparatedByRegex(text, QStringLiteral("[^0-9]+"));
    if (comps.isEmpty())
        return 0;
    // A run of digits as a number; doubles, so long runs cannot overflow.
    const auto value = [&](qsizetype fromEnd) {
        // Components are taken from the end, so extra ones in front, such as the empty one that a
        // leading separator produces, do not shift the rest.
        const qsizetype i = comps.size() - 1 - fromEnd;
        // A missing component counts as 0 without the reduction, so a lone "2" with reduce 1 is
        // just 1/16 in 4 by 4.
        if (i < 0)
            return 0.0;
        double v = 0;
        for (QChar c : comps.at(i))
            v = v * 10 + (c.unicode() - '0');
        return v - reduce;
    };
    const double sub = value(0);
    const double div = comps.size() > 1 ? value(1) : 0;
    const double measure = comps.size() > 2 ? value(2) : 0;
    return measure + div / divisions + sub / (double(divisions) * subDivisions);
}

// NSString-style intValue: leading blanks, a sign, digits; 0 without digits.
qint64 leadingInteger(const QString& s, bool* hadDigits)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        negative = s.at(i++) == QLatin1Char('-');
    qint64 v = 0;
    *hadDigits = false;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        *hadDigits = true;
        // Clamping at each digit keeps v * 10 far from overflow however long the run is.
        v = std::min<qint64>(v * 10 + (s.at(i).unicode() - '0'), std::numeric_limits<qint32>::max());
    }
    return negative ? -v : v;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString smpteStringForTimeInSeconds(double seconds, double fps)
{
    // The flags ask for a plus sign on positive times, for the short form, and for frames counted
    // from 1.
    return TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, false, false, seconds, fps);
}

QString smpteStringForTimeInSecondsForCSV(double seconds, double fps) { return smpteStringForTimeInSeconds(seconds, fps); }

QString smpteStringForMovieTimeInSeconds(double seconds, double fps)
{
    // Truncation does not move on to a frame that has not begun: 1.999 s at 25 fps is 49.975
    // frames, so 49, which is 1 s and 24 frames, shown as 25 when counted from 1.
    return TimecodeStringFromSeconds(TimecodeRounding::Truncate, false, false, true, seconds, fps);
}

QString truncatedSMPTEStringForTimeInSeconds(double seconds, double fps)
{
    return TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, true, false, seconds, fps);
}

double timeInSecondsForSMPTEString(const QString& text, double fps)
{
    double out = 0;
    return SecondsFromTimecodeString(text, false, &out, fps) ? out : 0;
}

QString clockStringForTimeInMeasures(double measures, int divisions, int subDivisions)
{
    const ClockParts p = clockParts(measures, divisions, subDivisions);
    return QStringLiteral("%1:%2:%3").arg(qint64(p.measure) + 1).arg(qint64(p.division) + 1).arg(qint64(p.subdivision) + 1);
}

QString clockOffsetStringForTimeInMeasures(double measures, int divisions, int subDivisions)
{
    const ClockParts p = clockParts(measures, divisions, subDivisions);
    return QStringLiteral("%1:%2:%3").arg(p.measure).arg(p.division).arg(p.subdivision);
}

double timeInMeasuresForClockString(const QString& text, int divisions, int subDivisions)
{
    if (divisions < 1 || subDivisions < 1)
        return 0;
    return clockTime(text, divisions, subDivisions, 1);
}

double offsetTimeInMeasuresForClockString(const QString& text, int divisions, int subDivisions)
{
    // Dividing by a count below 1 gives nothing usable.
    if (divisions < 1 || subDivisions < 1)
        return 0;
    return clockTime(text, divisions, subDivisions, 0);
}

QString stringForRGBColor(const QColor& color, bool includeAlpha)
{
    if (!color.isValid())
        return QString();
    const QColor c = color.toRgb();
    if (includeAlpha)
        return QString::asprintf("%.02f %.02f %.02f %.02f", c.redF(), c.greenF(), c.blueF(), c.alphaF());
    return QString::asprintf("%.02f %.02f %.02f", c.redF(), c.greenF(), c.blueF());
}

QColor colorFromRGBString(const QString& text)
{
    if (text.isNull())
        return QColor();
    // Without a group in the pattern the helper returns the whole text and then every match, hence
    // the removal of the first element. It can also return an empty list, on which removeFirst()
    // must not be called.
    QStringList numbers = captureComponentsMatchedByRegex(text, QStringLiteral("[0-9]*\\.?[0-9]+"));
    if (!numbers.isEmpty())
        numbers.removeFirst();
    if (numbers.size() < 3 || numbers.size() > 4)
        return QColor();
    const float a = numbers.size() == 4 ? numbers.at(3).toFloat() : 1.0f;
    return QColor::fromRgbF(numbers.at(0).toFloat(), numbers.at(1).toFloat(), numbers.at(2).toFloat(), a);
}

QColor rgbaColorFrom8BPCHexContents(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype prefix = 0;
    if (text.startsWith(QLatin1Char('#')) && (n == 7 || n == 9))
        prefix = 1;
    else if (n >= 2 && text.at(0) == QLatin1Char('0') && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))
             && (n == 8 || n == 10))
        prefix = 2;
    else
        return QColor();
    // Either 6 or 8 after the length checks above; 8 hex digits fill the 32 bits of v exactly.
    const qsizetype digits = n - prefix;
    quint32 v = 0;
    for (qsizetype i = prefix; i < n; ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0)
            break;   // reading stops at the first character that is not a hex digit
        v = (v << 4) | quint32(d);
    }
    int r, g, b, a;
    if (digits == 6) {
        r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff, a = 255;
    } else {
        // Alpha is the lowest byte here: "#FF000080" gives r 255 and a 128.
        r = (v >> 24) & 0xff, g = (v >> 16) & 0xff, b = (v >> 8) & 0xff, a = v & 0xff;
    }
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

QString sha1DigestString(const QString& string)
{
    return QString::fromLatin1(QCryptographicHash::hash(string.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Despite the name no blanks are removed: "a b" is hashed with its blank.
QString clearedWhitespaces(const QString& string) { return sha1DigestString(string); }

QString decodeBase64String(const QString& string)
{
    for (QChar c : string)
        if (c.unicode() > 127)
            return QString();
    // By default Qt skips characters outside the base64 alphabet; this option makes them a
    // failure.
    const auto decoded = QByteArray::fromBase64Encoding(string.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QString();
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily: storing the result as a QString runs it, so hasError() must come
    // after this line.
    QString out = utf8.decode(*decoded);
    if (utf8.hasError())
        return QString();
    // Null means failure, so a successful but empty result is made non-null.
    return out.isNull() ? QString(QLatin1String("")) : out;
}

QString uniqueStringWithBase(const QString& base, const QVariantList& amongStrings)
{
    if (base.isNull())
        return QString();
    // Only real strings enter the set; toString() would also turn a number 2 into "2" and block
    // that name.
    QSet<QString> taken;
    for (const QVariant& v : amongStrings)
        if (v.metaType().id() == QMetaType::QString)
            taken.insert(v.toString());
    if (!taken.contains(base))
        return base;
    // Ends because the set is finite: one of the first taken.size() + 1 candidates must be free.
    for (qint64 n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString patternForArrayOfStrings(const QStringList& strings)
{
    if (strings.isEmpty())
        return QString();
    const QString& first = strings.first();
    const QStringList words = first.split(QLatin1Char(' '));
    QString candidate = first;
    if (words.size() >= 2) {
        bool hadDigits = false;
        const QString& last = words.last();
        // leadingInteger gives 0 for text without a number as well, so "0" is checked on its own.
        // "Cue 0" becomes "Cue", while "Cue x" stays.
        if (leadingInteger(last, &hadDigits) != 0 || last == QLatin1String("0"))
            candidate = words.mid(0, words.size() - 1).join(QLatin1Char(' '));
    }
    if (strings.size() > 1) {
        // Cuts the candidate down to what it shares with each string: "Verse A" against "Verse B"
        // leaves "Verse " with its blank.
        for (const QString& s : strings) {
            qsizetype n = 0;
            while (n < candidate.size() && n < s.size() && candidate.at(n) == s.at(n))
                ++n;
            if (n == 0)
                return QString();
            candidate.truncate(n);
        }
    }
    return candidate;
}

float fuzzyCompareString(const QString& string, const QString& other)
{
    if (other.isNull())
        return -1;
    const QString a = string.trimmed().toLower(), b = other.trimmed().toLower();
    if (a.isEmpty() || b.isEmpty())
        return 0;
    const qsizetype n = a.size(), m = b.size();
    // at(i, j) is the distance between the first i characters of a and the first j of b; column 0
    // and row 0 are pure deletions and insertions.
    std::vector<qsizetype> d(size_t((n + 1) * (m + 1)));
    const auto at = [&](qsizetype i, qsizetype j) -> qsizetype& { return d[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = j;
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            qsizetype v = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // Two swapped neighbours count as one edit: for "ab" and "ba" this takes at(0, 0) + 1
            // = 1, where the three steps above give 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                v = std::min(v, at(i - 2, j - 2) + cost);
            at(i, j) = v;
        }
    return float(at(n, m));
}
