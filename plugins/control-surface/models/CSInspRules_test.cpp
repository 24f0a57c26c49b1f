// The inspectors' rules apart from their widgets: the expression read-out, the ASCII rule, which
// errors get a marker, the colour family's defaults and the slider pane's range edits.
#include "plugins/control-surface/models/CSInspRules.h"

#include "libs/expression/ExprtkExpression.h"

#include <gtest/gtest.h>

#include <QFont>

#include <cmath>
#include <limits>

using namespace CSInspRules;

namespace {
// Fills a Readout by position, so a table row gives only the fields its type reads. The rest keep
// neutral values: a bool row that was formatted as a float would give "0.0000" instead of "1" and
// fail.
Readout values(quint64 type, double f = 0, bool b = false, QPointF p = {}, QColor c = {})
{
    Readout r;
    r.type = type;
    r.floatVal = f;
    r.boolVal = b;
    r.pointVal = p;
    r.colorVal = c;
    return r;
}
} // namespace

TEST(CSInspRules, ReadoutByTypeAndWhenItStaysEmpty)
{
    struct Case {
        Readout r;
        int count;
        bool errors;
        const char* want;
    };
    // Hue 0 at full saturation and value is pure red, so the HSV row expects the same three
    // numbers as the RGB row above it. That holds only if the colour is converted before it is
    // printed. QColor rounds components to 16 bits, and four decimals hide the rounding of alpha
    // 0.5.
    const Case cases[] = {
        {values(0, 0.5), 1, false, "0.5000"},
        {values(0, 2.0), 1, false, "2.0000"},
        {values(1, 0, true), 1, false, "1"},
        {values(1, 0, false), 1, false, "0"},
        {values(2, 0, false, QPointF(0.25, 0.75)), 1, false, "0.2500, 0.7500"},
        {values(3, 0, false, {}, QColor::fromRgbF(1, 0, 0, 1)), 1, false, "1.0000, 0.0000, 0.0000, 1.0000"},
        {values(3, 0, false, {}, QColor::fromHsvF(0, 1, 1, 0.5)), 1, false, "1.0000, 0.0000, 0.0000, 0.5000"},
        {values(3, 0, false, {}, QColor()), 1, false, ""},     // no colour to convert
        {values(0, 0.5), 2, false, ""},                       // two expressions inspected
        {values(0, 0.5), 0, false, ""},
        {values(0, 0.5), 1, true, ""},                        // an erring expression shows nothing
        {values(7, 0.5), 1, false, ""},                       // unknown type
    };
    for (const Case& c : cases)
        EXPECT_EQ(readoutText(c.r, c.count, c.errors), QString::fromUtf8(c.want)) << c.want;
}

TEST(CSInspRules, NonAsciiTextIsRefusedUnlessTheTextAlreadyHeldSome)
{
    struct Case {
        const char* before;
        const char* after;
        bool accepted;
    };
    // The last row shows that empty text counts as ASCII, so a field can be cleared. The "é+1" row
    // still ends in non-ASCII text and passes only because of what stood there before.
    const Case cases[] = {
        {"a+1", "a+12", true},
        {"a+1", "a+1é", false},
        {"", "→", false},
        {"é", "é+1", true},   // already not ASCII: stays editable
        {"é+1", "é", true},
        {"a", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptsEdit(QString::fromUtf8(c.before), QString::fromUtf8(c.after)), c.accepted) << c.after;
}

TEST(CSInspRules, OnlyErrorsWithLineIndexSymbolAndDescriptionGetAMarker)
{
    // The library's own errors: one on the second line, and the empty text's (no symbol).
    ExprtkExpression second(QStringLiteral("x := 1;\ny := (2 +;"));
    // An assertion rather than an expectation, because first() must not be called on an empty
    // list.
    ASSERT_FALSE(second.errors().isEmpty());
    const auto m = markerFor(second.errors().first());
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->line, 1);
    EXPECT_FALSE(m->symbol.isEmpty());

    ExprtkExpression empty(QStringLiteral(""));
    ASSERT_FALSE(empty.errors().isEmpty());
    for (const ExprBridgeError& e : empty.errors())
        EXPECT_FALSE(markerFor(e).has_value()) << e.localizedDescription().toStdString();

    // Builds an error with all four entries, then removes the one named. A null name matches none
    // of them, so full(QString()) is the complete error. Its marker, checked first, shows that
    // each refusal in the loop below comes from the one key taken out.
    const auto full = [](const QString& drop) {
        ExprBridgeError e{QStringLiteral("CSExpression"), 0, {}};
        e.userInfo = {{kExprtkExpressionError_LineNumber, 2},
                      {kExprtkExpressionError_CharStartIdx, 4},
                      {kExprtkExpressionError_Symbol, QStringLiteral("x")},
                      {QStringLiteral("NSLocalizedDescription"), QStringLiteral("Undefined variable 'x'")}};
        e.userInfo.remove(drop);
        return e;
    };
    const auto made = markerFor(full(QString()));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->line, 2);
    EXPECT_EQ(made->index, 4);
    EXPECT_EQ(made->description, "Undefined variable 'x'");
    for (const QString& key : {kExprtkExpressionError_LineNumber, kExprtkExpressionError_CharStartIdx,
                               kExprtkExpressionError_Symbol, QStringLiteral("NSLocalizedDescription")})
        EXPECT_FALSE(markerFor(full(key)).has_value()) << key.toStdString();
}

TEST(CSInspRules, StylesKeepTheirOrderAndColourKeys)
{
    const auto& rows = styleRows();
    // Stops the test on a wrong count, since the lines below index rows 0, 1 and 3 directly.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_STREQ(rows[0].name, "Functions");
    EXPECT_STREQ(rows[3].colorKey, "loopColor");
    EXPECT_TRUE(rows[0].words.contains("not_equal"));
    EXPECT_TRUE(rows[1].words.contains("grad2deg"));
    // QString::split keeps empty parts, so a stray second blank in one of the word strings would
    // surface here.
    for (const auto& r : rows)
        for (const QString& w : r.words)
            EXPECT_FALSE(w.isEmpty()) << r.name;
}

TEST(CSInspRules, DefaultsFillWhatIsMissingOrOfTheWrongKind)
{
    const QVariantMap defaults = defaultColorDict();
    // Walking colorKeys() ties the list to the dictionary: a key added to the list without a
    // default colour fails here. The font is checked apart because its key is not in that list.
    for (const QString& key : colorKeys())
        EXPECT_EQ(defaults.value(key).typeId(), QMetaType::QColor) << key.toStdString();
    EXPECT_EQ(defaults.value(kFontKey).value<QFont>().pointSizeF(), 12.0);

    const QColor mine(1, 2, 3);
    // One map holds the three cases: a right colour that must survive, a string where a colour
    // belongs, and a number where the font belongs. All three keys are among the defaults, so the
    // merged map must end at the defaults' size.
    const QVariantMap got = withDefaults({{QStringLiteral("textColor"), mine},
                                          {QStringLiteral("funcColor"), QStringLiteral("not a colour")},
                                          {QString::fromLatin1(kFontKey), 7}});
    EXPECT_EQ(got.value(QStringLiteral("textColor")).value<QColor>(), mine);
    EXPECT_EQ(got.value(QStringLiteral("funcColor")), defaults.value(QStringLiteral("funcColor")));
    EXPECT_EQ(got.value(kFontKey).typeId(), QMetaType::QFont);
    EXPECT_EQ(got.size(), defaults.size());
}

TEST(CSInspRules, RangeBoundsStayApartAndNumbersMustParse)
{
    struct Case {
        double min, max;
        bool editingMin;
        double value;
        bool applied;
        double wantMin, wantMax;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bounds of a refused row only restate the old range; they are not compared, because
    // rangeEdit returns nothing then. The rows at exactly 1 and exactly 0 pin the strict
    // comparison on both sides.
    const Case cases[] = {
        {0, 1, true, -5, true, -5, 1},
        {0, 1, true, 1, false, 0, 1},     // a minimum equal to the maximum
        {0, 1, true, 2, false, 0, 1},
        {0, 1, false, 10, true, 0, 10},
        {0, 1, false, 0, false, 0, 1},    // a maximum equal to the minimum
        {-10, 10, false, -11, false, -10, 10},
        {0, 1, true, nan, false, 0, 1},
    };
    for (const Case& c : cases) {
        const auto r = rangeEdit(c.min, c.max, c.editingMin, c.value);
        // Ends the test at the first row whose acceptance differs, and prints the value tried.
        ASSERT_EQ(r.has_value(), c.applied) << c.value;
        if (r) {
            EXPECT_EQ(r->first, c.wantMin);
            EXPECT_EQ(r->second, c.wantMax);
        }
    }
    // An optional equals a plain number only when it holds that number, so one comparison checks
    // both that the text parsed and what it gave.
    EXPECT_EQ(parseNumber(" -2.5 "), -2.5);
    EXPECT_EQ(parseNumber("1e3"), 1000.0);
    // The first three fail to parse. "inf" and "nan" do parse as doubles and are refused by the
    // finiteness check instead.
    for (const char* bad : {"", "abc", "1,5x", "inf", "nan"})
        EXPECT_FALSE(parseNumber(QString::fromLatin1(bad)).has_value()) << bad;
}
