// Feeds arbitrary bytes as the help desk's ticket and messages replies (a server, or whatever
// answers in its place). An identifier read is a number or a non-empty string, and a reply
// without one always says why in its log line.
#include "bench/fuzz/FuzzSupport.h"
#include "prefs/models/GrooveHQReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const HelpDeskUpload::Parsed& p : {HelpDeskUpload::ticketID(bytes), HelpDeskUpload::firstMessageID(bytes)}) {
        if (p.id) {
            fuzz::check(p.logLine.isEmpty());
            fuzz::check(p.id->typeId() == QMetaType::Double || !p.id->toString().isEmpty());
            fuzz::check(!GrooveHQReporter::idText(*p.id).isEmpty());
        } else {
            fuzz::check(p.logLine.startsWith(QLatin1String("ERR")));
        }
    }
    return 0;
}
