/*
 * Compares target names by a reduced key, so that "Café" and "CAFE" count as the same name.
 */
#include "plugins/cues/models/CueTargetNames.h"

QString CueTargetNames::key(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing
            && c.category() != QChar::Mark_SpacingCombining)
            out.append(c);
    return out.toCaseFolded();
}

bool CueTargetNames::match(const QString& a, const QString& b)
{
    // An empty name matches nothing, not even another empty one.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || key(a) == key(b);
}
