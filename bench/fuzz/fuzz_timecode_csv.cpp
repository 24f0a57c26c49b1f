// Feeds arbitrary bytes to the timecode reference-times CSV reader: encodings, the header's
// columns and rate, the rows. Whatever it reads must be finite and bounded, and writing those rows
// and reading them again must give as many rows, whose text then stays as it is.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/timecode/models/TimecodeRefTimesCSV.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    PLError error;
    const auto first = TimecodeRefTimesCSV::read(in, 25, &error);
    if (!first) {
        fuzz::check(!error.localizedDescription().isEmpty());
        return 0;
    }
    fuzz::check(first->fps > 0 && first->fps <= 1000);
    // Half a frame: a header may name any rate above 0, so a slow one gives a wide tolerance.
    fuzz::check(first->tolerance > 0);
    for (const TimecodeRefTimeRow& r : first->rows)
        fuzz::check(std::isfinite(r.time) && (r.name.isNull() || !r.name.isEmpty()));

    const QByteArray text = TimecodeRefTimesCSV::textForRefTimes(QStringLiteral("Fuzz"), first->fps, first->rows);
    const auto again = TimecodeRefTimesCSV::read(text, 25, &error);
    fuzz::check(again && again->rows.size() == first->rows.size());
    const QByteArray text2 = TimecodeRefTimesCSV::textForRefTimes(QStringLiteral("Fuzz"), again->fps, again->rows);
    const auto third = TimecodeRefTimesCSV::read(text2, 25, &error);
    fuzz::check(third && TimecodeRefTimesCSV::textForRefTimes(QStringLiteral("Fuzz"), third->fps, third->rows) == text2);
    return 0;
}
