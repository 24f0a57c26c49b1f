/*
 * Turns raw datagrams into Packet fields and builds datagrams from such fields. parse checks the
 * total size and the ID, then hands the bytes to the parser its opcode selects; each parser tests
 * sizes and ranges before it assigns to its output, which is what keeps a refused Packet
 * unchanged. The encoders also validate first, then write the shared header and fill fixed
 * offsets. Byte order differs by field, so each access must pick the right form: opcode and port
 * are low byte first, channel count and addresses high byte first.
 */
#include "platform/lighting/ArtNetWire.h"

#include <algorithm>
#include <cstring>

namespace ArtNetWire {

namespace {

// The terminating NUL is an element of the array, so sizeof gives 8 and both the compare and the
// copy include it.
constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};

// ArtPollReply field offsets.
constexpr int kReplyIp = 10;
constexpr int kReplyPort = 14;
constexpr int kReplyNetSwitch = 18;
constexpr int kReplySubSwitch = 19;
constexpr int kReplyOem = 20;
constexpr int kReplyShortName = 26;
constexpr int kShortNameSize = 18;
constexpr int kReplyLongName = 44;
constexpr int kLongNameSize = 64;
constexpr int kReplyNodeReport = 108;
constexpr int kNodeReportSize = 64;
constexpr int kReplyNumPorts = 172;
constexpr int kReplyPortTypes = 174;
constexpr int kReplySwIn = 186;
constexpr int kReplySwOut = 190;
constexpr int kReplyStyle = 200;
constexpr int kReplyBindIp = 207;
constexpr int kReplyBindIndex = 211;

// The bytes 0x36, 0x19 give 0x1936, which is 6454.
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, since an int shifted left by 24 could
    // reach the sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}
void putBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Needs kHeaderSize writable bytes at p; opcode 0x5000 goes out as 00 50.
void putHeader(std::uint8_t* p, std::uint16_t opcode)
{
    std::memcpy(p, kId, sizeof kId);
    p[8] = std::uint8_t(opcode & 0xff);
    p[9] = std::uint8_t(opcode >> 8);
}

// A NUL-terminated text of a fixed field; control characters are left out (names end up in
// tables and logs).
QString fieldText(const std::uint8_t* p, int size)
{
    QString s;
    // A field without a NUL ends at size, so a short name can come back with 18 characters
    // although putFieldText writes at most 17.
    for (int i = 0; i < size && p[i] != 0; ++i)
        if (p[i] >= 0x20 && p[i] != 0x7f)
            s.append(QChar(p[i]));
    return s;
}

// Writes no terminator itself: it copies at most size - 1 bytes and relies on the caller's buffer
// being zero-filled for the NUL.
void putFieldText(std::uint8_t* p, int size, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    std::memcpy(p, latin.constData(), size_t(std::min<qsizetype>(latin.size(), size - 1)));
}

Refusal parseDmx(const std::uint8_t* b, qsizetype size, Dmx* out)
{
    if (size < kDmxHeaderSize)
        return Refusal::TooShort;
    const int length = be16(b + 16);
    if (length < 2 || length > kMaxChannels)
        return Refusal::BadLength;
    // An exact match, not a minimum: a count of 512 needs 530 bytes, and trailing bytes are
    // refused as well.
    if (size != kDmxHeaderSize + length)
        return Refusal::LengthMismatch;
    if (b[15] > 0x7f)
        return Refusal::OutOfRange;
    out->sequence = b[12];
    out->physical = b[13];
    // One byte holds both: 0x3a is subnet 3, universe 10. A nibble cannot exceed 15, so only the
    // net byte needs a range test.
    out->subNet = b[14] >> 4;
    out->universe = b[14] & 0x0f;
    out->net = b[15];
    out->length = length;
    // No copy is made, so the caller must keep the datagram alive for as long as it reads data.
    out->data = b + kDmxHeaderSize;
    return Refusal::None;
}

Refusal parsePoll(const std::uint8_t* b, qsizetype size, Poll* out)
{
    if (size < kMinPollSize)
        return Refusal::TooShort;
    // The 12-byte minimum ends before both fields, so each is read only when present.
    out->flags = size > 12 ? b[12] : 0;
    out->diagPriority = size > 13 ? b[13] : 0;
    return Refusal::None;
}

Refusal parsePollReply(const std::uint8_t* b, qsizetype size, PollReply* out)
{
    if (size < kMinPollReplySize)
        return Refusal::TooShort;
    // The port count is two bytes, high first, so a nonzero high byte already means 256 or more.
    if (b[kReplyNetSwitch] > 0x7f || b[kReplyNumPorts] != 0 || b[kReplyNumPorts + 1] > kMaxReplyPorts)
        return Refusal::OutOfRange;
    PollReply r;
    r.ip = be32(b + kReplyIp);
    r.port = le16(b + kReplyPort);
    r.net = b[kReplyNetSwitch];
    r.subNet = b[kReplySubSwitch] & 0x0f;   // the upper bits carry nothing
    r.shortName = fieldText(b + kReplyShortName, kShortNameSize);
    r.longName = fieldText(b + kReplyLongName, kLongNameSize);
    r.nodeReport = fieldText(b + kReplyNodeReport, kNodeReportSize);
    r.numPorts = b[kReplyNumPorts + 1];
    // All four slots are read whatever numPorts says; the last offset, 193, lies inside the
    // 207-byte minimum.
    for (int i = 0; i < kMaxReplyPorts; ++i) {
        r.portTypes[i] = b[kReplyPortTypes + i];
        r.swIn[i] = b[kReplySwIn + i] & 0x0f;
        r.swOut[i] = b[kReplySwOut + i] & 0x0f;
    }
    r.style = b[kReplyStyle];
    // Fields past the minimum size count as zero when missing.
    r.bindIp = size >= kReplyBindIp + 4 ? be32(b + kReplyBindIp) : 0;
    // Offset 211 exists only from size 212 up, so a 211-byte reply has a bindIp but no index.
    r.bindIndex = size > kReplyBindIndex ? b[kReplyBindIndex] : 0;
    *out = std::move(r);
    return Refusal::None;
}

} // namespace

const char* refusalName(Refusal r)
{
    switch (r) {
    case Refusal::None: return "none";
    case Refusal::TooShort: return "too short";
    case Refusal::TooLong: return "too long";
    case Refusal::BadId: return "bad ID";
    case Refusal::UnknownOpcode: return "unknown opcode";
    case Refusal::BadLength: return "bad channel count";
    case Refusal::LengthMismatch: return "channel count disagrees with the datagram";
    case Refusal::OutOfRange: return "address out of range";
    }
    return "?";
}

Refusal parse(const std::uint8_t* bytes, qsizetype size, Packet* out)
{
    if (!bytes || size < kHeaderSize)
        return Refusal::TooShort;
    if (size > kMaxPacketSize)
        return Refusal::TooLong;
    if (std::memcmp(bytes, kId, sizeof kId) != 0)
        return Refusal::BadId;
    const std::uint16_t opcode = le16(bytes + 8);
    Refusal r = Refusal::UnknownOpcode;
    switch (opcode) {
    // Only the member of the matching type is written; the others keep what an earlier parse left
    // there, so readers must go by opcode.
    case kOpDmx: r = parseDmx(bytes, size, &out->dmx); break;
    case kOpPoll: r = parsePoll(bytes, size, &out->poll); break;
    case kOpPollReply: r = parsePollReply(bytes, size, &out->reply); break;
    default: break;
    }
    if (r == Refusal::None)
        out->opcode = opcode;
    return r;
}

qsizetype encodeDmx(const Dmx& h, const std::uint8_t* channels, int length, std::span<std::uint8_t> out)
{
    // The limits keep the packing below lossless: a universe of 16 would spill into the subnet's
    // nibble.
    if (h.net < 0 || h.net > 0x7f || h.subNet < 0 || h.subNet > 15 || h.universe < 0 || h.universe > 15)
        return 0;
    // Stricter than parseDmx, which also accepts odd counts.
    if (!channels || length < 2 || length > kMaxChannels || length % 2 != 0)
        return 0;
    const qsizetype size = kDmxHeaderSize + length;
    if (qsizetype(out.size()) < size)
        return 0;
    // All checks are done before the first write, so a return of 0 leaves the buffer untouched.
    std::uint8_t* p = out.data();
    putHeader(p, kOpDmx);
    p[10] = 0;
    p[11] = kProtocolVersion;
    p[12] = h.sequence;
    p[13] = h.physical;
    p[14] = std::uint8_t((h.subNet << 4) | h.universe);
    p[15] = std::uint8_t(h.net);
    p[16] = std::uint8_t(length >> 8);
    p[17] = std::uint8_t(length & 0xff);
    std::memcpy(p + kDmxHeaderSize, channels, size_t(length));
    return size;
}

QByteArray encodePoll(const Poll& poll)
{
    QByteArray out(14, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    putHeader(p, kOpPoll);
    p[11] = kProtocolVersion;
    p[12] = poll.flags;
    p[13] = poll.diagPriority;
    return out;
}

QByteArray encodePollReply(const PollReply& r)
{
    if (r.net < 0 || r.net > 0x7f || r.subNet < 0 || r.subNet > 15 || r.numPorts < 0 || r.numPorts > kMaxReplyPorts)
        return {};
    // Entries past numPorts are checked too, because all four are written.
    for (int i = 0; i < kMaxReplyPorts; ++i)
        if (r.swIn[i] > 15 || r.swOut[i] > 15)
            return {};
    // The zero fill supplies every byte not set below, including the NULs that end the names.
    QByteArray out(kPollReplySize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    putHeader(p, kOpPollReply);
    putBe32(p + kReplyIp, r.ip);
    p[kReplyPort] = std::uint8_t(r.port & 0xff);
    p[kReplyPort + 1] = std::uint8_t(r.port >> 8);
    p[kReplyNetSwitch] = std::uint8_t(r.net);
    p[kReplySubSwitch] = std::uint8_t(r.subNet);
    p[kReplyOem + 1] = 0xff;   // OEM code 0x00ff: unknown
    putFieldText(p + kReplyShortName, kShortNameSize, r.shortName);
    putFieldText(p + kReplyLongName, kLongNameSize, r.longName);
    putFieldText(p + kReplyNodeReport, kNodeReportSize, r.nodeReport);
    p[kReplyNumPorts + 1] = std::uint8_t(r.numPorts);
    for (int i = 0; i < kMaxReplyPorts; ++i) {
        p[kReplyPortTypes + i] = r.portTypes[i];
        p[kReplySwIn + i] = r.swIn[i];
        p[kReplySwOut + i] = r.swOut[i];
    }
    p[kReplyStyle] = r.style;
    putBe32(p + kReplyBindIp, r.bindIp);
    p[kReplyBindIndex] = r.bindIndex;
    return out;
}

} // namespace ArtNetWire
