/*
 * Tests PLAudioPassThru, which plays an audio input through an output, against a fake backend with
 * no real hardware. The backend stores the render and capture callbacks it is given, so a test
 * plays the device: it hands frames to capture, asks render for output and compares the samples.
 * Counters for live and opened streams show when the pass-through starts, restarts and stops. Most
 * tests share a fixture with a fresh backend and pass-through. The last one instead feeds a
 * PLAudioDevice registered with the process-wide PLAudioManager, and must remove it again.
 */
#include "audio/PLAudioPassThru.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Streams that run until destroyed; the test calls their callbacks itself.
struct FakeBackend : PLAudioBackend {
    // A stream's lifetime is its running state: the constructor raises the backend's open count
    // and the destructor lowers it. It holds only a reference, so the backend has to outlive its
    // streams.
    struct Stream : PLAudioStream {
        Stream(FakeBackend& b, QString uid, double rate) : backend(b), uid(std::move(uid)), rate(rate) { ++backend.open; }
        ~Stream() override { --backend.open; }
        PLAudioStreamFormat format() const override { return {rate, 2, 512}; }
        QString currentDeviceUID() const override { return uid; }
        bool isRunning() const override { return true; }
        FakeBackend& backend;
        QString uid;
        double rate;
    };

    QString apiName() const override { return QStringLiteral("Fake"); }
    bool isAvailable() const override { return true; }
    QList<PLAudioDeviceInfo> devices() override
    {
        // The two inputs have 2 and 0 as their channel counts, the output 0 and 2. "broken" is
        // listed like a working input, but openInput refuses it, which separates a failed open
        // from an unknown device.
        return {PLAudioDeviceInfo{QStringLiteral("mic"), QStringLiteral("Mic"), 2, 0, {48000}, false},
                PLAudioDeviceInfo{QStringLiteral("broken"), QStringLiteral("Broken"), 2, 0, {48000}, false},
                PLAudioDeviceInfo{QStringLiteral("speakers"), QStringLiteral("Speakers"), 0, 2, {48000}, false}};
    }
    QString defaultInputUID() override { return QStringLiteral("mic"); }
    QString defaultOutputUID() override { return QStringLiteral("speakers"); }
    void setDevicesChangedHandler(std::function<void()>) override {}
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback r) override
    {
        ++outputOpens;
        // Only the latest callback is kept, and it stays set after its stream is destroyed, so a
        // test should call it only while that stream is open.
        render = std::move(r);
        return std::make_unique<Stream>(*this, request.deviceUID, outputRate);
    }
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback c) override
    {
        // Refused before anything is counted or stored, so inputOpens counts successful opens
        // only.
        if (request.deviceUID == QLatin1String("broken"))
            return nullptr;
        ++inputOpens;
        capture = std::move(c);
        return std::make_unique<Stream>(*this, request.deviceUID, 48000);
    }

    // open is the number of streams alive now; the other two only grow, so a restart shows up as a
    // higher count with open unchanged.
    int open = 0, inputOpens = 0, outputOpens = 0;
    double outputRate = 48000;   // what an output runs at, whatever was asked
    PLAudioRenderCallback render;
    PLAudioCaptureCallback capture;
};

struct PassThruFixture : ::testing::Test {
    // Declared before pass because pass is built from it; members are destroyed in reverse, so
    // pass goes first.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    PLAudioPassThru pass{backend};
};

} // namespace

TEST_F(PassThruFixture, VolumeIsKeptWithinZeroAndOne)
{
    // The rows run in order on one object. The NaN row expects 0.25 because NaN is ignored and the
    // value of the row before it remains.
    const struct {
        double set, stored;
    } cases[] = {{2.5, 1.0}, {-1, 0.0}, {0.25, 0.25}, {std::nan(""), 0.25}};
    for (const auto& c : cases) {
        pass.setVolume(c.set);
        EXPECT_EQ(pass.volume(), c.stored);
    }
}

TEST_F(PassThruFixture, RunsOnlyWhileActiveWithBothDevices)
{
    EXPECT_EQ(pass.volume(), 1.0);
    EXPECT_FALSE(pass.active());
    pass.setActive(true);
    pass.setAudioInputDeviceUID(QStringLiteral("mic"));
    EXPECT_FALSE(pass.isRunning());   // only one of the two
    EXPECT_EQ(backend->open, 0);

    // The second device completes the set, and since the pass-through is already active this
    // setter alone starts it: one input and one output stream make 2.
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    EXPECT_TRUE(pass.isRunning());
    EXPECT_TRUE(pass.hasInput());
    EXPECT_EQ(backend->open, 2);

    pass.setActive(true);   // the same activity: no restart
    EXPECT_EQ(backend->outputOpens, 1);
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));   // the same UID: a restart
    EXPECT_EQ(backend->outputOpens, 2);
    EXPECT_EQ(backend->inputOpens, 2);
    // Four opens in total but two streams alive: the restart released the old pair.
    EXPECT_EQ(backend->open, 2);

    pass.setActive(false);
    EXPECT_FALSE(pass.isRunning());
    EXPECT_EQ(backend->open, 0);
    pass.setActive(false);
    EXPECT_EQ(backend->outputOpens, 2);
}

TEST_F(PassThruFixture, PlaysTheInputAtTheVolume)
{
    pass.setAudioInputDeviceUID(QStringLiteral("mic"));
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    pass.setVolume(0.5);
    pass.setActive(true);
    ASSERT_TRUE(backend->capture && backend->render);
    // Interleaved stereo: two frames, (1, -1) and (0.5, -0.5).
    const float in[4] = {1, -1, 0.5f, -0.5f};
    backend->capture(in, 2, 0);
    // The filler 9 would show any sample that render left unwritten. Three frames are asked for
    // and two were captured, so the third must be written as zeros.
    float out[6] = {9, 9, 9, 9, 9, 9};
    backend->render(out, 3, 0);
    const float expected[6] = {0.5f, -0.5f, 0.25f, -0.25f, 0, 0};   // silence once the input runs dry
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    pass.setVolume(1);   // at once while running
    // The last argument continues from the frames already handled, 2 captured and 3 rendered. The
    // frame of silence before does not delay this one: it comes out at once, now at full volume.
    backend->capture(in, 1, 2);
    backend->render(out, 1, 3);
    EXPECT_EQ(out[0], 1.0f);
}

TEST_F(PassThruFixture, AnInputThatCannotOpenLeavesOnlyTheOutput)
{
    // Only a listed input whose opening fails is logged; a UID that names no input is passed over
    // in silence.
    const struct {
        const char* input;
        bool logged;
    } cases[] = {{"broken", true}, {"no-such-device", false}, {"speakers", false}};   // an output is no input
    for (const auto& c : cases) {
        PLLogCapture log;
        // A new pass-through for each row, so neither devices nor the log carry over from the row
        // before.
        PLAudioPassThru p(backend);
        p.setAudioOutputDeviceUID(QStringLiteral("speakers"));
        p.setAudioInputDeviceUID(QLatin1String(c.input));
        p.setActive(true);
        EXPECT_TRUE(p.isRunning()) << c.input;
        EXPECT_FALSE(p.hasInput()) << c.input;
        EXPECT_EQ(log.count("err:Audio Input Device failed to open"), c.logged ? 1 : 0) << c.input;
    }
}

TEST_F(PassThruFixture, DeletionStopsItForGood)
{
    pass.setAudioInputDeviceUID(QStringLiteral("mic"));
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    pass.setActive(true);
    ASSERT_TRUE(pass.isRunning());
    pass.prepareToBeDeleted();
    EXPECT_FALSE(pass.isRunning());
    EXPECT_EQ(backend->open, 0);
    EXPECT_TRUE(pass.audioInputDeviceUID().isNull());
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    // Switched off and on, because setting the same activity again would not attempt a start and
    // so would prove nothing.
    pass.setActive(false);
    pass.setActive(true);
    EXPECT_FALSE(pass.isRunning());
}

TEST(PLAudioPassThruWithoutBackend, NeverRuns)
{
    PLAudioPassThru pass(nullptr);
    pass.setAudioInputDeviceUID(QStringLiteral("mic"));
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    pass.setActive(true);
    EXPECT_FALSE(pass.isRunning());
}

// An output at half the input's rate gets half the frames, so the sound keeps its pitch.
TEST_F(PassThruFixture, ConvertsToTheOutputsRate)
{
    // Set before the output opens, since a stream takes its rate when it is created.
    backend->outputRate = 24000;
    pass.setAudioInputDeviceUID(QStringLiteral("mic"));
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    pass.setActive(true);
    ASSERT_TRUE(pass.hasInput());
    EXPECT_EQ(backend->inputOpens, 2);   // opened again, converting
    // 480 frames at 48000 last 10 ms, which is 240 frames at 24000. The fake passes samples on
    // untouched, so the halving happens on the pass-through's side.
    std::vector<float> in(2 * 480, 0.5f), out(2 * 480, 0.0f);
    backend->capture(in.data(), 480, 0);
    backend->render(out.data(), 480, 0);
    int sounding = 0;
    for (std::size_t f = 0; f < 480; ++f)
        sounding += out[2 * f] != 0 ? 1 : 0;
    EXPECT_NEAR(sounding, 240, 2);
}

// A muxed camera's own sound is an input of the audio engine, not of the audio system: the
// pass-through listens to that device and plays its blocks, whatever their channels and rate.
TEST_F(PassThruFixture, PlaysAnInputOfTheEngineThatTheSystemDoesNotList)
{
    // This manager outlives the test, so both devices are removed at the end to keep them out of
    // other tests.
    auto& manager = PLAudioManager::defaultManager();
    auto cam = std::make_shared<PLAudioDevice>(QStringLiteral("Cam"), QStringLiteral("cam-sound"));
    cam->setMirxName(QStringLiteral("Cam"));
    manager.addInputDevice(cam);
    auto namedOnly = std::make_shared<PLAudioDevice>(QStringLiteral("by-name"), QStringLiteral("other"));
    namedOnly->setMirxName(QStringLiteral("by-name"));
    manager.addInputDevice(namedOnly);
    // Wraps planar samples, one vector per channel, in a buffer and delivers it as the device
    // would. The first plane sets the length, so the planes must be equally long.
    const auto push = [&](double rate, std::vector<std::vector<float>> planes) {
        auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, uint32_t(planes.size())), uint32_t(planes[0].size()));
        for (size_t c = 0; c < planes.size(); ++c)
            std::copy(planes[c].begin(), planes[c].end(), b->floatChannelData()[c]);
        b->setFrameLength(uint32_t(planes[0].size()));
        cam->pushAudioBufferToInputDelegates(b.get(), nullptr);
    };

    pass.setAudioInputDeviceUID(QStringLiteral("by-name"));   // a UID, not a name, is looked up
    pass.setAudioOutputDeviceUID(QStringLiteral("speakers"));
    pass.setActive(true);
    EXPECT_FALSE(pass.hasInput());
    // No listener was attached to the device whose name, but not UID, matches.
    EXPECT_EQ(namedOnly->totalInputs(), 0u);

    pass.setVolume(0.5);
    pass.setAudioInputDeviceUID(QStringLiteral("cam-sound"));
    ASSERT_TRUE(pass.isRunning() && pass.hasInput());
    // The sound comes from the engine's device, so the backend is never asked for an input.
    EXPECT_EQ(backend->inputOpens, 0);
    EXPECT_EQ(cam->totalInputs(), 1u);
    push(48000, {{1, 0.5f}, {-1, -0.5f}});
    push(48000, {{0.8f}});   // mono on both sides
    float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    backend->render(out, 4, 0);
    // Left and right planes come out interleaved at half volume; the mono 0.8 becomes 0.4 on both
    // sides, and the fourth frame has no input left.
    const float expected[8] = {0.5f, -0.5f, 0.25f, -0.25f, 0.4f, 0.4f, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    // At half the output's rate: twice the frames, so it keeps its pitch.
    push(24000, {std::vector<float>(2400, 0.5f), std::vector<float>(2400, -0.5f)});
    // 2400 frames at 24000 become 4800 at 48000; the other 1200 of the 6000 stay silent. Only
    // frames at the exact level count, with 2 allowed for the edges.
    std::vector<float> played(2 * 6000, 0.0f);
    backend->render(played.data(), 6000, 4);
    int sounding = 0;
    for (size_t f = 0; f < 6000; ++f)
        sounding += played[2 * f] == 0.25f && played[2 * f + 1] == -0.25f ? 1 : 0;
    EXPECT_NEAR(sounding, 4800, 2);

    pass.setActive(false);
    // Stopping detaches the listener as well as closing the output.
    EXPECT_EQ(cam->totalInputs(), 0u);
    EXPECT_EQ(backend->open, 0);
    manager.removeDevice(cam);
    manager.removeDevice(namedOnly);
}
