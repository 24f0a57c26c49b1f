#include "plugins/timecode/models/LTCReceiver.h"

#include "plugins/timecode/models/LTCGlobalController.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/tests/LTCTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace ltctest;

namespace {

// Mono LTC straight from libltc at any rate, for frame lengths the sender does not make.
std::vector<float> ltcSamples(double fps, double seconds, double rate = 48000)
{
    LTCEncoder* e = ltc_encoder_create(rate, fps, LTC_TV_525_60, 0);
    std::vector<float> out;
    const int frames = int(seconds * fps);
    for (int i = 0; i < frames; ++i) {
        ltc_encoder_encode_frame(e);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
        for (int k = 0; k < n; ++k)
            out.push_back((float(buf[k]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    return out;
}

class LTCReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        in = rig.addInput(2);
        results = LTCResultsReceiver::create();
        results->setInputDeviceByName(in->MirxName(), 0);
        results->setEnabled(true);
        receiver = results->receiver();
        ASSERT_TRUE(receiver);
        buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 256);
    }
    void TearDown() override { results->prepareToBeDeleted(); }
    // Pushes the samples on channel 0 in 256-frame buffers, a tick every third buffer.
    void feed(const std::vector<float>& samples, const std::function<void()>& afterTick = {})
    {
        for (std::size_t at = 0, i = 0; at + 256 <= samples.size(); at += 256, ++i) {
            buffer->setFrameLength(256);
            std::copy(samples.begin() + long(at), samples.begin() + long(at) + 256, buffer->floatChannelData()[0]);
            std::fill(buffer->floatChannelData()[1], buffer->floatChannelData()[1] + 256, 0.0f);
            in->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
            streamTime += 256 / 48000.0;
            if (i % 3 == 2) {
                receiver->processBufferQueue(streamTime);
                if (afterTick)
                    afterTick();
            }
        }
    }
    DeviceRig rig;
    std::shared_ptr<PLAudioDevice> in;
    std::shared_ptr<LTCResultsReceiver> results;
    std::shared_ptr<LTCReceiver> receiver;
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    double streamTime = 100;
};

} // namespace

TEST_F(LTCReceiverTest, ImplausibleFrameLengthsGiveATimeButLeaveTheRate)
{
    // 20 fps: 2400 samples a frame, above rate / 23.
    int decoded = 0;
    feed(ltcSamples(20, 2), [&] { decoded += receiver->currentTime() >= 0 ? 1 : 0; });
    EXPECT_GT(decoded, 10);
    EXPECT_EQ(receiver->fps(), 30.0);
    EXPECT_TRUE(receiver->signalDetected());
    EXPECT_EQ(receiver->samplesPerVideoFrame(), 0);
}

// An input that dies (silence, then loud noise) and comes back: no frame and no time while it is
// gone, the state says which, and the clean signal decodes again within two seconds. libltc's
// decoder does not lock again after loud noise, so a decoder made during the noise must not be
// the last one.
TEST_F(LTCReceiverTest, ALostSignalResetsTheDecoderEachSecondUntilFramesDecodeAgain)
{
    PLLogCapture log;
    feed(ltcSamples(25, 1));
    ASSERT_EQ(receiver->fps(), 25.0);
    EXPECT_EQ(receiver->inputState(), LTCInputState::Locked);
    int frames = 0;
    const auto count = [&] { frames += receiver->currentTime() >= 0 ? 1 : 0; };

    std::vector<float> silence(48000 * 3, 0.0f);
    feed(silence, count);
    EXPECT_EQ(receiver->inputState(), LTCInputState::Silent);
    EXPECT_EQ(log.count("resetting the decoder"), 0);

    // Noise at ten times the LTC's level, with values no device should give among it.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-7, 7);
    std::vector<float> bad(48000 * 4);
    for (auto& s : bad)
        s = noise(random);
    for (std::size_t i = 0; i < bad.size(); i += 97)
        bad[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : i % 3 == 1 ? 1e30f : -std::numeric_limits<float>::infinity();
    feed(bad, count);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(receiver->inputState(), LTCInputState::Noisy);
    EXPECT_TRUE(receiver->signalDropped());
    EXPECT_EQ(receiver->currentTime(), -1);
    // One line for the loss, not one a second.
    EXPECT_EQ(log.count("LTC: audio present but no frames decoded for"), 1);

    const double back = streamTime;
    double firstTime = -1;
    feed(ltcSamples(25, 4), [&] {
        if (firstTime < 0 && receiver->currentTime() >= 0)
            firstTime = streamTime;
    });
    ASSERT_GE(firstTime, 0) << "the clean signal never decoded";
    EXPECT_LT(firstTime - back, 2.0);
    EXPECT_EQ(receiver->inputState(), LTCInputState::Locked);
    EXPECT_EQ(receiver->fps(), 25.0);
    EXPECT_EQ(log.count("LTC: frames decoded again after"), 1);

    // A clipped constant counts as audio: no frame, and the state says so.
    std::fill(bad.begin(), bad.end(), 1.0f);
    feed(bad);
    EXPECT_EQ(receiver->inputState(), LTCInputState::Noisy);
}

// LTC that stops mid-frame for silence and loud noise and goes on from there, as a deck paused
// and played again: each time the input gives is a label of the signal at its own rate, never one
// read at the default rate, made from noise, or patched from the noise and the cut frame, so the
// time after the loss never goes back. (A fresh decoder's first frame may have begun in the noise;
// libltc counts it whole.)
TEST_F(LTCReceiverTest, TimesAfterALossAreTheSignalsOwnLabels)
{
    const std::vector<float> ltc = ltcSamples(25, 80);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-7, 7);
    std::size_t at = 0;
    int wrongRate = 0, backwards = 0, duringNoise = 0, losses = 0;
    // The cut lands at a different place in a frame each time.
    for (std::size_t cut = 0; cut < 14; ++cut, ++losses) {
        const std::size_t play = 48000 + cut * 1337;
        const std::vector<float> before(ltc.begin() + long(at), ltc.begin() + long(at + play));
        at += play;
        double stopped = -1;
        feed(before, [&] { stopped = std::max(stopped, receiver->currentTime()); });
        ASSERT_GE(stopped, 0) << "loss " << losses;
        feed(std::vector<float>(48000, 0.0f));
        std::vector<float> bad(48000 * 2);
        for (auto& v : bad)
            v = noise(random);
        feed(bad, [&] { duringNoise += receiver->currentTime() >= 0 ? 1 : 0; });
        const std::vector<float> after(ltc.begin() + long(at), ltc.begin() + long(at + 48000));
        at += 48000;
        feed(after, [&] {
            const double t = receiver->currentTime();
            if (t < 0)
                return;
            wrongRate += std::abs(t * 25 - std::round(t * 25)) > 1e-6 ? 1 : 0;
            backwards += t < stopped ? 1 : 0;
        });
        EXPECT_EQ(receiver->fps(), 25.0) << "loss " << losses;
        EXPECT_EQ(receiver->inputState(), LTCInputState::Locked) << "loss " << losses;
    }
    EXPECT_EQ(wrongRate, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(duringNoise, 0);
}

TEST_F(LTCReceiverTest, AudioPastTheRingIsDroppedAndTheNextTickGoesOn)
{
    // Nine seconds without a tick: the ring (16 × 1/24 s) keeps what fits.
    const auto samples = ltcSamples(25, 9);
    for (std::size_t at = 0; at + 256 <= samples.size(); at += 256) {
        buffer->setFrameLength(256);
        std::copy(samples.begin() + long(at), samples.begin() + long(at) + 256, buffer->floatChannelData()[0]);
        in->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    }
    EXPECT_GT(receiver->droppedFrames(), 48000u * 8);
    receiver->processBufferQueue(streamTime);
    EXPECT_GE(receiver->currentTime(), 0);
}

TEST_F(LTCReceiverTest, UsersOfOnePairShareOneReceiverPrunedWithTheLast)
{
    auto& controller = LTCGlobalController::global();
    auto second = LTCResultsReceiver::create();
    second->setInputDeviceByName(in->MirxName(), 0);
    EXPECT_EQ(second->receiver(), receiver);
    EXPECT_EQ(receiver->delegateCount(), 2);
    second->setInputDeviceByName(in->MirxName(), -1);   // ignored
    EXPECT_EQ(second->receiver(), receiver);
    results->prepareToBeDeleted();
    EXPECT_FALSE(receiver->deleted());
    EXPECT_EQ(controller.receiverForInputDeviceNamed(in->MirxName(), 0), receiver);
    const std::weak_ptr<LTCReceiver> weak = receiver;
    receiver.reset();
    second->prepareToBeDeleted();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(controller.receiverForInputDeviceNamed(QString(), 0), nullptr);
    EXPECT_EQ(controller.receiverForInputDeviceNamed("x", -1), nullptr);
    results = LTCResultsReceiver::create();   // for TearDown
}

TEST_F(LTCReceiverTest, FollowsARenameAndComesBackWithItsDevice)
{
    PLLogCapture log;
    const QString oldName = in->MirxName();
    NotificationCenter::defaultCenter().post(PLAudioDeviceRenamedNotification, in.get(),
                                             {{"oldName", oldName}, {"newName", "Renamed In"}});
    EXPECT_EQ(receiver->inputDeviceName(), "Renamed In");
    in->setMirxName("Renamed In");
    feed(ltcSamples(25, 0.5));
    EXPECT_TRUE(receiver->signalDetected());

    rig.remove(in);
    EXPECT_TRUE(log.has("err: audio device was removed while in use by LTC input"));
    EXPECT_EQ(receiver->currentTime(), -1);
    EXPECT_TRUE(receiver->signalDropped());
    in = rig.addInput(2);
    in->setMirxName("Renamed In");
    PLAudioManager::defaultManager().renameDevice(in, "Renamed In", in->deviceUID());
    NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    EXPECT_EQ(receiver->sampleRate(), 48000);
    int decoded = 0;
    feed(ltcSamples(25, 0.5), [&] { decoded += receiver->currentTime() >= 0 ? 1 : 0; });
    EXPECT_GT(decoded, 3);
}

TEST_F(LTCReceiverTest, TextsAndSnapshots)
{
    feed(ltcSamples(25, 0.5));
    EXPECT_TRUE(receiver->smpteString().startsWith("0:0:0."));
    EXPECT_TRUE(receiver->description().startsWith(QStringLiteral("<LTCReceiver %1/0, 0x").arg(in->MirxName())));
    const QVariantMap s = results->createSnapshot();
    EXPECT_EQ(s.value("enabled").toBool(), true);
    EXPECT_EQ(s.value("preferredAudioDeviceName").toString(), in->MirxName());

    auto loaded = LTCResultsReceiver::create();
    EXPECT_EQ(loaded->fps(), 30.0);   // the shared "<System Input>" receiver's
    loaded->loadSnapshot({{"enabled", true}, {"targetAudioChannel", 1}, {"preferredAudioDeviceName", in->MirxName()}});
    ASSERT_TRUE(loaded->receiver());
    EXPECT_NE(loaded->receiver(), receiver);
    EXPECT_EQ(loaded->targetAudioChannel(), 1);
    EXPECT_TRUE(loaded->receiver()->enabled());
    loaded->prepareToBeDeleted();
    EXPECT_EQ(loaded->fps(), 24.0);   // none
}
