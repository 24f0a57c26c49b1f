#pragma once
// Kinds of parameters and of values. Stored as a plain 64-bit number: values above
// KXPTypeAudioFFT can arrive from callers and are named, never trusted.
#include "libs/parameter/KXParameterExport.h"

#include <QString>
#include <cstdint>

enum KXPType : uint64_t {
    KXPTypeNone = 0,
    KXPTypeGroup = 1,
    KXPTypeSeparator = 2,
    KXPTypeEvent = 3,
    KXPTypeBool = 4,
    KXPTypeInt = 5,
    KXPTypeFloat = 6,
    KXPTypePoint2D = 7,
    KXPTypeResolution2D = 8,
    KXPTypeColor = 9,
    KXPTypeString = 10,
    KXPTypeImage = 11,
    KXPTypeAudio = 12,
    KXPTypeAudioFFT = 13,
};

// Short name of a kind ("Float", "Pt2D", ...); "UnknownKXPType" above KXPTypeAudioFFT. Any thread.
KXPARAMETER_EXPORT QString NSStringFromKXPType(KXPType type);
