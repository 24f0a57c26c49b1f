#include "plugins/timing/models/PLWaveformReaders.h"

namespace {

PLWaveformReaders::Record gRecords[PLWaveformReaders::kRecords];
PLWaveformReaders::Record gSpare;
std::atomic<bool> gSpareHeld{false};
// Set once the thread's record is given back: evaluations after that (other thread-local
// destructors) share the spare.
thread_local constinit bool tEnded = false;

PLWaveformReaders::Record* claim()
{
    for (auto& r : gRecords)
        if (!r.used.load(std::memory_order_relaxed) && !r.used.exchange(true, std::memory_order_acquire))
            return &r;
    return nullptr;
}

} // namespace

struct PLWaveformReaders::Releaser {
    Record* record = nullptr;
    ~Releaser()
    {
        if (!record)
            return;
        tRecord = nullptr;
        tEnded = true;
        for (auto& p : record->pins)
            p.store(nullptr, std::memory_order_seq_cst);
        record->used.store(false, std::memory_order_release);
    }
};

thread_local PLWaveformReaders::Releaser PLWaveformReaders::tReleaser;

void PLWaveformReaders::Reader::acquireSlowly()
{
    // A thread without a record tries again at each evaluation.
    if (Record* r = tEnded ? nullptr : claim()) {
        tReleaser.record = r;
        tRecord = r;
        record_ = r;
        return;
    }
    if (!gSpareHeld.exchange(true, std::memory_order_acquire)) {
        record_ = &gSpare;
        spare_ = true;
    }
}

void PLWaveformReaders::Reader::releaseSpare()
{
    gSpareHeld.store(false, std::memory_order_release);
}

bool PLWaveformReaders::pinned(const void* p)
{
    const auto pins = [p](const Record& r) {
        for (const auto& pin : r.pins)
            if (pin.load(std::memory_order_seq_cst) == p)
                return true;
        return false;
    };
    for (const auto& r : gRecords)
        if (pins(r))
            return true;
    return pins(gSpare);
}
