// Feeds arbitrary text as a shader file whose header the media library reads for a node's
// description and keywords. What it reads is only ever the three documented entries of the
// types documented, and the description built from them names each of them.
#include "bench/fuzz/FuzzSupport.h"
#include "media/library/PLISFGeneratorFileHeader.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariantMap m = PLISFGeneratorFileHeader::metadataForISFText(fuzz::bytes(data, size));
    if (m.isEmpty())
        return 0;
    fuzz::check(m.value(QStringLiteral("CATEGORIES")).typeId() == QMetaType::QStringList);
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (it.key() == QStringLiteral("CATEGORIES"))
            continue;
        fuzz::check(it.key() == QStringLiteral("DESCRIPTION") || it.key() == QStringLiteral("CREDIT"));
        fuzz::check(it.value().typeId() == QMetaType::QString);
    }
    const QString text = PLISFGeneratorFileHeader::extendedDescriptionForISFMetadata(m);
    for (const QString& c : m.value(QStringLiteral("CATEGORIES")).toStringList())
        fuzz::check(text.contains(c));
    return 0;
}
