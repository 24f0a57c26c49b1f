#pragma once
// A bank of up to 128 band-pass sections (0 dB peak, 0.09 octave) at log-spaced centres from 40 Hz
// to 20 kHz that turns a block into one level per band, level = min(1, (10 g)²) with g the largest
// |filtered sample| over the block's channels, and keeps per band the highest level since a
// display last read it (resetDisplayValues). The display point of band i is spread from 40 Hz to
// half the rate: at 48 kHz the last point lies at 24 kHz while the last band is centred on 20 kHz.
// Bands at or above half the rate stay at 0. A block at another rate redesigns the bands for it,
// keeping the band count. NaN and infinite samples count as 0.
//
// Threads: setPointCount and the analysis calls on one thread at a time, never together (the
// owner sets the bank up before it feeds it); resetDisplayValues and the peak getters from any
// thread (each band's peaks are atomic: a reader may see old and new bands mixed, never a torn
// value). analyseAudioBuffer and the *Into calls take no lock and never allocate; the calls that
// answer lists allocate only the list.
#include <QList>
#include <QPointF>

#include <atomic>
#include <cstdint>

class PLAudioPCMBuffer;

class PLAudioBiquadFilterArray {
public:
    static constexpr int kMaxBands = 128;
    static constexpr int kMaxChannels = 8;
    static constexpr int kDefaultBands = 16;   // a bank never set up takes this many at its first rate

    PLAudioBiquadFilterArray() = default;
    PLAudioBiquadFilterArray(const PLAudioBiquadFilterArray&) = delete;
    PLAudioBiquadFilterArray& operator=(const PLAudioBiquadFilterArray&) = delete;

    // count = n held to 0 … 128; the bands are designed anew for fs and the state is zeroed.
    void setPointCount(int n, double sampleRate);
    int count() const { return count_; }
    double sampleRate() const { return sampleRate_; }

    // Display points (x = display abscissa, y = display peak) of the block; empty for no block or
    // no frames.
    QList<QPointF> resultsForAudioBuffer(const PLAudioPCMBuffer* buffer);
    // The display peaks after the block; count zeros, peaks left as they were, for a block of
    // zeros; empty for no block or no frames.
    QList<float> justValueResultsForAudioBuffer(const PLAudioPCMBuffer* buffer);
    // Peaks and display peaks 0, state zeroed; the display points at the stored rate.
    QList<QPointF> resultsForSilence();
    void resetDisplayValues();
    void resetDelays();
    QList<QPointF> _displayPointsForSampleRate(double sampleRate) const;

    // The work of resultsForAudioBuffer without a list: false for no block or no frames. A block
    // of zeros (or a rate that is not above 0) sets every peak to 0 and keeps the display peaks.
    bool analyseAudioBuffer(const PLAudioPCMBuffer* buffer);
    // Up to capacity display points or display peaks; answers how many were written.
    int displayPointsInto(QPointF* out, int capacity) const;
    int displayPeaksInto(float* out, int capacity) const;

    double peakAtIndex(int i) const;
    double displayPeakAtIndex(int i) const;
    float centreFrequencyAtIndex(int i) const;
    float displayAbscissaAtIndex(int i, double sampleRate) const;

private:
    void zeroPeaks();

    int count_ = 0;
    double sampleRate_ = 0;
    float centres_[kMaxBands] = {};
    double coeffs_[kMaxBands][5] = {};
    // 4 floats per band and channel; zeroed when the channel count changes.
    float delays_[kMaxBands][kMaxChannels][4] = {};
    uint32_t delaysChannelCount_ = 0;
    std::atomic<double> peaks_[kMaxBands] = {};
    std::atomic<double> displayPeaks_[kMaxBands] = {};
};
