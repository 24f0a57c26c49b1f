#include "ui/controls/additions/FuzzyMatchAdditions.h"

#include <gtest/gtest.h>

TEST(FuzzyMatchAdditions, PlainTest)
{
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Color Bars", "cb", true}, {"Color Bars", "BARS", true}, {"Color Bars", "srab", false},
        {"anything", "", true},     {"", "a", false},             {"Café", "CAFÉ", false},   // É only matches É
        {"Café", "cafÉ", false},    {"Café", "CAFé", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFuzzyMatchForPattern(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " / " << c.pattern;
    EXPECT_FALSE(isFuzzyMatchForPattern("abc", QString()));
}

TEST(FuzzyMatchAdditions, Scores)
{
    const struct {
        const char* text;
        const char* pattern;
        int score;
    } cases[] = {
        {"abc", "a", 100 + 15 - 2},           // first-letter bonus, two unmatched
        {"xxxa", "a", 100 - 15 - 3},          // leading penalty 3 * -5
        {"xxxxxa", "a", 100 - 15 - 5},        // capped at -15
        {"ab", "ab", 100 + 15 + 15},          // first letter, then adjacent
        {"axb", "ab", 100 + 15 - 1},          // spread out: no adjacency bonus
        {"x_b", "b", 100 - 10 - 2 + 30},      // after "_"
        {"x b", "b", 100 - 10 - 2 + 30},      // after a blank
        {"xB", "b", 100 - 5 - 1 + 30},        // camel-case capital
        {"XB", "b", 100 - 5 - 1},             // capital after capital: no bonus
        {"abc", "", -100},
        {"", "a", -100},
        {"abc", "d", -100},
        {"abc", "ca", -100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fuzzyMatchForPattern(c.text, c.pattern), c.score) << c.text << " / " << c.pattern;
    // The later, better placement wins: "b" at the word start rather than inside "ab".
    EXPECT_EQ(fuzzyMatchForPattern("ab b", "b"), 100 - 15 - 3 + 30);
}

TEST(FuzzyMatchAdditions, OrdersBestLastWithoutDuplicates)
{
    const QStringList out = fuzzyMatchAgainstArrayOfStrings("bl", {"Zoom Blur", "Blur", "Invert", "Blur", "Table"});
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out.last(), "Blur");
    EXPECT_FALSE(out.contains("Invert"));
    for (qsizetype i = 1; i < out.size(); ++i)
        EXPECT_LE(fuzzyMatchForPattern(out.at(i - 1), "bl"), fuzzyMatchForPattern(out.at(i), "bl"));
    EXPECT_TRUE(fuzzyMatchAgainstArrayOfStrings("bl", {}).isEmpty());
}
