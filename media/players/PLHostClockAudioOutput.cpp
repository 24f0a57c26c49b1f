#include "media/players/PLHostClockAudioOutput.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/basics/PLThreadLoop.h"

#include <cmath>
#include <cstring>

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
    loop_ = std::make_unique<PLThreadLoop>(double(kFramesPerBuffer) / sampleRate_, [run] { run->tick(); });
    loop_->start();
    running_.store(true);
}

void PLHostClockAudioOutput::stop()
{
    std::unique_ptr<PLThreadLoop> loop;
    std::shared_ptr<Run> run;
    {
        std::lock_guard g(lock_);
        loop = std::move(loop_);
        run = std::move(run_);
        running_.store(false);
    }
    // Waits for the call in progress, outside the lock so a block may read the settings.
    if (loop)
        loop->stopAndWaitUntilDone();
}
