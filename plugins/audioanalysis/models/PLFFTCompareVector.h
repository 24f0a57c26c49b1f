#pragma once
// A coarse 32-band outline of one spectrum (up to the Nyquist frequency), compared with others
// for the "FFT Delta" novelty value. Similarities are cached per pair by the other vector's UID.
// Threads: made and compared on the analysis loop; the cache has its own leaf lock.
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

class PLFFTResults;

class PLFFTCompareVector {
public:
    static constexpr int kCount = 32;

    // Null for null results.
    static std::shared_ptr<PLFFTCompareVector> createFromResults(const PLFFTResults* results);
    explicit PLFFTCompareVector(const PLFFTResults& results);

    // 1 for null or identical outlines, falling (below 0 too) as they differ: 1 - rms|a - b|.
    float similiarityToResults(const PLFFTCompareVector* other);
    const std::array<float, kCount>& compareVector() const { return compareVector_; }
    QString compareUID() const;
    void setCompareUID(const QString& uid);

private:
    std::array<float, kCount> compareVector_;
    mutable std::mutex lock_;   // the UID and the cache
    QString compareUID_;
    QHash<QString, float> compareResults_;
};
