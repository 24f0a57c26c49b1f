#pragma once
// A range of BPM values or sample positions: the lowest value and the span above it.
#include <cstdint>

struct DSPRange {
    std::uint64_t location = 0;
    std::uint64_t length = 0;
    bool operator==(const DSPRange&) const = default;
};
