#pragma once
// A timecode plugin's reference times as comma-separated text, written and read:
//   #<plugin name>           (one comment line per line of the name)
//   SMPTE<F>,Name            (F: the whole frame rate, 29.97 is written as 30)
//   00:00:10:00,Intro        (one record per reference, in list order)
// Reading takes UTF-8, or the encoding a byte-order mark names (UTF-16, UTF-32), or Mac OS Roman
// for bytes that are not UTF-8; "#" lines are comments. The first record is a header when one of
// its fields names a column: "smpte…" (timecode; "SMPTE25" also gives the rate), "time",
// "timecode" or "reference time" (timecode), "seconds" (seconds), "name"; a later field overrides
// an earlier one. Without a header: time in column 0 as timecode, name in column 1. Rows too short
// or with an empty time are skipped; times that do not read are 0.
//
// Bounded by PLCSVRecords (bytes, records, fields per record). Pure functions; any thread. The
// engine reads and writes the files (TimecodeEngine::importRefTimesFromCSVFileAtPath).
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TimecodeRefTimeRow {
    QString name;      // null: none
    double time = 0;   // seconds
};

struct TimecodeRefTimesCSVImport {
    QList<TimecodeRefTimeRow> rows;
    double fps = 30;          // the header's rate, else the default given
    double tolerance = 0;     // half a frame for timecode, 0.000001 for seconds
    bool hasHeader = false;
};

class TimecodeRefTimesCSV {
public:
    TimecodeRefTimesCSV() = delete;

    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxRecords = 200000;

    // The whole frame rate written to and read from the header: ceil(fps), 30 for 0 or less.
    static int wholeFrameRate(double fps);
    // The file's text for a plugin of that name at that rate.
    static QByteArray textForRefTimes(const QString& pluginName, double fps, const QList<TimecodeRefTimeRow>& refs);
    // The rows a file's bytes hold; nothing (with the error) when they cannot be read as a table.
    // defaultFPS: the plugin's rate (30 for 0 or less).
    static std::optional<TimecodeRefTimesCSVImport> read(const QByteArray& data, double defaultFPS,
                                                         PLError* error = nullptr);
};
