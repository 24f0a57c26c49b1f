/*
 * Runs a buffer through an editable list of filters, handing each result to the next. Edits and
 * the snapshot share one mutex, but filters run outside it, so an edit made during a run takes
 * effect from the next one. The snapshot's shared pointers keep a removed filter alive until that
 * run ends.
 */
#include "libs/dsp/DSPSignalFilterChain.h"

#include "libs/dsp/DSPLog.h"

void DSPSignalFilterChain::addFilter(std::shared_ptr<DSPSignalFilter> filter)
{
    if (!filter)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    filters_.append(std::move(filter));
}

void DSPSignalFilterChain::insertFilter(std::shared_ptr<DSPSignalFilter> filter, qsizetype atIndex)
{
    if (!filter)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    if (atIndex >= 0 && atIndex < filters_.size())
        filters_.insert(atIndex, std::move(filter));
}

void DSPSignalFilterChain::removeFilter(const std::shared_ptr<DSPSignalFilter>& filter)
{
    Filters removed;   // released after the lock
    std::lock_guard<std::mutex> guard(lock_);
    removed = filters_;
    filters_.removeAll(filter);
}

void DSPSignalFilterChain::removeFilterAtIndex(qsizetype index)
{
    // Declared ahead of the guard, as in removeFilter: locals are destroyed in reverse order, so a
    // filter's destructor runs with the lock free.
    Filters removed;
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= filters_.size())
        return;
    removed = filters_;
    filters_.removeAt(index);
}

const DSPSignalFilterChain::Filters DSPSignalFilterChain::filters() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return filters_;
}

void DSPSignalFilterChain::setFiltersArray(Filters filters)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The old list leaves in the parameter, which outlives the guard.
    filters_.swap(filters);
}

std::shared_ptr<DSPSignalBuffer> DSPSignalFilterChain::processSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    const Filters snapshot = filters();
    const bool store = filtersStoreLastResults();
    std::shared_ptr<DSPSignalBuffer> current = buffer;
    for (const auto& filter : snapshot) {
        std::shared_ptr<DSPSignalBuffer> result = filter->processSignalBuffer(current);
        if (!result) {
            DSPLog("err: filter returned nil");
            filter->setLastResults(nullptr);
            // Later filters are not run and keep the results stored by earlier runs.
            return current;
        }
        // Copied before the next filter runs, as that one may change the buffer in place.
        if (store)
            filter->storeCopyOfResults(*result);
        current = std::move(result);
    }
    return current;
}

void DSPSignalFilterChain::clearAllFilterStreamData()
{
    for (const auto& filter : filters())
        filter->clearStreamData();
}

void DSPSignalFilterChain::clearStoredResults()
{
    for (const auto& filter : filters())
        filter->setLastResults(nullptr);
}
