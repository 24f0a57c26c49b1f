/*
 * Keeps the name rules as free functions with no changing state. Cleaning affects control surfaces
 * only, and numbering asks the caller's predicate whether a candidate is free. Neither one applies
 * the acceptance tests, so a cleaned or numbered name still has to be checked by the caller.
 */
#include "plugins/core/models/PluginNames.h"

#include "ui/controls/additions/StringAdditions.h"

namespace PluginNames {

bool isControlSurfaceClass(const QString& className)
{
    return className == QLatin1String("ControlSurface");
}

QString normalizedKind(const QString& kind)
{
    return kind == QLatin1String("DataRecorder") ? QStringLiteral("DataLooper") : kind;
}

bool nameIsAcceptable(const QString& name)
{
    return !name.isEmpty() && !::collidesWithDedicatedDS(name) && !name.contains(QLatin1Char('/'));
}

bool isReservedName(const QString& name)
{
    // The comparison is exact and case-sensitive, so "mouse" is not reserved here.
    return name.isEmpty() || name == QLatin1String("Layers") || name == QLatin1String("Mouse");
}

QString cleanedNameForPluginClass(const QString& name, const QString& className)
{
    if (!isControlSurfaceClass(className))
        return name;
    // Lossy: a decomposed letter keeps its base letter, every other non-ASCII one is dropped.
    QString ascii;
    // Decomposing first splits an accented letter into its base and a mark, and only the mark is
    // dropped: "É t#1" becomes "E t#1", then "E_t#1", and finally "E_t1". A name made up only of
    // stripped characters comes out empty.
    for (const QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 0x80)
            ascii.append(c);
    ascii.replace(QLatin1Char(' '), QLatin1Char('_'));
    static const QString kStripped = QStringLiteral("#*,/?[]{}");
    QString out;
    for (const QChar c : ascii)
        if (!kStripped.contains(c))
            out.append(c);
    return out;
}

QString uniqueNameForBaseName(const QString& base, bool formatForControlSurface,
                              const std::function<bool(const QString&)>& isUnique)
{
    if (base.isEmpty())
        return QString();
    QString stem = base;
    if (formatForControlSurface)
        stem.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Numbers start at 2 because the bare base counts as the first. A number already in the base
    // is not read: "Cam 2" leads to "Cam 2 2".
    const QString format = formatForControlSurface ? QStringLiteral("%1_%2") : QStringLiteral("%1 %2");
    // The list is finite, so one of count + 1 candidates is free.
    for (qint64 n = 2;; ++n) {
        const QString candidate = format.arg(stem).arg(n);
        // This is the only way out of the loop, so the predicate must accept some number in the
        // end.
        if (isUnique(candidate))
            return candidate;
    }
}

} // namespace PluginNames
