#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/tests/ClockDSTestSupport.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioManager.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "audio/PLAudioChannelSelection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <thread>

using namespace clocktest;

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kFrame = 800;   // one frame of the canvas at 60 fps

// A stereo input device fed by the test, one canvas frame of audio per control tick.
class AudioTempoTest : public testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
        deviceName = uniqueName("Click In");
        device = std::make_shared<PLAudioDevice>(deviceName, deviceName + "-uid");
        device->setMirxName(deviceName);
        device->setInputFormat(PLAudioPCMBuffer::standardFormat(kRate, 2));
        PLAudioManager::defaultManager().addInputDevice(device);
        ClockDSSettings s;
        s.defaults = defaults.get();
        name = uniqueName("Tempo");
        clock = ClockDS::createWithClockPlugin(name, {}, time.settings(s));
        buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), kFrame);
    }
    void TearDown() override
    {
        clock->prepareToBeDeleted();
        PLAudioManager::defaultManager().removeDevice(device);
        device->prepareToBeDeleted();
    }
    std::shared_ptr<OSCNode> node(const QString& leaf) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf));
    }
    // A metronome (a decaying 1 kHz burst of 30 ms on every beat) or silence, for `seconds`.
    void play(double seconds, double bpm)
    {
        const std::uint64_t frames = std::uint64_t(seconds * kRate);
        for (std::uint64_t done = 0; done < frames; done += kFrame) {
            for (std::uint32_t i = 0; i < kFrame; ++i) {
                float v = 0.0f;
                if (bpm > 0) {
                    const double since = std::fmod(double(played + i) / kRate, 60.0 / bpm);
                    if (since < 0.03)
                        v = float(0.8 * std::exp(-since * 150.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * since));
                }
                buffer->floatChannelData()[0][i] = v;
                buffer->floatChannelData()[1][i] = v;
            }
            buffer->setFrameLength(kFrame);
            played += kFrame;
            device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
            time.advance(kFrame / kRate);
            clock->clockDSProc();
            loudest = std::max(loudest, clock->audioLevel());
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    QString deviceName;
    std::shared_ptr<PLAudioDevice> device;
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    std::uint64_t played = 0;
    double loudest = 0.0;   // the highest level the clock showed
    ManualClock time;
    QString name;
    ClockDS::Ptr clock;
};

} // namespace

TEST_F(AudioTempoTest, AClickTrackSetsTheTempoAndSilencePausesTheClock)
{
    clock->setAudioInputDeviceUniqueID(deviceName);
    clock->setMode(ClockDS::ModeAudioTempo);
    EXPECT_EQ(clock->inputDevice(), device);
    EXPECT_EQ(clock->tempoTrackDeviceName(), deviceName);
    EXPECT_TRUE(clock->clockRunning()) << "threshold 0: running from the start";

    play(30.0, 128.0);
    EXPECT_NEAR(clock->bpm(), 128.0, 1.0);
    EXPECT_NEAR(lastValue(node("BPM")), clock->bpm(), 1e-3);
    EXPECT_EQ(clock->inputChannelCount(), 2u);
    EXPECT_NEAR(loudest, 0.8, 0.1) << "the level is the peak of a block";
    EXPECT_GT(clock->measuresElapsed(), 10) << "measures pass as the tracker's phase wraps";
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 1.0) << "threshold 0: never silent";
    const double pauseDelay = clock->reraruzazPauseOnSilenceDelay();
    EXPECT_NEAR(pauseDelay, clock->measureDuration() / 8, 1e-9);

    clock->setReraruzazPauseOnSilenceDelayThresh(0.1);
    play(pauseDelay / 2, 0.0);
    EXPECT_TRUE(clock->clockRunning());
    play(pauseDelay + 0.1, 0.0);
    EXPECT_FALSE(clock->clockRunning());
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 0.0);
    const double frozen = clock->measurePosition();
    play(0.5, 0.0);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), frozen) << "the position stays while silent";
    play(0.5, 128.0);
    EXPECT_TRUE(clock->clockRunning()) << "the next loud block resumes it";

    clock->setMode(ClockDS::ModeInternal);
    EXPECT_FALSE(clock->inputDevice());
    EXPECT_DOUBLE_EQ(clock->audioLevel(), 0.0);
}

TEST_F(AudioTempoTest, BuffersFromAnotherDeviceAreDropped)
{
    clock->setAudioInputDeviceUniqueID(deviceName, true);
    PLAudioDevice other(QStringLiteral("Other"), QStringLiteral("other-uid"));
    buffer->setFrameLength(kFrame);
    clock->setMode(ClockDS::ModeAudioTempo);
    PLLogCapture log;
    clock->inputDelegate()->audioDeviceDidReceiveAudioBuffer(&other, *buffer, nullptr);
    clock->inputDelegate()->audioDeviceDidReceiveAudioBuffer(&other, *buffer, nullptr);
    EXPECT_EQ(log.count("ERR: audio device did not match desired clock source"), 0);   // not on the audio thread
    clock->clockDSProc();
    EXPECT_EQ(log.count("ERR: audio device did not match desired clock source"), 1);
    EXPECT_EQ(clock->inputChannelCount(), 0u);
}

TEST_F(AudioTempoTest, TheChosenInputFollowsRenamesAndRemoval)
{
    defaults->setObject(deviceName, QStringLiteral("LastTempoTrackAudioInput"));
    clock->setAudioInputDeviceUniqueID(deviceName, true);
    NotificationCenter::defaultCenter().post(PLAudioDeviceRenamedNotification, nullptr,
                                             {{"oldName", deviceName}, {"newName", deviceName + " B"}});
    EXPECT_EQ(clock->deviceID(), deviceName + " B");
    EXPECT_EQ(defaults->stringForKey("LastTempoTrackAudioInput"), deviceName + " B");

    PLLogCapture log;
    clock->inputDelegate()->audioDeviceWasRemoved(device.get());
    EXPECT_FALSE(clock->inputDevice());
    EXPECT_EQ(log.count("err: Device used for Vadevaved unplugged"), 1);
}

TEST_F(AudioTempoTest, TempoRangePresets)
{
    const struct {
        int preset;
        float lowest, highest;
    } cases[] = {{0, 65, 145}, {1, 45, 100}, {2, 55, 165}, {3, 90, 220}};
    clock->setMode(ClockDS::ModeAudioTempo);
    for (const auto& c : cases) {
        clock->setReraruzazSnailMode(c.preset == 2 ? 3 : 2);
        clock->clockDSProc();
        clock->setReraruzazSnailMode(c.preset);
        clock->clockDSProc();
        EXPECT_EQ(clock->tempoTracker()->histogramFilter()->preferredLowestBPM(), c.lowest) << c.preset;
        EXPECT_EQ(clock->tempoTracker()->histogramFilter()->preferredHighestBPM(), c.highest) << c.preset;
    }
}

namespace {
class CountingOwner : public ClockDSOwner {
public:
    explicit CountingOwner(QString name) : name_(std::move(name)) {}
    QString clockPluginName() const override { return name_; }
    void clockPluginRefreshInspector() override { ++refreshes; }
    std::atomic<int> refreshes{0};

private:
    QString name_;
};
} // namespace

TEST_F(AudioTempoTest, TheChannelSelectionChoosesWhatIsFolded)
{
    // Four channels with sound on the fourth only.
    auto four = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 4), kFrame);
    four->setFrameLength(kFrame);
    for (std::uint32_t i = 0; i < kFrame; ++i)
        four->floatChannelData()[3][i] = (i % 2) ? 0.5f : -0.5f;
    const struct {
        PLAudioChannelSelection::Ptr selection;
        bool hears;
        const char* what;
    } cases[] = {
        {nullptr, true, "automatic: all four"},
        {PLAudioChannelSelection::stereoSelectionWithPairIndex(0), false, "the first pair"},
        {PLAudioChannelSelection::stereoSelectionWithPairIndex(1), true, "the second pair"},
        {PLAudioChannelSelection::monoSelectionWithChannel(2), false, "the third channel"},
    };
    auto owner = std::make_shared<CountingOwner>(name);
    clock->setClockPlugin(owner);
    clock->setAudioInputDeviceUniqueID(deviceName);
    clock->setMode(ClockDS::ModeAudioTempo);
    for (const auto& c : cases) {
        clock->useChannelSelection(c.selection);
        // What the last selection left in the buffer drains first; then the level is measured.
        double level = 0.0;
        for (int i = 0; i < 12; ++i) {
            device->pushAudioBufferToInputDelegates(four.get(), nullptr);
            time.advance(kFrame / kRate);
            clock->clockDSProc();
            if (i >= 6)
                level = std::max(level, clock->audioLevel());
        }
        EXPECT_EQ(level > 0.1, c.hears) << c.what << " " << level;
    }
    EXPECT_EQ(clock->inputChannelCount(), 4u);
    // One refresh for the first count seen, one for each change.
    buffer->setFrameLength(kFrame);
    device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    clock->clockDSProc();   // the tick tells, not the audio thread
    EXPECT_TRUE(PLWaitFor([&] { return owner->refreshes.load() == 2; })) << owner->refreshes.load();
}

// The input device's buffers reach the follower on the audio thread: once its converters are
// there, nothing it does there allocates or locks; a new format or buffer size is only asked for
// there and built by the tick.
TEST_F(AudioTempoTest, TheAudioThreadNeitherAllocatesNorLocks)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    clock->setAudioInputDeviceUniqueID(deviceName, true);
    clock->setMode(ClockDS::ModeAudioTempo);
    auto longer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), 4 * kFrame);
    const struct {
        const char* what;
        std::shared_ptr<PLAudioPCMBuffer> buffer;
        std::uint32_t frames;
    } cases[] = {{"canvas-frame buffers", buffer, kFrame}, {"then longer ones", longer, 4 * kFrame}};
    for (const auto& c : cases) {
        for (std::uint32_t i = 0; i < c.frames; ++i)
            c.buffer->floatChannelData()[0][i] = c.buffer->floatChannelData()[1][i] = (i % 48) < 24 ? 0.3f : -0.3f;
        c.buffer->setFrameLength(c.frames);
        dsptest::RealTimeCounts counted;
        for (int cycle = 0; cycle < 400; ++cycle) {
            const auto once = dsptest::realTimeCountsDuring([&] { device->pushAudioBufferToInputDelegates(c.buffer.get(), nullptr); });
            if (cycle >= 2) {   // the first asks for converters, the tick after it builds them
                counted.allocations += once.allocations;
                counted.locks += once.locks;
            }
            time.advance(c.frames / kRate);
            clock->clockDSProc();
        }
        EXPECT_EQ(counted.allocations, 0) << c.what;
        EXPECT_EQ(counted.locks, 0) << c.what;
        EXPECT_GT(clock->audioLevel(), 0.1) << c.what;   // it was heard
    }
}

namespace {
// Notes the thread it is destroyed on; the engine's time base holds it, so it goes with the engine.
struct TeardownThread {
    std::shared_ptr<std::atomic<std::thread::id>> on = std::make_shared<std::atomic<std::thread::id>>();
    struct Mark {
        std::shared_ptr<std::atomic<std::thread::id>> on;
        ~Mark() { on->store(std::this_thread::get_id()); }
    };
    PLSecondsClock clock() const
    {
        auto mark = std::make_shared<Mark>();
        mark->on = on;
        return [mark] { return 0.0; };
    }
};
} // namespace

// A clock released while its input device's thread delivers buffers to it is torn down where it
// is released, never on the audio thread (the teardown frees and logs), and the buffers that
// still reach its delegate go nowhere.
TEST_F(AudioTempoTest, AClockReleasedWhileItsInputDeliversIsTornDownOffTheAudioThread)
{
    for (std::uint32_t i = 0; i < kFrame; ++i)
        buffer->floatChannelData()[0][i] = buffer->floatChannelData()[1][i] = (i % 48) < 24 ? 0.3f : -0.3f;
    buffer->setFrameLength(kFrame);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    });
    const struct {
        const char* what;
        bool preparedFirst;
    } cases[] = {{"torn down, then released", true}, {"released as it is", false}};
    for (const auto& c : cases) {
        for (int round = 0; round < 50; ++round) {
            TeardownThread teardown;
            ClockDSSettings s;
            s.defaults = defaults.get();
            s.absClock = teardown.clock();
            s.midiManager = quietMIDI();
            auto released = ClockDS::createWithClockPlugin(uniqueName("Released"), {}, std::move(s));
            released->setAudioInputDeviceUniqueID(deviceName, true);
            released->setMode(ClockDS::ModeAudioTempo);
            // Its converters are there (asked for by the audio thread, built by the tick), so each
            // buffer does its whole work.
            ASSERT_TRUE(PLWaitFor([&] {
                released->clockDSProc();
                return released->inputChannelCount() == 2;
            }));
            released->clockDSProc();
            PLLogCapture quiet;   // "released without prepareToBeDeleted"
            if (c.preparedFirst)
                released->prepareToBeDeleted();
            const auto delegate = released->inputDelegate();
            released.reset();
            EXPECT_EQ(teardown.on->load(), std::this_thread::get_id()) << c.what << ", round " << round;
            delegate->audioDeviceDidReceiveAudioBuffer(device.get(), *buffer, nullptr);   // goes nowhere
        }
    }
    stop.store(true);
    audio.join();
}

// The audio thread, the tick and the settings on main, all at once, as in a show: the settings
// that change with the running state share the clock's lock with the tick's silence check (the
// sanitizer tree shows any that does not), and the clock stays whole throughout.
TEST_F(AudioTempoTest, TheAudioThreadTheTickAndTheSettingsAtOnce)
{
    for (std::uint32_t i = 0; i < kFrame; ++i)
        buffer->floatChannelData()[0][i] = buffer->floatChannelData()[1][i] = (i % 48) < 24 ? 0.3f : -0.3f;
    buffer->setFrameLength(kFrame);
    clock->setAudioInputDeviceUniqueID(deviceName);
    clock->setMode(ClockDS::ModeAudioTempo);
    PLLogCapture quiet;   // converters rebuilt for each channel selection
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    // About a buffer a tick, as a device delivers: more would only give the tick more to track.
    std::thread audio([&] {
        for (int pushed = 0; !stop.load();) {
            if (pushed <= ticks.load()) {
                device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
                ++pushed;
            }
            std::this_thread::yield();
        }
    });
    std::thread tick([&] {
        while (!stop.load()) {
            time.advance(kFrame / kRate);
            clock->clockDSProc();
            ticks.fetch_add(1);
        }
    });
    const PLAudioChannelSelection::Ptr selections[] = {nullptr, PLAudioChannelSelection::monoSelectionWithChannel(1),
                                                        PLAudioChannelSelection::stereoSelectionWithPairIndex(0)};
    for (int round = 0; round < 300 || ticks.load() < 500; ++round) {
        clock->setReraruzazPauseOnSilenceDelayThresh(round % 2 ? 0.5 : 0.0);
        clock->setReraruzazPauseOnSilence(round % 3 != 0);
        clock->setReraruzazGain(1.0 + round % 4);
        clock->setReraruzazSnailMode(round % 4);
        clock->useChannelSelection(selections[round % 3]);
        if (round % 100 == 50) {
            clock->setMode(ClockDS::ModeInternal);
            clock->setMode(ClockDS::ModeAudioTempo);
        }
        const double position = clock->measurePosition(), bpm = clock->bpm();
        if (!(position >= 0.0 && position < 1.0) || !(bpm >= ClockDS::kMinBPM && bpm <= ClockDS::kMaxBPM)) {
            ADD_FAILURE() << "position " << position << ", " << bpm << " BPM in round " << round;
            break;
        }
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    tick.join();
    EXPECT_EQ(clock->mode(), ClockDS::ModeAudioTempo);
    EXPECT_EQ(clock->inputDevice(), device);
    EXPECT_LT(clock->currentDivision(), clock->beatsPerMeasure() * clock->divisions());
}
