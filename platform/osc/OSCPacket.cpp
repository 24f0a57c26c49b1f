/*
 * Turns OSC messages into packet bytes and back. Incoming bytes are first walked whole by
 * checkElement, and only then decoded through oscpack into messages, new ones or ones from a pool;
 * a failure at either stage drops the whole packet. For output, measure works out the room needed
 * before streamValues writes, either into the caller's buffer through encodeInto or into a heap
 * buffer through encode. Exceptions thrown while streaming or decoding are caught here and become
 * a zero, an empty result or an error text.
 */
#include "platform/osc/OSCPacket.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/osc/OSCInPort.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace {
// The closing NUL is part of the comparison, so 8 bytes match the complete string. A message must
// start with '/', so the two kinds of element cannot be confused.
constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

// Reads byte by byte, so neither the alignment of p nor the host's byte order matters. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
// Bytes 00 00 01 02 give 258.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::uint64_t be64(const unsigned char* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

// ---------------------------------------------------------------------------------------------
// Structural check of raw bytes. Every read below is preceded by a bounds check; nothing reaches
// the decoder that this has not walked.

struct Check {
    // Points to a string literal, so nobody has to free it.
    const char* error = nullptr;
    // Runs on through nested bundles, as one Check serves the whole packet; the total later sizes
    // the output list.
    int messages = 0;
    bool fail(const char* why)
    {
        error = why;
        return false;
    }
};

// Moves `off` past a NUL-terminated string and its padding to 4 bytes; `end` gets the NUL. The
// padding must be NULs: decoders disagree on where the next field starts otherwise.
bool skipString(const unsigned char* d, qsizetype size, qsizetype& off, qsizetype* end = nullptr)
{
    // The test keeps the length given to memchr above zero. A string that should start right at
    // the end counts as missing.
    const void* nul = off < size ? std::memchr(d + off, 0, size_t(size - off)) : nullptr;
    if (!nul)
        return false;
    const qsizetype i = static_cast<const unsigned char*>(nul) - d;
    // Steps over the NUL and rounds up to 4: a NUL at 3 gives 4, a NUL at 4 gives 8. The rounding
    // counts from d, so it is right only while strings start at multiples of 4, which the other
    // field sizes preserve.
    const qsizetype next = (i + 4) & ~qsizetype(3);
    if (next > size)
        return false;
    for (qsizetype k = i + 1; k < next; ++k)
        if (d[k] != 0)
            return false;
    if (end)
        *end = i;
    // Moved only on success; a failed call leaves off where it was.
    off = next;
    return true;
}

// Walks the type tags and the argument bytes in step: t moves through the tags while arg moves
// through the data. The caller has already made sure of at least 4 bytes, so d[0] can be read.
bool checkMessage(const unsigned char* d, qsizetype size, Check& c)
{
    if (d[0] != '/')
        return c.fail("message address does not start with /");
    qsizetype off = 0;
    if (!skipString(d, size, off))
        return c.fail("address runs past the end");
    if (off == size)
        return true;   // no type tags: a message without values
    if (d[off] != ',')
        return c.fail("missing type tag string");
    // Starts after the comma and stops at the NUL, so the padding is not taken for tags.
    const qsizetype tagsBegin = off + 1;
    qsizetype tagsEnd = 0;
    if (!skipString(d, size, off, &tagsEnd))
        return c.fail("type tags run past the end");
    qsizetype arg = off;
    int depth = 0;
    for (qsizetype t = tagsBegin; t < tagsEnd; ++t) {
        qsizetype need = 0;
        switch (d[t]) {
        case 'i': case 'c': case 'r': case 'm':
            need = 4;
            break;
        case 'f':
            // Needs its own bounds check because the value is read here, before the shared check
            // after the switch.
            if (arg + 4 > size)
                return c.fail("argument runs past the end");
            {
                const std::uint32_t bits = be32(d + arg);
                float f;
                std::memcpy(&f, &bits, 4);
                if (!std::isfinite(f))
                    return c.fail("float argument is not finite");
            }
            need = 4;
            break;
        case 'h': case 't':
            need = 8;
            break;
        case 'd':
            if (arg + 8 > size)
                return c.fail("argument runs past the end");
            {
                const std::uint64_t bits = be64(d + arg);
                double v;
                std::memcpy(&v, &bits, 8);
                if (!std::isfinite(v))
                    return c.fail("double argument is not finite");
            }
            need = 8;
            break;
        case 's': case 'S':
            // skipString has already moved arg, so the shared step below is passed over.
            if (!skipString(d, size, arg))
                return c.fail("string argument runs past the end");
            continue;
        case 'b': {
            if (arg + 4 > size)
                return c.fail("blob size runs past the end");
            const std::uint32_t n = be32(d + arg);
            // Bounding n before it is padded keeps the sums below small. A blob of 5 bytes is
            // padded to 8, and with its size field arg moves on by 12.
            if (n > std::uint32_t(size))
                return c.fail("blob size is larger than the packet");
            const qsizetype padded = (qsizetype(n) + 3) & ~qsizetype(3);
            if (arg + 4 + padded > size)
                return c.fail("blob runs past the end");
            arg += 4 + padded;
            continue;
        }
        // These values are carried by the tag alone and take no argument bytes.
        case 'T': case 'F': case 'N': case 'I':
            continue;
        case '[':
            // Brackets take no argument bytes either. The limit also bounds how many arrays
            // decodeMessage can have open at once.
            if (++depth > OSCPacket::kMaxArrayDepth)
                return c.fail("arrays nested too deep");
            continue;
        case ']':
            // Caught at once, because a final count of zero would also let "][" pass.
            if (--depth < 0)
                return c.fail("array closed that was not opened");
            continue;
        default:
            return c.fail("unknown type tag");
        }
        if (arg + need > size)
            return c.fail("argument runs past the end");
        arg += need;
    }
    if (depth != 0)
        return c.fail("array left open");
    return true;
}

// Checks one element, either a message or a bundle whose elements are checked by recursion. Sizes
// that are multiples of 4 keep each nested element aligned, as skipString needs.
bool checkElement(const unsigned char* d, qsizetype size, int depth, Check& c)
{
    if (size <= 0 || size % 4 != 0)
        return c.fail("element size is not a positive multiple of 4");
    if (size >= 8 && std::memcmp(d, kBundleTag, 8) == 0) {
        // The packet itself is depth 0, so an outermost bundle counts towards the limit. This also
        // bounds the recursion of decodeElement, which has no limit of its own.
        if (depth >= OSCPacket::kMaxBundleDepth)
            return c.fail("bundles nested too deep");
        if (size < 16)
            return c.fail("bundle shorter than its header");
        // The header is 8 bytes of tag and 8 of time tag; the elements follow, each with its size
        // in front. A bundle of exactly 16 bytes is valid and holds no messages.
        qsizetype off = 16;
        while (off < size) {
            if (off + 4 > size)
                return c.fail("bundle element size runs past the end");
            const std::uint32_t n = be32(d + off);
            off += 4;
            // Compared with what is left after the size field, so no sum can overflow. In a
            // 28-byte bundle the first size is at 16; with n = 8 the element fills bytes 20 to 27
            // and the loop ends. A zero size is refused.
            if (n == 0 || n % 4 != 0 || qsizetype(n) > size - off)
                return c.fail("bad bundle element size");
            if (!checkElement(d + off, qsizetype(n), depth + 1, c))
                return false;
            off += qsizetype(n);
        }
        return true;
    }
    // Counts towards one limit for the whole packet, however the messages are spread over bundles.
    if (++c.messages > OSCPacket::kMaxMessagesPerPacket)
        return c.fail("too many messages in one packet");
    return checkMessage(d, size, c);
}

// ---------------------------------------------------------------------------------------------
// Decoding of checked bytes through oscpack.

struct Sender {
    std::uint32_t addr;
    std::uint16_t port;
};

// Builds one message from bytes that checkElement has passed. Values go to positions counted by
// top, so a pooled message can have its old values reused in place; what is left over from its
// earlier use is cut off at the end. Returns null if the bytes cannot be decoded.
OSCMessage::Ptr decodeMessage(const char* data, qsizetype size, const Sender& from, OSCMessagePool* pool)
{
    qsizetype off = 0, addressEnd = 0;
    const auto* d = reinterpret_cast<const unsigned char*>(data);
    if (!skipString(d, size, off, &addressEnd))
        return nullptr;   // the check above should have caught it
    // The address's length is known here: no second scan for its end.
    OSCMessage::Ptr msg;
    if (pool) {
        msg = pool->take();
        msg->_refillAddress(data, addressEnd);
    } else {
        msg = OSCMessage::createWithAddress(QString::fromUtf8(data, addressEnd));
    }
    if (!msg)
        return nullptr;
    int top = 0;   // values placed at the top level
    // With nothing after the address there are no values, and top stays 0.
    if (off != size) {
        const osc::ReceivedPacket packet(data, osc::osc_bundle_element_size_t(size));
        const osc::ReceivedMessage m(packet);
        // For the tags "i[ii]f", the int goes to position 0, the array is filled here and then
        // placed at 1, and the float goes to 2.
        std::vector<OSCValue::Ptr> open;   // arrays being filled, innermost last
        // A plain number refilled in place into a pooled message's value.
        const auto refilled = [&](OSCValueType t, std::int64_t i, double r) {
            // Values inside an array are made anew, since top counts only the outer level. When
            // this answers false, top is unchanged and the caller creates the value, which is then
            // placed at that same position.
            if (!open.empty() || !msg->_refillNumberAt(top, t, i, r))
                return false;
            ++top;
            return true;
        };
        // In the switch, continue means that the value is already dealt with, while break hands v
        // to the placing step below it.
        for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
            const osc::ReceivedMessageArgument& a = *it;
            OSCValue::Ptr v;
            switch (a.TypeTag()) {
            case 'i': {
                // The switch has already settled the type, so the accessors that skip the type
                // check are enough here and in the other cases.
                const std::int32_t i = a.AsInt32Unchecked();
                if (refilled(OSCValInt, i, 0))
                    continue;
                v = OSCValue::createWithInt(i);
                break;
            }
            case 'f': {
                const float f = a.AsFloatUnchecked();
                if (!std::isfinite(f))
                    return nullptr;   // the check above should have caught it; never pass one on
                if (refilled(OSCValFloat, 0, f))
                    continue;
                v = OSCValue::createWithFloat(f);
                break;
            }
            case 'c': {
                // Through unsigned char, so that a byte of 0x80 or more does not turn negative
                // where char is signed.
                const auto c = static_cast<unsigned char>(a.AsCharUnchecked());
                if (refilled(OSCValChar, c, 0))
                    continue;
                v = OSCValue::createWithChar(c);
                break;
            }
            case 'r': {
                const std::uint32_t c = a.AsRgbaColorUnchecked();
                // Red is in the top byte and alpha in the lowest: 0xFF800040 is red 255, green
                // 128, blue 0, alpha 64.
                v = OSCValue::createWithColor(QColor(int(c >> 24), int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff)));
                break;
            }
            case 'm': {
                const std::uint32_t m4 = a.AsMidiMessageUnchecked();
                if (refilled(OSCValMIDI, std::int64_t(m4), 0))
                    continue;
                // Port, status and two data bytes from the top down: 0x00903C7F gives 0, 0x90,
                // 0x3C and 0x7F. The casts drop the higher bits.
                v = OSCValue::createWithMIDI(std::uint8_t(m4 >> 24), std::uint8_t(m4 >> 16), std::uint8_t(m4 >> 8), std::uint8_t(m4));
                break;
            }
            case 'h': {
                const std::int64_t h = a.AsInt64Unchecked();
                if (refilled(OSCValLongLong, h, 0))
                    continue;
                v = OSCValue::createWithLongLong(h);
                break;
            }
            case 't': {
                const std::uint64_t t = a.AsTimeTagUnchecked();
                // The signed parameter only carries the 64 bits.
                if (refilled(OSCValTimeTag, static_cast<std::int64_t>(t), 0))
                    continue;
                v = OSCValue::createWithTimeTag(t);
                break;
            }
            case 'd': {
                const double x = a.AsDoubleUnchecked();
                if (!std::isfinite(x))
                    return nullptr;
                if (refilled(OSCValDouble, 0, x))
                    continue;
                v = OSCValue::createWithDouble(x);
                break;
            }
            case 's': v = OSCValue::createWithString(QString::fromUtf8(a.AsStringUnchecked())); break;
            case 'S': v = OSCValue::createWithString(QString::fromUtf8(a.AsSymbolUnchecked())); break;
            case 'b': {
                const void* bytes = nullptr;
                osc::osc_bundle_element_size_t n = 0;
                a.AsBlobUnchecked(bytes, n);
                // This constructor copies the bytes, so the value does not depend on the receive
                // buffer.
                v = OSCValue::createWithBlob(QByteArray(static_cast<const char*>(bytes), qsizetype(n)));
                break;
            }
            case 'T': case 'F': {
                const bool b = a.TypeTag() == 'T';
                if (refilled(OSCValBool, b ? 1 : 0, 0))
                    continue;
                v = OSCValue::createWithBool(b);
                break;
            }
            case 'N':
                if (refilled(OSCValNil, 0, 0))
                    continue;
                v = OSCValue::createWithNil();
                break;
            case 'I':
                if (refilled(OSCValInfinity, 0, 0))
                    continue;
                v = OSCValue::createWithInfinity();
                break;
            case '[':
                // Nothing is placed yet: the values that follow go into this array until its
                // closing bracket.
                open.push_back(OSCValue::createArray());
                continue;
            case ']': {
                if (open.empty())
                    return nullptr;
                // Copied before the pop, which destroys the vector's own reference. With the array
                // off the stack, the step below adds it to the enclosing array or, if there is
                // none, to the message.
                v = open.back();
                open.pop_back();
                break;
            }
            default:
                return nullptr;
            }
            if (open.empty())
                msg->_placeValue(top++, std::move(v));
            else
                open.back()->addValue(v);
        }
        if (!open.empty())
            return nullptr;
    }
    // Drops values beyond the new count. If a reused message held five values and this packet has
    // two, three must go.
    msg->_truncateValues(top);
    msg->setTxAddress(from.addr);
    msg->setTxPort(from.port);
    return msg;
}

// Flattens nested bundles depth first, so messages land in out in packet order. The bundle's time
// tag is not passed on to them. Messages appended before a failure stay in out, and
// parseMessagesInto clears them.
bool decodeElement(const char* data, qsizetype size, const Sender& from, OSCMessagePool* pool, QList<OSCMessage::Ptr>& out)
{
    if (size >= 8 && std::memcmp(data, kBundleTag, 8) == 0) {
        const osc::ReceivedPacket packet(data, osc::osc_bundle_element_size_t(size));
        const osc::ReceivedBundle bundle(packet);
        for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it)
            if (!decodeElement(it->Contents(), qsizetype(it->Size()), from, pool, out))
                return false;
        return true;
    }
    OSCMessage::Ptr m = decodeMessage(data, size, from, pool);
    if (!m)
        return false;
    out.append(std::move(m));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding.

qsizetype paddedString(qsizetype len) { return (len + 4) & ~qsizetype(3); }

// Bytes of the values and the number of type tags they need.
void measure(const QList<OSCValue::Ptr>& values, qsizetype& bytes, qsizetype& tags)
{
    // Adds to both totals, so the caller starts them at zero. The sizes must keep up with what
    // streamValues writes: a type counted too small here can leave the stream without room.
    for (const OSCValue::Ptr& v : values) {
        ++tags;
        switch (v->type()) {
        case OSCValInt: case OSCValFloat: case OSCValChar: case OSCValColor: case OSCValMIDI: bytes += 4; break;
        case OSCValLongLong: case OSCValDouble: case OSCValTimeTag: bytes += 8; break;
        // The NUL needs a byte of its own, so 4 bytes of text take 8.
        case OSCValString: bytes += paddedString(v->stringValue().toUtf8().size()); break;
        // A size field and the padded data: 5 bytes take 4 + 8 = 12.
        case OSCValBlob: bytes += 4 + ((v->blobValue().size() + 3) & ~qsizetype(3)); break;
        case OSCValArray:
            // The second tag is for the closing bracket. An array of two ints comes to 4 tags and
            // 8 bytes.
            ++tags;
            measure(v->valueArray(), bytes, tags);
            break;
        default: break;
        }
    }
}

// Writes the values into a message already begun on s. The argument's C++ type selects the OSC
// type tag, hence the explicit osc:: wrappers. Arrays recurse between their brackets.
void streamValues(osc::OutboundPacketStream& s, const QList<OSCValue::Ptr>& values)
{
    for (const OSCValue::Ptr& v : values) {
        switch (v->type()) {
        case OSCValInt: s << osc::int32(v->intValue()); break;
        case OSCValFloat: s << v->floatValue(); break;
        // The temporary UTF-8 bytes live until the end of the statement, long enough for the
        // stream to copy them.
        case OSCValString: s << v->stringValue().toUtf8().constData(); break;
        case OSCValTimeTag: s << osc::TimeTag(v->timeTagValue()); break;
        case OSCValLongLong: s << osc::int64(v->longLongValue()); break;
        case OSCValDouble: s << v->doubleValue(); break;
        case OSCValChar: s << static_cast<char>(v->charValue()); break;
        case OSCValColor: {
            const QColor c = v->colorValue();
            // Packs the bytes in the order that decodeMessage takes them apart: red on top, alpha
            // lowest.
            s << osc::RgbaColor((std::uint32_t(c.red()) << 24) | (std::uint32_t(c.green()) << 16)
                                | (std::uint32_t(c.blue()) << 8) | std::uint32_t(c.alpha()));
            break;
        }
        case OSCValMIDI:
            s << osc::MidiMessage((std::uint32_t(v->midiPort()) << 24) | (std::uint32_t(v->midiStatus()) << 16)
                                  | (std::uint32_t(v->midiData1()) << 8) | std::uint32_t(v->midiData2()));
            break;
        case OSCValBool: s << v->boolValue(); break;
        case OSCValNil: s << osc::Nil; break;
        case OSCValInfinity: s << osc::Infinitum; break;
        case OSCValArray:
            s << osc::BeginArray;
            streamValues(s, v->valueArray());
            s << osc::EndArray;
            break;
        case OSCValBlob: {
            const QByteArray b = v->blobValue();
            s << osc::Blob(b.constData(), osc::osc_bundle_element_size_t(b.size()));
            break;
        }
        default: break;
        }
    }
}

// Room for the message plus oscpack's scratch space for type tags.
qsizetype capacityFor(const OSCMessage& m)
{
    qsizetype bytes = 0, tags = 0;
    measure(m.valueArray(), bytes, tags);
    // The 1 is for the comma before the tags, and the last two terms are the spare room. "/x" with
    // one float gives 4 + 4 + 4 + 1 + 64 = 77, though the message itself is 12 bytes.
    return paddedString(m.address().toUtf8().size()) + paddedString(tags + 1) + bytes + tags + 64;
}

// Encodes the messages into a heap buffer and returns a copy of the bytes written. An empty result
// is the one sign of failure; callers turn it into null.
QByteArray encode(const QList<OSCMessage::Ptr>& msgs, bool bundle, std::uint64_t timeTag)
{
    // Starts with the bundle's tag and time tag; the 4 added per message below is for its element
    // size.
    qsizetype capacity = bundle ? 16 : 0;
    for (const OSCMessage::Ptr& m : msgs) {
        // One null or unnamed message refuses the whole list, so a bundle does not go out with a
        // part missing.
        if (!m || m->address().isEmpty())
            return {};
        capacity += capacityFor(*m) + 4;
    }
    // The limit is held against the estimate, spare room included, before the buffer is allocated.
    if (capacity > OSCPacket::kMaxPacketSize)
        return {};
    std::vector<char> buf(static_cast<size_t>(capacity));
    try {
        osc::OutboundPacketStream s(buf.data(), buf.size());
        if (bundle)
            s << osc::BeginBundle(timeTag);
        for (const OSCMessage::Ptr& m : msgs) {
            const QByteArray address = m->address().toUtf8();
            s << osc::BeginMessage(address.constData());
            streamValues(s, m->valueArray());
            s << osc::EndMessage;
        }
        if (bundle)
            s << osc::EndBundle;
        return QByteArray(s.Data(), qsizetype(s.Size()));
    } catch (const std::exception& e) {
        PLLog("\t\terr: could not encode OSC packet: %s", e.what());
    } catch (...) {
        PLLog("\t\terr: could not encode OSC packet");
    }
    return {};
}
} // namespace

// Encodes straight into the caller's buffer and returns the byte count. 0 means that this short
// path does not apply, for an empty, long or non-ASCII address or too little room, and the caller
// can still try createWithContent. Nothing is logged here.
qsizetype OSCPacket::encodeInto(const OSCMessage& msg, char* out, qsizetype room)
{
    // The address as ASCII on the stack (the UTF-8 of anything else is left to encode()).
    constexpr qsizetype kMaxAddress = 256;
    const QString& a = msg.address();
    // An address of 256 characters would leave no place for the NUL.
    if (a.isEmpty() || a.size() >= kMaxAddress)
        return 0;
    char address[kMaxAddress];
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t c = a.at(i).unicode();
        // A NUL would end the address early. Below 0x80 a character is one byte in UTF-8, so
        // a.size() is also the byte length used below.
        if (c == 0 || c >= 0x80)
            return 0;
        address[i] = char(c);
    }
    address[a.size()] = 0;
    qsizetype bytes = 0, tags = 0;
    measure(msg.valueArray(), bytes, tags);
    // The same sum as in capacityFor; the two must change together.
    if (paddedString(a.size()) + paddedString(tags + 1) + bytes + tags + 64 > room)
        return 0;
    try {
        osc::OutboundPacketStream s(out, std::size_t(room));
        s << osc::BeginMessage(address);
        streamValues(s, msg.valueArray());
        s << osc::EndMessage;
        return qsizetype(s.Size());
    } catch (...) {
        return 0;   // encode() says why
    }
}

std::shared_ptr<OSCPacket> OSCPacket::createWithContent(const OSCMessage::Ptr& msg)
{
    if (!msg)
        return nullptr;
    QByteArray bytes = encode({msg}, false, 0);
    if (bytes.isEmpty())
        return nullptr;
    return std::make_shared<OSCPacket>(std::move(bytes));
}

// A bundle without messages still encodes to its 16-byte header, so an empty list gives a packet
// and not null.
std::shared_ptr<OSCPacket> OSCPacket::createWithBundle(const QList<OSCMessage::Ptr>& msgs, std::uint64_t timeTag)
{
    QByteArray bytes = encode(msgs, true, timeTag);
    if (bytes.isEmpty())
        return nullptr;
    return std::make_shared<OSCPacket>(std::move(bytes));
}

// Takes no pool, so the messages are new. nullopt means a refused packet, while an empty list is a
// valid bundle with nothing in it.
std::optional<QList<OSCMessage::Ptr>> OSCPacket::parseMessages(const char* bytes, qsizetype length,
                                                               std::uint32_t fromAddr, std::uint16_t fromPort,
                                                               QString* error)
{
    QList<OSCMessage::Ptr> out;
    if (!parseMessagesInto(bytes, length, fromAddr, fromPort, out, error))
        return std::nullopt;
    return out;
}

bool OSCPacket::parseMessagesInto(const char* bytes, qsizetype length, std::uint32_t fromAddr, std::uint16_t fromPort,
                                  QList<OSCMessage::Ptr>& out, QString* error, OSCMessagePool* pool)
{
    // Cleared before the first check, so a caller that reuses its list does not find old messages
    // after a refusal.
    out.clear();
    auto failed = [&](const char* why) {
        out.clear();
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    if (!bytes || length <= 0)
        return failed("empty packet");
    if (length > kMaxPacketSize)
        return failed("packet too large");
    // The whole packet is checked before the first message is made, so a fault in the last element
    // keeps the earlier ones from getting out too.
    Check check;
    if (!checkElement(reinterpret_cast<const unsigned char*>(bytes), length, 0, check))
        return failed(check.error);
    // The check counted each message once, so the list need not grow while decoding.
    out.reserve(check.messages);
    try {
        if (!decodeElement(bytes, length, Sender{fromAddr, fromPort}, pool, out))
            return failed("undecodable message");
    } catch (const std::exception& e) {
        // Written out instead of using failed(), because the exception's text is read as UTF-8.
        out.clear();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        return failed("decoder failed");
    }
    return true;
}

// Parses one received packet and hands its messages to the port together. A refused packet is
// logged with its size and the reason, and none of it is delivered.
void OSCPacket::parseRawBuffer(const char* bytes, qsizetype ofMaxLength, const std::shared_ptr<OSCInPort>& toInPort,
                               std::uint32_t fromAddr, std::uint16_t port)
{
    QString error;
    const auto msgs = parseMessages(bytes, ofMaxLength, fromAddr, port, &error);
    if (!msgs) {
        PLLog("\t\terr: dropped OSC packet of %lld bytes: %s",
              static_cast<long long>(ofMaxLength), PLLogBounded(error).constData());
        return;
    }
    // Without a port the packet is still checked and a bad one logged, but the messages go
    // nowhere.
    if (toInPort)
        toInPort->handleParsedMessages(*msgs);
}
