/*
 * Runs tones through the FFT data source and checks the three values it publishes for each
 * spectrum: peak frequency, energy and novelty. A block is first turned into a spectrum by
 * processFloatsWithFFT and then handed to updatePublishedDataSourceValuesWithResults, which
 * publishes and extends the history. Energy and novelty depend on earlier spectra, so the number
 * and order of blocks decide the expected values. The last test checks the outline comparison
 * directly.
 */
#include "plugins/audioanalysis/models/AAFFTDS.h"
#include "plugins/audioanalysis/models/PLFFTCompareVector.h"

#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include <gtest/gtest.h>

using namespace aatest;

namespace {

// Three recorders under a root unique to the test, and a data source built on the nodes at the
// same addresses, so what it publishes lands in the recorders. The order of the nodes in make() is
// frequency, magnitude, delta.
struct FFTNodes {
    QString root = QStringLiteral("/") + uniqueName("FFT");
    std::shared_ptr<ValueRecorder> freq = ValueRecorder::at(root + "/Peak Frequency");
    std::shared_ptr<ValueRecorder> mag = ValueRecorder::at(root + "/Peak Frequency Magnitude");
    std::shared_ptr<ValueRecorder> delta = ValueRecorder::at(root + "/FFT Delta");
    std::shared_ptr<OSCNode> node(const char* leaf) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(root + "/" + leaf);
    }
    std::unique_ptr<AAFFTDS> make() const
    {
        return std::make_unique<AAFFTDS>(node("Peak Frequency"), node("Peak Frequency Magnitude"), node("FFT Delta"));
    }
};

} // namespace

// A 1 kHz tone publishes its peak as a fraction of the Nyquist frequency, the running energy, and
// no novelty until three spectra are there.
TEST(AAFFTDS, ToneGivesPeakFrequencyEnergyAndDelta)
{
    FFTNodes n;
    auto fft = n.make();
    const auto block = sineBlock(1000, 0.5);
    for (int i = 0; i < 3; ++i)
        fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(block->floatChannelData()[0], 1024, 48000));
    // Equal values count too: the same block three times gives three entries.
    ASSERT_EQ(n.freq->count(), 3u);
    // 1000 ÷ 24000 is about 0.0417. One bin of 1024 samples at 48 kHz is 46.875 Hz, or 0.00195 of
    // the Nyquist frequency, so the tolerance is about one bin.
    EXPECT_NEAR(n.freq->last(), 1000.0 / 24000.0, 0.002);
    // 0.5 × previous + 2.5 × 0.5, three times from 0.
    const std::vector<float> energies = {1.25f, 1.875f, 2.1875f};
    // 1.25, then 0.625 + 1.25, then 0.9375 + 1.25. These are all exact in binary, so they can be
    // compared without a tolerance.
    EXPECT_EQ(n.mag->values(), energies);
    const auto deltas = n.delta->values();
    EXPECT_EQ(deltas[0], 0.0f);
    EXPECT_EQ(deltas[1], 0.0f);
    EXPECT_TRUE(std::isfinite(deltas[2]));

    // Silence: everything 0, energy and history start over.
    fft->publishSilence();
    EXPECT_EQ(n.freq->last(), 0.0f);
    EXPECT_EQ(n.mag->last(), 0.0f);
    EXPECT_EQ(n.delta->last(), 0.0f);
    EXPECT_EQ(fft->historyCount(), 0);
    fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(block->floatChannelData()[0], 1024, 48000));
    // Back to the first value of the series; had the energy survived the silence, this would be
    // 0.5 × 2.1875 + 1.25 = 2.34375.
    EXPECT_EQ(n.mag->last(), 1.25f);
    fft->prepareToBeDeleted();
}

TEST(AAFFTDS, HistoryKeepsTheNewest86)
{
    FFTNodes n;
    auto fft = n.make();
    const auto block = sineBlock(440, 0.3);
    // One more than the history holds, so the oldest spectrum has to give way.
    for (int i = 0; i < 87; ++i)
        fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(block->floatChannelData()[0], 1024, 48000));
    EXPECT_EQ(fft->historyCount(), 86);
    fft->prepareToBeDeleted();
    // Torn down: nothing more is published.
    const size_t before = n.freq->count();
    fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(block->floatChannelData()[0], 1024, 48000));
    EXPECT_EQ(n.freq->count(), before);
}

// A steady tone has no novelty; a change of tone after it gives some.
TEST(AAFFTDS, DeltaRisesWhenTheSpectrumChanges)
{
    FFTNodes n;
    auto fft = n.make();
    const auto low = sineBlock(500, 0.5), high = sineBlock(9000, 0.5);
    for (int i = 0; i < 20; ++i)
        fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(low->floatChannelData()[0], 1024, 48000));
    const float steady = n.delta->last();
    fft->updatePublishedDataSourceValuesWithResults(fft->processFloatsWithFFT(high->floatChannelData()[0], 1024, 48000));
    const float changed = n.delta->last();
    // Exactly 0, since the same samples give the same spectrum every time.
    EXPECT_EQ(steady, 0.0f);
    EXPECT_TRUE(std::isfinite(changed));
    // Only the size of the change is checked; its sign is left open.
    EXPECT_GT(std::fabs(changed), 0.01f);
    fft->prepareToBeDeleted();
}

TEST(PLFFTCompareVector, SimilarityOfNothingIsOneAndOfItselfOne)
{
    PLAudioFFT fft;
    const auto block = sineBlock(2000, 0.8);
    const auto a = PLFFTCompareVector::createFromResults(fft.processFloatsWithFFT(block->floatChannelData()[0], 1024, 48000).get());
    const auto silent = sineBlock(2000, 0.0);
    const auto b = PLFFTCompareVector::createFromResults(fft.processFloatsWithFFT(silent->floatChannelData()[0], 1024, 48000).get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PLFFTCompareVector::createFromResults(nullptr), nullptr);
    EXPECT_EQ(a->similiarityToResults(nullptr), 1.0f);
    // Here the other UID is its own, and every band difference is 0, so the result is 1 - 0.
    EXPECT_FLOAT_EQ(a->similiarityToResults(a.get()), 1.0f);
    const float s = a->similiarityToResults(b.get());
    EXPECT_LT(s, 1.0f);
    // All-zero spectrum: each value is -1 ÷ 8 (32 bands of 8 bins at 1024 samples).
    for (float v : b->compareVector())
        EXPECT_FLOAT_EQ(v, -0.125f);
    // Cached by the other's UID: a new UID is a new comparison.
    EXPECT_EQ(a->similiarityToResults(b.get()), s);
}
