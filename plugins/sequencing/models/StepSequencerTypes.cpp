/*
 * Turns a track kind's number into its English name, giving a null string for a number outside the
 * five kinds.
 */
#include "plugins/sequencing/models/StepSequencerTypes.h"

QString StepSequencerTypes::trackTypeName(std::int64_t t)
{
    switch (t) {
    case Number: return QStringLiteral("Number");
    case Index: return QStringLiteral("Index");
    case Boolean: return QStringLiteral("Boolean");
    case Color: return QStringLiteral("Color");
    case String: return QStringLiteral("String");
    default: return QString();
    }
}
