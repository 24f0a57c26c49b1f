// Feeds arbitrary bytes as a crash or hang record of an earlier run (the next launch reads what a
// dying process wrote, perhaps cut short or overwritten). A record read must hold one address per
// frame line, call itself incomplete exactly when its closing line is missing, and describe
// itself without touching the machine's files (its maps are dropped before the frames are named).
#include "bench/fuzz/FuzzSupport.h"
#include "platform/basics/PLCrashRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<PLCrashRecord> r = PLCrashRecord::parse(bytes);
    if (!r)
        return 0;
    fuzz::check(r->frames.size() == r->frameLines.size());
    for (const PLCrashRecord::Mapping& m : r->maps)
        fuzz::check(m.end > m.start && m.path.startsWith(QLatin1Char('/')));
    r->maps.clear();
    const QString text = r->describe();
    fuzz::check(text.contains(QLatin1String("(incomplete")) == !r->complete);
    fuzz::check(r->symbolisedFrames().size() == r->frames.size());
    return 0;
}
