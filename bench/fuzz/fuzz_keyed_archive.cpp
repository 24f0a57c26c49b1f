// Feeds arbitrary bytes to the keyed-archive reader with the classes the program allows somewhere
// (colours, fonts, colour spaces, index sets), writes back what it accepts and reads that again.
// The first write may fill in what the input left out (an object's class chain); from then on,
// what is written must read back the same.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLKeyedArchive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static const QStringList allowed = {QStringLiteral("NSColor"), QStringLiteral("NSFont"),
                                        QStringLiteral("NSColorSpace"), QStringLiteral("NSIndexSet")};
    const QByteArray in = fuzz::bytes(data, size);
    PLError error;
    (void)PLKeyedArchive::unarchiveObjectWithData(in, &error);   // plain values only
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(in, &error, allowed);
    if (!root.isValid())
        return 0;
    const QByteArray out = PLKeyedArchive::archivedDataWithRootObject(root, &error);
    if (out.isEmpty())
        return 0;   // a tree an archive of plain values cannot carry is refused, not written wrong
    const QVariant again = PLKeyedArchive::unarchiveObjectWithData(out, &error, allowed);
    if (!again.isValid())
        std::abort();   // what the writer wrote, the reader takes
    const QVariant third =
        PLKeyedArchive::unarchiveObjectWithData(PLKeyedArchive::archivedDataWithRootObject(again, &error), &error, allowed);
    if (!fuzz::sameValue(again, third))
        std::abort();
    return 0;
}
