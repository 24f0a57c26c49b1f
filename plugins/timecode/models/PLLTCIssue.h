#pragma once
// One finding of an LTC file analysis: kind, severity, where it starts, the labels around it, how
// many consecutive frames it covers and how long it lasts, with its message. A plain record the
// analyser fills; any thread once handed over.
#include "plugins/timecode/models/PLLTCLabel.h"

#include <QString>

#include <cstdint>
#include <optional>

struct PLLTCIssue {
    enum Kind : int64_t {
        kDiscontinuity = 0,
        kDropout = 1,
        kReverse = 2,
        kIllegalLabel = 3,
        kDFFlagChanged = 4,
        kDFFlag = 5,
        kMidnightWrap = 6,
        kOffSpeed = 7,
        kRateUncertain = 8,
        kIncomplete = 9,
    };
    // "discontinuity" ... "incomplete"; "issue" outside 0..9.
    static QString nameForKind(int64_t kind);

    bool failure = false;
    int64_t kind = 0;
    int64_t sampleOffset = 0;
    std::optional<PLLTCLabel> fromLabel;
    std::optional<PLLTCLabel> toLabel;
    int64_t count = 1;
    int64_t durationSamples = 0;
    QString message = QStringLiteral("");
};
