// The spectrum element's capture: blocks taken from the ring, formats that arrive late, and what
// it tells of audio coming in.
#include "audio/PLAudioBandLevelsInput.h"

#include "audio/PLAudioDevice.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every channel gets the same sine, starting at phase zero, so folding equal channels to mono is
// expected to keep the amplitude.
std::shared_ptr<PLAudioPCMBuffer> tone(double rate, uint32_t channels, uint32_t frames, double hz, double amplitude)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), frames);
    b->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            b->floatChannelData()[c][i] = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return b;
}

// The device is given 48 kHz stereo before the start, so a matching Capture exists from the first
// buffer. The loop moves only when a test calls threadedCallback, which makes the ticks countable.
struct PLAudioBandLevelsInputTest : ::testing::Test {
    std::shared_ptr<PLAudioDevice> device = std::make_shared<PLAudioDevice>(QStringLiteral("Mic"), QStringLiteral("mic"));
    PLAudioProcessingManager loop;   // ticked by hand
    int arrived = 0;
    std::shared_ptr<PLAudioBandLevelsInput> input;

    void SetUp() override
    {
        device->setMirxName(QStringLiteral("Mic"));
        device->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        input = PLAudioBandLevelsInput::startWithDevice(device, [this] { ++arrived; }, loop);
        ASSERT_TRUE(input);
    }
    void TearDown() override
    {
        input->stop();
        device->prepareToBeDeleted();
    }
    // Hands the buffer straight to the delegate method, so no running device is needed.
    void deliver(const std::shared_ptr<PLAudioPCMBuffer>& b) { input->audioDeviceDidReceiveAudioBuffer(device.get(), *b, nullptr); }
};

} // namespace

TEST_F(PLAudioBandLevelsInputTest, OnlyTheNewestBlockIsAnalysed)
{
    EXPECT_EQ(input->deviceName(), QStringLiteral("Mic"));
    EXPECT_FALSE(input->audioSpectrum());
    PLAudioBiquadFilterArray bands;
    bands.setPointCount(PLAudioBandLevelsInput::kBands, 48000);
    // With 16 bands from 40 Hz to 20 kHz these are about 139 Hz and 5771 Hz, far enough apart for
    // the narrow filters not to mix them.
    const double low = bands.centreFrequencyAtIndex(3), high = bands.centreFrequencyAtIndex(12);

    deliver(tone(48000, 2, 300, low, 0.05));
    EXPECT_FALSE(input->audioSpectrum()) << "fewer than 512 frames";
    // 300 + 724 frames complete two low blocks, and the next 512 make the third, which alone
    // reaches the filters.
    deliver(tone(48000, 2, 724, low, 0.05));   // 1024 of the low tone, then the third block high
    deliver(tone(48000, 2, 512, high, 0.05));
    loop.threadedCallback();
    // The second tick finds the arrival flag already cleared, so three buffers still count as one
    // arrival.
    loop.threadedCallback();
    EXPECT_EQ(arrived, 1);
    const auto levels = input->audioSpectrum();
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), PLAudioBandLevelsInput::kBands);
    // The level is the squared tenfold peak: (10 × 0.05)² = 0.25.
    EXPECT_NEAR((*levels)[12], 0.25, 0.05);
    EXPECT_LT((*levels)[3], 0.01);
    EXPECT_NEAR(input->peakValue(), 0.5, 0.01);
    EXPECT_FALSE(input->audioSpectrum()) << "nothing new";
}

TEST_F(PLAudioBandLevelsInputTest, AFormatArrivingLateIsTakenUpOffTheAudioThread)
{
    const auto mono = tone(44100, 1, 512, 1000, 0.5);
    deliver(mono);   // not the device's format: asked for and dropped
    EXPECT_FALSE(input->audioSpectrum());
    // Builds the 44.1 kHz mono Capture. The dropped buffer never set the arrival flag, so nothing
    // is reported.
    loop.threadedCallback();
    EXPECT_EQ(arrived, 0);
    deliver(mono);
    loop.threadedCallback();
    EXPECT_EQ(arrived, 1);
    const auto levels = input->audioSpectrum();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->size(), PLAudioBandLevelsInput::kBands);

    // TearDown calls stop once more, which also exercises the repeated call.
    input->stop();
    deliver(mono);
    loop.threadedCallback();
    EXPECT_EQ(arrived, 1);
}
