#include "audio/PLAudioDeviceLevelMeter.h"

#include "audio/tests/LiveInputTestDevices.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <thread>

namespace {

struct MeterFixture : ::testing::Test {
    void TearDown() override { meter->prepareToBeDeleted(); }

    // Reads a little later than the previous read.
    std::array<float, 3> read(double advance = 0.01)
    {
        now += advance;
        std::array<float, 3> levels{-1, -1, -1};
        meter->readLevels(levels.data());
        return levels;
    }
    // A buffer that requests the converter, then buffers measured through it.
    void prime(FakeInputDevice& device, const TestSample& sample = TestChannelLevel)
    {
        device.push(256, sample);
        meter->waitForPendingBuilds();
        read();   // baseline
        device.push(256, sample);
    }

    double now = 100;
    std::shared_ptr<PLAudioDeviceLevelMeter> meter = PLAudioDeviceLevelMeter::create([this] { return now; });
};

TEST_F(MeterFixture, MeasuresTheDeviceFoldedToStereo)
{
    struct Case {
        const char* name;
        uint32_t channels;
        uint64_t channelCount;
    };
    const Case cases[] = {{"mono", 1, 1}, {"stereo", 2, 2}, {"six discrete", 6, 2}};
    for (const Case& c : cases) {
        auto device = std::make_shared<FakeInputDevice>(QString::fromLatin1(c.name), QStringLiteral("dlm:%1").arg(c.name), c.channels);
        RegisteredDevice reg(device);
        meter->useDeviceWithUID(device->deviceUID(), device->deviceName());
        EXPECT_EQ(meter->deviceUID(), device->deviceUID()) << c.name;
        EXPECT_EQ(meter->channelCount(), 0u) << c.name << ": nothing arrived yet";
        prime(*device, [](uint32_t, uint64_t f) { return f % 2 ? 0.5f : -0.5f; });
        EXPECT_EQ(meter->channelCount(), c.channelCount) << c.name;
        const auto levels = read();
        EXPECT_GT(levels[0], 0.5f) << c.name;
        EXPECT_FLOAT_EQ(levels[0], levels[1]) << c.name;
        EXPECT_GT(levels[2], 0.5f) << c.name;
        meter->useDeviceWithUID(QString(), QString());
        EXPECT_EQ(meter->channelCount(), 0u) << c.name << ": unbound";
    }
}

TEST_F(MeterFixture, ReadAfterAPauseStartsAfresh)
{
    auto device = std::make_shared<FakeInputDevice>("Loud", "dlm:loud", 2);
    RegisteredDevice reg(device);
    meter->useDeviceWithUID("dlm:loud", QString());
    prime(*device, [](uint32_t, uint64_t) { return 0.8f; });
    EXPECT_GT(read()[0], 0.9f);

    // Half a second without reads: what arrived meanwhile is not shown, the next read starts over.
    device->push(256, [](uint32_t, uint64_t) { return 0.8f; });
    EXPECT_EQ(read(0.6)[0], 0.0f);
    device->push(256, [](uint32_t, uint64_t) { return 0.8f; });
    EXPECT_GT(read()[0], 0.9f);

    // Within half a second the reading goes on.
    device->push(256, [](uint32_t, uint64_t) { return 0.8f; });
    EXPECT_GT(read(0.4)[0], 0.9f);
    meter->readLevels(nullptr);
}

TEST_F(MeterFixture, ConverterBuiltForTheEarlierDeviceIsDropped)
{
    auto first = std::make_shared<FakeInputDevice>("First", "dlm:first", 2);
    auto second = std::make_shared<FakeInputDevice>("Second", "dlm:second", 2);
    RegisteredDevice r1(first), r2(second);
    meter->useDeviceWithUID("dlm:first", QString());

    // Hold the build queue so the device changes while the first device's build waits.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    meter->buildQueue().async([released] { released.wait(); });
    first->push(256);
    meter->useDeviceWithUID("dlm:second", QString());
    release.set_value();
    meter->waitForPendingBuilds();

    read();   // baseline
    second->push(256);   // no converter yet: it asks for its own
    EXPECT_EQ(read()[0], 0.0f) << "the first device's converter must not measure the second";
    meter->waitForPendingBuilds();
    second->push(256);
    EXPECT_GT(read()[0], 0.0f);
}

TEST_F(MeterFixture, DeletedMeterIgnoresEverything)
{
    auto device = std::make_shared<FakeInputDevice>("Gone", "dlm:gone", 2);
    RegisteredDevice reg(device);
    meter->useDeviceWithUID("dlm:gone", QString());
    meter->prepareToBeDeleted();
    EXPECT_TRUE(meter->deleted());
    EXPECT_EQ(device->totalInputs(), 0u) << "the receiver let go of the device";
    meter->useDeviceWithUID("dlm:gone", QString());
    EXPECT_EQ(device->totalInputs(), 0u);
    device->push(256);
    EXPECT_EQ(meter->channelCount(), 0u);
}

// A meter released while its device's thread delivers buffers to it is torn down where it is
// released, never on the audio thread (the teardown frees and logs).
TEST_F(MeterFixture, AMeterReleasedWhileItsDeviceDeliversIsTornDownOffTheAudioThread)
{
    // Notes the thread it goes on; the meter's clock holds it, so it goes with the meter.
    struct Mark {
        std::shared_ptr<std::atomic<std::thread::id>> on;
        ~Mark() { on->store(std::this_thread::get_id()); }
    };
    auto device = std::make_shared<FakeInputDevice>("Busy", "dlm:busy", 8);
    RegisteredDevice reg(device);
    // A long buffer, so that most of the audio thread's time is spent inside the meter.
    const auto buffer = PLAudioPCMBuffer::create(*device->inputFormat(), 4096);
    for (uint32_t c = 0; c < buffer->channelCount(); ++c)
        for (uint32_t f = 0; f < 4096; ++f)
            buffer->floatChannelData()[c][f] = f % 2 ? 0.5f : -0.5f;
    buffer->setFrameLength(4096);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    });
    for (const bool preparedFirst : {true, false}) {
        for (int round = 0; round < 50; ++round) {
            auto on = std::make_shared<std::atomic<std::thread::id>>();
            auto mark = std::make_shared<Mark>(Mark{on});
            auto released = PLAudioDeviceLevelMeter::create([mark] { return 100.0; });
            mark.reset();
            released->useDeviceWithUID("dlm:busy", QString());
            // Its converter is there, so each buffer does its whole work.
            ASSERT_TRUE(PLWaitFor([&] {
                released->waitForPendingBuilds();
                float levels[3] = {0, 0, 0};
                released->readLevels(levels);
                return levels[0] > 0;
            }));
            PLLogCapture quiet;   // "released without prepareToBeDeleted"
            if (preparedFirst)
                released->prepareToBeDeleted();
            released.reset();
            EXPECT_EQ(on->load(), std::this_thread::get_id()) << (preparedFirst ? "torn down, then released" : "released as it is")
                                                             << ", round " << round;
        }
    }
    stop.store(true);
    audio.join();
}

} // namespace
