// Feeds arbitrary bytes to the property-list reader and the keyed-archive reader, and writes back
// whatever they accept, in both formats.
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/foundation/PLPropertyList.h"

#include <cstddef>
#include <cstdint>

namespace {
// Values in the tree, counting stops at `limit`.
qsizetype valueCount(const QVariant& v, qsizetype limit)
{
    qsizetype n = 1;
    if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& e : v.toList()) {
            n += valueCount(e, limit - n);
            if (n >= limit)
                return n;
        }
    } else if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            n += valueCount(it.value(), limit - n);
            if (n >= limit)
                return n;
        }
    }
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        PLLogSetSink([](const QByteArray&) {});
        PLLogSetEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    // Not a copy: reads past `size` are caught by the address sanitizer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    PLError error;
    const QVariant v = PLPropertyList::read(bytes, &error);
    // The writer is not what is fuzzed here, and libplist writes very large trees slowly: round-trip
    // only values of a size that real snapshots have.
    if (v.isValid() && valueCount(v, 20000) < 20000) {
        for (auto format : {PLPropertyListFormat::XML, PLPropertyListFormat::Binary}) {
            const QByteArray out = PLPropertyList::write(v, format, &error);
            if (!out.isEmpty())
                (void)PLPropertyList::read(out, &error);
        }
    }
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(bytes, &error, {QStringLiteral("NSColor")});
    if (root.isValid())
        (void)PLKeyedArchive::archivedDataWithRootObject(root, &error);
    return 0;
}
