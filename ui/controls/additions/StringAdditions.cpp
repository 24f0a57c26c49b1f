/*
 * Classifies and rewrites names by their text alone: composition input keys, file paths and OSC
 * addresses. Regular-expression capture is the common base, as the grid-key tests, the grid-name
 * extraction and the address ranges all call it and judge success by the size of the list it
 * returns. Path functions split into components, compare or drop some, and join the rest, while
 * renaming a value key first parses it into address and index. The only data kept between calls
 * are constants, and only the date comparison reads the file system and logs.
 */
#include "ui/controls/additions/StringAdditions.h"

#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QDateTime>
#include <QFileInfo>

#include <limits>

namespace {

// Callers pass the length of their shortest literal as the minimum, so the length test is a cheap
// early exit for keys that could not match.
bool containsCI(const QString& key, qsizetype minLength, std::initializer_list<const char*> literals)
{
    if (key.size() < minLength)
        return false;
    for (const char* l : literals)
        if (key.contains(QLatin1String(l), Qt::CaseInsensitive))
            return true;
    return false;
}

// The first occurrence of the literal ends the key, and the key is longer than minLength.
bool endsWithFirst(const QString& key, const char* literal, qsizetype longerThan)
{
    const QLatin1String l(literal);
    if (key.size() <= longerThan)
        return false;
    // Only the first occurrence is looked at: "a_X" passes, but "a_X_X" fails because the first
    // "_X" ends at 3 and the key at 5.
    const qsizetype at = key.indexOf(l);
    return at >= 0 && at + l.size() == key.size();
}

QString beforeFirst(const QString& key, const char* literal)
{
    if (key.size() < 3)
        return QString();
    // The literal need not end the key here, unlike in endsWithFirst: "pos_X2" gives "pos".
    const qsizetype at = key.indexOf(QLatin1String(literal));
    return at < 0 ? QString() : key.left(at);
}

// Builds three groups: the name and two numbers at the end of the key. The name group is greedy,
// so a separator before the word stays in it: "Pads MultiButton 4x2" captures "Pads ", 4 and 2.
// The separator between the numbers is optional, so the digits of "Pads MultiButton12" split into
// 1 and 2.
QString gridPattern(const char* word)
{
    return QStringLiteral("(.*[^_ -]*)[_ -]*%1[_ -]*([0-9]+)[_ x-]*([0-9]+)$").arg(QLatin1String(word));
}

QString deletingGridProtocol(const QString& key, const char* word)
{
    // The same limit of 15 characters as in the two grid tests, so a key is a grid key for both or
    // for neither.
    if (key.size() <= 14)
        return QString();
    const QStringList c = captureComponentsMatchedByRegex(key, gridPattern(word), QRegularExpression::CaseInsensitiveOption);
    // A full match has four elements, the key and three groups. An empty name still counts as a
    // captured group, so index 1 is the name in every list that gets past this test.
    if (c.size() <= 3)
        return QString();
    return c.at(1).isEmpty() ? key : c.at(1);
}

// Leading blanks, an optional sign and digits, saturated to int; 0 without digits.
int leadingInt(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        negative = s.at(i++) == QLatin1Char('-');
    // Saturates at 2147483648, one above the int maximum, so that with a minus sign the int
    // minimum can still be reached; the final clamp lowers the positive case. The cap is applied
    // at each digit, so the 64-bit product cannot overflow however many digits follow.
    qint64 v = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i)
        v = std::min<qint64>(v * 10 + (s.at(i).unicode() - '0'), qint64(std::numeric_limits<int>::max()) + 1);
    v = negative ? -v : v;
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A whole decimal number that fits an int.
bool wholeNumber(const QString& digits, int* out)
{
    bool ok = false;
    // Too many digits for 64 bits clear ok, and 2147483648 is stopped by the range test. There is
    // no lower bound because callers pass plain digit runs. The output is left alone on failure.
    const qint64 v = digits.toLongLong(&ok);
    if (!ok || v > std::numeric_limits<int>::max())
        return false;
    *out = int(v);
    return true;
}

QString joinPathComponents(const QStringList& comps)
{
    QString out;
    for (const QString& c : comps) {
        // A "/" component counts only as the root at the front. {"/", "a", "b"} gives "/a/b",
        // since the root already ends in a slash and none is added after it.
        if (c == QLatin1String("/")) {
            if (out.isEmpty())
                out = c;
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        out += c;
    }
    return out;
}

} // namespace

bool collidesWithDedicatedDS(const QString& key)
{
    // Built on the first call and only read afterwards; the language makes that initialisation
    // thread-safe. The whole key must equal an entry.
    static const QStringList names{QStringLiteral("MIDI"), QStringLiteral("Key"),           QStringLiteral("Button"),
                                   QStringLiteral("Dedicated MIDI"), QStringLiteral("OSC"), QStringLiteral("Dedicated OSC"),
                                   QStringLiteral("DMX"),  QStringLiteral("Dedicated DMX")};
    return names.contains(key, Qt::CaseSensitive);
}

bool denotesBPMInput(const QString& key) { return containsCI(key, 7, {"MirxBPM"}); }
bool denotesLogSliderInput(const QString& key) { return containsCI(key, 9, {"LogSlider"}); }
bool denotesMeasPosInput(const QString& key)
{
    return containsCI(key, 15, {"MeasurePosition", "Measure Position", "Measure_Position"});
}
bool denotesXYPointInput(const QString& key) { return containsCI(key, 2, {"XY"}); }
bool denotesRectInput(const QString& key) { return containsCI(key, 4, {"RECT"}); }
bool denotesFontMenu(const QString& key) { return containsCI(key, 8, {"FontMenu"}); }
// The literal has 13 letters, so a key of 13 that contains it can hold nothing else.
bool denotesFXFilePathInput(const QString& key) { return key.size() == 13 && containsCI(key, 13, {"layerFilePath"}); }

bool denotesXPointInput(const QString& key) { return endsWithFirst(key, "_X", 2); }
bool denotesYPointInput(const QString& key) { return endsWithFirst(key, "_Y", 2); }
bool denotesZPointInput(const QString& key) { return endsWithFirst(key, "_Z", 2); }
bool denotesKeltStruct(const QString& key) { return endsWithFirst(key, "_KeltStruct", 11); }
bool denotesDMXUniverseInput(const QString& key) { return endsWithFirst(key, "_DMX", 3); }

bool denotesMultiButtonStruct(const QString& key)
{
    // More than three elements means that the key and all three groups were captured.
    return key.size() >= 15
        && captureComponentsMatchedByRegex(key, gridPattern("MultiButton"), QRegularExpression::CaseInsensitiveOption).size() > 3;
}
bool denotesMultiSliderStruct(const QString& key)
{
    return key.size() >= 15
        && captureComponentsMatchedByRegex(key, gridPattern("MultiSlider"), QRegularExpression::CaseInsensitiveOption).size() > 3;
}

QString stringByDeletingXPointProtocol(const QString& key) { return beforeFirst(key, "_X"); }
QString stringByDeletingYPointProtocol(const QString& key) { return beforeFirst(key, "_Y"); }
QString stringByDeletingZPointProtocol(const QString& key) { return beforeFirst(key, "_Z"); }
QString stringByDeletingMultiButtonProtocol(const QString& key) { return deletingGridProtocol(key, "MultiButton"); }
QString stringByDeletingMultiSliderProtocol(const QString& key) { return deletingGridProtocol(key, "MultiSlider"); }

bool isMatchedByRegex(const QString& string, const QString& pattern)
{
    // An empty pattern matches every string, so a null one has to be turned away before it is
    // compiled.
    if (pattern.isNull())
        return false;
    const QRegularExpression re(pattern);
    // The match may lie anywhere in the string; a pattern that must cover all of it needs its own
    // anchors.
    return re.isValid() && re.match(string).hasMatch();
}

QStringList captureComponentsMatchedByRegex(const QString& string, const QString& pattern,
                                            QRegularExpression::PatternOptions options)
{
    if (pattern.isNull() || string.size() < 2)
        return {};
    const QRegularExpression re(pattern, options);
    if (!re.isValid())
        return {};
    // Element 0 is the whole input, not the matched part, so group n sits at index n as long as no
    // earlier group was skipped.
    QStringList out{string};
    if (re.captureCount() > 0) {
        const QRegularExpressionMatch m = re.match(string);
        if (!m.hasMatch())
            return {};
        // A skipped group moves the later ones down: "(a)|(b)" on "xb" gives "xb", "b". Callers
        // with optional groups cannot rely on the index.
        for (int g = 1; g <= re.captureCount(); ++g)
            if (m.capturedStart(g) >= 0)
                out << m.captured(g);
    } else {
        // Without groups each match adds an element: "[0-9]+" on "a1b22" gives "a1b22", "1", "22".
        for (auto it = re.globalMatch(string); it.hasNext();)
            out << it.next().captured(0);
    }
    // A list holding just the input means nothing was captured, which is reported like no match.
    return out.size() < 2 ? QStringList() : out;
}

QStringList componentsSeparatedByRegex(const QString& string, const QString& pattern)
{
    if (pattern.isNull())
        return {};
    const QRegularExpression re(pattern);
    if (!re.isValid())
        return {};
    // Each match is replaced by this marker and the text is then split at it, so groups in the
    // pattern add no pieces of their own. The marker holds no backslash, which the replacement
    // would read as a group reference.
    static const QString sentinel = QStringLiteral("PLREGEXREPLACESEPPL");
    QString replaced = string;
    replaced.replace(re, sentinel);
    return replaced.split(sentinel);
}

QString trimExtraSlashFromEnd(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

QString startsWithSlash(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QStringList mutablePathComponents(const QString& path)
{
    // The root is added by hand because the split drops empty parts: "/a//b/" gives "/", "a", "b".
    QStringList out;
    if (path.startsWith(QLatin1Char('/')))
        out << QStringLiteral("/");
    out << path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return out;
}

QString relativePathTo(const QString& from, const QString& target)
{
    if (from == target)
        return QString();
    const QStringList mine = mutablePathComponents(from);
    QStringList theirs = mutablePathComponents(target);
    qsizetype common = 0;
    while (common < std::min(mine.size(), theirs.size()) && mine.at(common) == theirs.at(common))
        ++common;
    // Two absolute paths share at least the root, so this is reached when one of them is relative
    // or empty, and the target is returned on its own terms.
    if (common == 0)
        return joinPathComponents(theirs);
    QStringList out;
    // Counts the components of `from` beyond the common part, its file name included. One means
    // the same folder and gives "."; more give one ".." fewer than the count. From "/p/a/x.txt" to
    // "/p/b/d.png", two are common and two remain, so the result is "../b/d.png". Zero, when the
    // target lies below `from`, adds no prefix.
    const qsizetype up = mine.size() - common;
    if (up == 1)
        out << QStringLiteral(".");
    for (qsizetype i = 1; i < up; ++i)
        out << QStringLiteral("..");
    out << theirs.mid(common);
    return joinPathComponents(out);
}

int filePathModDateSortMethod(const QString& path, const QString& other)
{
    const QFileInfo mine(path), theirs(other);
    if (!mine.exists())
        PLLog("\t\terr: my attribs dict is nil");
    if (!theirs.exists())
        PLLog("\t\terr: attribs dict for passed is nil");
    // A missing file keeps an invalid date, which leads to the 0 below; 0 therefore means either
    // equal dates or no comparison.
    const QDateTime a = mine.exists() ? mine.lastModified() : QDateTime();
    const QDateTime b = theirs.exists() ? theirs.lastModified() : QDateTime();
    if (!a.isValid() || !b.isValid()) {
        PLLog("\t\terr: mod dates are nil");
        return 0;
    }
    return a < b ? -1 : (b < a ? 1 : 0);
}

int filePathNameSortMethod(const QString& path, const QString& other)
{
    // Compares the last component without regard to case and ignores the folders, so "/b/A.txt"
    // and "/a/a.txt" are equal.
    const int c = QString::compare(QFileInfo(path).fileName(), QFileInfo(other).fileName(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString trimFirstAndLastSlashes(const QString& string)
{
    qsizetype b = 0, e = string.size();
    while (b < e && string.at(b) == QLatin1Char('/'))
        ++b;
    // The bound e > b stops the second scan where the first ended, so a string of slashes alone
    // yields an empty result instead of a negative length.
    while (e > b && string.at(e - 1) == QLatin1Char('/'))
        --e;
    return string.isNull() ? QString() : string.mid(b, e - b);
}

QString stringByDeletingFirstAndLastSlashes(const QString& address)
{
    if (address.isEmpty())
        return QString();
    QString s = address;
    if (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    // Keeps "/" apart from an empty address: it loses its only slash and gives an empty string
    // that is not null.
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString stringByDeletingFirstPathComponent(const QString& address)
{
    const QStringList comps = trimFirstAndLastSlashes(address).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (comps.isEmpty())
        return QString();
    // Starts empty but not null, so an address with one component differs from one with none,
    // which gives null. "/a/b/c" gives "/b/c".
    QString out(QLatin1String(""));
    for (qsizetype i = 1; i < comps.size(); ++i)
        out += QLatin1Char('/') + comps.at(i);
    return out;
}

QString stringByDeletingAllButFirstTwoPathComponents(const QString& address)
{
    const QStringList comps = trimFirstAndLastSlashes(address).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Too short to cut, so the address comes back with its slashes as they were; longer ones are
    // rebuilt with one leading slash and no trailing one.
    if (comps.size() < 2)
        return address;
    // Both components are filled in by a single call, so a "%2" inside the first is not taken for
    // a placeholder.
    return QStringLiteral("/%1/%2").arg(comps.at(0), comps.at(1));
}

bool isEqualToOrBelowOSCAddress(const QString& address, const QString& other)
{
    // A null address would otherwise become the prefix "/" and accept every address that starts
    // with a slash.
    if (other.isNull())
        return false;
    return address == other || address.startsWith(other + QLatin1Char('/'));
}

bool M5OSCQueryNodeValueRefParseOSCAddress(const QString& key, QString* outAddress, int* outIndex)
{
    if (!outAddress || !outIndex)
        return false;
    // The last underscore separates the index, so the address may contain others: "/a_b/c_3" gives
    // "/a_b/c" and 3.
    const qsizetype at = key.lastIndexOf(QLatin1Char('_'));
    if (at < 0)
        return false;
    const QString address = stringBySanitizingForOSCPath(key.left(at));
    // Text must follow the underscore, but it need not be a number: without leading digits the
    // index is 0.
    const QStringView rest = QStringView(key).mid(at + 1);
    if (address.isEmpty() || rest.isEmpty())
        return false;
    *outAddress = address;
    *outIndex = leadingInt(rest);
    return true;
}

QString M5OSCQueryNodeValueRefKeyByRenamingAddressFrom(const QString& key, const QString& oldAddress,
                                                       const QString& newAddress)
{
    // Both addresses are sanitised like the one parsed from the key, so that the comparison below
    // works on equal forms.
    const QString from = stringBySanitizingForOSCPath(oldAddress);
    const QString to = stringBySanitizingForOSCPath(newAddress);
    if (from.isEmpty() || to.isNull())
        return QString();
    QString address;
    int index = 0;
    if (!M5OSCQueryNodeValueRefParseOSCAddress(key, &address, &index))
        return QString();
    // The added slash keeps siblings out: renaming "/a/b" leaves "/a/bc_1" alone.
    if (address != from && !address.startsWith(from + QLatin1Char('/')))
        return QString();
    // "/a/b/c_2" moved from "/a/b" to "/x" becomes "/x/c_2". The index is printed anew, so "_007"
    // turns into "_7".
    return to + address.mid(from.size()) + QLatin1Char('_') + QString::number(index);
}

QStringList calculateInterimAddresses(const QString& startingAt, const QString& endingAt, qsizetype maxCount)
{
    // Lazy prefixes, so that every number is its whole digit run.
    static const QString two = QStringLiteral("^(.*?)([0-9]+)([^0-9]+)([0-9]+)([^0-9]*)$");
    // Used when the two-number form does not pair up, such as "/x/8" to "/x/12".
    static const QString one = QStringLiteral("^(.*?)([0-9]+)([^0-9]*)$");
    // Equal ends give -1, but the loops stop at the end value before they step, so it is not
    // applied.
    const auto step = [](int a, int b) { return a < b ? 1 : -1; };
    // Counts both ends, so 8 to 12 is 5. Widening to 64 bits before subtracting avoids int
    // overflow.
    const auto span = [](int a, int b) { return qint64(std::abs(qint64(b) - a)) + 1; };
    const bool limited = maxCount >= 0;
    // The span test only guards unlimited lists; a limited one never grows past its limit.
    const auto tooLong = [limited](qint64 count) { return !limited && count > kMaxInterimAddresses; };

    const QStringList s2 = captureComponentsMatchedByRegex(startingAt, two);
    const QStringList e2 = captureComponentsMatchedByRegex(endingAt, two);
    // Six elements are the address and its five parts; the text around the numbers must be
    // identical. If only the last number differs, as from "/a/1/b/3" to "/a/1/b/5", this branch
    // still applies and the inner loop runs once per outer step.
    if (s2.size() == 6 && e2.size() == 6 && s2.at(1) == e2.at(1) && s2.at(3) == e2.at(3) && s2.at(5) == e2.at(5)) {
        int a, b, c, d;
        if (!wholeNumber(s2.at(2), &a) || !wholeNumber(e2.at(2), &b) || !wholeNumber(s2.at(4), &c) || !wholeNumber(e2.at(4), &d))
            return {};
        // The single spans are tested before the product because one long range is enough to
        // refuse. Even in a limited call the product stays within 64 bits, as a span is at most
        // 2147483648.
        if (tooLong(span(a, b)) || tooLong(span(c, d)) || tooLong(span(a, b) * span(c, d)))
            return {};
        QStringList out;
        // "/1/1" to "/2/2" yields "/1/1", "/2/1", "/1/2", "/2/2". Either number may also count
        // down.
        for (int second = c;; second += step(c, d)) {
            for (int first = a;; first += step(a, b)) {
                // Tested before appending, so a limit of 0 gives an empty list.
                if (limited && out.size() >= maxCount)
                    return out;
                // Numbers are printed without padding: "/x/08" comes out with 8.
                out << s2.at(1) + QString::number(first) + s2.at(3) + QString::number(second) + s2.at(5);
                if (first == b)
                    break;
            }
            if (second == d)
                break;
        }
        return out;
    }
    const QStringList s1 = captureComponentsMatchedByRegex(startingAt, one);
    const QStringList e1 = captureComponentsMatchedByRegex(endingAt, one);
    if (s1.size() == 4 && e1.size() == 4 && s1.at(1) == e1.at(1) && s1.at(3) == e1.at(3)) {
        int a, b;
        if (!wholeNumber(s1.at(2), &a) || !wholeNumber(e1.at(2), &b) || tooLong(span(a, b)))
            return {};
        QStringList out;
        // The end is tested after appending and before stepping, so both ends are included and n
        // does not step past the int range.
        for (int n = a;; n += step(a, b)) {
            if (limited && out.size() >= maxCount)
                return out;
            out << s1.at(1) + QString::number(n) + s1.at(3);
            if (n == b)
                break;
        }
        return out;
    }
    return {};
}

QString stringByDeletingPrependedWhitespaces(const QString& string)
{
    qsizetype i = 0;
    while (i < string.size() && (string.at(i) == QLatin1Char(' ') || string.at(i) == QLatin1Char('\t')))
        ++i;
    return i == 0 ? string : string.mid(i);
}

QString stringByPrependingString(const QString& string, const QString& prefix) { return prefix + string; }

bool startsWithString(const QString& string, const QString& prefix)
{
    // QString counts an empty prefix as present in every string, so it is excluded first.
    return !prefix.isEmpty() && string.startsWith(prefix);
}

PLStringRange range(const QString& string) { return {0, string.size()}; }

QString lastChar(const QString& string) { return string.isEmpty() ? QString() : QString(string.back()); }
