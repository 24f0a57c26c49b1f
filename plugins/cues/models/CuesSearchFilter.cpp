/*
 * Reads the search text once as a number, a switch word or a lone dash, then runs one predicate
 * over the top-level cues. Name, target and note are tried first, and only then does the cue's
 * type decide how its value is compared.
 */
#include "plugins/cues/models/CuesSearchFilter.h"

#include "plugins/cues/models/CueTypes.h"

#include <algorithm>
#include <cmath>
#include <functional>

QList<CueValue::Ptr> CuesSearchFilter::filter(const QList<CueValue::Ptr>& cues, const QString& text)
{
    if (text.isEmpty())
        return cues;
    const QString trimmed = text.trimmed();
    // The number the text starts with.
    double x = 0;
    {
        // Only the numeric start is converted: "12abc" reads as 12, while "1.2.3" fails to convert
        // and leaves x at 0.
        int end = 0;
        while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == QLatin1Char('.')
                                        || (end == 0 && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))))
            ++end;
        bool ok = false;
        const double v = trimmed.left(end).toDouble(&ok);
        if (ok && std::isfinite(v))
            x = v;
    }
    // Since x is also 0 when nothing was read, a zero counts as a number only when typed as
    // exactly "0" or "0.0".
    const bool isNumber = x != 0 || text == QLatin1String("0") || text == QLatin1String("0.0");
    const bool unit = isNumber && x >= 0 && x <= 1;
    const bool whole = isNumber && x == std::floor(x);
    const bool dash = text == QLatin1String("-");
    // -1 stands for no switch word, so a text such as "abc" does not match the switches that are
    // off.
    int truth = -1;
    for (const char* w : {"YES", "TRUE", "ON"})
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            truth = 1;
    for (const char* w : {"NO", "FALSE", "OFF"})
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            truth = 0;
    // A std::function gives the lambda a name it can pass to itself for the cues of a group.
    std::function<bool(const CueValue::Ptr&)> keep = [&](const CueValue::Ptr& c) -> bool {
        if (c->cueName().contains(text, Qt::CaseInsensitive) || c->targetName().contains(text, Qt::CaseInsensitive)
            || c->cueNote().contains(text, Qt::CaseInsensitive))
            return true;
        switch (c->type()) {
        case CueTypes::Float: return isNumber && unit && c->doubleValue() == x;
        case CueTypes::Index: return isNumber && whole && c->intValue() == std::int32_t(std::floor(x));
        case CueTypes::Bool: return truth >= 0 && c->boolValue() == (truth == 1);
        case CueTypes::Media: return c->fileName().contains(text, Qt::CaseInsensitive);
        case CueTypes::String: return c->stringValue().contains(text, Qt::CaseInsensitive);
        case CueTypes::Event: return dash;
        case CueTypes::Group: {
            const QList<CueValue::Ptr> subs = c->subCues();
            // An empty group yields false here, so it stays only through its own name, target or
            // note.
            return std::any_of(subs.begin(), subs.end(), keep);
        }
        default: return false;
        }
    };
    QList<CueValue::Ptr> kept;
    for (const CueValue::Ptr& c : cues)
        if (keep(c))
            kept.append(c);
    return kept;
}
