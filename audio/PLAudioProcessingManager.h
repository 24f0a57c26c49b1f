#pragma once
// The one audio processing loop: a thread of its own ticking 60 times a second that hands every
// registered processor a running audio clock at 48000 samples a second, 800 samples a tick. The
// clock counts ticks, not wall time: the first tick carries sample time 0, the next 800.
// Processors are held weakly: one that goes away drops out.
// Threads: add and remove from any thread (also from a processor during its tick); processors
// are called on the loop's own thread (a PLThreadLoop; docs/threads.md).
#include "platform/basics/MutNRLockArray.h"

#include <cstdint>
#include <memory>

class PLAudioTime;
class PLThreadLoop;

class PLAudioProcessorProtocol {
public:
    virtual ~PLAudioProcessorProtocol() = default;
    virtual void doAudioThreadProcAtTime(const PLAudioTime& time) = 0;
};

class PLAudioProcessingManager {
public:
    // Made and started on first use; runs for the rest of the process.
    static PLAudioProcessingManager& defaultManager();

    // Not started: its owner ticks it with threadedCallback (tests), or starts it.
    PLAudioProcessingManager();
    ~PLAudioProcessingManager();
    PLAudioProcessingManager(const PLAudioProcessingManager&) = delete;
    PLAudioProcessingManager& operator=(const PLAudioProcessingManager&) = delete;
    void start();

    // Once; null is ignored.
    void addProcessor(const std::shared_ptr<PLAudioProcessorProtocol>& processor);
    void removeProcessor(const std::shared_ptr<PLAudioProcessorProtocol>& processor);

    double threadSampleRate() const { return 48000; }
    double threadFPS() const { return 60; }
    uint32_t threadAudioFrameCount() const { return uint32_t(threadSampleRate() / threadFPS()); }

    // One tick: every processor in list order at the current sample time, then the clock moves on.
    // The loop's thread only (or the owner of a loop that is not started).
    void threadedCallback();

private:
    MutNRLockArray<PLAudioProcessorProtocol> audioProcessors_;
    int64_t audioFramePosition_ = 0;
    std::unique_ptr<PLThreadLoop> threadLoop_;
};
