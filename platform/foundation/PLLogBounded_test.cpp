/*
 * Checks how text is made fit for one log line: control characters and lone surrogates become
 * backslash escapes, and text over a character bound is cut and ends in an ellipsis that counts
 * towards the bound. A table drives the QString form; the later tests take the UTF-8 and
 * printf-style forms through the same rules. Expected values are UTF-8 bytes, so one character may
 * take several of them.
 */
#include "platform/foundation/PLLogBounded.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace {

struct BoundCase {
    const char* what;
    QString in;
    // Counted in characters of the escaped output with the ellipsis included, so an escaped line
    // break uses two.
    qsizetype max;
    const char* out;   // UTF-8
};

TEST(PLLogBounded, CutsToTheBoundAndEscapesControlCharacters)
{
    const QString astral = QString::fromUcs4(U"\U0001F3B9");   // one character, two UTF-16 units
    // With a bound of 6, seven letters leave five and the ellipsis. An escape is kept or dropped
    // whole: a, b, line break, c, d at a bound of 4 has three places beside the ellipsis, and
    // after a and b the two-character escape no longer fits, so the result is only three long.
    const BoundCase cases[] = {
        {"short text is kept", QStringLiteral("/Layers/1/Opacity"), 40, "/Layers/1/Opacity"},
        {"exactly the bound is kept", QStringLiteral("abcdef"), 6, "abcdef"},
        {"one over the bound is cut", QStringLiteral("abcdefg"), 6, "abcde\u2026"},
        {"a bound of one leaves the ellipsis", QStringLiteral("abc"), 1, "\u2026"},
        {"no bound, no text", QStringLiteral("abc"), 0, ""},
        {"empty stays empty", QString(), 10, ""},
        {"line breaks cannot start a fake line", QStringLiteral("a\nERR: b\r"), 40, "a\\nERR: b\\r"},
        {"tab", QStringLiteral("a\tb"), 40, "a\\tb"},
        {"escape and delete as hex", QStringLiteral("\x1b[31mred\x7f"), 40, "\\x1b[31mred\\x7f"},
        {"a C1 control", QString(QChar(0x85)), 40, "\\x85"},
        {"a right-to-left override", QStringLiteral("abc") + QChar(0x202e) + QStringLiteral("gpj"), 40, "abc\\u202egpj"},
        {"a line separator", QString(QChar(0x2028)), 40, "\\u2028"},
        {"a lone surrogate", QString(QChar(0xd800)) + QStringLiteral("x"), 40, "\\ud800x"},
        {"letters outside ASCII are kept", QStringLiteral("Caf\u00e9 \u00fcber"), 40, "Caf\u00e9 \u00fcber"},
        {"an escape is never split", QStringLiteral("ab\ncd"), 4, "ab\u2026"},
        {"an escape that fits whole", QStringLiteral("ab\n"), 4, "ab\\n"},
        {"a surrogate pair counts once and is never split", astral + astral + astral, 2, "\U0001F3B9\u2026"},
        {"surrogate pairs that fit", astral + astral, 2, "\U0001F3B9\U0001F3B9"},
    };
    for (const BoundCase& c : cases)
        EXPECT_EQ(PLLogBounded(c.in, c.max), QByteArray(c.out)) << c.what;
}

TEST(PLLogBounded, AHugeTextComesOutAtTheBound)
{
    const QString huge(1 << 20, QLatin1Char('x'));
    const QByteArray out = PLLogBounded(huge, 100);
    // Measured after decoding, because the bound is in characters: 99 x and the ellipsis.
    // QString::size() agrees with that here as none of them needs a surrogate pair.
    EXPECT_EQ(QString::fromUtf8(out).size(), 100);
    EXPECT_TRUE(out.endsWith("\u2026"));
    EXPECT_EQ(PLLogBounded(huge).size(), kPLLogBoundedChars - 1 + 3);   // the ellipsis is 3 bytes
}

TEST(PLLogBounded, Utf8InputIsReadAsUtf8AndBoundedTheSameWay)
{
    EXPECT_EQ(PLLogBoundedUtf8("/OSC/a\nb"), QByteArray("/OSC/a\\nb"));
    EXPECT_EQ(PLLogBoundedUtf8(QByteArray(5000, 'y'), 10), QByteArray("yyyyyyyyy\u2026"));
    // A name of four-byte characters longer than the bound, and a broken sequence.
    QByteArray four;
    for (int i = 0; i < 50; ++i)
        four += "\xf0\x9f\x8e\xb9";
    // Fifty characters are 200 bytes; the bound of 3 keeps two whole ones, eight bytes, before the
    // ellipsis.
    EXPECT_EQ(PLLogBoundedUtf8(four, 3), QByteArray("\U0001F3B9\U0001F3B9\u2026"));
    // The literal is in two pieces because a hex escape swallows every hex digit after it, and b
    // is one.
    EXPECT_EQ(PLLogBoundedUtf8("a\xff" "b", 10), QByteArray("a\uFFFDb"));
}

// Builds the va_list that PLLogBoundedFormat takes. The bound stands before the format because
// va_start needs the last named parameter.
QByteArray formatted(qsizetype max, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QByteArray out = PLLogBoundedFormat(format, args, max);
    va_end(args);
    return out;
}

TEST(PLLogBounded, ALibraryMessageIsFormattedBoundedAndLosesItsLineBreak)
{
    // The break that ends the message is dropped, while the one inside the next argument is
    // escaped.
    EXPECT_EQ(formatted(80, "error while decoding MB %d %d\n", 3, 4), QByteArray("error while decoding MB 3 4"));
    EXPECT_EQ(formatted(80, "stream title \"%s\"\n", "evil\n[h264] fake"), QByteArray("stream title \"evil\\n[h264] fake\""));
    EXPECT_EQ(formatted(8, "%s", "abcdefghijkl"), QByteArray("abcdefg\u2026"));
    EXPECT_EQ(formatted(80, nullptr), QByteArray());
    // Longer than the formatting buffer: cut there, and said so even with a generous bound.
    const QByteArray big(5000, 'z');
    const QByteArray out = formatted(4000, "%s\n", big.constData());
    EXPECT_TRUE(out.endsWith("\u2026"));
    EXPECT_LT(out.size(), 1100);
}

} // namespace
