// The resolver's helpers are private to the library (hidden), so the test builds its own copy.
#include "libs/expression/ExprBridgeUSR.cpp"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Row {
    const char* text;
    const char* symbol;
    bool refused;
};

}  // namespace

TEST(ExprBridgeUSR, RefusesNamesTheTextCalls)
{
    const Row rows[] = {
        {"foo(1) + 2", "foo", true},
        {"foo \t\n(1)", "foo", true},
        {"foo + afoo(1)", "foo", false},      // inside a longer name
        {"foo + afoo(1)", "afoo", true},
        {"foo_(1) + foo", "foo", false},
        {"x + foo", "foo", false},
        {"foo", "foo", false},                 // at the very end
        {"foo ", "foo", false},
        {"(foo)", "foo", false},
        {"'foo(' + foo", "foo", true},         // the rule reads bytes, strings too
        {"x.foo(1)", "foo", true},             // a dot starts a word
        {"x.foo(1)", "x.foo", true},
        {"x.foo(1)", "oo", false},
        {"a.b + c.a.b(1)", "a.b", true},
        // A match overlapping the one before it is skipped by the rule: a.a in a.a.a( is not seen.
        {"a.a + 'a.a.a(1)'", "a.a", false},
        {"a.a + (a.a(1))", "a.a", true},
        {"", "foo", false},
        {"foo(", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.text << " / " << r.symbol);
        const std::string text = r.text;
        const std::string expected = r.refused ? "Undefined function: '" + std::string(r.symbol) + "'" : "";
        EXPECT_EQ(ExprBridgeUSRRefusal(text, r.symbol), expected);
        EXPECT_EQ(ExprBridgeUSRCalls(text).refusal(r.symbol), expected);
    }
}

TEST(ExprBridgeUSR, TheIndexAnswersAsTheFullSearch)
{
    // Short texts of few distinct bytes hit every arrangement of names, dots, blanks and
    // parentheses; every symbol the scanner could make from them is asked.
    std::mt19937 random(20240611u);
    const std::string bytes = "ab_1.. ((+\n";
    int refusals = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text(std::size_t(random() % 24), ' ');
        for (char& c : text)
            c = bytes[random() % bytes.size()];
        const ExprBridgeUSRCalls calls(text);
        for (std::size_t from = 0; from < text.size(); ++from) {
            for (std::size_t to = from + 1; to <= text.size() && isSymbolByte(text[to - 1]); ++to) {
                const std::string symbol = text.substr(from, to - from);
                const std::string want = ExprBridgeUSRRefusal(text, symbol);
                ASSERT_EQ(calls.refusal(symbol), want) << "text '" << text << "' symbol '" << symbol << "'";
                refusals += !want.empty();
            }
        }
        EXPECT_EQ(calls.refusal("zz"), "");
    }
    EXPECT_GT(refusals, 1000);  // the texts did exercise calls
}
