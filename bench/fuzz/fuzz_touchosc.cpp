// Feeds arbitrary bytes as a TouchOSC layout: the first byte picks a ".tosc" zlib stream or a zip,
// the rest is the file. Whatever it holds, a layout description comes back or an error of the parser's domain,
// pages stay within the control bound, and every item builds a snapshot with bounded grids.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/control-surface/models/TouchOSCPageBuildItems.h"
#include "plugins/control-surface/models/TouchOSCParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (size < 1)
        return 0;
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
    PLError error;
    std::optional<QVariantMap> layout;
    if (data[0] & 1) {
        const auto xml = TouchOSCParser::inflateZlibData(bytes, &error);
        if (xml) {
            fuzz::check(xml->size() <= TouchOSCParser::kMaxXMLBytes);
            layout = TouchOSCParser::buildLayoutFromV5InflatedXMLData(*xml, QStringLiteral("f.tosc"), &error);
        }
    } else {
        layout = TouchOSCParser::buildLayoutFromZipData(bytes, &error);
    }
    if (!layout) {
        fuzz::check(error.domain == QLatin1String(TouchOSCParser::kErrorDomain) && error.code > 0);
        return 0;
    }
    const TouchOSCImportOptions options{true, (data[0] & 2) != 0, (data[0] & 4) != 0, QStringLiteral("out")};
    for (const QVariant& p : layout->value(TouchOSCLayout::kPages).toList()) {
        const QVariantList items = p.toMap().value(TouchOSCLayout::kPageItems).toList();
        fuzz::check(items.size() <= TouchOSCParser::kMaxControlsPerPage);
        for (const QVariant& v : items) {
            const TouchOSCItemBuild b = touchOSCItemBuild(v.toMap(), options);
            const QVariantMap g = b.snapshot.value(QStringLiteral("mbg")).toMap();
            fuzz::check(g.value(QStringLiteral("btns")).toList().size() <= TouchOSCParser::kMaxCells);
            fuzz::check(b.snapshot.value(QStringLiteral("msg")).toMap().value(QStringLiteral("sldrs")).toList().size()
                        <= TouchOSCParser::kMaxSide);
        }
    }
    return 0;
}
