// The source of kind 2: LTC from a stand-in input, decoded on the tick; with jam sync the time runs
// on through a dropout, without it nothing is delivered while the signal is gone.
#include "plugins/timecode/models/TimecodePluginReceiver.h"

#include "plugins/timecode/models/LTCReceiver.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/tests/LTCTestSupport.h"

#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"

#include <gtest/gtest.h>

#include <ltc.h>

using namespace ltctest;

namespace {

class Values : public TimecodePluginReceiverDelegate {
public:
    void receiverGotNewValue(TimecodePluginReceiver*, double s) override { values.append(s); }
    QList<double> values;
};

// 25 fps LTC from 01:00:00:00, mono, as libltc makes it.
std::vector<float> ltcFromOneHour(double seconds)
{
    LTCEncoder* e = ltc_encoder_create(48000, 25, LTC_TV_625_50, 0);
    SMPTETimecode tc{};
    tc.hours = 1;
    ltc_encoder_set_timecode(e, &tc);
    std::vector<float> out;
    for (int i = 0; i < int(seconds * 25); ++i) {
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

} // namespace

TEST(TimecodeLTCSource, JamSyncRunsThroughADropout)
{
    DeviceRig rig;
    const auto in = rig.addInput(1);
    std::uint64_t now = 1000000000ull;
    auto midi = std::make_shared<PLMIDIManager>(PLMIDIManagerSettings{});
    midi->generalInit();
    TimecodePluginReceiver::Settings s;
    s.hostClock = [&now] { return now; };
    s.canvasFPS = [] { return 60.0; };
    s.midiManager = midi;
    s.space = OSCAddressSpace::createWithName();
    auto rxr = TimecodePluginReceiver::create(s);
    auto values = std::make_shared<Values>();
    rxr->setDelegate(values);
    const QVariantMap chooser{{"enabled", true}, {"targetAudioChannel", 0}, {"preferredAudioDeviceName", in->MirxName()}};
    rxr->setType(TimecodePluginReceiver::KindLTC, &chooser);
    ASSERT_EQ(rxr->ltcDeviceName(), in->MirxName());
    rxr->setJamSync(true);
    const auto receiver = rxr->ltcRxr()->receiver();
    ASSERT_TRUE(receiver);

    // A tick every three 256-frame buffers; silence after two seconds of LTC.
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 1), 256);
    std::vector<float> samples = ltcFromOneHour(2);
    samples.resize(samples.size() + 48000, 0.0f);
    double stream = 50;
    double lastDecoded = -1;
    for (std::size_t at = 0, i = 0; at + 256 <= samples.size(); at += 256, ++i) {
        buffer->setFrameLength(256);
        std::copy(samples.begin() + long(at), samples.begin() + long(at) + 256, buffer->floatChannelData()[0]);
        in->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        stream += 256 / 48000.0;
        now += std::uint64_t(256 / 48000.0 * 1e9);
        if (i % 3 == 2) {
            receiver->processBufferQueue(stream);
            if (rxr->ltcRxr()->currentTime() >= 0)
                lastDecoded = rxr->ltcRxr()->currentTime();
            rxr->pushValToDelegateIfAppropriate();
        }
    }
    ASSERT_GT(lastDecoded, 3601.5) << "two seconds of LTC from 01:00:00:00 decoded";
    EXPECT_DOUBLE_EQ(rxr->sourceSMPTEFPS(), 25);
    // A second of silence later the time has run on a second past the last decoded frame.
    ASSERT_FALSE(values->values.isEmpty());
    EXPECT_NEAR(values->values.last(), lastDecoded + 1.0, 0.1);

    // Without jam sync the silent ticks deliver nothing.
    rxr->setJamSync(false);
    const qsizetype before = values->values.size();
    for (int tick = 0; tick < 10; ++tick) {
        buffer->setFrameLength(256);
        std::fill(buffer->floatChannelData()[0], buffer->floatChannelData()[0] + 256, 0.0f);
        in->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
        stream += 256 / 48000.0;
        receiver->processBufferQueue(stream);
        rxr->pushValToDelegateIfAppropriate();
    }
    EXPECT_EQ(values->values.size(), before);
    rxr->prepareToBeDeleted();
    midi->prepareToBeDeleted();
}
