#pragma once
// The fuzzy match of the search fields: a pattern matches a string when all its characters occur
// in it in order, case-insensitively; runs, word starts and a prefix score higher, skipped
// characters lower. A holder keeps the object that matched with its string and score; holders
// sort best first, equal scores by their strings (localised, case-insensitive). Any thread.
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace PLFuzzyMatch {
// Null when the string does not match the pattern (or the pattern is empty), else the score.
std::optional<int> score(const QString& string, const QString& pattern);
// Negative, zero or positive: the localised, case-insensitive order of two strings.
int compareStrings(const QString& a, const QString& b);
} // namespace PLFuzzyMatch

template <class T> class PLFuzzyMatchSortHolder {
public:
    // Null when the string does not match.
    static std::optional<PLFuzzyMatchSortHolder> createWithObject(const T& object, const QString& string,
                                                                  const QString& patternString)
    {
        const auto s = PLFuzzyMatch::score(string, patternString);
        if (!s)
            return std::nullopt;
        return PLFuzzyMatchSortHolder(object, string, *s);
    }

    const T& object() const { return object_; }
    const QString& string() const { return string_; }
    int score() const { return score_; }

    // Best first; equal scores by their strings.
    static void sort(QList<PLFuzzyMatchSortHolder>& holders)
    {
        std::stable_sort(holders.begin(), holders.end(), [](const PLFuzzyMatchSortHolder& a, const PLFuzzyMatchSortHolder& b) {
            if (a.score_ != b.score_)
                return a.score_ > b.score_;
            return PLFuzzyMatch::compareStrings(a.string_, b.string_) < 0;
        });
    }

private:
    PLFuzzyMatchSortHolder(const T& object, const QString& string, int score)
        : object_(object), string_(string), score_(score)
    {
    }

    T object_;
    QString string_;
    int score_ = 0;
};
