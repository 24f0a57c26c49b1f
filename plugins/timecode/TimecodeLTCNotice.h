#pragma once
// What adding reference times from LTC audio files makes of the analyser's reports: one entry per
// file whose LTC start was found ({"name": file name without extension, "time", "fps"}), and the
// closing notice's paragraphs (how many were added or already there, the files without LTC, the
// unreadable ones, those at another rate than the plugin's, and the channels the LTC was found on
// when not the first). Pure functions; any thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace TimecodeLTCNotice {

// One file's report, as far as the notice needs it.
struct FileResult {
    QString fileName;       // the last path component, with extension
    qint64 status = 0;      // 0 found, 1 found with failures, 2 no LTC, 3 unreadable
    bool hasStart = false;  // a start label was found
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
    double nominalFPS = 0;
    QString fpsString;      // the measured rate as the report writes it
    int channel = 0;        // zero-based channel the LTC was on
};

struct Outcome {
    QVariantList entries;     // for the plugin's addRefTimes
    QStringList noLTC;        // file names
    QStringList unreadable;   // file names
    QStringList otherRate;    // "“name” is 25 fps"
    QList<QPair<int, qint64>> channels;   // one-based channel, files, ascending
};

// `pluginRate`: the plugin's fps (0 or less: no rate check).
Outcome sortReports(const QList<FileResult>& reports, double pluginRate);
// The names joined with ", ", the first ten and "… and N more" past ten.
QString joinedNames(const QStringList& names);
// The notice's text (paragraphs joined by blank lines). `fileCount`: audio files searched;
// `added`: what the plugin took of the entries.
QString noticeText(const Outcome& outcome, qsizetype fileCount, qint64 added, double pluginRate, double startSearchSeconds);

} // namespace TimecodeLTCNotice
