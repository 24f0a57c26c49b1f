/*
 * Drains converted audio block by block into a level meter, then turns the newest block into tap
 * rows, data-source values and a snapshot for the view. analyse copies each block into block_,
 * publishes the level, and only then applies gain to that same buffer for the spectrum and the
 * filters. Rows and view data go out as they are made, while the level is sent only when it
 * changes. publishedSilence_ links the ticks: a block clears it, and publishSilence sets it so
 * that silence goes out once.
 */
#include "plugins/audioanalysis/models/AABlockAnalyser.h"

#include "plugins/audioanalysis/models/AAFFTDS.h"
#include "plugins/audioanalysis/models/AADispatch.h"
#include "plugins/audioanalysis/models/AAFilterBank.h"
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "audio/PLAudioBiquadFilterArray.h"
#include "audio/PLAudioDeviceTapController.h"
#include "audio/PLAudioFFT.h"
#include "control/routing/PLTapSend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr std::uint32_t kMonoTag = PLChannelLayoutTag::Mono;   // 6553601
constexpr std::uint32_t kBlockFrames = AudioAnalysisEngine::kBlockFrames;
constexpr double kAnalysisRate = AudioAnalysisEngine::kAnalysisRate;
} // namespace

// The last sent level starts as NaN, meaning nothing sent yet, so the first level goes out even if
// it is 0.
AABlockAnalyser::AABlockAnalyser(AABlockAnalyserHost& host, AAFFTDS& fft, AAFilterBank& filters)
    : host_(host), fft_(fft), filters_(filters), lastSentAudioLevel_(std::numeric_limits<float>::quiet_NaN())
{
    levelMeterMap_.mixChannelCount = 1;
    for (auto& d : levelMeterMap_.destChannels)
        d = 0;
    LayerAudioMeterWeightsMake(&levelMeterWeights_, kMonoTag, 1);
    block_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kAnalysisRate, 1), kBlockFrames);
    displayFilters_ = std::make_shared<PLAudioBiquadFilterArray>();
    displayFilters_->setPointCount(AudioAnalysisEngine::kDisplayBands, kAnalysisRate);
    // An empty result is published at once, so viewData() has an object to return before the first
    // tick.
    viewData_.publish(std::make_shared<const AAViewData>());
}

AABlockAnalyser::~AABlockAnalyser() = default;

void AABlockAnalyser::resetDisplayValues()
{
    displayFilters_->resetDisplayValues();
}

void AABlockAnalyser::analyse(PLBufferedAVAudioConverter& buffered, const Outputs& outputs)
{
    if (!block_)
        return;
    bool got = false;
    // With two and a half blocks waiting, both whole blocks are metered, only the second is
    // analysed, and the half stays for a later tick.
    while (buffered.numberOfAvailableOutputFrames() >= kBlockFrames) {
        const PLAudioPCMBuffer* out = buffered.getOutputAudioBufferWithFrameCount(kBlockFrames);
        if (!out)
            break;
        float* dst = block_->floatChannelData()[0];
        const float* src = out->floatChannelData()[0];
        // The copy also leaves the converter's buffer untouched when gain is applied in place
        // later.
        for (std::uint32_t i = 0; i < kBlockFrames; ++i)
            dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;   // NaN and infinities are silence
        block_->setFrameLength(kBlockFrames);
        // Metered before gain, because readLevels is given the gain separately; metering gained
        // samples would count it twice.
        levelMeter_.ioMeasureBuffer(block_.get(), &levelMeterMap_, &levelMeterWeights_);
        got = true;
        if (host_.analysisHalted())
            break;
    }
    if (host_.analysisHalted())
        return;
    if (!got) {
        // The flag starts true, so ticks without a block send no level until a first block has
        // arrived.
        if (!publishedSilence_)
            _publishAudioLevel(true, outputs);
        return;
    }
    publishedSilence_ = false;
    // The level comes first because _analyseBlock copies lastAudioLevel_ into the view data.
    _publishAudioLevel(false, outputs);
    _analyseBlock(*block_, outputs);
}

void AABlockAnalyser::_analyseBlock(const PLAudioPCMBuffer& block, const Outputs& outputs)
{
    const float g = float(host_.analysisGain());
    // block is the same buffer as block_, so the rows, the FFT and the filters below all see
    // gained samples.
    PLAudioPCMBufferAdjustVolume(*block_, g, g);
    const std::uint32_t n = block.frameLength();
    const float* samples = block.floatChannelData()[0];
    std::uint8_t row[kBlockFrames];
    waveformRow(samples, n, row);
    PLAudioDeviceTapController::publishRow(outputs.raw, row, n);
    // Remembered so that a later silent row has the width of the last real one.
    lastRawTapWidth_ = n;

    std::shared_ptr<PLFFTResults> results;
    if (n > 0)
        results = fft_.processFloatsWithFFT(samples, n, kAnalysisRate);
    if (results) {
        const QList<QPointF> points = results->resultsArray;
        // The cap keeps the spectrum inside row, which holds kBlockFrames bytes.
        const std::uint32_t width = std::uint32_t(std::min<qsizetype>(points.size(), kBlockFrames));
        for (std::uint32_t i = 0; i < width; ++i)
            row[i] = spectrumByte(points.at(i).y());
        PLAudioDeviceTapController::publishRow(outputs.fft, row, width);
        lastFFTTapWidth_ = width;
    }
    {
        // Each filter gets the same block rather than the previous filter's output. The returned
        // buffer is ignored, as the filter publishes its own peak.
        auto rg = filters_.array().readGuard();
        for (const auto& f : filters_.array().array())
            f->processedAudioBuffer(&block);
    }
    auto view = std::make_shared<AAViewData>();
    view->results = results;
    view->displayResults = displayFilters_->resultsForAudioBuffer(&block);
    view->audioLevel = lastAudioLevel_;
    view->serial = ++viewSerial_;
    viewData_.publish(std::move(view));
    fft_.updatePublishedDataSourceValuesWithResults(results);
}

void AABlockAnalyser::_publishAudioLevel(bool updateView, const Outputs& outputs)
{
    float gained[3] = {0, 0, 0};
    levelMeter_.readLevels(nullptr, host_.analysisGain(), std::numeric_limits<double>::infinity(), gained);
    lastAudioLevel_ = std::isfinite(gained[2]) ? gained[2] : 0.0f;
    if (updateView) {
        const auto old = viewData_.load();
        // Published data is const and may still be held by a reader, so the level goes into a copy
        // that keeps the last spectrum.
        auto view = std::make_shared<AAViewData>(old ? *old : AAViewData());
        view->audioLevel = lastAudioLevel_;
        view->serial = ++viewSerial_;
        viewData_.publish(std::move(view));
    }
    _sendAudioLevel(lastAudioLevel_, outputs);
}

void AABlockAnalyser::_sendAudioLevel(float level, const Outputs& outputs)
{
    // An unchanged level isn't sent again.
    if (!std::isnan(lastSentAudioLevel_) && level == lastSentAudioLevel_)
        return;
    lastSentAudioLevel_ = level;
    AADispatchFloat(outputs.levelNode, level);
}

void AABlockAnalyser::publishSilence(const Outputs& outputs)
{
    if (publishedSilence_)
        return;
    publishedSilence_ = true;
    for (const auto& f : filters_.filters())
        f->publishSilence();
    fft_.publishSilence();
    levelMeter_.restartReading();
    lastAudioLevel_ = 0;
    _sendAudioLevel(0.0f, outputs);
    auto view = std::make_shared<AAViewData>();
    view->displayResults = displayFilters_->resultsForSilence();
    view->serial = ++viewSerial_;
    viewData_.publish(std::move(view));
    // 127 and 0 are what waveformRow and spectrumByte give for a zero sample and a zero magnitude.
    // A tap that has had no row yet has width 0 and gets none.
    _sendSilentFrame(127, lastRawTapWidth_, outputs.raw);
    _sendSilentFrame(0, lastFFTTapWidth_, outputs.fft);
}

void AABlockAnalyser::_sendSilentFrame(std::uint8_t value, std::uint32_t width, const std::shared_ptr<PLTapSend>& tap)
{
    if (!tap || width == 0)
        return;
    std::vector<std::uint8_t> row(width, value);
    PLAudioDeviceTapController::publishRow(tap, row.data(), width);
}

void AABlockAnalyser::waveformRow(const float* samples, std::uint32_t count, std::uint8_t* into)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const float s = samples[i];
        // -1 gives 0, 0 gives 127 and 1 gives 255. A sample of 2 gives 382.5 and is clamped before
        // the cast, which would be undefined for a value out of range.
        const float v = std::isfinite(s) ? (s + 1.0f) * 127.5f : 127.5f;
        into[i] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));   // truncation toward zero, never wrapped
    }
}

std::uint8_t AABlockAnalyser::spectrumByte(double value)
{
    // Written as a negated test so that NaN also returns 0.
    if (!(value > 0))
        return 0;
    // 1.5 gives 0.5 * 255, truncated to 127; 3 and above give 255.
    return std::uint8_t(std::min(value / 3.0, 1.0) * 255.0);
}
