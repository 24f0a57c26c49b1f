#pragma once
// The OSC 1.0 wire format, both ways, as pure functions of bytes (no socket here).
// Reading checks every size and offset itself before the bytes reach the decoder, and catches
// whatever the decoder throws; a truncated, malformed, over-deep or oversized packet yields no
// messages and an error text. Numbers that are NaN or infinite make a packet malformed too, so
// nothing downstream ever sees them from the wire. Bundles may nest kMaxBundleDepth deep; their
// time tags are not scheduled: their messages are delivered at once, in order. Any thread.
#include "platform/osc/OSCMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class OSCInPort;

class OSCPacket {
public:
    static constexpr int kMaxPacketSize = 1 << 20;      // bytes; UDP brings at most 64 KiB
    static constexpr int kMaxUDPPayload = 65507;        // what one IPv4 datagram carries
    static constexpr int kMaxBundleDepth = 8;
    static constexpr int kMaxMessagesPerPacket = 4096;
    static constexpr int kMaxArrayDepth = 16;

    // The encoded message, or nullptr when it cannot be encoded (no address, too large).
    static std::shared_ptr<OSCPacket> createWithContent(const OSCMessage::Ptr& msg);
    // The encoded message written into `out` (room bytes), its length; 0 when its address is not
    // plain ASCII or it needs more room (then createWithContent encodes it). Allocates nothing
    // for numbers, so that a sender's small messages need no heap.
    static qsizetype encodeInto(const OSCMessage& msg, char* out, qsizetype room);
    // A bundle of the messages with a time tag (1 means "at once").
    static std::shared_ptr<OSCPacket> createWithBundle(const QList<OSCMessage::Ptr>& msgs, std::uint64_t timeTag = 1);

    const char* payload() const { return data_.constData(); }
    int bufferLength() const { return int(data_.size()); }
    const QByteArray& data() const { return data_; }

    // The messages of a raw packet, in order, each marked with the sender (host byte order), or
    // nothing with the reason in `error`.
    static std::optional<QList<OSCMessage::Ptr>> parseMessages(const char* bytes, qsizetype length,
                                                                std::uint32_t fromAddr, std::uint16_t fromPort,
                                                                QString* error = nullptr);
    // The same into `out` (emptied first, and left empty on failure), so that a receiving loop
    // can keep one list's storage from packet to packet; with a pool, its messages are refilled.
    static bool parseMessagesInto(const char* bytes, qsizetype length, std::uint32_t fromAddr, std::uint16_t fromPort,
                                  QList<OSCMessage::Ptr>& out, QString* error = nullptr,
                                  OSCMessagePool* pool = nullptr);
    // Delivers a raw packet's messages as if the port had received them; a bad packet is
    // dropped with one log line.
    static void parseRawBuffer(const char* bytes, qsizetype ofMaxLength, const std::shared_ptr<OSCInPort>& toInPort,
                               std::uint32_t fromAddr, std::uint16_t port);

    explicit OSCPacket(QByteArray data) : data_(std::move(data)) {}

private:
    QByteArray data_;
};
