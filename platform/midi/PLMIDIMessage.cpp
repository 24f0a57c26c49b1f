/*
 * Makes MIDI messages from checked values and turns them back into wire bytes, a value from 0 to
 * 1, or text. The factories return nullptr for bad input and hand only checked values to the
 * constructor, which checks nothing itself. dataByteCount() is what checking, encoding and
 * description share, so a change there affects all three.
 */
#include "platform/midi/PLMIDIMessage.h"

namespace {

// Takes an int so that a value such as 0x190 is refused before it is cut down to a byte. F4, F5,
// F9 and FD are undefined in MIDI 1.0.
bool isDefinedStatus(int s)
{
    return s >= 0x80 && s <= 0xFF && s != 0xF4 && s != 0xF5 && s != 0xF9 && s != 0xFD;
}

} // namespace

PLMIDIMessage::PLMIDIMessage(std::uint8_t type, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                             QByteArray sysEx, std::uint64_t timestamp)
    : type_(type), channel_(channel), data1_(data1), data2_(data2), sysEx_(std::move(sysEx)), timestamp_(timestamp)
{
}

// The channel is masked off first: 0x92 counts as 0x90 and gives 2, 0xC5 gives 1. The -1 for
// system exclusive makes the callers' "n >= 1" tests fail, so they never read data1 or data2 for
// it.
int PLMIDIMessage::dataByteCount(std::uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0) {
        const std::uint8_t t = status & 0xF0;
        return (t == 0xC0 || t == 0xD0) ? 1 : 2;
    }
    switch (status) {
    case 0xF0: return -1;
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

PLMIDIMessage::Ptr PLMIDIMessage::createFromVals(int status, int channel, int data1, int data2)
{
    // F0 and F7 frame a system exclusive message, which has to come from createSysEx().
    if (!isDefinedStatus(status) || status == 0xF0 || status == 0xF7)
        return nullptr;
    std::uint8_t type = std::uint8_t(status);
    std::uint8_t ch = 0;
    // Status 0x95 with channel 2 becomes type 0x90 on channel 2. For system messages the channel
    // is not even checked and stays 0.
    if (status < 0xF0) {
        if (channel < 0 || channel > 15)
            return nullptr;
        type = std::uint8_t(status & 0xF0);
        ch = std::uint8_t(channel);
    }
    // Bytes the type does not carry are neither checked nor kept: a program change with data2 =
    // 200 is accepted and stores 0.
    const int n = dataByteCount(type);
    if (n >= 1 && (data1 < 0 || data1 > 127))
        return nullptr;
    if (n >= 2 && (data2 < 0 || data2 > 127))
        return nullptr;
    return std::make_shared<const PLMIDIMessage>(type, ch, n >= 1 ? std::uint8_t(data1) : 0,
                                                 n >= 2 ? std::uint8_t(data2) : 0);
}

PLMIDIMessage::Ptr PLMIDIMessage::createWithType(int type, int channel, std::uint64_t timestamp)
{
    // Each channel type carries at least one data byte, so this refuses them all; that is why the
    // channel argument goes unused.
    if (!isDefinedStatus(type) || type == 0xF0 || type == 0xF7 || dataByteCount(std::uint8_t(type)) != 0)
        return nullptr;
    return std::make_shared<const PLMIDIMessage>(std::uint8_t(type), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0),
                                                 QByteArray(), timestamp);
}

PLMIDIMessage::Ptr PLMIDIMessage::createSysEx(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    // The size test must come first: at(0) and at(n - 1) need bytes to read. F0 F7 alone is
    // accepted.
    if (n < 2 || n > kMaxSysExBytes || std::uint8_t(bytes.at(0)) != 0xF0 || std::uint8_t(bytes.at(n - 1)) != 0xF7)
        return nullptr;
    // Refuses any status byte inside, even a real-time one such as F8.
    for (qsizetype i = 1; i < n - 1; ++i)
        if (std::uint8_t(bytes.at(i)) >= 0x80)
            return nullptr;
    QByteArray own(bytes.constData(), n);   // never a view of the caller's memory
    return std::make_shared<const PLMIDIMessage>(0xF0, 0, 0, 0, std::move(own));
}

bool PLMIDIMessage::isFullFrameSMPTE() const
{
    if (type_ != 0xF0 || sysEx_.size() != 10)
        return false;
    const auto b = [this](int i) { return std::uint8_t(sysEx_.at(i)); };
    // Byte 2, the device, is left out on purpose of the match: a message to any device counts.
    return b(1) == 0x7F && b(3) == 0x01 && b(4) == 0x01;
}

double PLMIDIMessage::doubleValue() const
{
    if (isChannelMessage()) {
        switch (type_) {
        case 0xC0: case 0xD0: return data1_ / 127.0;
        // data2 holds the upper seven bits. The wheel's centre, 64 and 0, is 8192 / 16383,
        // slightly above 0.5.
        case 0xE0: return ((data2_ << 7) | data1_) / 16383.0;
        default: return data2_ / 127.0;
        }
    }
    switch (type_) {
    case 0xF1: return data1_ / 127.0;
    case 0xF2: return ((data2_ << 7) | data1_) / 16383.0;
    case 0xF3: return data1_ / 127.0;
    case 0xF8: case 0xFA: case 0xFB: case 0xFC: return 1.0;
    default: return 0.0;
    }
}

QByteArray PLMIDIMessage::bytes() const
{
    // The stored bytes already include F0 and F7.
    if (type_ == 0xF0)
        return sysEx_;
    QByteArray out;
    out.append(char(statusByte()));
    const int n = dataByteCount(statusByte());
    if (n >= 1)
        out.append(char(data1_));
    if (n >= 2)
        out.append(char(data2_));
    return out;
}

// Expects the type without a channel; 0x92 would come out as "undefined".
QString PLMIDIMessage::typeName(std::uint8_t type)
{
    switch (type) {
    case 0x80: return QStringLiteral("note off");
    case 0x90: return QStringLiteral("note on");
    case 0xA0: return QStringLiteral("poly pressure");
    case 0xB0: return QStringLiteral("control change");
    case 0xC0: return QStringLiteral("program change");
    case 0xD0: return QStringLiteral("channel pressure");
    case 0xE0: return QStringLiteral("pitch wheel");
    case 0xF0: return QStringLiteral("system exclusive");
    case 0xF1: return QStringLiteral("MTC quarter frame");
    case 0xF2: return QStringLiteral("song position");
    case 0xF3: return QStringLiteral("song select");
    case 0xF6: return QStringLiteral("tune request");
    case 0xF8: return QStringLiteral("clock");
    case 0xFA: return QStringLiteral("start");
    case 0xFB: return QStringLiteral("continue");
    case 0xFC: return QStringLiteral("stop");
    case 0xFE: return QStringLiteral("active sensing");
    case 0xFF: return QStringLiteral("reset");
    default: return QStringLiteral("undefined");
    }
}

QString PLMIDIMessage::description() const
{
    return QStringLiteral("<PLMIDIMessage %1>").arg(QString::fromLatin1(bytes().toHex(' ')));
}

QString PLMIDIMessage::lengthyDescription() const
{
    const QString name = typeName(type_);
    if (type_ == 0xF0)
        return QStringLiteral("%1, %2 bytes").arg(name).arg(sysEx_.size());
    const int n = dataByteCount(statusByte());
    QString s = name;
    // Shown as 1 to 16, while the stored channel is 0 to 15.
    if (isChannelMessage())
        s += QStringLiteral(", ch. %1").arg(channel_ + 1);
    // Shows one 14-bit number instead of two bytes: 0 and 64 read as 8192.
    if (type_ == 0xE0 || type_ == 0xF2)
        return s + QStringLiteral(", %1").arg((data2_ << 7) | data1_);
    if (n >= 1)
        s += QStringLiteral(", %1").arg(data1_);
    if (n >= 2)
        s += QStringLiteral(", %1").arg(data2_);
    return s;
}

bool PLMIDIMessage::operator==(const PLMIDIMessage& o) const
{
    // The timestamp is not part of the bytes, so two clocks stamped for different times are equal.
    return bytes() == o.bytes();
}
