/*
 * Turns the search text into a predicate over clips, comparing both sides in the same folded form
 * so that "Cafe" finds "café".
 */
#include "browser/models/MBGridSearch.h"

namespace MBGridSearch {

namespace {

// Case and diacritics folded, for the search filter.
QString folded(const QString& s)
{
    // Decomposition splits "é" into "e" and a combining accent; the loop drops the accent and
    // keeps the letter.
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (const QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

} // namespace

PLFilePredicate filterForText(const QString& text)
{
    // The empty predicate returned here cannot be called, so callers must test it first. The
    // prefixes are matched with their case, before any folding.
    for (const char* prefix : {":hybrid:=", ":histogram:=", ":features:="})
        if (text.startsWith(QLatin1String(prefix)))
            return PLFilePredicate();
    if (text.isEmpty())
        return [](const PLFilePtr&) { return true; };
    const QString needle = folded(text);
    return [needle](const PLFilePtr& f) {
        if (!f)
            return false;
        if (folded(f->fileName()).contains(needle) || folded(f->fileDescription()).contains(needle))
            return true;
        const QVariant keywords = f->metaDataForKey(QStringLiteral("kMDItemKeywords"));
        // A keyword has to match as a whole: "sea" finds a clip named "Seaside" but not one that
        // merely has the keyword "seaside". Entries that are not strings are skipped.
        for (const QVariant& k : keywords.toList())
            if (k.typeId() == QMetaType::QString && folded(k.toString()) == needle)
                return true;
        return false;
    };
}

} // namespace MBGridSearch
