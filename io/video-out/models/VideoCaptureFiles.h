#pragma once
// What the movie recorder computes without any state: the time code shown while recording, the
// dated names of its files, the free-space levels, the default recording rate and the bar count
// of a finished clip. Any thread.
#include <QDateTime>
#include <QString>

#include <functional>

struct VCTimeCode {
    qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool operator==(const VCTimeCode&) const = default;
};

namespace VideoCaptureFiles {

// Frames count from 1 within each second; every field wraps at 60. Zero for t < 0 or rate <= 0.
VCTimeCode timeCode(double seconds, double rate);
QString timeCodeString(const VCTimeCode& tc);   // "00:01:01.16"

// A tap name made safe as one part of a file name: quotes and back quotes go, and "/", "\",
// NUL, "%" and runs of dots (no "..") become harmless characters.
QString cleanTapName(const QString& name);
// "24.05.03-Main Output-14.05.09.mov", or with counter >= 1 "...-14.05.09-01.mov".
QString fileName(const QDateTime& when, const QString& cleanName, const QString& extension, int counter = 0);
// A capture input's files: "Test Camera - 2024-05-03 at 14.05.09.png", or with counter >= 1
// "... at 14.05.09-01.png". Leading dots of the name are dropped, so no file is hidden.
QString deviceFileName(const QDateTime& when, const QString& cleanName, const QString& extension, int counter = 0);
// "~" expanded, no trailing "/" (except for the root itself).
QString normalisedFolder(const QString& folder);
// The first name in `folder` that `exists` says is free: the plain name, then -01, -02, ...
// Empty when the folder or the tap name is empty.
using FileNaming = QString (*)(const QDateTime& when, const QString& cleanName, const QString& extension, int counter);
QString uniquePath(const QString& folder, const QString& tapName, const QDateTime& when, const QString& extension,
                   const std::function<bool(const QString&)>& exists, FileNaming naming = fileName);

// Free-space levels in decimal gigabytes; -1 (not measured) counts as too little.
inline constexpr double kMinimumGB = 15.0;
inline constexpr double kWarningGB = 25.0;
enum class Disk { TooFull, Low, Fine };
Disk diskLevel(double gigabytes);

// The canvas rate halved while above 30: 60 -> 30, 50 -> 25, 24 -> 24, 120 -> 30.
double defaultFPS(double canvasFPS);
// 1 below 1.5 measures or for a non-finite count, else twice the half count rounded (halves up).
qint64 quantizedMeasureCount(double measures);

} // namespace VideoCaptureFiles
