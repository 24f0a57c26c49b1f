#pragma once
// Everything one analysis learnt about one audio file: where its LTC is and at what rate, the
// findings in order, and the texts made from them (rate, summary line, issue lines). Filled by one
// analyser call and not changed after; any thread once handed over.
#include "plugins/timecode/models/PLLTCIssue.h"
#include "plugins/timecode/models/PLLTCLabel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct PLLTCFileReport {
    enum Status : int64_t { kFound = 0, kFailures = 1, kNoLTC = 2, kUnreadable = 3 };

    bool dropFrame = false;
    int32_t nominalFPS = 0;
    QString url;   // the file's path
    int64_t status = kFound;
    QString errorString;
    int64_t channel = -1;
    int64_t channelCount = 0;
    double sampleRate = 0;
    int64_t fileLengthSamples = 0;
    QString channelNote;
    double fps = 0;
    double measuredFPS = 0;
    std::optional<PLLTCLabel> startLabel, endLabel;
    int64_t startSampleOffset = 0, endSampleOffset = 0;
    int64_t framesDecoded = 0;
    double leadingSeconds = 0, trailingSeconds = 0;
    double decodedFraction = 0;
    int64_t samplesRead = 0;
    QList<PLLTCIssue> issues;

    double fileDuration() const;
    // "29.97", "23.976" or the whole rate, then " DF" for drop frame.
    QString fpsString() const;
    int64_t failureCount() const;
    int64_t warningCount() const;
    // "m:ss.sss" as "%02d:%06.3f", or "h:mm:ss.sss" from an hour on.
    QString stringForSampleOffset(int64_t samples) const;
    QString summaryLine() const;
    // The channel note, then one line per issue; with max > 0 at most max issue lines and a last
    // "... and N more".
    QStringList issueLinesWithMax(int64_t max) const;
};
