#pragma once
// Base of every filter: takes a DSPSignalBuffer and returns one (nullptr for none).
// A filter is run by one thread at a time (the audio thread, the tempo tracker's feeding thread);
// alwaysCopy and lastResults may be read and set from any thread.
//
// Filters that return a new buffer keep it and refill it on the next call once the caller has let
// go of it, so that a running chain does not allocate per block once its sizes are settled.
#include "libs/dsp/DSPSignalBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>

class DSPSignalFilter {
public:
    DSPSignalFilter() = default;
    virtual ~DSPSignalFilter() = default;
    DSPSignalFilter(const DSPSignalFilter&) = delete;
    DSPSignalFilter& operator=(const DSPSignalFilter&) = delete;

    virtual std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer);
    virtual void resetParametersToDefault() {}
    // Forgets what was carried from block to block, keeping the parameters.
    virtual void clearStreamData() {}

    bool alwaysCopy() const { return alwaysCopy_.load(std::memory_order_relaxed); }
    void setAlwaysCopy(bool copy) { alwaysCopy_.store(copy, std::memory_order_relaxed); }

    std::shared_ptr<DSPSignalBuffer> lastResults() const;
    void setLastResults(std::shared_ptr<DSPSignalBuffer> results);
    // lastResults becomes a copy of results (reusing the previous copy when no one holds it).
    void storeCopyOfResults(const DSPSignalBuffer& results);

protected:
    // A deep copy of input held in cache: refilled when cache is exclusive and of input's shape.
    static std::shared_ptr<DSPSignalBuffer> reusableCopy(const DSPSignalBuffer& input,
                                                         std::shared_ptr<DSPSignalBuffer>& cache);
    // What an in-place filter works on: the input itself, or with alwaysCopy a reusable copy.
    std::shared_ptr<DSPSignalBuffer> workingBuffer(const std::shared_ptr<DSPSignalBuffer>& input);
    // A buffer of count channels, channel k of capacity capacityOf(k), each reset as a new one
    // (length 0, rate 0, mix level 1); reused samples are not zeroed.
    template <typename CapacityOf>
    static std::shared_ptr<DSPSignalBuffer> reusableBuffer(std::shared_ptr<DSPSignalBuffer>& cache,
                                                           qsizetype count, CapacityOf capacityOf);

private:
    std::atomic<bool> alwaysCopy_{false};
    // Lock order: resultsLock_ before any buffer's own lock.
    mutable std::mutex resultsLock_;
    std::shared_ptr<DSPSignalBuffer> lastResults_;
    std::shared_ptr<DSPSignalBuffer> copyCache_;
};

template <typename CapacityOf>
std::shared_ptr<DSPSignalBuffer> DSPSignalFilter::reusableBuffer(std::shared_ptr<DSPSignalBuffer>& cache,
                                                                 qsizetype count, CapacityOf capacityOf)
{
    if (DSPSignalBuffer::isExclusive(cache) && cache->channelCount() == count) {
        const DSPSignalBuffer::Channels channels = cache->channels();
        bool fits = true;
        for (qsizetype k = 0; fits && k < count; ++k)
            fits = channels[k]->frameCapacity() == static_cast<std::uint64_t>(capacityOf(k));
        if (fits) {
            for (const auto& channel : channels)
                channel->resetForReuse();
            return cache;
        }
    }
    DSPSignalBuffer::Channels channels;
    channels.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        channels.append(DSPSignalData::createWithCapacity(static_cast<std::uint64_t>(capacityOf(k))));
    cache = DSPSignalBuffer::createWithChannels(std::move(channels));
    return cache;
}
