/*
 * Holds the default behaviour filters inherit, a mutex-guarded slot for stored results, and
 * helpers that refill an earlier buffer instead of allocating.
 */
#include "libs/dsp/DSPSignalFilter.h"

std::shared_ptr<DSPSignalBuffer> DSPSignalFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>&)
{
    return nullptr;
}

std::shared_ptr<DSPSignalBuffer> DSPSignalFilter::lastResults() const
{
    std::lock_guard<std::mutex> guard(resultsLock_);
    return lastResults_;
}

void DSPSignalFilter::setLastResults(std::shared_ptr<DSPSignalBuffer> results)
{
    std::lock_guard<std::mutex> guard(resultsLock_);
    lastResults_.swap(results);
}   // the previous results go with `results`, after the lock

void DSPSignalFilter::storeCopyOfResults(const DSPSignalBuffer& results)
{
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        if (DSPSignalBuffer::isExclusive(lastResults_) && lastResults_->copyContentsFrom(results))
            return;
    }
    // Reached when the stored buffer is not exclusive or copyContentsFrom gives false. The inner
    // block has ended by now because setLastResults locks the same non-recursive mutex.
    setLastResults(results.copy());
}

std::shared_ptr<DSPSignalBuffer> DSPSignalFilter::reusableCopy(const DSPSignalBuffer& input,
                                                               std::shared_ptr<DSPSignalBuffer>& cache)
{
    if (DSPSignalBuffer::isExclusive(cache) && cache->copyContentsFrom(input))
        return cache;
    // Replacing the cache leaves the old buffer, unchanged, to whoever still holds it.
    cache = input.copy();
    return cache;
}

std::shared_ptr<DSPSignalBuffer> DSPSignalFilter::workingBuffer(const std::shared_ptr<DSPSignalBuffer>& input)
{
    if (!input || !alwaysCopy())
        return input;
    return reusableCopy(*input, copyCache_);
}
