#pragma once
// PLAudioWaveform: the summary a movie layer's time slider draws. For a fixed number of equal time
// buckets it keeps the lowest, highest and root-mean-square sample of the audio mixed to mono,
// with the duration the buckets cover (bucket k covers [k·d/n, (k+1)·d/n)).
//
// The serialized form ("PLWF", version 1, little-endian, 24 + 12·n bytes): magic 'PLWF' as an
// unsigned 32-bit value (so the first bytes on disk are F W L P), version, bucket count (64-bit),
// duration (double), then the n minima, the n maxima and the n RMS values as 32-bit floats.
// The waveform cache stores it; data read back is outside input and is checked before use.
//
// Threads: any. Immutable once made, so a waveform may be shared between threads.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <vector>

class PLAudioWaveform {
public:
    static constexpr uint32_t kMagic = 0x504C5746;   // 'PLWF'
    static constexpr uint32_t kVersion = 1;
    static constexpr uint64_t kHeaderBytes = 24;
    static constexpr uint64_t kMaxBucketCount = uint64_t(1) << 24;

    // Takes the three arrays of n values; null when n is 0 or an array does not hold n values.
    static std::shared_ptr<const PLAudioWaveform> create(uint64_t bucketCount, double durationInSeconds,
                                                         std::vector<float> mins, std::vector<float> maxes,
                                                         std::vector<float> rmses);

    uint64_t bucketCount() const { return bucketCount_; }
    double durationInSeconds() const { return durationInSeconds_; }
    const std::vector<float>& minValues() const { return mins_; }
    const std::vector<float>& maxValues() const { return maxes_; }
    const std::vector<float>& rmsValues() const { return rmses_; }

    // 0 when the duration is not above 0; else floor(n·max(0, t/d)), at most n − 1.
    uint64_t bucketForTimeInSeconds(double seconds) const;

    QByteArray dataRepresentation() const;
    // Null unless `data` is a whole version-1 "PLWF" value with 1 ≤ n ≤ 2^24 buckets.
    static std::shared_ptr<const PLAudioWaveform> waveformWithDataRepresentation(const QByteArray& data);

    // A new sRGB image, premultiplied alpha, transparent where nothing is drawn: per column a
    // 1-pixel bar from the lowest minimum to the highest maximum of its buckets (at least a 1-pixel
    // line along the middle) in `waveColor`, then the RMS band over it in `rmsColor`. An invalid
    // colour takes the default. Null when the size rounds to 0 in either direction.
    QImage newImageWithSize(const QSizeF& size, const QColor& waveColor = QColor(), const QColor& rmsColor = QColor()) const;

    PLAudioWaveform(uint64_t bucketCount, double durationInSeconds, std::vector<float> mins, std::vector<float> maxes,
                    std::vector<float> rmses);   // use create()

private:
    uint64_t bucketCount_;
    double durationInSeconds_;
    std::vector<float> mins_, maxes_, rmses_;
};
