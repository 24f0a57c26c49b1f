// libFuzzer entry: raw bytes into the OSC packet parser, then everything a receiver does with the
// result (value readings, conversions, pattern matching, sanitising, encoding and re-parsing).
#include "platform/osc/OSCPacket.h"
#include "platform/osc/OSCPatternMatch.h"
#include "platform/osc/OSCStringAdditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void touch(const OSCValue::Ptr& v, int depth)
{
    if (!v || depth > 32)
        return;
    (void)v->calculateDoubleValue();
    (void)v->calculateIntValue();
    (void)v->lengthyDescription();
    (void)v->jsonValue();
    for (int t = 0; t <= 15; ++t)
        (void)v->createValByConvertingToType(t);
    for (const OSCValue::Ptr& e : v->valueArray())
        touch(e, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto msgs = OSCPacket::parseMessages(reinterpret_cast<const char*>(data), qsizetype(size), 0x7f000001u, 9000);
    if (!msgs)
        return 0;
    for (const OSCMessage::Ptr& m : *msgs) {
        (void)m->typeTagString();
        for (const OSCValue::Ptr& v : m->valueArray())
            touch(v, 0);
        for (const QString& part : m->address().split(QLatin1Char('/'), Qt::SkipEmptyParts))
            (void)OSCPatternMatchesName(part, QStringLiteral("fader12"));
        (void)stringBySanitizingForOSCPath(m->address());

        // What came in must go out and come back the same.
        const auto packet = OSCPacket::createWithContent(m);
        if (!packet)
            continue;
        const auto again = OSCPacket::parseMessages(packet->payload(), packet->bufferLength(), 0, 0);
        if (!again || again->size() != 1 || again->first()->address() != m->address()
            || again->first()->valueCount() != m->valueCount())
            std::abort();
    }
    return 0;
}
