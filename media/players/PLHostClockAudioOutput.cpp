#include "media/players/PLHostClockAudioOutput.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/MainThread.h"

#include <cmath>
#include <cstring>

namespace {

// The output whose block runs on this thread: stopping it from inside its block (the last
// reference to a stage dropped there) must neither wait for nor destroy its own thread.
thread_local const void* tlsTickingOutput = nullptr;

} // namespace

// What one start owns; the loop thread is its only user while it runs.
struct PLHostClockAudioOutput::Run {
    Block block;
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    double sampleRate = 0;
    int64_t sampleTime = 0;

    void tick()
    {
        buffer->setFrameLength(kFramesPerBuffer);
        for (uint32_t c = 0; c < buffer->channelCount(); ++c)
            std::memset(buffer->floatChannelData()[c], 0, sizeof(float) * kFramesPerBuffer);
        const PLAudioTime time = PLAudioTime::timeWithHostTime(PLAudioTime::hostTimeNow(), sampleTime, sampleRate);
        block(*buffer, &time);
        sampleTime += kFramesPerBuffer;
    }
};

PLHostClockAudioOutput::PLHostClockAudioOutput() = default;

PLHostClockAudioOutput::~PLHostClockAudioOutput()
{
    stop();
}

void PLHostClockAudioOutput::setSampleRate(double sampleRate, uint32_t channelCount)
{
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || channelCount < 1 || channelCount > PLAudioPCMBuffer::kMaxChannels)
        return;
    std::lock_guard g(lock_);
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
}

PLAudioFormat PLHostClockAudioOutput::outputFormat() const
{
    std::lock_guard g(lock_);
    return PLAudioPCMBuffer::standardFormat(sampleRate_, channelCount_);
}

void PLHostClockAudioOutput::startOutputWithBlock(Block block)
{
    stop();
    if (!block)
        return;
    std::lock_guard g(lock_);
    auto run = std::make_shared<Run>();
    run->block = std::move(block);
    run->sampleRate = sampleRate_;
    run->buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(sampleRate_, channelCount_), kFramesPerBuffer);
    if (!run->buffer)
        return;
    run_ = run;
    loop_ = std::make_shared<PLThreadLoop>(double(kFramesPerBuffer) / sampleRate_, [run, self = this] {
        tlsTickingOutput = self;
        run->tick();
        tlsTickingOutput = nullptr;
    });
    loop_->start();
    running_.store(true);
}

void PLHostClockAudioOutput::stop()
{
    std::shared_ptr<PLThreadLoop> loop;
    std::shared_ptr<Run> run;
    {
        std::lock_guard g(lock_);
        loop = std::move(loop_);
        run = std::move(run_);
        running_.store(false);
    }
    if (!loop)
        return;
    // Waits for the call in progress, outside the lock so a block may read the settings.
    loop->stopAndWaitUntilDone();
    if (tlsTickingOutput == this)
        runOnMain([loop, run] {});   // the thread ends after this call; it is released elsewhere

}
