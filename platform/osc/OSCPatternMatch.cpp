/*
 * Matches one pattern against one name in two steps. parse() turns the pattern into a list of
 * tokens, and OSCPatternMatchesName() then runs through the tokens once, keeping the set of name
 * positions that can be reached so far instead of trying one path and backtracking. The name
 * matches when its end is in the set after the last token.
 */
#include "platform/osc/OSCPatternMatch.h"

#include <QStringList>
#include <QStringView>
#include <vector>

namespace {
// One step of a pattern. `ch` is used by Literal only, `negate` and `ranges` by Class,
// `alternatives` by Alternatives.
struct Token {
    enum Kind { Literal, AnyOne, Star, Class, Alternatives } kind = Literal;
    QChar ch;
    bool negate = false;
    std::vector<std::pair<QChar, QChar>> ranges;   // inclusive
    QStringList alternatives;
};

// Returns false for an unclosed "[" or "{"; `out` may then hold the tokens before it. A "]" or "}"
// without its opener is an ordinary literal.
bool parse(const QString& p, std::vector<Token>& out)
{
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        Token t;
        if (c == QLatin1Char('?')) {
            t.kind = Token::AnyOne;
        } else if (c == QLatin1Char('*')) {
            // A run of stars matches the same as one, so only the first becomes a token.
            if (!out.empty() && out.back().kind == Token::Star)
                continue;
            t.kind = Token::Star;
        } else if (c == QLatin1Char('[')) {
            // The first "]" ends the class, so "[]" has no ranges and matches nothing, while "[!]"
            // matches any one character.
            const qsizetype end = p.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            t.kind = Token::Class;
            qsizetype j = i + 1;
            if (j < end && p.at(j) == QLatin1Char('!')) {
                t.negate = true;
                ++j;
            }
            while (j < end) {
                // A "-" makes a range only with a character on both sides inside the brackets:
                // "[a-c]" is one range, "[a-]" is the two characters "a" and "-".
                if (j + 2 < end && p.at(j + 1) == QLatin1Char('-')) {
                    QChar a = p.at(j), b = p.at(j + 2);
                    // A reversed range such as "[c-a]" means the same as "[a-c]".
                    if (b < a)
                        std::swap(a, b);
                    t.ranges.emplace_back(a, b);
                    j += 3;
                } else {
                    t.ranges.emplace_back(p.at(j), p.at(j));
                    ++j;
                }
            }
            i = end;
        } else if (c == QLatin1Char('{')) {
            const qsizetype end = p.indexOf(QLatin1Char('}'), i + 1);
            if (end < 0)
                return false;
            t.kind = Token::Alternatives;
            // split() keeps empty parts, so "{a,}" also has the empty string as an alternative.
            t.alternatives = p.mid(i + 1, end - i - 1).split(QLatin1Char(','));
            i = end;
        } else {
            t.ch = c;
        }
        out.push_back(std::move(t));
    }
    return true;
}

bool inClass(const Token& t, QChar c)
{
    bool hit = false;
    for (const auto& [a, b] : t.ranges)
        if (c >= a && c <= b) {
            hit = true;
            break;
        }
    return hit != t.negate;
}
} // namespace

bool OSCPatternMatchesName(const QString& pattern, const QString& name)
{
    if (pattern.size() > kMaxPatternMatchLength || name.size() > kMaxPatternMatchLength)
        return false;
    std::vector<Token> tokens;
    if (!parse(pattern, tokens))
        return false;

    // reach[k]: the first k characters of the name can be matched by the tokens so far.
    const qsizetype n = name.size();
    // Positions run from 0 to n inclusive, hence n + 1 entries. For "a*c" and "abc" the reachable
    // sets are {0}, then {1} after "a", {1, 2, 3} after the star and {3} after "c", which is the
    // end: a match.
    std::vector<char> reach(size_t(n + 1), 0), next(size_t(n + 1), 0);
    reach[0] = 1;
    for (const Token& t : tokens) {
        // After the swap below, `next` holds an older set that must not leak into this one.
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        if (t.kind == Token::Star) {
            // A star can take any number of characters, so every position from the first reachable
            // one onward becomes reachable.
            qsizetype first = 0;
            while (first <= n && !reach[size_t(first)])
                ++first;
            for (qsizetype k = first; k <= n; ++k)
                next[size_t(k)] = 1;
            any = first <= n;
        } else {
            for (qsizetype k = 0; k <= n; ++k) {
                if (!reach[size_t(k)])
                    continue;
                switch (t.kind) {
                case Token::Literal:
                    if (k < n && name.at(k) == t.ch)
                        next[size_t(k + 1)] = any = 1;
                    break;
                case Token::AnyOne:
                    if (k < n)
                        next[size_t(k + 1)] = any = 1;
                    break;
                case Token::Class:
                    if (k < n && inClass(t, name.at(k)))
                        next[size_t(k + 1)] = any = 1;
                    break;
                case Token::Alternatives:
                    // Each fitting alternative is followed, not just the first: with "{a,ab}c" and
                    // "abc", only "ab" leads to the end. startsWith() also keeps k + alt.size()
                    // within n.
                    for (const QString& alt : t.alternatives)
                        if (QStringView(name).mid(k).startsWith(alt))
                            next[size_t(k + alt.size())] = any = 1;
                    break;
                case Token::Star:
                    break;
                }
            }
        }
        // With no position left, later tokens cannot match either.
        if (!any)
            return false;
        reach.swap(next);
    }
    return reach[size_t(n)] != 0;
}
