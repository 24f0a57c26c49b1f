#pragma once
// One MIDI 1.0 message: a channel message (type = the status without its channel, channel 0-15,
// one or two data bytes), a system common or real-time message (type = the whole status byte), or
// a complete system exclusive message (type 0xF0, its bytes from F0 to F7). Every value is checked
// when the message is made, so a message always encodes to valid bytes. A message may carry a
// host-time stamp (host ticks: CLOCK_MONOTONIC nanoseconds) at which a destination is to play it;
// 0 means at once. Immutable once made:
// messages cross threads (input thread, notification observers, senders) and are shared as is.
#include "platform/foundation/MirxObject.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class PLMIDIMessage : public MirxObject {
public:
    using Ptr = std::shared_ptr<const PLMIDIMessage>;

    // Bytes of a system exclusive message kept at most, F0 and F7 included; longer ones are dropped.
    static constexpr int kMaxSysExBytes = 8192;

    // status: a channel type (0x80-0xE0; a channel in its low bits is ignored) or a system status
    // other than 0xF0 and 0xF7. channel 0-15 (channel messages only). The data bytes the type
    // carries must be 0-127; those it does not carry are ignored. nullptr for anything else,
    // including undefined statuses.
    static Ptr createFromVals(int status, int channel, int data1, int data2);
    // A message of a status without data bytes (clock, start, continue, stop, ...), stamped.
    static Ptr createWithType(int type, int channel, std::uint64_t timestamp);
    // A whole system exclusive message: F0, data bytes below 0x80, F7, at most kMaxSysExBytes.
    static Ptr createSysEx(const QByteArray& bytes);

    std::uint8_t type() const { return type_; }
    std::uint8_t channel() const { return channel_; }   // 0 for system messages
    std::uint8_t data1() const { return data1_; }
    std::uint8_t data2() const { return data2_; }
    const QByteArray& sysExData() const { return sysEx_; }   // empty unless type 0xF0
    std::uint64_t timestamp() const { return timestamp_; }   // host ticks; 0: at once
    std::uint8_t statusByte() const { return isChannelMessage() ? std::uint8_t(type_ | channel_) : type_; }

    bool isChannelMessage() const { return type_ >= 0x80 && type_ < 0xF0; }
    bool isRealTime() const { return type_ >= 0xF8; }
    // F0 7F <device> 01 01 hr mn sc fr F7: a full-frame MIDI timecode message.
    bool isFullFrameSMPTE() const;
    // Data bytes a message of this status carries (a system exclusive message: -1).
    static int dataByteCount(std::uint8_t status);

    // The message's value from 0 to 1: velocity, pressure or controller value / 127 (program:
    // number / 127), the 14-bit pitch wheel and song position / 16383, 1 for clock and transport,
    // the piece / 127 for a quarter frame, 0 for the rest.
    double doubleValue() const;

    // The message as sent on the wire.
    QByteArray bytes() const;

    // "<PLMIDIMessage 90 3c 64>" and "note on, ch. 1, 60, 100".
    QString description() const override;
    QString lengthyDescription() const;
    static QString typeName(std::uint8_t type);

    bool operator==(const PLMIDIMessage& o) const;

    PLMIDIMessage(std::uint8_t type, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                  QByteArray sysEx = {}, std::uint64_t timestamp = 0);   // unchecked: use the factories

private:
    std::uint8_t type_;
    std::uint8_t channel_;
    std::uint8_t data1_;
    std::uint8_t data2_;
    QByteArray sysEx_;
    std::uint64_t timestamp_;
};
