#pragma once
// Keeps one DSPBiquadFilterChannel per channel of the buffers it sees and runs each channel
// through its section. The returned buffer carries the input samples unchanged: the sections'
// filtered blocks are computed and dropped (the tempo tracker's preprocessing relies on that).
// Every block pushes the settings again, so no section state carries from block to block.
// Run by one thread at a time; the settings may be set from any thread.
#include "libs/dsp/DSPBiquadFilterChannel.h"
#include "libs/dsp/DSPSignalFilter.h"

#include <QList>

class DSPBiquadFilter : public DSPSignalFilter {
public:
    using Sections = QList<std::shared_ptr<DSPBiquadFilterChannel>>;

    DSPBiquadFilter() { DSPBiquadFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override;
    void clearStreamData() override;
    // One fresh section per channel of buffer (none for no buffer).
    void prepareChannelsForBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer);

    bool allChannelsUseSameSettings() const { return sameSettings_.load(std::memory_order_relaxed); }
    void setAllChannelsUseSameSettings(bool same) { sameSettings_.store(same, std::memory_order_relaxed); }
    std::int64_t mode() const { return mode_.load(std::memory_order_relaxed); }
    void setMode(std::int64_t mode) { mode_.store(mode, std::memory_order_relaxed); }
    float frequency() const { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(float hz) { frequency_.store(hz, std::memory_order_relaxed); }
    float q() const { return q_.load(std::memory_order_relaxed); }
    void setQ(float q) { q_.store(q, std::memory_order_relaxed); }
    bool coeffsNeedRefresh() const { return coeffsNeedRefresh_.load(std::memory_order_relaxed); }
    void setCoeffsNeedRefresh(bool refresh) { coeffsNeedRefresh_.store(refresh, std::memory_order_relaxed); }
    const Sections filtersArray() const;   // const: iterating it never detaches
    void setFiltersArray(Sections sections);

private:
    std::atomic<bool> sameSettings_{true};
    std::atomic<std::int64_t> mode_{0};
    std::atomic<float> frequency_{10000.0f};
    std::atomic<float> q_{0.99f};
    std::atomic<bool> coeffsNeedRefresh_{true};
    mutable std::mutex lock_;   // the section list
    Sections sections_;
};
