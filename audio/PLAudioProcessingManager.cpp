/*
 * Each tick copies the list of live processors, calls them with one shared time and then advances
 * the frame position. Adding and removing touch only the locked list, so a change made during a
 * tick shows in the next one.
 */
#include "audio/PLAudioProcessingManager.h"

#include "platform/audio/PLAudioTime.h"
#include "platform/basics/PLThreadLoop.h"

PLAudioProcessingManager& PLAudioProcessingManager::defaultManager()
{
    static PLAudioProcessingManager* manager = [] {
        auto* m = new PLAudioProcessingManager();   // lives until the process ends
        m->start();
        return m;
    }();
    return *manager;
}

PLAudioProcessingManager::PLAudioProcessingManager()
{
    audioProcessors_.setZwrFlag(true);
}

PLAudioProcessingManager::~PLAudioProcessingManager()
{
    // Emptied before the thread is stopped, so a tick that begins during the wait finds nothing to
    // call.
    audioProcessors_.lockRemoveAllObjects();
    if (threadLoop_)
        threadLoop_->stopAndWaitUntilDone();
}

void PLAudioProcessingManager::start()
{
    if (threadLoop_)
        return;
    threadLoop_ = std::make_unique<PLThreadLoop>(1.0 / threadFPS(), [this] { threadedCallback(); });
    threadLoop_->start();
}

void PLAudioProcessingManager::addProcessor(const std::shared_ptr<PLAudioProcessorProtocol>& processor)
{
    if (!processor)
        return;
    // One guard covers the search and the append; otherwise two threads adding the same processor
    // could both find it absent.
    auto g = audioProcessors_.writeGuard();
    audioProcessors_.purgeEmptyHolders();
    for (const auto& h : audioProcessors_.array())
        if (h.isIdenticalTo(processor.get()))
            return;
    audioProcessors_.addObject(processor);
}

void PLAudioProcessingManager::removeProcessor(const std::shared_ptr<PLAudioProcessorProtocol>& processor)
{
    if (processor)
        audioProcessors_.lockRemoveIdenticalPtr(processor.get());
}

void PLAudioProcessingManager::threadedCallback()
{
    // Working on a copy lets a processor add or remove entries during its call without disturbing
    // this iteration.
    const auto processors = audioProcessors_.lockCreateArrayCopyFromObjects();
    const PLAudioTime time = PLAudioTime::timeWithSampleTime(audioFramePosition_, threadSampleRate());
    for (const auto& p : processors)
        p->doAudioThreadProcAtTime(time);
    audioFramePosition_ += threadAudioFrameCount();
}
