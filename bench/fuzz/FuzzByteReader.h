#pragma once
// Fixed-size values taken from the front of a fuzz input; past its end a value reads as zero, so
// a short input still drives the whole target.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    template <class T>
    T take()
    {
        T v{};
        if (at + sizeof(T) <= size)
            std::memcpy(&v, data + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
};

} // namespace fuzz
