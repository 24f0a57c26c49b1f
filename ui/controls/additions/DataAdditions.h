#pragma once
// Data, media-time, process and file additions shared by the interface and the persistence code:
// JSON and base64 conversions, the dictionary forms of media times stored in snapshots, and small
// system queries. Pure functions; any thread.
#include "platform/basics/PLTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// --- data
// Any JSON value, also a bare number or string at the top; an invalid QVariant (and a log line)
// when the data is not JSON. JSON null gives a held nullptr.
QVariant objectFromJSONData(const QByteArray& data);
// Standard base64; with lineLength > 0 a "\n" follows each group that fills a line to lineLength
// or more (so lines are the next multiple of 4).
QString base64EncodingWithLineLength(const QByteArray& data, unsigned lineLength);
QString base64Encoding(const QByteArray& data);
// Lenient decoding of ASCII text: characters outside the alphabet are skipped, the first "="
// ends it, an unpadded last group of fewer than four characters is dropped. Empty data for a null
// or non-ASCII string.
QByteArray dataWithBase64EncodedString(const QString& string);

// --- media times as stored in snapshots
// The media framework's time: value / timescale seconds, with flags (bit 0: valid) and an epoch.
struct PLCMTime {
    static constexpr quint32 kValid = 1;
    qint64 value = 0;
    qint32 timescale = 0;
    quint32 flags = 0;
    qint64 epoch = 0;

    static PLCMTime fromPLTime(const PLTime& t) { return {t.value, t.timescale, t.isValid() ? kValid : 0u, 0}; }
    // Invalid unless the valid flag is set and the timescale is positive.
    PLTime toPLTime() const { return (flags & kValid) && timescale > 0 ? PLTime::make(value, timescale) : PLTime::invalid(); }
    friend bool operator==(const PLCMTime&, const PLCMTime&) = default;
};
struct PLCMTimeRange {
    PLCMTime start;
    PLCMTime duration;
    friend bool operator==(const PLCMTimeRange&, const PLCMTimeRange&) = default;
};
// "timeValue", "timeScale", "epoch", "flags"; a missing key reads as 0.
QVariantMap CMTimeAsDict(const PLCMTime& time);
PLCMTime CMTimeValueFromDict(const QVariantMap& dict);
// "timeDict" and "durationDict"; a missing one reads as the all-zero time.
QVariantMap CMTimeRangeAsDict(const PLCMTimeRange& range);
PLCMTimeRange CMTimeRangeValueFromDict(const QVariantMap& dict);

// --- process
// Whether the process runs translated for another processor. There is no such setting on this
// system, so false; PLProcessIsTranslated answers 1, 0, or -1 when the query fails otherwise.
int PLProcessIsTranslated();
bool runningInRosetta();
// True when the machine name can be read and is not "x86_64".
bool hardwareIsAppleSilicon();

// --- files
bool doesPathExist(const QString& path);
bool isPathADirectory(const QString& path);
