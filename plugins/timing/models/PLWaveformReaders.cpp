#include "plugins/timing/models/PLWaveformReaders.h"

namespace {

PLWaveformReaders::Record gRecords[PLWaveformReaders::kRecords];
PLWaveformReaders::Record gSpare;
std::atomic<bool> gSpareHeld{false};
// Tags: the record's index in the low byte (the spare's is kRecords), a serial above it.
constexpr std::uint64_t kSpareTag = (1ull << 8) | std::uint64_t(PLWaveformReaders::kRecords);
std::atomic<std::uint64_t> gSerial{2};
static_assert(PLWaveformReaders::kRecords < 256);

PLWaveformReaders::Record& recordOfTag(std::uint64_t tag)
{
    const std::uint64_t i = tag & 0xff;
    return i < std::uint64_t(PLWaveformReaders::kRecords) ? gRecords[i] : gSpare;
}
// Set once the thread's record is given back: evaluations after that (other thread-local
// destructors) share the spare.
thread_local constinit bool tEnded = false;

PLWaveformReaders::Record* claim()
{
    for (int i = 0; i < PLWaveformReaders::kRecords; ++i) {
        auto& r = gRecords[i];
        if (!r.used.load(std::memory_order_relaxed) && !r.used.exchange(true, std::memory_order_acquire)) {
            const std::uint64_t serial = gSerial.fetch_add(1, std::memory_order_relaxed);
            r.tag.store((serial << 8) | std::uint64_t(i), std::memory_order_release);
            return &r;
        }
    }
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
        record->lastPinned = nullptr;
        record->tag.store(0, std::memory_order_release);
        record->used.store(false, std::memory_order_release);
    }
};

thread_local PLWaveformReaders::Releaser PLWaveformReaders::tReleaser;

PLWaveformReaders::Reader::Taken PLWaveformReaders::Reader::acquireSlowly()
{
    // A thread without a record tries again at each evaluation.
    if (Record* r = tEnded ? nullptr : claim()) {
        tReleaser.record = r;
        tRecord = r;
        return {r, false};
    }
    if (!gSpareHeld.exchange(true, std::memory_order_acquire)) {
        // The spare keeps one tag: its holders follow one another through gSpareHeld.
        if (gSpare.tag.load(std::memory_order_relaxed) == 0)
            gSpare.tag.store(kSpareTag, std::memory_order_relaxed);
        return {&gSpare, true};
    }
    return {nullptr, false};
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

bool PLWaveformReaders::holds(std::uint64_t tag)
{
    return tag != 0 && recordOfTag(tag).tag.load(std::memory_order_acquire) == tag;
}
