/*
 * Turns the bytes of a delimited text file into text, walks that text once and reports what it
 * finds to a delegate. createForFile() bounds and reads the file, and decodeText() picks the
 * encoding. parse() then keeps its position and line count in local variables, so each call starts
 * again from the top of the text. Calls come nested: document, then line, then fields, with
 * comments between lines. An open quote breaks the nesting off with an error. The two number
 * functions at the end stand apart and share numericPrefix().
 */
#include "platform/basics/PLCSVParser.h"

#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Bytes 0x80-0xFF of Mac OS Roman (the older Mac encoding plain text files still come in).
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Gives one character for each byte and cannot fail, which is why it can serve as the last resort.
QString macRoman(const QByteArray& data)
{
    QString out;
    out.reserve(data.size());
    for (char c : data) {
        // Plain char may be signed, so without the cast a high byte could turn negative and index
        // before the table.
        const auto b = static_cast<unsigned char>(c);
        out.append(b < 0x80 ? QChar(b) : QChar(kMacRoman[b - 0x80]));
    }
    return out;
}

// The size check comes first so that the loop cannot read past the data. Bytes are compared by the
// mark's own length, so marks with zero bytes in them work.
bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> bom)
{
    if (data.size() < qsizetype(bom.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : bom)
        if (static_cast<unsigned char>(data[i++]) != b)
            return false;
    return true;
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes, bool* ok)
{
    // Stateless makes a sequence cut off at the end of the data an error, instead of being held
    // back for a next call that never comes.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    *ok = !decoder.hasError();
    return text;
}

// Judges one character at a time; callers that must count CR LF as one break handle the pair
// themselves.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029 || u == 0x0085;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The numeric prefix after leading white space, as ASCII (from_chars takes no '+').
std::string numericPrefix(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    std::string s;
    if (i < text.size() && text[i] == QLatin1Char('+'))
        ++i;
    // Stops at white space or the first non-ASCII character but not at letters, so "12abc" is
    // passed on whole and from_chars does the stopping.
    for (; i < text.size() && text[i].unicode() < 0x80 && !text[i].isSpace(); ++i)
        s.push_back(char(text[i].unicode()));
    return s;
}

} // namespace

const QString& PLCSVParser::errorDomain()
{
    static const QString domain = QStringLiteral("PLCSVParserErrorDomain");
    return domain;
}

std::unique_ptr<PLCSVParser> PLCSVParser::createForFile(const QString& path, QChar delimiter, PLError* error)
{
    // Every refusal goes through here, so a null result comes with the error filled in whenever
    // the caller gave a place for it.
    auto fail = [&](ErrorCode code, const QString& why) -> std::unique_ptr<PLCSVParser> {
        if (error)
            *error = PLError(errorDomain(), code, why);
        return nullptr;
    };
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail(FileUnreadable, QStringLiteral("could not open %1").arg(path));
    // Refuses a file already known to be too large before any of it is read into memory.
    if (file.size() > kMaxFileBytes)
        return fail(FileTooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes));
    // Read one byte past the bound: a file that grows while read is refused too.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (data.size() > kMaxFileBytes)
        return fail(FileTooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes));
    // A read that fails part way still returns the bytes it got, so the error state has to be
    // checked before the data is used.
    if (file.error() != QFileDevice::NoError)
        return fail(FileUnreadable, file.errorString());
    return std::make_unique<PLCSVParser>(decodeText(data), delimiter);
}

PLCSVParser::PLCSVParser(const QString& text, QChar delimiter) : text_(text), delimiter_(delimiter) {}

QString PLCSVParser::decodeText(const QByteArray& data)
{
    bool ok = true;
    // The mark is cut off before decoding and settles the encoding: on this path ok is not looked
    // at, so bad bytes later on do not lead to the Mac OS Roman fallback.
    if (startsWith(data, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, data.mid(3), &ok);
    // UTF-32 before UTF-16: FF FE 00 00 starts both.
    if (startsWith(data, {0xFF, 0xFE, 0x00, 0x00}))
        return decodeWith(QStringConverter::Utf32LE, data.mid(4), &ok);
    if (startsWith(data, {0x00, 0x00, 0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf32BE, data.mid(4), &ok);
    if (startsWith(data, {0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, data.mid(2), &ok);
    if (startsWith(data, {0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, data.mid(2), &ok);
    // Strict UTF-8 is tried first because Mac OS Roman accepts any bytes and would never give way
    // to it. Plain ASCII and empty data pass here.
    const QString utf8 = decodeWith(QStringConverter::Utf8, data, &ok);
    return ok ? utf8 : macRoman(data);
}

void PLCSVParser::parse()
{
    PLCSVParserDelegate* d = delegate_;
    // Stands in when no delegate is set, so the calls below need no null checks. The choice is
    // made once, so a delegate set during parse() takes effect at the next parse().
    PLCSVParserDelegate none;
    if (!d)
        d = &none;
    const QString& t = text_;
    const qsizetype n = t.size();
    qsizetype pos = 0;
    qint64 line = 1;
    // One line break (CR LF counts as one) at pos, if any.
    auto skipLineBreak = [&] {
        if (pos < n && t[pos] == QLatin1Char('\r') && pos + 1 < n && t[pos + 1] == QLatin1Char('\n'))
            pos += 2;
        else if (pos < n && isLineBreak(t[pos]))
            ++pos;
        ++line;
    };
    // The end of the text counts as a field end, and testing it first keeps the index in range.
    auto atFieldEnd = [&](qsizetype i) { return i >= n || t[i] == delimiter_ || isLineBreak(t[i]); };

    d->parserDidBeginDocument(this);
    while (pos < n) {
        if (recognizesComments_ && t[pos] == QLatin1Char('#')) {
            const qsizetype start = pos;
            while (pos < n && !isLineBreak(t[pos]))
                ++pos;
            // The comment is passed on with its "#" and without its line break.
            d->parserDidReadComment(this, t.mid(start, pos - start));
            skipLineBreak();
            continue;
        }
        const qint64 lineNumber = line;
        d->parserDidBeginLine(this, lineNumber);
        qint64 index = 0;
        for (;;) {
            const qsizetype start = pos;
            qsizetype q = pos;
            while (q < n && isBlank(t[q]))
                ++q;
            QString field;
            if (q < n && t[q] == QLatin1Char('"')) {
                // White space before the quote is part of the field, whether or not the quotes are
                // taken out.
                field = t.mid(start, q - start);
                if (!sanitizesFields_)
                    field.append(QLatin1Char('"'));
                qsizetype i = q + 1;
                bool closed = false;
                while (i < n) {
                    if (t[i] == QLatin1Char('"')) {
                        // Must be tested before the closing case, or the first of two quotes would
                        // end the field. For "a""b" the field is a"b when sanitizing, and the text
                        // as written otherwise.
                        if (i + 1 < n && t[i + 1] == QLatin1Char('"')) {
                            field.append(sanitizesFields_ ? QStringLiteral("\"") : QStringLiteral("\"\""));
                            i += 2;
                            continue;
                        }
                        if (!sanitizesFields_)
                            field.append(QLatin1Char('"'));
                        ++i;
                        closed = true;
                        break;
                    }
                    // Counts CR LF inside quotes once: the CR adds a line and the LF right after
                    // it does not. Both characters still go into the field.
                    if (isLineBreak(t[i]) && !(t[i] == QLatin1Char('\n') && i > 0 && t[i - 1] == QLatin1Char('\r')))
                        ++line;
                    field.append(t[i++]);
                }
                // The text ran out inside the quotes. The delegate gets the error and then neither
                // an end of line nor an end of document, though it has already been given the
                // earlier fields.
                if (!closed) {
                    d->parserDidFailWithError(
                        this, PLError(errorDomain(), UnterminatedQuote,
                                      QStringLiteral("a quoted field on line %1 has no closing quote").arg(lineNumber),
                                      {{QStringLiteral("line"), lineNumber}}));
                    return;
                }
                // Whatever follows the closing quote up to the delimiter belongs to the field.
                const qsizetype rest = i;
                // Quotes in this stretch are ordinary, so "a"b, gives ab when sanitizing and "a"b
                // otherwise.
                while (!atFieldEnd(i))
                    ++i;
                field.append(t.mid(rest, i - rest));
                pos = i;
            } else {
                qsizetype i = start;
                while (!atFieldEnd(i))
                    ++i;
                field = t.mid(start, i - start);
                pos = i;
            }
            d->parserDidReadField(this, field, index++);
            // A delimiter promises one more field even at the end of the text, so "a," reports a
            // and then an empty field. An empty line reports one empty field.
            if (pos < n && t[pos] == delimiter_) {
                ++pos;
                continue;
            }
            break;
        }
        d->parserDidEndLine(this, lineNumber);
        skipLineBreak();
    }
    d->parserDidEndDocument(this);
}

double PLStringDoubleValue(const QString& text)
{
    const std::string s = numericPrefix(text);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // On this error from_chars leaves v untouched, so the result has to come from the text:
    // "1e999" is infinite, "-1e999" negative infinite and "1e-999" is 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Past the double range: infinite, with the text's sign (a tiny value reads as 0).
        const bool negative = !s.empty() && s[0] == '-';
        const std::string digits = s.substr(negative ? 1 : 0);
        const bool tiny = digits.find("e-") != std::string::npos || digits.find("E-") != std::string::npos;
        if (tiny)
            return 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Text with no number at its start, such as "abc" or an empty string, ends here as 0.
    return r.ec == std::errc() ? v : 0.0;
}

// The integer reading stops at a decimal point, so "3.7" is 3. Out-of-range text carries no value
// back, so its leading minus decides which limit is returned.
qint64 PLStringIntegerValue(const QString& text)
{
    const std::string s = numericPrefix(text);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return !s.empty() && s[0] == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return r.ec == std::errc() ? qint64(v) : 0;
}
