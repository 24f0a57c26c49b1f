/*
 * Drives a band filter data source by hand and checks what it holds and what it publishes at its
 * address. Blocks go in through processedAudioBuffer, control values through the four receivers,
 * and settings through snapshots. Results are read back from the getters and from a recorder on
 * the same address. Several tests build on the state left by their earlier steps, so the order
 * inside a test matters.
 */
#include "plugins/audioanalysis/models/AABiquadDS.h"

#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include "control/routing/FloatNodeReceiver.h"

#include <gtest/gtest.h>

#include <limits>

using namespace aatest;

namespace {

// One filter under an address of its own, so tests don't share nodes. Members are set up in the
// order declared: the address must come first, since the recorder and the filter both use it, and
// the recorder is there before the filter can publish. The destructor tears the filter down even
// when an ASSERT leaves the test early.
struct Filter {
    QString address = QStringLiteral("/") + uniqueName("Bands") + "/Filter 1";
    std::shared_ptr<ValueRecorder> published = ValueRecorder::at(address);
    std::shared_ptr<AABiquadDS> ds =
        AABiquadDS::createWithNode(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true));
    ~Filter()
    {
        if (ds)
            ds->prepareToBeDeleted();
    }
};

// A constant block: the filter does not pass DC, so tests of the peak shaping use a tone at the
// centre, where the band-pass has 0 dB.
std::shared_ptr<PLAudioPCMBuffer> toneAtCentre(double amplitude) { return sineBlock(1000, amplitude); }

} // namespace

TEST(AABiquadDS, NewFilterDefaultsAndReceiverMappings)
{
    Filter f;
    ASSERT_TRUE(f.ds);
    EXPECT_EQ(f.ds->mode(), 2);
    EXPECT_EQ(f.ds->frequency(), 1000.0f);
    EXPECT_EQ(f.ds->width(), 0.5f);
    EXPECT_EQ(f.ds->gain(), 1.0f);
    EXPECT_FLOAT_EQ(f.ds->smoothing(), 0.6f);
    EXPECT_EQ(AABiquadDS::createWithNode(nullptr), nullptr);

    // One normalised control value and the setting it should give. Width and gain scale linearly
    // by 4 (0.25 gives width 1.0, 0.5 gives gain 2.0), smoothing is taken as it is, and frequency
    // runs logarithmically from 20 to 20000 Hz.
    struct Case {
        int receiver;
        double x;
        float frequency, width, gain, smoothing;
    };
    // -1 keeps the value.
    const Case cases[] = {
        {0, 0.5, 632.456f, -1, -1, -1},   // 10^(1.5 + log10 20)
        {0, 0.0, 20.0f, -1, -1, -1},
        {0, 1.0, 20000.0f, -1, -1, -1},
        {1, 1.0, -1, 4.0f, -1, -1},
        {1, 0.25, -1, 1.0f, -1, -1},
        {2, 0.5, -1, -1, 2.0f, -1},
        {3, 0.3, -1, -1, -1, 0.3f},
    };
    for (const Case& c : cases) {
        // The order here gives the receiver numbers used in the table: 0 frequency, 1 width, 2
        // gain, 3 smoothing.
        const std::shared_ptr<FloatNodeReceiver> receivers[4] = {f.ds->frequencyReceiver(), f.ds->widthReceiver(),
                                                                 f.ds->gainReceiver(), f.ds->smoothingReceiver()};
        f.ds->floatReceiverValueReceived(receivers[c.receiver].get(), c.x);
        SCOPED_TRACE(testing::Message() << "receiver " << c.receiver << " at " << c.x);
        // A negative expectation means this row doesn't check that setting; the filter is shared
        // by all rows and keeps earlier values.
        if (c.frequency >= 0) {
            EXPECT_NEAR(f.ds->frequency(), c.frequency, 0.05f);
        }
        if (c.width >= 0) {
            EXPECT_FLOAT_EQ(f.ds->width(), c.width);
        }
        if (c.gain >= 0) {
            EXPECT_FLOAT_EQ(f.ds->gain(), c.gain);
        }
        if (c.smoothing >= 0) {
            EXPECT_FLOAT_EQ(f.ds->smoothing(), c.smoothing);
        }
    }
}

// p = (5A)² × gain clamped to 1, rising at once and falling by (1 - s) per block.
TEST(AABiquadDS, PeakRisesAtOnceAndFallsSmoothly)
{
    Filter f;
    f.ds->setWidth(2.0f);
    struct Step {
        float smoothing, gain;
        double amplitude;
        float expected;
    };
    // The band-pass settles over a few blocks: each case runs its block three times and checks the
    // last value.
    const Step steps[] = {
        {0.0f, 1.0f, 0.5, 1.0f},     // 5A ≥ 1: full
        {0.0f, 0.0f, 0.5, 0.0f},     // gain 0: nothing
        {0.0f, 1.0f, 0.1, 0.25f},    // (5 × 0.1)² follows exactly without smoothing
    };
    // The order of the steps counts: the first drives the display peak to 1, which is checked
    // further down, and the last leaves the peak at 0.25, where the falling part starts. For
    // amplitude 0.5 the raw value is (5 × 0.5)² = 6.25, clamped to 1.
    for (const Step& s : steps) {
        f.ds->setSmoothing(s.smoothing);
        f.ds->setGain(s.gain);
        const auto block = toneAtCentre(s.amplitude);
        for (int i = 0; i < 3; ++i)
            f.ds->processedAudioBuffer(block.get());
        SCOPED_TRACE(testing::Message() << "amplitude " << s.amplitude << " gain " << s.gain);
        EXPECT_NEAR(f.ds->peak(), s.expected, 0.02f);
        EXPECT_NEAR(f.published->last(), s.expected, 0.02f);
    }
    // From 0.25, with smoothing 0.5, a silent-band block (near-silence passes unfiltered: peak of
    // the raw block 0) falls to half.
    f.ds->setSmoothing(0.5f);
    // Read back instead of assuming 0.25, as the steps above allow an error of 0.02 while the fall
    // is checked to 0.0001. From 0.25 the next value is 0.125.
    const float before = f.ds->peak();
    f.ds->processedAudioBuffer(sineBlock(1000, 0.0).get());
    EXPECT_NEAR(f.ds->peak(), before * 0.5f, 1e-4f);
    // Smoothing 1 acts as 0.9999: it still falls.
    f.ds->setSmoothing(1.0f);
    const float held = f.ds->peak();
    f.ds->processedAudioBuffer(sineBlock(1000, 0.0).get());
    EXPECT_LT(f.ds->peak(), held);
    // The display peak still shows the full level of the first step, although the peak itself has
    // dropped to about an eighth.
    EXPECT_GE(f.ds->displayPeak(), 1.0f - 0.02f);
    // Silence resets both peaks at once, with no smoothing, and publishes the 0.
    f.ds->publishSilence();
    EXPECT_EQ(f.ds->peak(), 0.0f);
    EXPECT_EQ(f.ds->displayPeak(), 0.0f);
    EXPECT_EQ(f.published->last(), 0.0f);
}

// Outside values are held inside the filter's ranges; NaN and wrong types are refused.
TEST(AABiquadDS, SnapshotRoundTripAndClamping)
{
    // All four values differ from the defaults of a new filter, so a setting that was not loaded
    // would show.
    Filter f;
    f.ds->setFrequency(440.0f);
    f.ds->setWidth(1.25f);
    f.ds->setGain(2.0f);
    f.ds->setSmoothing(0.2f);
    const QVariantMap saved = f.ds->createSnapshot();
    // The node name is the last part of the address, not the whole path.
    EXPECT_EQ(saved.value("nodeName").toString(), "Filter 1");
    EXPECT_FALSE(saved.contains("frequencyReceiver"));

    Filter g;
    g.ds->loadSnapshot(saved);
    EXPECT_EQ(g.ds->createSnapshot().value("frequency"), saved.value("frequency"));
    EXPECT_EQ(g.ds->createSnapshot().value("width"), saved.value("width"));
    EXPECT_EQ(g.ds->createSnapshot().value("gain"), saved.value("gain"));
    EXPECT_EQ(g.ds->createSnapshot().value("smoothing"), saved.value("smoothing"));

    struct Case {
        const char* key;
        QVariant value;
        float expected;
    };
    // The rows rest on the saved settings: a refused value must leave those in place, so NaN gives
    // gain 2.0 and the text gives smoothing 0.2, not the 0 a failed conversion would yield. A gain
    // of -3 is a valid number and is held at 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"frequency", 0.0, AABiquadDS::kMinFrequency},
        {"frequency", 1e9, AABiquadDS::kMaxFrequency},
        {"width", 0.0, AABiquadDS::kMinWidth},
        {"width", 100.0, AABiquadDS::kMaxWidth},
        {"gain", nan, 2.0f},
        {"gain", -3.0, 0.0f},
        {"smoothing", QStringLiteral("soft"), 0.2f},
    };
    for (const Case& c : cases) {
        // A new filter for each row, loaded with the full snapshot and then with a map of one key,
        // so no row sees the value of another.
        Filter h;
        h.ds->loadSnapshot(saved);
        h.ds->loadSnapshot({{QLatin1String(c.key), c.value}});
        SCOPED_TRACE(c.key);
        EXPECT_FLOAT_EQ(h.ds->createSnapshot().value(QLatin1String(c.key)).toFloat(), c.expected);
    }
}

TEST(AABiquadDS, SnapshotNodeNameRenamesAndTeardownRemovesTheNode)
{
    Filter f;
    // Cuts off the last part of the address, leaving the parent under which the renamed node must
    // stay.
    const QString parent = f.address.section('/', 0, -2);
    f.ds->loadSnapshot({{"nodeName", "Kick"}});
    EXPECT_EQ(f.ds->biquadNode()->fullName(), parent + "/Kick");
    // The destructor of Filter calls this a second time, so teardown has to stand being repeated.
    f.ds->prepareToBeDeleted();
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(parent + "/Kick"), nullptr);
    // A filter that has been torn down gives no buffer back, even for a block with signal.
    EXPECT_EQ(f.ds->processedAudioBuffer(toneAtCentre(0.5).get()), nullptr);
}
