#pragma once
// Filters run in order, each on the previous one's result. Edits take the chain's lock from any
// thread; a run works on a snapshot of the list without the lock, on one thread at a time.
#include "libs/dsp/DSPSignalFilter.h"

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>

class DSPSignalFilterChain {
public:
    using Filters = QList<std::shared_ptr<DSPSignalFilter>>;

    DSPSignalFilterChain() = default;
    DSPSignalFilterChain(const DSPSignalFilterChain&) = delete;
    DSPSignalFilterChain& operator=(const DSPSignalFilterChain&) = delete;

    void addFilter(std::shared_ptr<DSPSignalFilter> filter);
    // Only below the current count; appending is addFilter's.
    void insertFilter(std::shared_ptr<DSPSignalFilter> filter, qsizetype atIndex);
    void removeFilter(const std::shared_ptr<DSPSignalFilter>& filter);   // every occurrence
    void removeFilterAtIndex(qsizetype index);
    // const: iterating the returned copy must never detach it (that would allocate).
    const Filters filters() const;
    const Filters filtersArray() const { return filters(); }
    void setFiltersArray(Filters filters);

    bool filtersStoreLastResults() const { return storeLastResults_.load(std::memory_order_relaxed); }
    void setFiltersStoreLastResults(bool store) { storeLastResults_.store(store, std::memory_order_relaxed); }

    // The last filter's result; on a filter giving none, the last good result.
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer);
    void clearAllFilterStreamData();
    void clearStoredResults();

private:
    mutable std::mutex lock_;
    Filters filters_;
    std::atomic<bool> storeLastResults_{false};
};
