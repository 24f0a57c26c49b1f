// Feeds arbitrary bytes as the rows of a list or outline drag, in both envelopes. What the reader
// accepts is sorted, each row once, none negative, within the limit, and survives its own write.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLDragRows.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = fuzz::bytes(data, size);
    constexpr qsizetype kMax = 64;
    for (PLDragRows::Envelope e : {PLDragRows::Envelope::Array, PLDragRows::Envelope::RowsKey}) {
        const auto rows = PLDragRows::read(in, e, kMax);
        if (!rows)
            continue;
        fuzz::check(rows->size() <= kMax);
        fuzz::check(std::adjacent_find(rows->cbegin(), rows->cend(), [](int a, int b) { return a >= b; }) == rows->cend());
        fuzz::check(rows->isEmpty() || rows->first() >= 0);
        fuzz::check(PLDragRows::read(PLDragRows::write(*rows, e), e, kMax) == rows);
    }
    return 0;
}
