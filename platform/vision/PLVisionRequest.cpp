/*
 * Joins the strings, adding a space only once something precedes it, so skipped empties leave no
 * stray spaces.
 */
#include "platform/vision/PLVisionRequest.h"

QString PLVisionJoinedStrings(const QList<PLVisionObservation>& observations)
{
    QString joined;
    for (const PLVisionObservation& o : observations) {
        if (o.string.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += o.string;
    }
    return joined;
}
