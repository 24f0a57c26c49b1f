/*
 * Scores in one greedy pass: a pattern character takes its earliest position after the previous
 * match, with no search for a better placement.
 */
#include "ui/controls/additions/PLFuzzyMatchSortHolder.h"

std::optional<int> PLFuzzyMatch::score(const QString& string, const QString& pattern)
{
    if (pattern.isEmpty())
        return std::nullopt;
    const QString t = string.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // last starts at -2 so that a match at index 0 isn't taken for a run.
    int score = 0, ti = 0, last = -2;
    for (const QChar c : p) {
        const int at = t.indexOf(c, ti);
        if (at < 0)
            return std::nullopt;
        score += 10;
        if (at == last + 1)
            score += 15;
        if (at == 0 || !t.at(at - 1).isLetterOrNumber())
            score += 20;
        score -= (at - ti);
        last = at;
        ti = at + 1;
    }
    if (t.startsWith(p))
        score += 30;
    return score;
}

int PLFuzzyMatch::compareStrings(const QString& a, const QString& b)
{
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}
