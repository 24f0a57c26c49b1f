#pragma once
// The Art-Net wire format, both ways, as pure functions of bytes (the sockets are ArtNetTransport's).
// Three packets: ArtDmx (one universe of channel data), ArtPoll (discovery) and ArtPollReply (a
// node describing its ports). Reading checks the size before every offset and reads bytes as
// unsigned; nothing past `size` is ever read. Every refusal names its reason, so the receiver can
// count and log drops by kind. Any thread.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ArtNetWire {

constexpr std::uint16_t kPort = 6454;
constexpr std::uint16_t kOpPoll = 0x2000;
constexpr std::uint16_t kOpPollReply = 0x2100;
constexpr std::uint16_t kOpDmx = 0x5000;
constexpr int kProtocolVersion = 14;

constexpr int kHeaderSize = 10;        // "Art-Net\0" and the opcode
constexpr int kDmxHeaderSize = 18;
constexpr int kMaxChannels = 512;
constexpr int kDmxPacketCapacity = kDmxHeaderSize + kMaxChannels;
constexpr int kMinPollSize = 12;       // older controllers stop after the protocol version
constexpr int kMinPollReplySize = 207; // older nodes stop after the MAC address
constexpr int kPollReplySize = 239;
constexpr int kMaxPacketSize = 1024;   // larger datagrams are refused unread
constexpr int kMaxReplyPorts = 4;
constexpr int kPortAddresses = 256;  // subnet × 16 + universe, each 0-15

enum class Refusal {
    None,
    TooShort,        // shorter than the packet's fixed part
    TooLong,         // larger than kMaxPacketSize
    BadId,           // not "Art-Net\0"
    UnknownOpcode,   // a packet this program does not take
    BadLength,       // ArtDmx channel count outside 2-512
    LengthMismatch,  // ArtDmx channel count and datagram size disagree
    OutOfRange,      // a net above 127, a subnet or universe outside 0-15, more than 4 ports
};
constexpr int kRefusalKinds = int(Refusal::OutOfRange) + 1;
const char* refusalName(Refusal r);

struct Dmx {
    std::uint8_t sequence = 0;   // 1-255, 0 when the sender does not number its packets
    std::uint8_t physical = 0;
    int net = 0;                 // 0-127
    int subNet = 0;              // 0-15
    int universe = 0;            // 0-15
    int length = 0;              // channels in data
    const std::uint8_t* data = nullptr;   // decoding: points into the parsed bytes
};

struct Poll {
    std::uint8_t flags = 0;
    std::uint8_t diagPriority = 0;
};

struct PollReply {
    std::uint32_t ip = 0;        // host byte order
    std::uint16_t port = kPort;
    int net = 0;                 // NetSwitch, 0-127
    int subNet = 0;              // SubSwitch, 0-15
    QString shortName;           // at most 17 characters on the wire
    QString longName;            // at most 63
    QString nodeReport;          // at most 63
    int numPorts = 0;            // 0-4
    // Per port: bit 7 outputs DMX taken from the network, bit 6 puts DMX onto the network.
    std::array<std::uint8_t, kMaxReplyPorts> portTypes{};
    std::array<std::uint8_t, kMaxReplyPorts> swIn{};    // universe of each input, 0-15
    std::array<std::uint8_t, kMaxReplyPorts> swOut{};   // universe of each output, 0-15
    std::uint8_t style = 0;
    std::uint32_t bindIp = 0;
    std::uint8_t bindIndex = 0;
};
constexpr std::uint8_t kPortOutputsFromNetwork = 0x80;
constexpr std::uint8_t kPortInputsToNetwork = 0x40;

struct Packet {
    std::uint16_t opcode = 0;
    Dmx dmx;            // kOpDmx
    Poll poll;          // kOpPoll
    PollReply reply;    // kOpPollReply
};

// Reads one datagram. On None, `out` holds the opcode and that packet's fields; otherwise `out`
// is left as it was.
Refusal parse(const std::uint8_t* bytes, qsizetype size, Packet* out);

// ArtDmx of `length` channels (even, 2-512) into `out`; the packet's size, or 0 when a field is
// out of range or `out` is too small (kDmxPacketCapacity always suffices).
qsizetype encodeDmx(const Dmx& header, const std::uint8_t* channels, int length, std::span<std::uint8_t> out);
QByteArray encodePoll(const Poll& poll = {});
// Empty when a field is out of range. Names longer than their field are cut.
QByteArray encodePollReply(const PollReply& reply);

} // namespace ArtNetWire
