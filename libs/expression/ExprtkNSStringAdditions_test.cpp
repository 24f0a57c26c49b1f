// The helpers are private to the library (hidden), so the test builds its own copy of them.
#include "libs/expression/ExprtkNSStringAdditions.cpp"

#include <gtest/gtest.h>

TEST(ExprtkNSStringAdditions, CapturesGroupsOrEveryMatch)
{
    struct Row {
        const char* text;
        const char* pattern;
        QStringList want;
    };
    const Row rows[] = {
        {"ERR237 - Failed to create variable", "ERR([0-9]+)", {"ERR237 - Failed to create variable", "237"}},
        {"ERR001 then ERR002", "ERR([0-9]+)", {"ERR001 then ERR002", "001"}},  // first match only
        {"ab", "(a)(z)?", {"ab", "a", ""}},
        {"a1b22c333", "[0-9]+", {"a1b22c333", "1", "22", "333"}},  // no groups: every match
        {"Unsupported character", "ERR([0-9]+)", {}},
        {"x", "x", {}},  // shorter than two characters
        {"abc", "", {}},
        {"abc", "(", {}},  // invalid pattern
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.text << " / " << r.pattern);
        EXPECT_EQ(captureComponentsMatchedByRegex(QString::fromUtf8(r.text), QString::fromUtf8(r.pattern)), r.want);
    }
    EXPECT_EQ(captureComponentsMatchedByRegex("Err7", "err([0-9]+)", QRegularExpression::CaseInsensitiveOption),
              (QStringList{"Err7", "7"}));
}

TEST(ExprtkNSStringAdditions, DecodesUtf8ThenLatin1)
{
    EXPECT_FALSE(ExprtkNSStringFromStdString("").isNull());
    EXPECT_EQ(ExprtkNSStringFromStdString(""), "");
    EXPECT_EQ(ExprtkNSStringFromStdString("\xE2\x82\xAC"), QString::fromUtf16(u"\u20AC"));
    EXPECT_EQ(ExprtkNSStringFromStdString("\xE2\x82"), QString::fromUtf16(u"\u00E2\u0082"));  // split character
    EXPECT_TRUE(ExprtkIsValidUTF8("a \xC3\xA9"));
    EXPECT_FALSE(ExprtkIsValidUTF8("\xE2"));
}
