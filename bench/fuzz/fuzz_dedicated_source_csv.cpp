// Feeds arbitrary bytes to the dedicated-source file reader (the CSV layer, then the mappings with
// the OSC reserved categories). Records read and written again must read back the same; so must
// the mappings and notes of a file accepted, when its keys are in their normal form.
#include "bench/fuzz/FuzzSupport.h"
#include "control/input/M5DedicatedSources.h"
#include "control/input/PLDedicatedSourceCSV.h"
#include "platform/basics/PLCSVRecords.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    PLError error;
    if (const auto records = PLDedicatedSourceCSV::parseRecords(in, &error)) {
        const auto back = PLDedicatedSourceCSV::parseRecords(PLCSVRecords::textForRows(*records), &error);
        fuzz::check(back && *back == *records);
    } else {
        fuzz::check(!error.localizedDescription().isEmpty());
    }

    const auto read = PLDedicatedSourceCSV::readMappingsFromData(in, M5DedicatedSources::reservedFirstComponents(),
                                                                 &error);
    if (!read) {
        fuzz::check(!error.localizedDescription().isEmpty());
        return 0;
    }
    const QVariantMap mappings = read->value(QStringLiteral("mappings")).toMap();
    const QVariantMap notes = read->value(QStringLiteral("notes")).toMap();
    const auto written = PLDedicatedSourceCSV::dataForMappings(mappings, notes, &error);
    fuzz::check(written.has_value());
    // A key may keep blanks its outer slashes enclosed ("/ a /" is "/ a "); read again, it loses
    // them. Only keys that normalise to themselves come back as they are.
    for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
        if (stringByNormalizingAsDedicatedSourceKey(it.key()) != it.key())
            return 0;
    const auto again = PLDedicatedSourceCSV::readMappingsFromData(*written, M5DedicatedSources::reservedFirstComponents(),
                                                                  &error);
    fuzz::check(again && *again == *read);
    return 0;
}
