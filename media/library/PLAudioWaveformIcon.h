#pragma once
// The bin icon of an audio file: its sound mixed to mono, summed up per time bucket (lowest and
// highest sample, RMS) and drawn 512 x 288, one column per slice of time, the peaks in the wave
// colour and the RMS band over them. Decoding goes through the guarded FFmpeg open (only the
// file, every read bounded by the extraction's time limit). Memory stays at the buckets and one
// decoded frame whatever the length; a file longer than `fullDecodeSeconds` is not decoded whole
// but read in short windows at evenly spaced points, one per bucket, so a long file costs about
// as much as a short one. A file that cannot be decoded, has no audio or no duration, or is not
// read within the time limit gives no summary and no icon (logged once).
// Any thread; no shared state.
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace PLAudioWaveformIcon {

inline constexpr QSize kIconSize{512, 288};
inline constexpr int kBucketCount = 2048;

struct Options {
    int bucketCount = kBucketCount;
    double timeLimitSeconds = 30.0;
    double fullDecodeSeconds = 600.0;   // longer files are read in windows
    double windowSeconds = 0.05;        // the length of each window
};

struct Summary {
    QList<float> mins;    // <= 0
    QList<float> maxes;   // >= 0
    QList<float> rmses;
    double durationSeconds = 0;
};

std::optional<Summary> extract(const QString& path, const Options& options, QString* error = nullptr);
// Nothing for an empty summary or size.
QImage draw(const Summary& summary, QSize size = kIconSize);
// extract and draw with the defaults; null when there is no summary.
QImage binIcon(const QString& path);

} // namespace PLAudioWaveformIcon
