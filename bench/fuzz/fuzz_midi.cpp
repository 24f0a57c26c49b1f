// Feeds arbitrary bytes to the MIDI byte parser the way a port delivers them: in packets whose
// lengths the first input byte picks, with an end of packet after each when its high bit is set.
// Each message made must encode to bytes that parse back to it alone; the messages of the whole
// stream, written out again, must parse back to the same list. Quarter frames and full frames go
// on to the timecode reader, whose position must stay finite.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/midi/PLMIDIParser.h"
#include "platform/midi/PLMIDITimecode.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (size < 1)
        return 0;
    const size_t piece = (data[0] & 0x3F) + 1;
    const bool packets = data[0] & 0x80;
    ++data;
    --size;

    PLMIDIParser parser;
    QList<PLMIDIMessage::Ptr> messages;
    for (size_t at = 0; at < size; at += piece) {
        parser.parse(data + at, std::min(piece, size - at), messages);
        if (packets)
            parser.endOfPacket();
    }

    PLMIDITimecode timecode;
    QByteArray stream;
    for (const PLMIDIMessage::Ptr& m : messages) {
        fuzz::check(m != nullptr);
        const QByteArray bytes = m->bytes();
        const QList<PLMIDIMessage::Ptr> back = PLMIDIParser::parseAll(bytes);
        fuzz::check(back.size() == 1 && *back.first() == *m);
        fuzz::check(std::isfinite(m->doubleValue()) && m->doubleValue() >= 0 && m->doubleValue() <= 1);
        (void)m->lengthyDescription();
        stream += bytes;
        if (m->type() == 0xF1)
            timecode.addQuarterFrame(m->data1());
        else if (m->isFullFrameSMPTE())
            timecode.addFullFrame(reinterpret_cast<const unsigned char*>(m->sysExData().constData()),
                                  int(m->sysExData().size()));
        fuzz::check(std::isfinite(timecode.seconds()) && timecode.seconds() >= 0);
    }
    const QList<PLMIDIMessage::Ptr> again = PLMIDIParser::parseAll(stream);
    fuzz::check(again.size() == messages.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        fuzz::check(*again[i] == *messages[i]);
    return 0;
}
