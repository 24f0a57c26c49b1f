/*
 * Checks that a device's tap controller gives the device two named taps, listens to the device
 * only while a tap has a receiver, and turns audio into rows of bytes. Tap names are shared
 * between controllers, so each test has to delete its taps before another can reuse the names. The
 * fixture's loop is never ticked, so no row travels from device to tap here; the row conversion
 * and the FFT are called directly instead. The last test gets its controller through the installed
 * seam, by listing a device with the manager.
 */
#include "audio/PLAudioDeviceTapController.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioFFT.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "libs/dsp/DSPSignalData.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct DeviceTapControllerFixture : ::testing::Test {
    std::shared_ptr<PLAudioDevice> device = std::make_shared<PLAudioDevice>(QStringLiteral("Mic 1"), QStringLiteral("mic-1"));
    PLAudioProcessingManager loop;   // not started: nobody ticks it here
    // Declared after loop, so the fixture releases the controller before the loop it was given by
    // raw pointer is destroyed.
    std::shared_ptr<PLAudioDeviceTapController> controller;
    void SetUp() override
    {
        controller = PLAudioDeviceTapController::create(device, QStringLiteral("Mic 1"), QString(), 3, QImage(),
                                                        QStringLiteral("tip"), &loop);
    }
    void TearDown() override
    {
        // The controller goes first because it may still be listening to the device. This also
        // frees the names "Mic 1-Wave" and "Mic 1-FFT" for the next SetUp. One test has already
        // deleted the controller by now, so a repeated call has to be harmless.
        controller->prepareToBeDeleted();
        device->prepareToBeDeleted();
    }
};

} // namespace

TEST_F(DeviceTapControllerFixture, TapsAreNamedAfterTheDevice)
{
    struct Case {
        std::shared_ptr<PLTapSend> tap;
        const char* name;
        qint64 type;
    };
    const Case cases[] = {{controller->rawTap(), "Mic 1-Wave", 8192}, {controller->fftTap(), "Mic 1-FFT", 16384}};
    for (const Case& c : cases) {
        ASSERT_NE(c.tap, nullptr) << c.name;
        EXPECT_EQ(c.tap->name(), QLatin1String(c.name));
        EXPECT_EQ(c.tap->type(), c.type);
        EXPECT_EQ(c.tap->toolTipString(), QStringLiteral("tip"));
    }
    const auto raw = controller->rawTap();
    controller->updateTapsToBaseName(QStringLiteral("Mic 2"), QStringLiteral("Inputs"), 1, QImage(), QStringLiteral("t2"));
    EXPECT_EQ(controller->rawTap(), raw);   // renamed, not remade
    EXPECT_EQ(raw->name(), QStringLiteral("Mic 2-Wave"));
    EXPECT_EQ(raw->subgroupTitle(), QStringLiteral("Inputs"));
    controller->updateTapsToolTip(QStringLiteral("t3"));
    EXPECT_EQ(controller->fftTap()->toolTipString(), QStringLiteral("t3"));
}

TEST_F(DeviceTapControllerFixture, ATakenNameLeavesThatTapOut)
{
    // Takes only the FFT name. The rename below can then succeed for the waveform tap and fail for
    // the other, which shows that the two are handled separately.
    auto other = PLTapSend::create(QStringLiteral("Mic 3-FFT"), 16384);
    ASSERT_NE(other, nullptr);
    controller->updateTapsToBaseName(QStringLiteral("Mic 3"), QString(), 1, QImage(), QString());
    EXPECT_EQ(controller->rawTap()->name(), QStringLiteral("Mic 3-Wave"));
    EXPECT_EQ(controller->fftTap(), nullptr);   // could not be renamed: dropped

    auto device2 = std::make_shared<PLAudioDevice>(QStringLiteral("Mic 3"), QStringLiteral("mic-3"));
    auto second = PLAudioDeviceTapController::create(device2, QStringLiteral("Mic 3"), QString(), 1, QImage(), QString(), &loop);
    EXPECT_EQ(second->rawTap(), nullptr);   // both names taken: not made
    EXPECT_EQ(second->fftTap(), nullptr);
    second->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST_F(DeviceTapControllerFixture, ReceiversStartAndStopTheDevicesInput)
{
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(device->totalInputs(), 0u);
    struct Step {
        const char* what;
        const char* tapName;   // a receiver comes for it; null: the last receiver leaves
        bool running;
    };
    const Step steps[] = {
        {"a waveform receiver", "Mic 1-Wave", true},
        {"and a spectrum receiver", "Mic 1-FFT", true},
        {"one leaves", nullptr, true},
        {"the last leaves", nullptr, false},
    };
    QList<std::shared_ptr<PLTapReceive>> receivers;
    for (const Step& s : steps) {
        if (s.tapName) {
            receivers.append(PLTapReceive::create(QLatin1String(s.tapName)));
        } else {
            receivers.takeFirst()->prepareToBeDeleted();
        }
        EXPECT_EQ(controller->running(), s.running) << s.what;
        // The count is 1 even with receivers on both taps: the controller joins the device once
        // for the pair.
        EXPECT_EQ(device->totalInputs(), s.running ? 1u : 0u) << s.what;
    }

    // A deleted controller lets go of the device even with receivers.
    receivers.append(PLTapReceive::create(QStringLiteral("Mic 1-Wave")));
    EXPECT_EQ(device->totalInputs(), 1u);
    controller->prepareToBeDeleted();
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(device->totalInputs(), 0u);
    for (const auto& r : receivers)
        r->prepareToBeDeleted();
}

TEST(PLAudioDeviceTapControllerRows, WaveformAndSpectrumBytes)
{
    // The chain maps a sample s to (s + 1) × 127.5; rows round it to a byte.
    struct Case {
        float sample;
        uint8_t byte;
    };
    // 0.5 becomes 191.25 and rounds to 191, and 0 becomes 127.5 and rounds up to 128. 2 becomes
    // 382.5 and -3 becomes -255, so both must be clamped to fit a byte.
    const Case cases[] = {{0.f, 128}, {1.f, 255}, {-1.f, 0}, {0.5f, 191}, {2.f, 255}, {-3.f, 0}};
    for (const Case& c : cases) {
        const float shifted = (c.sample + 1.f) * 127.5f;
        // 7 is none of the expected bytes, so a row that was never written fails the check.
        uint8_t b = 7;
        PLAudioDeviceTapController::waveformRow(&shifted, 1, &b);
        EXPECT_EQ(b, c.byte) << c.sample;
    }
    PLFFTResults results;
    // A height of 3 fills the byte. 1.5 lands on 127.5 and is cut to 127, unlike the waveform
    // rows, which round up; 9 and -1 are clamped, and NaN must come out as 0.
    results.resultsArray = {{10, 0}, {20, 1.5}, {30, 3}, {40, 9}, {50, -1}, {60, std::nan("")}};
    uint8_t row[6];
    PLAudioDeviceTapController::spectrumRow(results, row);
    const uint8_t expected[6] = {0, 127, 255, 255, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(row[i], expected[i]) << i;
}

TEST(PLAudioFFT, ASineShowsAtItsBin)
{
    PLAudioFFT fft;
    EXPECT_EQ(fft.processSignalDataWithFFT(nullptr), nullptr);
    auto data = DSPSignalData::createWithCapacity(1024);
    data->setFrameLength(1024);
    data->setSampleRate(48000);
    // On an exact bin the windowed sine spills only into the neighbouring bins, so a far bin can
    // be tested against almost zero.
    const double freq = 48000.0 / 1024 * 32;   // exactly bin 32: 1500 Hz
    for (int i = 0; i < 1024; ++i)
        data->data()[i] = float(std::sin(2 * M_PI * freq * i / 48000));
    const auto results = fft.processSignalDataWithFFT(data);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->resultsArray.size(), 256);
    const QPointF peak = results->resultsArray[31];   // bins start at 1
    EXPECT_DOUBLE_EQ(peak.x(), freq);
    EXPECT_NEAR(peak.y(), std::log10(freq), 0.01);   // amplitude 1 times log10 of the frequency
    EXPECT_LT(results->resultsArray[100].y(), 0.01);
}

TEST(PLAudioDeviceTapControllerSeam, ListedInputsGetTheirTaps)
{
    PLAudioDeviceTapController::installDeviceTapsSeam();
    auto device = std::make_shared<PLAudioDevice>(QStringLiteral("Seam Mic"), QStringLiteral("seam-mic"));
    device->setMirxName(QStringLiteral("Seam Mic"));
    device->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    auto& manager = PLAudioManager::defaultManager();
    manager.addInputDevice(device);
    EXPECT_NE(std::dynamic_pointer_cast<PLAudioDeviceTapController>(device->tapController()), nullptr);
    EXPECT_NE(PLTapSend::findTapNamed(QStringLiteral("Seam Mic-Wave")), nullptr);
    EXPECT_NE(PLTapSend::findTapNamed(QStringLiteral("Seam Mic-FFT")), nullptr);
    // The default manager outlives the test, so the device has to be taken out of its list by
    // hand.
    manager.removeDevice(device);
    device->prepareToBeDeleted();
    EXPECT_EQ(PLTapSend::findTapNamed(QStringLiteral("Seam Mic-Wave")), nullptr);
    // The seam is global; left set, it would give real taps to devices made by later tests in this
    // process.
    PLAudioDeviceTapsSeams::makeDeviceTaps.reset();
}
