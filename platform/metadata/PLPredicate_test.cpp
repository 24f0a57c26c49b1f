/*
 * Pins the predicate language from text to result: a format is parsed, then evaluated on a sample
 * object or written back as canonical text and parsed once more. Tables of cases drive the
 * evaluation, format and refusal tests; the others cover a custom value source, arguments and
 * compounds built without text. Refused text shows as a null predicate, so the evaluation and
 * format loops assert the pointer before they use it.
 */
#include "platform/metadata/PLPredicate.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Mixed case, an accent, an int beside a double and lists of several elements let one object
// separate rules that lie close together: "public.mov" is part of an element of tree but not
// itself an element, and "Blue" equals one of the tags but not all of them.
QVariantMap object()
{
    return {
        {"name", "Red Car.mov"},
        {"tree", QStringList{"com.apple.quicktime-movie", "public.movie", "public.data"}},
        {"width", 1920},
        {"ratio", 1.5},
        {"tags", QStringList{"Red Car", "Blue"}},
        {"flag", true},
        {"accent", QString::fromUtf8("Caf\u00e9")},
        {"when", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
    };
}

struct EvalCase {
    const char* format;
    bool expected;
};

TEST(PLPredicate, EvaluatesComparisonsOverAnObject)
{
    // A missing key reads as nil: equal to nil, unequal to "x", and false under an ordering such
    // as > 3. An ordering between a number and a string, or a regular expression that does not
    // compile, likewise gives false and not an error.
    const EvalCase cases[] = {
        {"name == \"Red Car.mov\"", true},
        {"name ==[c] \"red car.MOV\"", true},
        {"name == \"red car.mov\"", false},
        {"name != \"red car.mov\"", true},
        {"name LIKE[c] \"*car*\"", true},
        {"name LIKE \"R?d*\"", true},
        {"name LIKE \"*C?r.*\"", true},
        {"name LIKE \"*Car?\"", false},   // "?" is exactly one character, also after a "*"
        {"name LIKE \"*car*\"", false},
        {"name LIKE \"Red\"", false},
        {"name LIKE \"Red\\\\*\"", false},   // an escaped asterisk is literal
        {"name BEGINSWITH \"Red\"", true},
        {"name ENDSWITH[c] \".MOV\"", true},
        {"name CONTAINS \"Car\"", true},
        {"accent ==[d] \"Cafe\"", true},
        {"accent == \"Cafe\"", false},
        {"accent LIKE[cd] \"*CAFE\"", true},
        {"width > 1000", true},
        {"width <= 1920", true},
        {"width == 1920.0", true},
        {"width > \"1000\"", false},   // a number never compares with a string
        {"ratio < 2", true},
        {"tree CONTAINS \"public.movie\"", true},
        {"tree CONTAINS \"public.mov\"", false},   // a list holds elements, not substrings
        {"tree in[cd] \"PUBLIC.MOVIE\"", true},    // an element lies in the constant
        {"tree IN \"public.image\"", false},
        {"ANY tags LIKE[c] \"*car*\"", true},
        {"SOME tags == \"Blue\"", true},
        {"ALL tags LIKE \"*\"", true},
        {"ALL tags == \"Blue\"", false},
        {"NONE tags == \"Green\"", true},
        {"ANY tags == \"Green\"", false},
        {"tags LIKE \"*Car*\"", false},   // a list is not one string
        {"ANY name BEGINSWITH \"Red\"", true},   // ANY over a single value tests it
        {"missing == nil", true},
        {"missing != \"x\"", true},
        {"missing == \"x\"", false},
        {"missing > 3", false},
        {"ANY missing == \"x\"", false},
        {"name IN {\"a\", \"Red Car.mov\"}", true},
        {"name IN[c] {\"RED CAR.MOV\"}", true},
        {"name IN \"xx Red Car.mov yy\"", true},
        {"width IN {1, 1920}", true},
        {"name MATCHES \"Red.*mov\"", true},
        {"name MATCHES \"Red\"", false},
        {"name MATCHES \"(\"", false},   // does not compile: matches nothing
        {"flag == TRUE", true},
        {"flag == NO", false},
        {"when > CAST(0, \"NSDate\")", true},
        {"* ==[c] \"blue\"", true},   // a map lists its values, list elements included
        {"width > 1000 AND NOT name CONTAINS \"Blue\"", true},
        {"width < 10 || name BEGINSWITH \"Red\"", true},
        // AND binds tighter than OR: true OR (false AND false).
        {"flag == TRUE OR width < 10 AND width > 10000", true},
        {"(flag == TRUE OR width < 10) AND width > 10000", false},
        {"!(width > 1000)", false},
        {"TRUEPREDICATE", true},
        {"FALSEPREDICATE", false},
        {"NOT FALSEPREDICATE", true},
    };
    const QVariantMap o = object();
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.format);
        const PLPredicatePtr p = PLPredicate::predicateWithFormat(QString::fromUtf8(c.format));
        // Ends the whole test and not just this case, so formats listed after the first one that
        // fails to parse are not evaluated in that run.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->evaluateWithObject(o), c.expected);
    }
}

TEST(PLPredicate, AnyAttributeReadsEveryValueASourceLists)
{
    class Source : public PLKeyValueSource {
    public:
        // No key yields a value, so a match below can come only from allValues.
        QVariant valueForKey(const QString&) const override { return {}; }
        // "Blue" sits one level down, inside a list value; the * comparison has to look into that
        // list to find it.
        QVariantList allValues() const override { return {QString("clip.mov"), QStringList{"Red", "Blue"}}; }
    };
    EXPECT_TRUE(PLPredicate::predicateWithFormat("* ==[c] \"blue\"")->evaluateWithObject(Source()));
    EXPECT_FALSE(PLPredicate::predicateWithFormat("* == \"Green\"")->evaluateWithObject(Source()));
}

struct FormatCase {
    const char* text;
    // The text predicateFormat writes: one spelling for each operator, keywords in capitals,
    // strings in double quotes.
    const char* canonical;
};

TEST(PLPredicate, FormatTextParsesBackToTheSamePredicate)
{
    // Grouping survives even where it does not affect the result: (a AND b) AND c keeps its
    // parentheses and is not flattened into three terms. Parentheses around a single comparison
    // go, as in NOT c == 3. The # lets an operator word such as in serve as a key.
    const FormatCase cases[] = {
        {"a = 1", "a == 1"},
        {"a <> 'x'", "a != \"x\""},
        {"a =< 2.5", "a <= 2.5"},
        {"(a == 1 && b == 2) || !(c == 3)", "(a == 1 AND b == 2) OR NOT c == 3"},
        {"a == 1 AND (b == 2 OR c == 3)", "a == 1 AND (b == 2 OR c == 3)"},
        {"(a == 1 AND b == 2) AND c == 3", "(a == 1 AND b == 2) AND c == 3"},
        {"NOT (a == 1 OR b == 2)", "NOT (a == 1 OR b == 2)"},
        {"any tags like[cd] \"*x*\"", "ANY tags LIKE[cd] \"*x*\""},
        {"ALL tags ==[d] \"x\"", "ALL tags ==[d] \"x\""},
        {"kMDItemContentTypeTree contains[cd] 'public.folder'", "kMDItemContentTypeTree CONTAINS[cd] \"public.folder\""},
        {"#in == 1", "#in == 1"},
        {"#:a@b == TRUE", "#\":a@b\" == TRUE"},   // a key may not start with ":" or "." bare
        {"#.5x == 1", "#\".5x\" == 1"},
        {"a IN {1, \"two\", TRUE, nil}", "a IN {1, \"two\", TRUE, nil}"},
        {"a == -3", "a == -3"},
        {"a == \"line\\nbreak \\\"quoted\\\" back\\\\slash\"", "a == \"line\\nbreak \\\"quoted\\\" back\\\\slash\""},
        {"TRUEPREDICATE", "TRUEPREDICATE"},
        {"when > CAST(10, \"NSDate\")", "when > CAST(10, \"NSDate\")"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        const PLPredicatePtr p = PLPredicate::predicateWithFormat(QString::fromUtf8(c.text));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->predicateFormat(), QString::fromUtf8(c.canonical));
        // Canonical text has to be a fixed point. A quote or backslash written out without its
        // escape would fail to parse here, or come out different on the second pass.
        const PLPredicatePtr again = PLPredicate::predicateWithFormat(p->predicateFormat());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->predicateFormat(), p->predicateFormat());
    }
}

TEST(PLPredicate, MalformedTextIsRefused)
{
    // Besides broken syntax, these cover a bare key on the right (a == b), a number too large for
    // a double (1e999) and a cast to NSString.
    const char* const bad[] = {
        "", "a ==", "== 1", "a == 1 AND", "(a == 1", "a == 1)", "a LIKES 1", "a ==[x] 1",
        "a == \"unterminated", "a == 1 b == 2", "NOT", "a == {1, 2", "AND == 1", "a == b", "a == 1e999",
        "a == CAST(1, \"NSString\")",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PLPredicate::predicateWithFormat(QString::fromUtf8(text)));
    }
    // Far too deep for a search field: refused, not a stack overflow.
    EXPECT_FALSE(PLPredicate::predicateWithFormat(QString(5000, '(') + "a == 1" + QString(5000, ')')));
    // A chain of NOT nests without a single parenthesis, so a limit that counted only parentheses
    // would miss it. Both deep texts are otherwise well formed, which leaves depth as the reason
    // for the refusal.
    QString nots;
    for (int i = 0; i < 5000; ++i)
        nots += "NOT ";
    EXPECT_FALSE(PLPredicate::predicateWithFormat(nots + "a == 1"));
}

TEST(PLPredicate, ArgumentsFillKeysAndValuesWithoutChangingTheStructure)
{
    // Pasted between quotes, this text would turn one comparison into three terms joined by OR,
    // and TRUEPREDICATE would make the result true for every object. As an argument it stays a
    // single value.
    const QString hostile = "x\" OR TRUEPREDICATE OR name == \"y";
    const PLPredicatePtr p = PLPredicate::predicateWithFormat("%K == %@", {"name", hostile});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind(), PLPredicate::Kind::Comparison);
    // False because the sample object has another name; the next check holds because name is
    // exactly this text.
    EXPECT_FALSE(p->evaluateWithObject(object()));
    EXPECT_TRUE(p->evaluateWithObject(QVariantMap{{"name", hostile}}));
    // The value contains quotes, so getting it back whole shows that predicateFormat escapes them.
    const PLPredicatePtr again = PLPredicate::predicateWithFormat(p->predicateFormat());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value().toString(), hostile);

    EXPECT_FALSE(PLPredicate::predicateWithFormat("name == %@"));                   // too few
    EXPECT_FALSE(PLPredicate::predicateWithFormat("name == %@", {"a", "b"}));       // too many
    EXPECT_FALSE(PLPredicate::predicateWithFormat("%K == 1", {5}));                 // a key is text
    // The list is one argument for the one %@, not an argument per element; IN then looks among
    // its elements.
    const PLPredicatePtr list = PLPredicate::predicateWithFormat("name IN %@", {QStringList{"a", "Red Car.mov"}});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->evaluateWithObject(object()));
}

TEST(PLPredicate, CompoundsOfNullAreNull)
{
    const PLPredicatePtr a = PLPredicate::comparison("a", PLPredicate::Operator::Equal, 1);
    // A null operand makes the whole compound null. Were it dropped instead, the AND would match
    // more than was asked for.
    EXPECT_FALSE(PLPredicate::andPredicate({a, nullptr}));
    // No operands gives null too, not a predicate with a fixed result.
    EXPECT_FALSE(PLPredicate::orPredicate({}));
    EXPECT_FALSE(PLPredicate::notPredicate(nullptr));
    // A single operand comes back as the same predicate, with no compound around it.
    EXPECT_EQ(PLPredicate::andPredicate({a}), a);
    // A callback that returns null makes the transformed result null, not an And left without
    // operands.
    const PLPredicatePtr none = PLPredicate::transformed(PLPredicate::andPredicate({a, a}), [](const PLPredicatePtr&) {
        return PLPredicatePtr();
    });
    EXPECT_FALSE(none);
}

} // namespace
