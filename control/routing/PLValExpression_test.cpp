#include "control/routing/PLValExpression.h"

#include <gtest/gtest.h>

#include <optional>

TEST(PLValExpression, DropsThePrefixOfSubstitutedNamesOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"$VAL * 2", "VAL * 2"},
        {"($VAL * 0.5) + $MIN", "(VAL * 0.5) + MIN"},
        {"$MAX-$VAL", "MAX-VAL"},
        {"$f01(1, 2, 3)", "$f01(1, 2, 3)"},          // ExprTk's own special function
        {"'$VAL' + $VAL", "'$VAL' + VAL"},            // quoted text stays
        {"$ 1", "$ 1"},                               // no name follows
        {"$$VAL", "$VAL"},
        {"$_x", "_x"},
    };
    for (const auto& [text, exprtk] : cases)
        EXPECT_EQ(PLValExpression::exprtkTextForString(QString::fromUtf8(text)), QString::fromUtf8(exprtk)) << text;
}

TEST(PLValExpression, EvaluatesWithTheValueAndTheEnvelope)
{
    struct Case {
        const char* text;
        double val, min, max;
        std::optional<double> result;   // nothing: no expression, or no result
        bool compiles = true;
    };
    const Case cases[] = {
        {"$VAL * 2", 0.25, 0, 1, 0.5},
        {"$MIN + ($MAX - $MIN) * $VAL", 0.5, 0.2, 0.6, 0.4},
        {"max($VAL, $MAX)", 0.3, 0, 0.9, 0.9},        // the function max and the variable MAX
        {"VAL + 1", 1, 0, 1, 2},                      // without the prefix it is the same variable
        {"$VAL + $other", 1, 0, 1, 2},                // unknown names start at 1
        {"7", 0, 0, 1, 7},
        {"$VAL / 0", 1, 0, 1, std::nullopt},          // no finite result
        {"sqrt(-$VAL)", 1, 0, 1, std::nullopt},
        {"while ($VAL > 0) { $other += 1; }", 1, 0, 1, std::nullopt},   // runs away: stopped
        {"var v[2] := {1, 2}; v[$VAL * 10]", 1, 0, 1, std::nullopt},    // index out of range
        {"$VAL * (", 1, 0, 1, std::nullopt, false},
        {"", 1, 0, 1, std::nullopt, false},
        {"   ", 1, 0, 1, std::nullopt, false},
        {"while (true) { 1 }", 1, 0, 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto e = PLValExpression::createWithString(QString::fromUtf8(c.text));
        ASSERT_EQ(e != nullptr, c.compiles);
        if (!e)
            continue;
        EXPECT_EQ(e->string(), QString::fromUtf8(c.text));
        const auto r = e->evaluate(c.val, c.min, c.max);
        ASSERT_EQ(r.has_value(), c.result.has_value());
        if (r) {
            EXPECT_DOUBLE_EQ(*r, *c.result);
        }
    }
    EXPECT_FALSE(PLValExpression::createWithString(QString()));

    // Compiled once, evaluated with new values each time.
    const auto e = PLValExpression::createWithString("$VAL - $MIN");
    for (double v : {0.0, 0.5, 1.0})
        EXPECT_DOUBLE_EQ(*e->evaluate(v, 0.25, 1), v - 0.25);
}

TEST(PLValExpression, EachInputReachesOnlyItsOwnVariable)
{
    // Texts that use some of VAL, MIN and MAX, each evaluated twice with other inputs.
    struct Case {
        const char* text;
        double first, second;  // results for (0.5, 0.25, 4) and then (2, 1, 8)
    };
    const Case cases[] = {
        {"$VAL", 0.5, 2},
        {"$MIN", 0.25, 1},
        {"$MAX", 4, 8},
        {"$MAX - $MIN", 3.75, 7},
        {"$MAX * 100 + $VAL", 400.5, 802},
        {"$MIN * 10 + $other", 3.5, 11},   // other is no input and keeps 1
        {"$VAL * 0 + 3", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto e = PLValExpression::createWithString(QString::fromUtf8(c.text));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->evaluate(0.5, 0.25, 4), c.first);
        EXPECT_EQ(e->evaluate(2, 1, 8), c.second);
        EXPECT_EQ(e->evaluate(0.5, 0.25, 4), c.first);
    }
}
