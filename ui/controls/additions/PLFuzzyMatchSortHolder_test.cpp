/*
 * Checks which patterns match, how scores rank against one another, and how holders sort by score
 * and then by string.
 */
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"

#include <gtest/gtest.h>

TEST(PLFuzzyMatch, MatchesInOrderIgnoringCase)
{
    const struct {
        const char* string;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Color Bars", "cb", true},   {"Color Bars", "bars", true}, {"Color Bars", "xyz", false},
        {"Color Bars", "srab", false},   // in order only
        {"Gradient", "GRAD", true},   {"Gradient", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLFuzzyMatch::score(c.string, c.pattern).has_value(), c.matches) << c.string << " / " << c.pattern;
    // A prefix beats a later match; word starts beat letters inside words.
    EXPECT_GT(*PLFuzzyMatch::score("Bars", "bar"), *PLFuzzyMatch::score("Color Bars", "bar"));
    // "cb" scores 30 + 25 = 55 in "Color Bars", where the word start at B outweighs five skipped
    // characters, but 30 + 9 = 39 in "Cab".
    EXPECT_GT(*PLFuzzyMatch::score("Color Bars", "cb"), *PLFuzzyMatch::score("Cab", "cb"));
}

TEST(PLFuzzyMatch, HoldersSortBestFirstThenByString)
{
    QList<PLFuzzyMatchSortHolder<int>> holders;
    const char* names[] = {"Color Blur", "Blur", "blur", "Zoom Blur", "Invert"};
    for (int i = 0; i < 5; ++i)
        if (auto h = PLFuzzyMatchSortHolder<int>::createWithObject(i, names[i], "blur"))
            holders << *h;
    // "Invert" has no b, so it gives no holder.
    ASSERT_EQ(holders.size(), 4);
    PLFuzzyMatchSortHolder<int>::sort(holders);
    EXPECT_EQ(holders.at(0).score(), holders.at(1).score());   // "Blur" and "blur" tie
    EXPECT_EQ(holders.at(0).string().toLower(), QStringLiteral("blur"));
    // "Zoom Blur" scores 100 and "Color Blur" 99, as one more character is skipped before its B.
    EXPECT_GE(holders.at(1).score(), holders.at(2).score());
    EXPECT_GE(holders.at(2).score(), holders.at(3).score());
}
