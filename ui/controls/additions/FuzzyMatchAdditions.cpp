/*
 * Tests whether a pattern's bytes occur in order within a text, scores how well they do, and ranks
 * lists of strings by that score. The yes-or-no test is a single forward pass. Scores come from
 * scoreOf, which converts to UTF-8 and starts matchRecursive with a fresh Search, whose call count
 * is shared by the whole recursion. The two ways differ on an empty but non-null pattern: it
 * passes the plain test, yet gets no score.
 */
#include "ui/controls/additions/FuzzyMatchAdditions.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kRecursionLimit = 10;
constexpr int kMaxMatches = 256;
constexpr int kNoMatch = -100;

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass unchanged, so accented
// letters match only in the same case.
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Passed by reference through the recursion, so calls counts every call of one search, not its
// depth.
struct Search {
    const unsigned char* textStart;
    int textLength;
    int calls = 0;
};

// One call of the recursive search; see fuzzyMatchForPattern. Offsets are stored in 8 bits, so
// they wrap for texts past 255 bytes, as the scores were tuned with.
bool matchRecursive(const unsigned char* pat, const unsigned char* patEnd, const unsigned char* str,
                    const unsigned char* strEnd, Search& search, const uint8_t* srcMatches, int matchCount,
                    uint8_t* outMatches, int& outScore)
{
    // Nine calls do work and later ones fail at once, which bounds the cost on repetitive texts.
    // The loops already running still finish their own forward match, so spending the budget loses
    // alternatives, not the match itself.
    if (search.calls++ >= kRecursionLimit - 1)
        return false;
    if (pat == patEnd || str == strEnd)
        return false;

    uint8_t matches[kMaxMatches];
    uint8_t bestMatches[kMaxMatches];
    int nextMatch = matchCount;
    bool first = true, haveBest = false;
    int bestScore = 0;
    while (pat != patEnd && str != strEnd) {
        if (lower(*pat) == lower(*str)) {
            if (nextMatch >= kMaxMatches)
                return false;
            if (first) {
                // The outermost call has no earlier matches and passes null.
                if (srcMatches)
                    std::memcpy(matches, srcMatches, size_t(matchCount));
                first = false;
            }
            // The same pattern byte matched later may score better.
            uint8_t recMatches[kMaxMatches];
            int recScore = 0;
            // Tries leaving this text byte unused: the same pattern byte is searched for from the
            // next position, with only the matches made before it.
            if (matchRecursive(pat, patEnd, str + 1, strEnd, search, matches, nextMatch, recMatches, recScore)
                && (!haveBest || recScore > bestScore)) {
                std::memcpy(bestMatches, recMatches, kMaxMatches);
                bestScore = recScore;
                haveBest = true;
            }
            matches[nextMatch++] = uint8_t(str - search.textStart);
            ++pat;
        }
        ++str;
    }

    const bool matched = pat == patEnd;
    int score = 0;
    if (matched) {
        // Scoring "fb" in "fooBar": 100, less 4 unmatched bytes, plus 15 for a match on the first
        // byte, plus 30 for the capital B after a small letter, makes 141.
        score = 100;
        // A late start costs 5 a byte up to 15, so a first match at offset 2 costs 10 and from 3
        // on 15.
        score += std::max(-5 * int(matches[0]), -15);
        score -= search.textLength - nextMatch;
        for (int i = 0; i < nextMatch; ++i) {
            const int cur = matches[i];
            if (i > 0 && cur == int(matches[i - 1]) + 1)
                score += 15;
            // The first byte has no neighbour, so the loop must move on before reading at cur - 1.
            if (cur == 0) {
                score += 15;
                continue;
            }
            const unsigned char neighbour = search.textStart[cur - 1];
            const unsigned char here = search.textStart[cur];
            if (isLower(neighbour) && isUpper(here))
                score += 30;
            if (neighbour == '_' || neighbour == ' ' || neighbour == '\t')
                score += 30;
        }
    }
    // The alternative must score strictly higher; on a tie the earlier positions stay.
    if (haveBest && (!matched || bestScore > score)) {
        std::memcpy(outMatches, bestMatches, kMaxMatches);
        outScore = bestScore;
        return true;
    }
    if (!matched)
        return false;
    std::memcpy(outMatches, matches, kMaxMatches);
    outScore = score;
    return true;
}

bool scoreOf(const QString& text, const QString& pattern, int& score)
{
    // Search and the match pointers refer into these arrays, so both must live until the call
    // returns.
    const QByteArray t = text.toUtf8(), p = pattern.toUtf8();
    const auto* ts = reinterpret_cast<const unsigned char*>(t.constData());
    const auto* ps = reinterpret_cast<const unsigned char*>(p.constData());
    Search search{ts, int(std::min<qsizetype>(t.size(), INT32_MAX))};
    uint8_t matches[kMaxMatches] = {};
    return matchRecursive(ps, ps + p.size(), ts, ts + t.size(), search, nullptr, 0, matches, score);
}

} // namespace

bool isFuzzyMatchForPattern(const QString& text, const QString& pattern)
{
    if (pattern.isNull())
        return false;
    const QByteArray t = text.toUtf8(), p = pattern.toUtf8();
    qsizetype pi = 0;
    // Taking the earliest hit for each pattern byte is enough here, since it leaves the most text
    // for the rest.
    for (qsizetype ti = 0; ti < t.size() && pi < p.size(); ++ti)
        if (lower(uchar(t.at(ti))) == lower(uchar(p.at(pi))))
            ++pi;
    return pi == p.size();
}

int fuzzyMatchForPattern(const QString& text, const QString& pattern)
{
    int score = 0;
    return scoreOf(text, pattern, score) ? score : kNoMatch;
}

QStringList fuzzyMatchAgainstArrayOfStrings(const QString& pattern, const QStringList& strings)
{
    // Keyed by the string itself, so duplicates in the input appear once in the result and strings
    // without a match are left out.
    QHash<QString, int> scores;
    for (const QString& s : strings) {
        if (scores.contains(s))
            continue;
        int score = 0;
        if (scoreOf(s, pattern, score))   // a real score may itself be -100
            scores.insert(s, score);
    }
    QStringList out = scores.keys();
    // Equal scores in string order, so the result does not depend on hashing.
    std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) {
        // Lower scores sort first, so the best match is at the end of the list.
        const int sa = scores.value(a), sb = scores.value(b);
        return sa != sb ? sa < sb : a < b;
    });
    return out;
}
