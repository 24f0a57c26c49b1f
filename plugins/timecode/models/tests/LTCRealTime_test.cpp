// The audio-thread sides of LTC in and out, counted: the input delegate's copy into the ring and
// the sender's output callback (its one try of the encoder lock, a reset, frame boundaries, seeks)
// neither allocate nor take a lock beyond that try.
#include "plugins/timecode/models/LTCReceiver.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/LTCSender.h"
#include "plugins/timecode/models/tests/LTCTestSupport.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

using namespace ltctest;

TEST(LTCRealTime, TheDelegatesCallbacksNeitherAllocateNorLock)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "not counted under a sanitizer";
    DeviceRig rig;
    const auto out = rig.addOutput(2);
    const auto in = rig.addInput(2);
    auto sender = LTCSender::create();
    sender->setFormat(2);
    sender->setOutputDeviceByName(out->MirxName());
    auto results = LTCResultsReceiver::create();
    results->setInputDeviceByName(in->MirxName(), 0);
    results->setEnabled(true);
    const auto receiver = results->receiver();
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 256);
    buffer->setFrameLength(256);

    long pullLocks = 0, pulls = 0;
    for (int i = 0; i < 400; ++i) {
        if (i % 50 == 0)
            sender->seekToTimeInSeconds(i * 10.0);
        std::fill(buffer->floatChannelData()[0], buffer->floatChannelData()[0] + 256, 0.0f);
        const auto pulling = dsptest::realTimeCountsDuring([&] { out->pullAudioBufferFromOutputDelegates(buffer.get(), nullptr); });
        EXPECT_EQ(pulling.allocations, 0) << "pull " << i;
        pullLocks += pulling.locks;
        ++pulls;
        const auto pushing = dsptest::realTimeCountsDuring([&] { in->pushAudioBufferToInputDelegates(buffer.get(), nullptr); });
        EXPECT_TRUE(pushing.clean()) << "push " << i << ": " << pushing.allocations << " allocations, " << pushing.locks << " locks";
        if (i % 3 == 2)
            receiver->processBufferQueue(i * 256 / 48000.0);
    }
    // One try of the encoder lock a buffer, nothing more.
    EXPECT_EQ(pullLocks, pulls);
    EXPECT_EQ(receiver->fps(), 29.97);
    sender->prepareToBeDeleted();
    results->prepareToBeDeleted();
}
