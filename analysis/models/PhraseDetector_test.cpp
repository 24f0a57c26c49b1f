/*
 * Checks phrase detection at three levels: the static detector through a table of phrases, texts
 * and amounts, the distance routine on its own, and an instance with its settings. The tables fix
 * the tie-breaking and threshold rules as well as the plain matches, so a change in which equal
 * match wins shows up here. The last test also changes the phrases on a second thread while
 * detecting.
 */
#include "analysis/models/PhraseDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

struct Hit {
    QString phrase;
    QString match;
    PhraseRange range;
    double similarity;
};

// One table row; `want` lists the results in the order of the phrases, and an empty list means
// that nothing may be found.
struct Case {
    const char* what;
    QStringList phrases;
    QString text;
    double amount;
    QList<Hit> want;
};

TEST(PhraseDetector, FindsPhrasesExactlyOrWithinTheAllowedDistance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The "helo" rows straddle one threshold: its similarity is 0.75, so amount 0.3 (at least 0.7)
    // accepts it and 0.2 (at least 0.8) refuses it. "xyz" has similarity 0, which passes only when
    // the amount is clamped to 1 and the threshold becomes 0.
    const Case cases[] = {
        {"exact, case-insensitive", {"hello", "world"}, "Hello World", 0,
         {{"hello", "Hello", {0, 5}, 1.0}, {"world", "World", {6, 5}, 1.0}}},
        {"near miss refused when exact", {"helo"}, "say hello", 0, {}},
        {"earliest end with the smallest distance", {"helo"}, "say hello", 0.3, {{"helo", "hel", {4, 3}, 0.75}}},
        {"below the threshold", {"helo"}, "say hello", 0.2, {}},
        {"amount over 1 clamps to anything goes", {"xyz"}, "abc", 7, {{"xyz", "", {0, 0}, 0.0}}},
        {"no better than the empty match needs amount 1", {"xyz"}, "abc", 0.99, {}},
        {"negative amount is exact", {"helo"}, "say hello", -1, {}},
        {"NaN amount is exact", {"helo"}, "say hello", nan, {}},
        {"empty phrase skipped, order kept", {"", "b", "a"}, "ab", 0, {{"b", "b", {1, 1}, 1.0}, {"a", "a", {0, 1}, 1.0}}},
        {"empty text", {"a"}, "", 1, {}},
        {"no phrases", {}, "abc", 1, {}},
        {"first occurrence", {"ab"}, "xxABab", 0, {{"ab", "AB", {2, 2}, 1.0}}},
        {"UTF-16 units: a surrogate pair counts two", {"b"}, QString::fromUtf8("\xF0\x9F\x98\x80" "b"), 0,
         {{"b", "b", {2, 1}, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = PhraseDetector::detectKeyPhrases(c.phrases, c.text, c.amount);
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].keyPhrase(), c.want[i].phrase);
            EXPECT_EQ(got[i].matchedPhrase(), c.want[i].match);
            EXPECT_EQ(got[i].range(), c.want[i].range) << got[i].range().description().toStdString();
            EXPECT_DOUBLE_EQ(got[i].similarity(), c.want[i].similarity);
        }
    }
}

TEST(PhraseDetector, ApproximateMatchRangesAndDistances)
{
    struct Row {
        QString pattern, text;
        PhraseRange range;
        std::uint64_t distance;
    };
    // In the "abd" row, "ab" and the whole "abcd" both have distance 1; the one that ends first is
    // expected.
    const Row rows[] = {
        {"helo", "say hello", {4, 3}, 1},
        {"", "abc", {0, 0}, 0},
        {"abc", "", {PhraseRange::notFound, 0}, 3},
        {"xyz", "abc", {0, 0}, 3},
        {"abc", "xxabcxx", {2, 3}, 0},
        {"abxd", "zzabcdzz", {2, 4}, 1},   // substitution
        {"abd", "abcd", {0, 2}, 1},        // the earliest end: "ab", the "d" left out
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern.toStdString() + " in " + r.text.toStdString());
        // 99 is the distance of no row, so a call that left it unwritten would fail.
        std::uint64_t d = 99;
        EXPECT_EQ(PhraseDetector::bestApproximateMatchOfPattern(r.pattern, r.text, &d), r.range);
        EXPECT_EQ(d, r.distance);
    }
}

TEST(PhraseDetector, InstanceUsesItsSettingsAndDescribesResults)
{
    PhraseDetector detector;
    detector.setKeyPhrases({"helo"});
    // The amount is still its initial 0, so the near miss is not reported.
    EXPECT_TRUE(detector.detectKeyPhrasesInString("say hello").isEmpty());
    detector.setFuzzyMatchAmount(0.3f);
    const auto got = detector.detectKeyPhrasesInString("say hello");
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].description(), QStringLiteral("<PhraseMatch phrase=\"helo\" match=\"hel\" range={4, 3} similarity=0.750>"));

    // Settings change on one thread while another detects: each call sees one whole setting.
    detector.setKeyPhrases({"say"});
    // "say" and "hello" both occur exactly in the text, so whichever list a call sees, it must
    // give one result with similarity 1. The phrase is changed from "helo" before the thread
    // starts, as that one would give 0.75.
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i)
            detector.setKeyPhrases(i % 2 ? QStringList{"say"} : QStringList{"hello"});
    });
    for (int i = 0; i < 500; ++i) {
        const auto r = detector.detectKeyPhrasesInString("say hello");
        ASSERT_EQ(r.size(), 1);
        EXPECT_DOUBLE_EQ(r[0].similarity(), 1.0);
    }
    writer.join();
}

} // namespace
