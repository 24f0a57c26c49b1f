/*
 * Works in two passes. A read-only scan returns the caller's own string when it already conforms,
 * and otherwise a rebuild drops, replaces and collapses characters into a new one.
 */
#include "platform/osc/OSCStringAdditions.h"

#include <QStringList>

QString stringBySanitizingForOSCPath(const QString& text)
{
    if (text.isNull())
        return QString();
    const auto dropped = [](char16_t u) { return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0); };
    const auto replaced = [](char16_t u) { return u == '#' || u == '*' || u == ',' || u == '?' || u == '{' || u == '}'; };
    // Most callers pass an address made clean before: it comes back as it is, without a copy.
    const qsizetype n = text.size();
    // A lone "/" passes although it ends in a slash. Empty text fails here and goes through the
    // rebuild.
    bool clean = n >= 1 && text.at(0) == QLatin1Char('/') && (n == 1 || text.at(n - 1) != QLatin1Char('/'));
    for (qsizetype i = 1; clean && i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        clean = !dropped(u) && !replaced(u) && !(u == '/' && text.at(i - 1) == QLatin1Char('/'));
    }
    if (clean)
        return text;
    // One '/' before each non-empty part, none at the end.
    QString cleaned;
    cleaned.reserve(n + 1);
    bool sawSlash = false, partEnded = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (dropped(u))
            continue;
        // A slash is only noted, then written when the next part's first character arrives, so
        // "//a///b//" becomes "/a/b" with no trailing slash to cut.
        if (u == '/') {
            sawSlash = partEnded = true;
            continue;
        }
        if (partEnded)
            cleaned.append(QLatin1Char('/'));
        partEnded = false;
        cleaned.append(replaced(u) ? QChar(QLatin1Char('_')) : c);
    }
    if (cleaned.isEmpty())
        return sawSlash ? QStringLiteral("/") : QString(QLatin1String(""));
    return cleaned;
}
