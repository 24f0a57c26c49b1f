/*
 * Drives ExprtkExpression from tables of texts paired with the results expected of them, and from
 * short sequences of calls where the order matters. The first table runs its steps on one object
 * per case, so values, errors and flags carry from one step to the next; the later tables take a
 * new object for each row. Results and output maps are filled with sentinels before a call, so a
 * refused evaluation shows by leaving them alone. Small subclasses count evaluations or expose the
 * compile count, and a delegate records what it is told. Unknown names start at 1.0, which
 * explains many of the expected numbers.
 */
#include "libs/expression/ExprBridge.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

struct ErrorSpec {
    QString description;
    qint64 code;
    quint64 line;
    quint64 index;
    QString symbol;
};

// One action on the expression and what it must show afterwards.
struct Step {
    std::optional<QString> text{};  // set this text first (std::nullopt: keep)
    QVariantMap inputs{};
    bool forceRecompile = false;
    bool evaluates = true;
    double value = 0.0;
    // On a step that evaluates, std::nullopt leaves the names unchecked; on one that fails, the
    // list is compared regardless and must be absent.
    std::optional<QStringList> dependent{};
    std::optional<QStringList> builtin{};
    int errorCount = 0;
    std::optional<ErrorSpec> firstError{};
    QStringList outputKeys{};  // checked when not empty
};

// The steps share one expression and run in order, so a value set in an early step is still bound
// in later ones unless a step changes that.
struct Case {
    const char* name;
    QString initial;
    std::vector<Step> steps;
};

QStringList sortedKeys(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// One arg() call fills both places, since QString::arg replaces every occurrence of the
// lowest-numbered marker.
const QString kCall = QStringLiteral("ERR232 - Failed to create variable: '%1' - Undefined function: '%1'");

}  // namespace

TEST(ExprtkExpression, CompilesEvaluatesAndReports)
{
    const QStringList none;
    // In "a + b" the steps give 1 + 1 = 2, then 3 + 1 = 4 with zz ignored, then 4 again without
    // inputs, then 3 + 0 = 3, because the text input leaves a alone and false counts as 0. In the
    // recompile case a = 5 gives 10, 15 and 16 across a failed compile, but the successful compile
    // of "b * 3" drops a, so the last step yields 1 * 3 = 3.
    const std::vector<Case> cases = {
        {"empty text", "",
         {{.evaluates = false, .dependent = std::nullopt, .builtin = std::nullopt, .errorCount = 1,
           .firstError = ErrorSpec{"ERR001 - Empty expression!", 1, 0, 0, ""}}}},
        {"unknown symbols start at one and keep their inputs", "a + b",
         {{.value = 2.0, .dependent = QStringList{"a", "b"}, .builtin = none},
          {.inputs = {{"a", 3}, {"zz", 9}}, .value = 4.0, .dependent = QStringList{"a", "b"}, .builtin = none},
          {.value = 4.0, .dependent = QStringList{"a", "b"}, .builtin = none},
          {.inputs = {{"a", "not a number"}, {"b", false}}, .value = 3.0, .dependent = QStringList{"a", "b"},
           .builtin = none}}},
        {"constants are builtin and listed in the output", "pi * r",
         {{.value = std::numbers::pi, .dependent = QStringList{"r"}, .builtin = QStringList{"pi"},
           .outputKeys = {"epsilon", "inf", "pi", "r"}}}},
        {"constants cannot be set", "pi + 0",
         {{.inputs = {{"pi", 3}}, .value = std::numbers::pi, .dependent = none, .builtin = QStringList{"pi"}}}},
        {"a called name is refused", "foo(1) + 2",
         {{.evaluates = false, .errorCount = 1, .firstError = ErrorSpec{kCall.arg("foo"), 232, 0, 0, "foo"}}}},
        {"a blank before the parenthesis changes nothing", "foo (1) + 2",
         {{.evaluates = false, .errorCount = 1, .firstError = ErrorSpec{kCall.arg("foo"), 232, 0, 0, "foo"}}}},
        {"only whole words count as calls", "foo + afoo(1)",
         {{.evaluates = false, .errorCount = 1, .firstError = ErrorSpec{kCall.arg("afoo"), 232, 0, 6, "afoo"}}}},
        {"names are case-sensitive", "Speed + speed",
         {{.inputs = {{"speed", 5}}, .value = 6.0, .dependent = QStringList{"Speed", "speed"}, .builtin = none}}},
        {"values survive a recompile", "a * 2",
         {{.inputs = {{"a", 5}}, .value = 10.0},
          {.text = "a * 3", .value = 15.0, .dependent = QStringList{"a"}},
          {.forceRecompile = true, .value = 15.0},
          {.text = "a * 3 +", .evaluates = false, .dependent = std::nullopt, .errorCount = 1},
          {.text = "a * 3 + 1", .value = 16.0},
          {.text = "b * 3", .value = 3.0, .dependent = QStringList{"b"}, .outputKeys = {"b", "epsilon", "inf", "pi"}},
          {.text = "a * 3", .value = 3.0}}},
        {"assignments land in the output", "k_x := 0.5; k_y := k_y + 1",
         // Setting the text evaluated it once already.
         {{.value = 3.0, .dependent = QStringList{"k_x", "k_y"}, .outputKeys = {"epsilon", "inf", "k_x", "k_y", "pi"}},
          {.value = 4.0}}},
        {"a split character is named whole", "a + \u20AC",
         {{.evaluates = false, .errorCount = 1,
           .firstError = ErrorSpec{"Unsupported character '\u20AC'", 0, 0, 4, "\u20AC"}}}},
        {"a split character after other non-ASCII text", "// \u00E9\na + \U0001F600",
         {{.evaluates = false, .errorCount = 1,
           .firstError = ErrorSpec{"Unsupported character in expression", 0, 1, 4, ""}}}},
        {"a whole two-byte character keeps the scanner's text", "a + \u00E9",
         {{.evaluates = false, .errorCount = 1,
           .firstError = ErrorSpec{"ERR004 - General token error: \u00E9", 4, 0, 4, "\u00E9"}}}},
        {"an unreadable last character", "a + @",
         {{.evaluates = false, .errorCount = 1,
           .firstError = ErrorSpec{"ERR004 - General token error: @", 4, 0, 4, "@"}}}},
        {"the line and index of a later line", "x := 1;\ny := 2;\nz := x + foo(1);",
         {{.evaluates = false, .errorCount = 1, .firstError = ErrorSpec{kCall.arg("foo"), 232, 2, 9, "foo"}}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = ExprtkExpression::createWithString(c.initial);
        ASSERT_TRUE(e);
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << n++);
            if (s.text)
                e->setString(*s.text);
            if (s.forceRecompile)
                e->setNeedsRecompile(true);
            double result = -123.0;
            // A success must replace the whole map rather than add to it, and a failure must touch
            // neither the map nor the result.
            QVariantMap out{{"untouched", 1}};
            // A step without inputs passes a null pointer, so these steps also cover evaluation
            // with no map at all.
            const bool ok = e->evaluateTo(&result, s.inputs.isEmpty() ? nullptr : &s.inputs, &out);
            // A failure here ends the whole test, not just the case, because the checks below
            // depend on which way the evaluation went.
            ASSERT_EQ(ok, s.evaluates);
            if (ok) {
                EXPECT_DOUBLE_EQ(result, s.value);
                EXPECT_FALSE(out.contains("untouched"));
                if (!s.outputKeys.isEmpty()) {
                    EXPECT_EQ(sortedKeys(out), s.outputKeys);
                }
                EXPECT_TRUE(e->errors().isEmpty());
                EXPECT_FALSE(e->needsRecompile());
            } else {
                EXPECT_EQ(result, -123.0);
                EXPECT_TRUE(out.contains("untouched"));
                EXPECT_TRUE(e->needsRecompile());
                EXPECT_FALSE(e->dependentVariables().has_value());
                EXPECT_FALSE(e->builtinVariables().has_value());
            }
            if (s.dependent || !ok) {
                EXPECT_EQ(e->dependentVariables(), s.dependent);
            }
            if (s.builtin) {
                EXPECT_EQ(e->builtinVariables(), s.builtin);
            }
            const QList<ExprBridgeError> errors = e->errors();
            EXPECT_EQ(errors.size(), s.errorCount);
            // The size check above does not stop the test, so the list is tested again before
            // first(), which needs a non-empty list.
            if (s.firstError && !errors.isEmpty()) {
                const ExprBridgeError& err = errors.first();
                const ErrorSpec& want = *s.firstError;
                EXPECT_EQ(err.domain, "ExprBridge");
                EXPECT_EQ(err.localizedDescription(), want.description);
                EXPECT_EQ(err.code, want.code);
                EXPECT_EQ(err.userInfo.value(kExprtkExpressionError_LineNumber).toULongLong(), want.line);
                EXPECT_EQ(err.userInfo.value(kExprtkExpressionError_CharStartIdx).toULongLong(), want.index);
                EXPECT_EQ(err.userInfo.value(kExprtkExpressionError_Symbol).toString(), want.symbol);
                EXPECT_EQ(err.userInfo.value(kExprtkExpressionError_FullExpression).toString(), e->string());
            }
        }
    }
}

// Loops without an end, indices outside a vector and oversized vectors must make evaluateTo return
// false without writing a result. Each row then gives the same object a harmless text, to show
// that being stopped leaves nothing behind.
TEST(ExprtkExpression, RunawayEvaluationStopsAndLeavesTheObjectUsable)
{
    struct Row {
        const char* text;
        bool evaluates;
        double value;
    };
    // a starts at 1, so the two loops on a never meet their end, a * 1000000 points far past three
    // elements, a - 2 is index -1, and v[a] is the second element, 2. The nested loops would take
    // 1e5 * 1e5 = 1e10 rounds, and 0 to 999 add up to 499500.
    const Row rows[] = {
        {"while (a > 0) { b += 1; }", false, 0},
        {"repeat b += 1; until (a < 0);", false, 0},
        {"for (var i := 0; i < 1e12; i += 1) { b += 1; }", false, 0},
        // Each loop alone stays under any per-loop bound; together they never end.
        {"for (var i := 0; i < 1e5; i += 1) { for (var j := 0; j < 1e5; j += 1) { b += 1; } }", false, 0},
        {"var v[3] := {1, 2, 3}; v[a * 1000000]", false, 0},
        {"var v[3] := {1, 2, 3}; v[a - 2]", false, 0},
        {"var v[2000000000]; v[0]", false, 0},
        // Few iterations, each over a long vector: ended by the time bound, not the count.
        {"var v[1000000]; for (var i := 0; i < 1000000; i += 1) { v += 1; }; v[0]", false, 0},
        {"var s := 0; for (var i := 0; i < 1000; i += 1) { s += i; }; s", true, 499500},
        // Most of the iteration budget, so that a budget not renewed runs out on the second run.
        {"var s := 0; for (var i := 0; i < 600000; i += 1) { s += 1; }; s", true, 600000},
        {"var v[3] := {1, 2, 3}; v[a]", true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto e = ExprtkExpression::createWithString(r.text);
        double result = -1.0;
        EXPECT_EQ(e->evaluateTo(&result), r.evaluates);
        if (r.evaluates) {
            EXPECT_DOUBLE_EQ(result, r.value);
        } else {
            EXPECT_EQ(result, -1.0);
        }
        if (r.evaluates) {  // the bound is per evaluation
            EXPECT_TRUE(e->evaluateTo(&result));
        }
        // Inputs and a request for the variables take the other road; it ends alike.
        const QVariantMap in{{QStringLiteral("a"), 1.0}};
        QVariantMap out{{QStringLiteral("untouched"), 0.0}};
        result = -1.0;
        EXPECT_EQ(e->evaluateTo(&result, &in, &out), r.evaluates);
        if (r.evaluates) {
            EXPECT_DOUBLE_EQ(result, r.value);
        } else {
            EXPECT_EQ(result, -1.0);
            EXPECT_EQ(out.keys(), QStringList{QStringLiteral("untouched")});
        }
        // The same object still works for the next text.
        e->setString("b * 0 + 7");
        // Stopped loops may leave any count in b, so the text multiplies it by 0 and the answer is
        // 7 either way.
        ASSERT_TRUE(e->evaluateTo(&result));
        EXPECT_DOUBLE_EQ(result, 7.0);
    }
}

namespace {

struct Recorder : ExprtkExpressionDelegate {
    void expressionChanged(ExprtkExpression* expression) override
    {
        seen.push_back(expression);
        // Read during the call, this shows that the compile has already been tried when the
        // delegate is told: false here means the new text failed.
        wasCompiled.push_back(!expression->needsRecompile());
    }
    std::vector<ExprtkExpression*> seen;
    std::vector<bool> wasCompiled;
};

// A subclass whose evaluation must run for every change of text.
struct Counting : ExprtkExpression {
    using ExprtkExpression::ExprtkExpression;
    // Counts before handing on to the base, so refused evaluations count too. The base is named
    // explicitly, as a plain call would recurse.
    bool evaluateTo(double* result, const QVariantMap* in = nullptr, QVariantMap* out = nullptr) override
    {
        ++evaluations;
        return ExprtkExpression::evaluateTo(result, in, out);
    }
    int evaluations = 0;
};

}  // namespace

TEST(ExprtkExpression, TellsTheDelegateOfEachChangeThroughTheOverride)
{
    // A null string yields no object, while an empty one does and carries an error, as the first
    // case of the table above shows.
    EXPECT_EQ(ExprtkExpression::createWithString(QString()), nullptr);

    Counting e;
    EXPECT_EQ(e.evaluations, 0);  // the constructor compiled through the base
    EXPECT_EQ(e.string(), "");
    EXPECT_FALSE(e.string().isNull());
    const auto recorder = std::make_shared<Recorder>();
    e.setDelegate(recorder);

    e.setString(QString());  // nil on empty text: nothing
    // The text is already empty, so this is no change and neither evaluates nor tells the
    // delegate.
    e.setString("");
    EXPECT_TRUE(recorder->seen.empty());
    EXPECT_EQ(e.evaluations, 0);

    e.setString("a + 1");
    ExprtkExpression& base = e;  // the override runs through the base too
    double result = 0;
    EXPECT_TRUE(base.evaluateTo(&result));
    // One from setString, which evaluates the changed text through the virtual call, and one from
    // the call through the base reference.
    EXPECT_EQ(e.evaluations, 2);
    // Counting restarts at 1, so the total of 2 below stands for one more evaluation: the repeated
    // "a + 1" adds none, the changed text "a +" adds one.
    e.evaluations = 1;
    e.setString("a + 1");
    e.setString("a +");  // failed compiles are told too
    ASSERT_EQ(recorder->seen.size(), 2u);
    EXPECT_EQ(recorder->seen[0], &e);
    EXPECT_EQ(recorder->wasCompiled, (std::vector<bool>{true, false}));
    EXPECT_EQ(e.evaluations, 2);

    // The delegate is held weakly.
    auto gone = std::make_shared<Recorder>();
    e.setDelegate(gone);
    gone.reset();
    EXPECT_EQ(e.delegate(), nullptr);
    e.setString("2");
    EXPECT_EQ(recorder->seen.size(), 2u);
}

TEST(ExprtkExpression, EvaluatesOnlyACleanCompile)
{
    const auto e = ExprtkExpression::createWithString("a + 1");
    double result = -1;
    QVariantMap in{{"a", 2}};
    QVariantMap out{{"untouched", 1}};
    // Tries both forms of the call, with and without maps, and checks that neither writes to
    // result or out.
    const auto refused = [&] {
        result = -1;
        EXPECT_FALSE(e->evaluateTo(&result));
        EXPECT_FALSE(e->evaluateTo(&result, &in, &out));
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(out.contains("untouched"));
    };
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_EQ(result, 2);

    // Errors a caller stores stop evaluation until they are cleared.
    e->setErrors({ExprBridgeError{"Elsewhere", 1, {}}});
    // The text itself compiled; the stored error alone blocks it, and removing it below is enough
    // to evaluate again.
    refused();
    e->setErrors({});
    ASSERT_TRUE(e->evaluateTo(&result));

    // Clearing the flags after a failed compile does not bring back the expression before it.
    e->setString("a +");
    e->setNeedsRecompile(false);
    refused();
    // With the flag and the errors both cleared nothing reports a problem any more, yet the failed
    // text has nothing to run, so evaluation must still refuse.
    e->setErrors({});
    refused();

    e->setNeedsRecompile(true);  // now the text is compiled again, and fails again
    refused();
    // The list was emptied above, so this one error shows that the text really was compiled again.
    EXPECT_EQ(e->errors().size(), 1);
    e->setString("a + 2");
    ASSERT_TRUE(e->evaluateTo(&result, &in, nullptr));
    EXPECT_EQ(result, 4);
}

namespace {

// The using-declaration makes compileCount public here, so a test can tell a real compile from an
// answer given without one.
struct CompileCounting : ExprtkExpression {
    using ExprtkExpression::ExprtkExpression;
    using ExprtkExpression::compileCount;
};

// count names v0, v1, ... summed in statements of eight (one long sum would exceed ExprTk's
// bound on expression depth).
QString manyNames(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += i % 8 ? QStringLiteral(" + ") : QStringLiteral(";\n");
        text += QStringLiteral("v%1").arg(i);
    }
    return text;
}

}  // namespace

TEST(ExprtkExpression, CompilesTextsOfManyNames)
{
    // A multiple of eight, so the last of the 2500 statements is a full one, v19992 to v19999, and
    // the result is 8.
    constexpr int kNames = 20'000;
    const QString text = manyNames(kNames);
    const auto e = ExprtkExpression::createWithString(text);
    const auto names = e->dependentVariables();
    ASSERT_TRUE(names.has_value());
    ASSERT_EQ(names->size(), kNames);
    EXPECT_EQ(names->first(), "v0");
    // '9' is above '1' in the second character, so v9999 comes after v19999 although its number is
    // smaller.
    EXPECT_EQ(names->last(), "v9999");  // sorted by byte value
    EXPECT_TRUE(names->contains("v19999"));
    double result = 0;
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_EQ(result, 8.0);  // the last statement: eight names at 1.0

    // A call anywhere still refuses its name, and only that one.
    e->setString(text + QStringLiteral(";\nv0 * v12345 (2)"));
    const QList<ExprBridgeError> errors = e->errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().localizedDescription(), kCall.arg("v12345"));
    EXPECT_EQ(errors.first().userInfo.value(kExprtkExpressionError_LineNumber).toULongLong(), 12345u / 8);
}

TEST(ExprtkExpression, AFailedTextIsCompiledOnceUntilItChanges)
{
    CompileCounting e("a +");
    EXPECT_EQ(e.compileCount(), 1u);
    double result = -1;
    const QVariantMap in{{"a", 2}};
    QVariantMap out;
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(e.evaluateTo(&result));
        EXPECT_FALSE(e.evaluateTo(&result, &in, &out));
    }
    EXPECT_EQ(e.compileCount(), 1u);
    EXPECT_TRUE(e.needsRecompile());  // still reported, as after every failed compile
    EXPECT_EQ(e.errors().size(), 1);

    // An explicit request compiles again (a subclass may know of a change the text does not show).
    e.setNeedsRecompile(true);
    EXPECT_FALSE(e.evaluateTo(&result));
    EXPECT_FALSE(e.evaluateTo(&result));
    EXPECT_EQ(e.compileCount(), 2u);

    e.setString("a + 1");
    EXPECT_EQ(e.compileCount(), 3u);
    ASSERT_TRUE(e.evaluateTo(&result, &in, nullptr));
    EXPECT_EQ(result, 3.0);
    e.setString("a +");
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(e.evaluateTo(&result));
    EXPECT_EQ(e.compileCount(), 4u);
    e.setString("a + 1");  // the values survived the failure in between
    ASSERT_TRUE(e.evaluateTo(&result));
    EXPECT_EQ(result, 3.0);
}

TEST(ExprtkExpression, RefusesVectorSizesNoIntegerHolds)
{
    const QString kSize =
        QStringLiteral("ERR160 - Invalid vector size. Must be an integer in the range [0,1000000], size: %1");
    // The upper end of the range is pinned from both sides: 1000000 compiles, 1000001 does not.
    // The index is that of the bracket closing the refused size, so in "var v[~{var w[inf]; 3}]"
    // it is 17, the inner bracket, not the outer one.
    const struct {
        const char* text;
        const char* size;  // in the description; nullptr: the text compiles
        quint64 line;
        quint64 index;     // of the closing bracket
    } rows[] = {
        {"var v[3inf] := {1, 2, 3};", "inf", 0, 10},
        {"x := 1;\nvar v[1/0]; v[0]", "inf", 1, 9},
        {"var v[-inf]; 1", "-inf", 0, 10},
        {"var v[0/0]; 1", "nan", 0, 9},
        {"var v[-3]; 1", "-3", 0, 8},
        {"var v[1e30]; 1", "1e+30", 0, 10},
        {"var v[2^64]; 1", "18446744073709551616", 0, 10},
        {"var v[1000001]; 1", "1000001", 0, 13},
        {"var v['abc']; 1", "nan", 0, 11},
        // A size inside a size is checked first.
        {"var v[~{var w[inf]; 3}]; 1", "inf", 0, 17},
        {"var v[1000000]; v[0]", nullptr, 0, 0},
        {"var v[3] := {1, 2, 3}; v[1] + v[]", nullptr, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const auto e = ExprtkExpression::createWithString(r.text);
        double result = 0;
        if (!r.size) {
            EXPECT_TRUE(e->evaluateTo(&result));
            continue;
        }
        EXPECT_FALSE(e->evaluateTo(&result));
        const QList<ExprBridgeError> errors = e->errors();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().code, 160);
        EXPECT_EQ(errors.first().localizedDescription(), kSize.arg(r.size));
        EXPECT_EQ(errors.first().userInfo.value(kExprtkExpressionError_Symbol).toString(), "]");
        EXPECT_EQ(errors.first().userInfo.value(kExprtkExpressionError_LineNumber).toULongLong(), r.line);
        EXPECT_EQ(errors.first().userInfo.value(kExprtkExpressionError_CharStartIdx).toULongLong(), r.index);
    }
    // Sizes ExprTk refuses by itself still give its own errors.
    for (const char* text : {"var v[2.5]; 1", "var v[0]; 1", "var n := 3; var v[n]; 1"}) {
        SCOPED_TRACE(text);
        const auto e = ExprtkExpression::createWithString(text);
        EXPECT_FALSE(e->errors().isEmpty());
    }
}

// Indices, range bounds and counts that no integer holds are refused when they are constants and
// stop the evaluation when they are not; the values around them stay as ExprTk computes them.
TEST(ExprtkExpression, RefusesIndicesAndCountsNoIntegerHolds)
{
    // The operands here are constant, so the refusal comes at compile time and carries the value
    // in its text: 2^40 shows as 1099511627776.
    const struct {
        const char* text;
        const char* refused;  // the compile error; nullptr: compiles
    } constants[] = {
        {"var v[3] := {1, 2, 3}; v[inf]", "Index out of range: inf"},
        {"var v[3] := {1, 2, 3}; v[-1e300]", "Index out of range: -1e+300"},
        {"var v[3] := {1, 2, 3}; v[0/0]", "Index out of range: nan"},
        {"'abc'[0:1e300]", "Index out of range: 1e+300"},
        {"'abc'[inf:]", "Index out of range: inf"},
        {"shl(1, inf)", "Count of shl out of range: inf"},
        {"x + shl(1, 2^40)", "Count of shl out of range: 1099511627776"},
        {"shr(1, -inf)", "Count of shr out of range: -inf"},
        {"roundn(1.5, inf)", "Count of roundn out of range: inf"},
        {"root(8, inf)", "Count of root out of range: inf"},
        {"root(8, 0/0)", "Count of root out of range: nan"},
    };
    for (const auto& r : constants) {
        SCOPED_TRACE(r.text);
        const auto e = ExprtkExpression::createWithString(r.text);
        double result = -1.0;
        EXPECT_FALSE(e->evaluateTo(&result));
        const QList<ExprBridgeError> errors = e->errors();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().localizedDescription(), r.refused);
        e->setString("b * 0 + 7");  // the object stays usable
        ASSERT_TRUE(e->evaluateTo(&result));
        EXPECT_EQ(result, 7.0);
    }

    // Dividing by the variable y = 0 makes infinity or, for y / z, NaN only while running, so
    // these texts compile and the evaluation stops instead. Among the accepted rows, v[2.9] reads
    // index 2 and gives 3, s[a:3] with a = 1 takes characters 1 to 3 inclusive, and frac(1/y) is
    // NaN, which differs from itself and so gives 1.
    const struct {
        const char* text;
        bool evaluates;
        double value;
    } evaluated[] = {
        {"var y := 0; var v[3] := {1, 2, 3}; v[1/y]", false, 0},
        {"var y := 0; var v[3] := {1, 2, 3}; v[-1/y]", false, 0},
        {"var v[3] := {1, 2, 3}; v[a * 1e30]", false, 0},
        {"var y := 0; var s := 'abc'; s[0:1/y] == 'abc'", false, 0},
        {"var y := 0; shl(1, 1/y)", false, 0},
        {"var y := 0; shr(1, -1/y)", false, 0},
        {"var y := 0; roundn(1.5, 1/y)", false, 0},
        {"var y := 0; var z := 0; root(8, y/z)", false, 0},
        {"var v[3] := {1, 2, 3}; v[2.9]", true, 3},
        {"var s := 'abcdef'; s[a:3] == 'bcd'", true, 1},
        {"shl(1, 3)", true, 8},
        {"shr(8, 2)", true, 2},
        {"roundn(1.23456, 2)", true, 1.23},
        {"roundn(1.5, -5)", true, 2},
        {"root(8, 3)", true, 2},
        {"trunc(-2.5)", true, -2},
        {"frac(-2.5)", true, -0.5},
        {"trunc(1e300) == 1e300", true, 1},
        {"frac(-1e300)", true, 0},
        {"var y := 0; trunc(1/y) == 1/y", true, 1},
        {"var y := 0; frac(1/y) != frac(1/y)", true, 1},  // NaN
    };
    for (const auto& r : evaluated) {
        SCOPED_TRACE(r.text);
        const auto e = ExprtkExpression::createWithString(r.text);
        // Checked before evaluating, so a refusal below can only come from running the text.
        EXPECT_TRUE(e->errors().isEmpty());
        double result = -1.0;
        EXPECT_EQ(e->evaluateTo(&result), r.evaluates);
        EXPECT_DOUBLE_EQ(result, r.evaluates ? r.value : -1.0);
    }
}

TEST(ExprtkExpression, SetsDependentVariablesByIndex)
{
    const auto e = ExprtkExpression::createWithString("x * 10 + y");
    ASSERT_EQ(e->dependentVariables(), (QStringList{"x", "y"}));
    // Indices follow dependentVariables(), so 0 is x and 1 is y: 0.5 * 10 + 2 = 7. Index 2 equals
    // the count and is refused like -1.
    EXPECT_TRUE(e->setDependentVariable(0, 0.5));
    EXPECT_TRUE(e->setDependentVariable(1, 2));
    EXPECT_FALSE(e->setDependentVariable(2, 1));
    EXPECT_FALSE(e->setDependentVariable(-1, 1));
    double result = 0;
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 7.0);

    e->setString("x +");
    EXPECT_FALSE(e->setDependentVariable(0, 1));
    e->setString("x + 1");  // the value set before the failed compile is kept
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 1.5);
}

TEST(ExprtkExpression, BindsByIndexIntoTheLatestCompile)
{
    const auto e = ExprtkExpression::createWithString("a + b * 10");
    ASSERT_EQ(e->dependentVariables(), (QStringList{"a", "b"}));
    // The slot belongs to the current compile. Writing through it sets b directly, giving 1 + 2 *
    // 10 = 21 with a at its starting value; after another compile the pointer must be fetched
    // again.
    double* b = e->dependentSlot(1);
    ASSERT_NE(b, nullptr);
    *b = 2;
    EXPECT_EQ(e->dependentSlot(2), nullptr);
    EXPECT_EQ(e->dependentSlot(-1), nullptr);
    double result = 0;
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 21.0);

    // Fewer variables now, in another order: index 0 is b, and index 1 is gone.
    e->setString("b - 1");
    ASSERT_EQ(e->dependentVariables(), (QStringList{"b"}));
    // Index 1 meant b in the previous compile. An index kept from then is refused rather than
    // applied to another variable.
    EXPECT_FALSE(e->setDependentVariable(1, 5));
    EXPECT_EQ(e->dependentSlot(1), nullptr);
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 1.0);  // b kept its value across the compile
    EXPECT_TRUE(e->setDependentVariable(0, 5));
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 4.0);

    // A recompile of the same text renews the slots; binding then reaches the new ones.
    e->setNeedsRecompile(true);
    // b keeps its 5 across the renewed compile, so 5 - 1 is 4 again.
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 4.0);
    EXPECT_TRUE(e->setDependentVariable(0, 8));
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 7.0);
    *e->dependentSlot(0) = 3;
    ASSERT_TRUE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 2.0);

    // A failed compile leaves nothing to bind.
    e->setString("b +");
    EXPECT_EQ(e->dependentSlot(0), nullptr);
    EXPECT_FALSE(e->setDependentVariable(0, 1));
    EXPECT_FALSE(e->evaluateTo(&result));
    EXPECT_DOUBLE_EQ(result, 2.0);
}

TEST(ExprtkExpression, ExportsItsConstantsAndVersion)
{
    EXPECT_EQ(kExprtkExpressionError_LineNumber, "kExprtkExpressionError_LineNumber");
    EXPECT_EQ(kExprtkExpressionError_CharStartIdx, "kExprtkExpressionError_CharStartIdx");
    EXPECT_EQ(kExprtkExpressionError_Symbol, "kExprtkExpressionError_Symbol");
    EXPECT_EQ(kExprtkExpressionError_FullExpression, "kExprtkExpressionError_FullExpression");
    // C names, visible to a dynamic lookup.
    const auto* number = static_cast<const double*>(dlsym(RTLD_DEFAULT, "ExprBridgeVersionNumber"));
    const auto* text = static_cast<const char*>(dlsym(RTLD_DEFAULT, "ExprBridgeVersionString"));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*number, 1.0);
    EXPECT_STREQ(text, "@(#)PROGRAM:ExprBridge  PROJECT:ExprBridge-1\n");
    // The address must match too: the name found at run time and the one linked in are a single
    // object, not two copies.
    EXPECT_EQ(number, &ExprBridgeVersionNumber);
}
