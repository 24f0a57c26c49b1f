#pragma once
// The spectrum of a block of samples as points for display: for the lower quarter of the bins
// (up to a quarter of the sample rate, DC left out), x = the bin's frequency in Hz and y = its
// amplitude (a full-scale sine reads about 1; Hann window) times log10 of its frequency, which
// lifts the highs the way the ear hears them. The FFT is set up on the first block and again when
// the block size changes.
// One thread at a time.
#include <QList>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <vector>

class DSPFFTSetup;
class DSPSignalData;

struct PLFFTResults {
    QList<QPointF> resultsArray;
};

class PLAudioFFT {
public:
    PLAudioFFT();
    ~PLAudioFFT();
    PLAudioFFT(const PLAudioFFT&) = delete;
    PLAudioFFT& operator=(const PLAudioFFT&) = delete;

    // Null for no data, fewer than 8 samples or no sample rate. Uses the largest power of two of
    // samples the block has.
    std::shared_ptr<PLFFTResults> processSignalDataWithFFT(const std::shared_ptr<DSPSignalData>& data);

private:
    std::unique_ptr<DSPFFTSetup> setup_;
    std::vector<float> window_;
};
