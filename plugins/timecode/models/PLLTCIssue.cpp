/*
 * Gives an issue kind its display name by position in a table, so the table must keep the order of
 * the enum.
 */
#include "plugins/timecode/models/PLLTCIssue.h"

QString PLLTCIssue::nameForKind(int64_t kind)
{
    static const char* const names[] = {"discontinuity", "dropout",     "reverse",  "illegal label", "DF flag changed",
                                        "DF flag",       "midnight wrap", "off speed", "rate uncertain", "incomplete"};
    if (kind < 0 || kind > 9)
        return QStringLiteral("issue");
    return QString::fromLatin1(names[kind]);
}
