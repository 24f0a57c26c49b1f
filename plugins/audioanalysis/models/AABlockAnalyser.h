#pragma once
// The analysis an audio analysis engine's loop tick does: it drains the 48 kHz mono buffer a block
// of AudioAnalysisEngine::kBlockFrames at a time (NaN and infinities as silence) through the level
// meter, then analyses the newest block at the engine's gain into the "-Wave" and "-FFT" tap rows,
// the FFT and band-filter data sources and the spectrum view's data; with nothing new it republishes
// the level, and once stopped it publishes silence once. The engine owns one and gives it what
// this tick sends to (its taps and level node, taken under its try-lock).
//
// Threads: the loop thread only, except viewData() (lock-free, any thread). Takes no engine lock;
// the filters run under their list's read lock.
#include "audio/LayerAudioMeter.h"
#include "audio/LayerAudioMeterWeights.h"
#include "platform/basics/PLPublished.h"

#include <QList>
#include <QPointF>

#include <cstdint>
#include <memory>

class AAFFTDS;
class AAFilterBank;
class OSCNode;
class PLAudioBiquadFilterArray;
class PLAudioPCMBuffer;
class PLBufferedAVAudioConverter;
class PLFFTResults;
class PLTapSend;

// What one analysed tick leaves for the spectrum view; published whole, never changed after.
struct AAViewData {
    std::shared_ptr<const PLFFTResults> results;   // null for silence
    // The 128-band bank: x the display abscissa in Hz (40 Hz ... half the rate), y the band's
    // display peak 0 ... 1.
    QList<QPointF> displayResults;
    float audioLevel = 0;                          // 0 ... 1
    std::uint64_t serial = 0;                      // rises with every publication
};

// What the analysis asks of its engine on the loop thread.
class AABlockAnalyserHost {
public:
    virtual ~AABlockAnalyserHost() = default;
    // Torn down or restoring a preset: the drain stops and nothing is published.
    virtual bool analysisHalted() const = 0;
    virtual double analysisGain() const = 0;
};

class AABlockAnalyser {
public:
    // Where a tick's results go.
    struct Outputs {
        std::shared_ptr<PLTapSend> raw, fft;
        std::shared_ptr<OSCNode> levelNode;
    };

    // `host`, `fft` and `filters` outlive this (the engine owns them all).
    AABlockAnalyser(AABlockAnalyserHost& host, AAFFTDS& fft, AAFilterBank& filters);
    ~AABlockAnalyser();
    AABlockAnalyser(const AABlockAnalyser&) = delete;
    AABlockAnalyser& operator=(const AABlockAnalyser&) = delete;

    // One tick over what `buffered` holds.
    void analyse(PLBufferedAVAudioConverter& buffered, const Outputs& outputs);
    // Silence on every output, once until something is analysed again.
    void publishSilence(const Outputs& outputs);
    std::shared_ptr<const AAViewData> viewData() const { return viewData_.load(); }
    // Main: the display bank's peaks back to its values (as the engine's filters' are).
    void resetDisplayValues();

    // byte = trunc((s + 1) × 127.5) clamped to 0 ... 255; NaN and infinities as silence (127).
    static void waveformRow(const float* samples, std::uint32_t count, std::uint8_t* into);
    // byte = 0 for v <= 0 (or NaN), else trunc(min(v / 3, 1) × 255).
    static std::uint8_t spectrumByte(double value);

private:
    void _analyseBlock(const PLAudioPCMBuffer& block, const Outputs& outputs);
    void _publishAudioLevel(bool updateView, const Outputs& outputs);
    void _sendAudioLevel(float level, const Outputs& outputs);
    static void _sendSilentFrame(std::uint8_t value, std::uint32_t width, const std::shared_ptr<PLTapSend>& tap);

    AABlockAnalyserHost& host_;
    AAFFTDS& fft_;
    AAFilterBank& filters_;
    LayerAudioMeter levelMeter_;
    PLAudioRoutingMap levelMeterMap_;
    LayerAudioMeterWeights levelMeterWeights_;
    std::shared_ptr<PLAudioPCMBuffer> block_;   // the analysed block, gained in place
    std::shared_ptr<PLAudioBiquadFilterArray> displayFilters_;
    bool publishedSilence_ = true;
    std::uint32_t lastRawTapWidth_ = 0, lastFFTTapWidth_ = 0;
    float lastSentAudioLevel_;
    float lastAudioLevel_ = 0;
    std::uint64_t viewSerial_ = 0;
    PLPublished<const AAViewData> viewData_;
};
