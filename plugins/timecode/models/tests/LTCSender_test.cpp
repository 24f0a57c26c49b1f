/*
 * Drives an LTC sender the way an audio device would and checks what it encodes and mixes into the
 * buffers. The fixture registers a two-channel output and makes an unconnected sender; a test
 * configures it, connects it by device name, then calls pull(), and only after that reads the
 * encoder state. The loop test at the end needs no fixture: it carries the sender's audio into an
 * input device and compares the times a receiver decodes from it.
 */
#include "plugins/timecode/models/LTCSender.h"

#include "plugins/timecode/models/LTCGlobalController.h"
#include "plugins/timecode/models/LTCReceiver.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/tests/LTCTestSupport.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ltctest;

namespace {

class LTCSenderTest : public testing::Test {
protected:
    // The sender is left unconnected here, so that a test can choose format and channel before it
    // names the device.
    void SetUp() override
    {
        out = rig.addOutput(2);
        sender = LTCSender::create();
        ASSERT_TRUE(sender);
    }
    // Runs before the fixture's members are destroyed, so the sender lets go while the rig still
    // has its device registered.
    void TearDown() override { sender->prepareToBeDeleted(); }
    // Pulls one buffer of `frames` from the output into a fresh buffer (optionally pre-filled).
    std::shared_ptr<PLAudioPCMBuffer> pull(uint32_t frames, float fill = 0)
    {
        // The buffer is always 48 kHz with two channels, which matches the output made in SetUp. A
        // non-zero fill lets a test tell samples that were added to from samples that were
        // overwritten.
        auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), frames);
        b->setFrameLength(frames);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(b->floatChannelData()[c], b->floatChannelData()[c] + frames, fill);
        out->pullAudioBufferFromOutputDelegates(b.get(), nullptr);
        return b;
    }
    DeviceRig rig;
    std::shared_ptr<PLAudioDevice> out;
    std::shared_ptr<LTCSender> sender;
};

} // namespace

TEST_F(LTCSenderTest, OneFrameAt48kHzAnd25fpsHolds1921FloatsAndYields1920Samples)
{
    sender->setFormat(1);
    sender->setOutputDeviceByName(out->MirxName());
    EXPECT_EQ(sender->numberOfAvailableOutputChannels(), 2);
    // 256 samples are far less than a frame, yet one pull is enough to have a whole one encoded:
    // 48000 / 25 = 1920 samples, with a capacity one above that.
    pull(256);
    EXPECT_EQ(sender->dataBufferCapacity(), 1921);
    EXPECT_EQ(sender->dataBufferLength(), 1920);
    EXPECT_EQ(sender->fps(), 25.0);
    EXPECT_EQ(sender->standard(), LTC_TV_625_50);
}

TEST_F(LTCSenderTest, SeeksLandOnTheirLabelWrappingHoursAndNegativeTimesAreZero)
{
    const struct {
        double seconds;
        const char* encoded;   // the first frame after the seek
    } cases[] = {{90061.5, "01:01:01:15"}, {-3, "00:00:00:00"}, {3600 * 25 + 0.5, "01:00:00:15"}};
    // 90061.5 s is 25 h 1 min 1.5 s: the hour wraps to 01 and the half second is frame 15 at 30
    // fps. Each case takes a new sender, so no earlier count can influence how the seek is
    // treated.
    for (const auto& c : cases) {
        auto s = LTCSender::create();   // format 3, 30 fps
        s->setOutputDeviceByName(out->MirxName());
        s->seekToTimeInSeconds(c.seconds);
        pull(256);
        // lastEncodedSMPTE is the frame after the one playing.
        const SMPTETimecode t = s->lastEncodedSMPTE();
        // One is taken off the total frame count and not off the frame field, so a label at frame
        // 0 would borrow correctly from the seconds. For 01:01:01:16 the total is 3661 * 30 + 16 -
        // 1 = 109845, which splits back into 01:01:01:15.
        const int frames = ((t.hours * 60 + t.mins) * 60 + t.secs) * 30 + t.frame - 1;
        EXPECT_EQ(QString::asprintf("%02d:%02d:%02d:%02d", frames / 108000, frames / 1800 % 60, frames / 30 % 60, frames % 30),
                  c.encoded)
            << c.seconds;
        s->prepareToBeDeleted();
    }
}

TEST_F(LTCSenderTest, FollowsOnlySeeksMoreThanTwoFramesAway)
{
    sender->setOutputDeviceByName(out->MirxName());
    sender->seekToTimeInSeconds(10.0);
    // 1600 samples are exactly one frame at 48 kHz and 30 fps, so each pull of this size moves the
    // encoded time on by 1/30 s unless a seek is taken.
    pull(1600);
    const double next = sender->lastEncodedTime();
    // A steady stream of seeks one frame behind leaves the count running by itself.
    sender->seekToTimeInSeconds(next - 1.0 / 30);
    pull(1600);
    EXPECT_NEAR(sender->lastEncodedTime(), next + 1.0 / 30, 1e-9);
    sender->seekToTimeInSeconds(next + 10);
    pull(1600);
    EXPECT_NEAR(sender->lastEncodedTime(), next + 10 + 1.0 / 30, 1.01 / 30);   // frames floored
}

TEST_F(LTCSenderTest, AddsIntoItsChannelOnlyAndNeverClears)
{
    sender->setTargetAudioChannel(1);
    sender->setOutputDeviceByName(out->MirxName());
    const auto b = pull(1024, 0.25f);
    bool moved = false;
    for (uint32_t i = 0; i < 1024; ++i) {
        EXPECT_EQ(b->floatChannelData()[0][i], 0.25f);
        moved = moved || b->floatChannelData()[1][i] != 0.25f;
        // The difference from the fill is the LTC alone; it may reach full scale in either
        // direction, with a little room for rounding.
        EXPECT_LE(std::fabs(b->floatChannelData()[1][i] - 0.25f), 1.01f);
    }
    EXPECT_TRUE(moved);
    // A channel the device lacks outputs nothing.
    sender->setTargetAudioChannel(2);
    const auto none = pull(512, 0.5f);
    for (uint32_t i = 0; i < 512; ++i)
        EXPECT_EQ(none->floatChannelData()[1][i], 0.5f);
}

TEST_F(LTCSenderTest, FormatsSetRateAndStandardUnknownOnesAreStoredAlone)
{
    sender->setFormat(1);
    // The number 7 is kept as the format, but the rate and standard stay those of format 1.
    sender->setFormat(7);
    EXPECT_EQ(sender->format(), 7);
    EXPECT_EQ(sender->fps(), 25.0);
    EXPECT_EQ(sender->standard(), LTC_TV_625_50);

    sender->loadSnapshot({{"format", 0}, {"targetAudioChannel", 1}, {"enabled", true},
                          {"preferredAudioDeviceName", out->MirxName()}});
    EXPECT_EQ(sender->fps(), 24.0);
    EXPECT_EQ(sender->standard(), LTC_TV_FILM_24);
    // The snapshot alone connected the device, as no setOutputDeviceByName call comes before this
    // pull. 48000 / 24 = 2000 samples a frame, plus one, gives the 2001 below.
    pull(256);
    EXPECT_EQ(sender->dataBufferCapacity(), 2001);
    const QVariantMap s = sender->createSnapshot();
    EXPECT_EQ(s.value("format").toLongLong(), 0);
    EXPECT_EQ(s.value("targetAudioChannel").toLongLong(), 1);
    EXPECT_EQ(s.value("preferredAudioDeviceName").toString(), out->MirxName());
    EXPECT_FALSE(LTCSender::create()->createSnapshot().contains("preferredAudioDeviceName"));
}

TEST_F(LTCSenderTest, AMissingDeviceIsRetriedWhenTheListChangesAndARemovalIsLogged)
{
    PLLogCapture log;
    const QString later = uniqueName("Later Out");
    // No device has this name yet. The sender has to remember it, since nothing names the device
    // again before the connection is expected.
    sender->setOutputDeviceByName(later);
    EXPECT_TRUE(sender->deviceWasDisconnected());
    EXPECT_EQ(sender->sampleRate(), 0);
    const auto arrived = rig.addOutput(4, 44100, later);   // posts the list change
    EXPECT_FALSE(sender->deviceWasDisconnected());
    EXPECT_EQ(sender->sampleRate(), 44100);
    EXPECT_EQ(sender->numberOfAvailableOutputChannels(), 4);
    rig.remove(arrived);
    EXPECT_TRUE(sender->deviceWasDisconnected());
    EXPECT_TRUE(log.has("err: audio device was disconnected while in use for LTC output"));
}

// Sender into receiver through two stand-in devices: each decoded frame runs on by one.
TEST(LTCLoop, DecodesTwentyFiveAndDropFrameFromTheSender)
{
    const struct {
        qint64 format;
        double fps;
        bool df;
    } cases[] = {{1, 25.0, false}, {2, 29.97, true}, {0, 24.0, false}, {3, 30.0, false}};
    for (const auto& c : cases) {
        DeviceRig rig;
        const auto out = rig.addOutput(2);
        const auto in = rig.addInput(2);
        auto sender = LTCSender::create();
        sender->setFormat(c.format);
        sender->setTargetAudioChannel(1);
        sender->setOutputDeviceByName(out->MirxName());
        sender->seekToTimeInSeconds(3600);
        auto results = LTCResultsReceiver::create();
        results->setInputDeviceByName(in->MirxName(), 1);
        results->setEnabled(true);
        const auto receiver = results->receiver();
        ASSERT_TRUE(receiver);
        EXPECT_TRUE(receiver->enabled());
        int steps = 0, bad = 0;
        double previous = -1, level = 0;
        pump(*out, *in, 4.0, [&](double now) {
            receiver->processBufferQueue(now);
            level = std::max(level, receiver->signalLevel());
            // A negative time means there is nothing to compare at this tick. A tick covers 3 *
            // 256 = 768 samples, less than half of the shortest frame here (1600 at 30 fps), so a
            // sound decode moves by 0 or 1 frame between ticks; other steps count as bad.
            const double t = receiver->currentTime();
            if (t < 0)
                return;
            if (previous >= 0) {
                const long step = std::lround((t - previous) * receiver->fps());
                steps += step == 1 ? 1 : 0;
                bad += (step != 0 && step != 1) ? 1 : 0;
            }
            previous = t;
        });
        EXPECT_EQ(receiver->fps(), c.fps) << c.format;
        EXPECT_EQ(receiver->lastDropFrame(), c.df) << c.format;
        // Half a second of the four is allowed for the receiver to lock and for delay: at 25 fps,
        // more than 87 single steps out of about 100 frames.
        EXPECT_GT(steps, int(3.5 * c.fps)) << c.format;
        EXPECT_EQ(bad, 0) << c.format;
        EXPECT_TRUE(receiver->signalDetected());
        EXPECT_GT(level, 0.5);
        EXPECT_NEAR(previous, 3600 + 4.0, 0.2) << c.format;
        EXPECT_EQ(results->sampleRate(), 48000);
        sender->prepareToBeDeleted();
        results->prepareToBeDeleted();
    }
    // The controller is shared by the whole process, so a receiver still held by any earlier user
    // would show up here too.
    EXPECT_EQ(LTCGlobalController::global().receiverCount(), 0);
}
