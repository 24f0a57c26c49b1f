/*
 * Maps each parameter kind to a short fixed name and any other number to a fallback.
 */
#include "libs/parameter/KXPType.h"

QString NSStringFromKXPType(KXPType type)
{
    switch (type) {
    case KXPTypeNone: return QStringLiteral("None");
    case KXPTypeGroup: return QStringLiteral("Group");
    case KXPTypeSeparator: return QStringLiteral("Sep");
    case KXPTypeEvent: return QStringLiteral("Event");
    case KXPTypeBool: return QStringLiteral("Bool");
    case KXPTypeInt: return QStringLiteral("Int");
    case KXPTypeFloat: return QStringLiteral("Float");
    case KXPTypePoint2D: return QStringLiteral("Pt2D");
    case KXPTypeResolution2D: return QStringLiteral("Rs2D");
    case KXPTypeColor: return QStringLiteral("Color");
    case KXPTypeString: return QStringLiteral("String");
    case KXPTypeImage: return QStringLiteral("Image");
    case KXPTypeAudio: return QStringLiteral("Audio");
    case KXPTypeAudioFFT: return QStringLiteral("AuFFT");
    }
    // The switch has no default, so a number cast to the enum, such as 99, matches no case and
    // arrives here.
    return QStringLiteral("UnknownKXPType");
}
