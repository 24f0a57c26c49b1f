/*
 * Checks the string form against exact text, and both predicate forms against canonical format
 * text and sample objects. One table serves the two predicate forms, since they differ only in the
 * ANY before the key. Null and empty lines are kept apart: an empty line gives a pattern of bare
 * asterisks, a null one gives no result.
 */
#include "platform/metadata/PLPredicateSynopsis.h"

#include <gtest/gtest.h>

namespace {

const QString kLead = "video_synopsis_descriptors = \"*";

// An empty literal gives an empty string that is not null, so the "" case arrives as a blank line
// and not as a null one.
QString op(const char* w)
{
    return QString::fromLatin1(w);
}

// For red this is (video_synopsis_descriptors = "*red*"cd), the operand form of a line that holds
// an operator word. A line without one gets neither the parentheses nor the cd.
QString cmp(const QString& w)
{
    return "(" + kLead + w + "*\"cd)";
}

struct StringCase {
    const char* line;
    const char* expected;   // null: nil
};

TEST(PLPredicateSynopsis, SearchStrings)
{
    const QString red = cmp("red"), blue = cmp("blue"), green = cmp("green");
    // Operator words keep the letter case they were typed in, and operands with no operator
    // between them are written side by side.
    const std::pair<QString, QString> cases[] = {
        {"", kLead + "*\""},
        {"   ", kLead + "*\""},
        {"red", kLead + "red*\""},
        {"red blue", kLead + "red blue*\""},
        {"  red  blue ", kLead + "red  blue*\""},   // trimmed at the ends only
        {"red and blue", red + " and " + blue},
        {"red AND blue", red + " AND " + blue},
        {"NOT red", " NOT " + red},
        {"red blue OR green", red + blue + " OR " + green},
        {"red || ! blue", red + " || " + " ! " + blue},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(qPrintable(line));
        EXPECT_EQ(PLPredicateSynopsis::searchStringForString(line), expected);
    }
    for (const char* line : {"red AND", "red NOT", "red &&", "OR"}) {
        SCOPED_TRACE(line);
        // Null, not merely empty, is what marks a refused line.
        EXPECT_TRUE(PLPredicateSynopsis::searchStringForString(op(line)).isNull());
    }
    EXPECT_TRUE(PLPredicateSynopsis::searchStringForString(QString()).isNull());
}

struct PredicateCase {
    const char* line;
    const char* format;   // the search form's format text; null: nil
};

TEST(PLPredicateSynopsis, SearchAndFilterPredicates)
{
    const PredicateCase cases[] = {
        {"", "video_synopsis_descriptors LIKE[cd] \"**\""},
        {"   ", "video_synopsis_descriptors LIKE[cd] \"**\""},
        {"red", "video_synopsis_descriptors LIKE[cd] \"*red*\""},
        {"red blue", "video_synopsis_descriptors LIKE[cd] \"*red blue*\""},
        {"NOT red", "video_synopsis_descriptors LIKE[cd] \"*NOT red*\""},   // no joining word: the text itself
        {"red and blue",
         "video_synopsis_descriptors LIKE[cd] \"*red*\" AND video_synopsis_descriptors LIKE[cd] \"*blue*\""},
        {"cats NOT dogs",
         "video_synopsis_descriptors LIKE[cd] \"*cats*\" AND NOT video_synopsis_descriptors LIKE[cd] \"*dogs*\""},
        {"a OR b && c",
         "video_synopsis_descriptors LIKE[cd] \"*a*\" OR (video_synopsis_descriptors LIKE[cd] \"*b*\" AND "
         "video_synopsis_descriptors LIKE[cd] \"*c*\")"},
        {"red AND", nullptr},
        {"red NOT", nullptr},
        {"red blue OR green", nullptr},   // two operands without an operator
        {"NOT NOT dogs", nullptr},
    };
    for (const PredicateCase& c : cases) {
        SCOPED_TRACE(c.line);
        const PLPredicatePtr search = PLPredicateSynopsis::searchPredicateForString(op(c.line));
        const PLPredicatePtr filter = PLPredicateSynopsis::filterPredicateForString(op(c.line));
        if (!c.format) {
            EXPECT_FALSE(search);
            EXPECT_FALSE(filter);
            continue;
        }
        ASSERT_TRUE(search);
        ASSERT_TRUE(filter);
        EXPECT_EQ(search->predicateFormat(), op(c.format));
        // Each key gets its own ANY, so "cats NOT dogs" is expected as ANY ... AND NOT ANY ...,
        // with the negation outside the quantifier.
        QString any = op(c.format);
        any.replace("video_synopsis_descriptors", "ANY video_synopsis_descriptors");
        EXPECT_EQ(filter->predicateFormat(), any);
    }
    EXPECT_FALSE(PLPredicateSynopsis::searchPredicateForString(QString()));
}

TEST(PLPredicateSynopsis, TypedCharactersMatchLiterallyAndKeepTheStructure)
{
    const QVariantMap quoted{{"video_synopsis_descriptors", QString("say \"hi\" 100%")}};
    // The quotes and the percent sign travel as argument values; inside the format text they could
    // end a string or begin a placeholder.
    const PLPredicatePtr p = PLPredicateSynopsis::searchPredicateForString("\"hi\" AND 100%");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind(), PLPredicate::Kind::And);
    EXPECT_TRUE(p->evaluateWithObject(quoted));
    // The pattern is *a\\*: the doubled backslash matches the single one in xa\y, and the last
    // asterisk takes the y.
    const PLPredicatePtr slash = PLPredicateSynopsis::searchPredicateForString("a\\");
    ASSERT_TRUE(slash);
    EXPECT_TRUE(slash->evaluateWithObject(QVariantMap{{"video_synopsis_descriptors", QString("xa\\y")}}));

    // The filter form finds a descriptor anywhere in the list, ignoring case.
    const QVariantMap car{{"video_synopsis_descriptors", QStringList{"Blue Sky", "Red Car"}}};
    EXPECT_TRUE(PLPredicateSynopsis::filterPredicateForString("car")->evaluateWithObject(car));
    EXPECT_FALSE(PLPredicateSynopsis::filterPredicateForString("boat")->evaluateWithObject(car));
    EXPECT_TRUE(PLPredicateSynopsis::filterPredicateForString("sky OR boat")->evaluateWithObject(car));
    // Each ANY looks at the whole list: "Blue Sky" satisfies sky, but "Red Car" satisfies car, so
    // the NOT fails for the object as a whole.
    EXPECT_FALSE(PLPredicateSynopsis::filterPredicateForString("sky NOT car")->evaluateWithObject(car));
}

} // namespace
