#pragma once
// Turns the bytes one MIDI port delivers into messages: running status, system exclusive kept up
// to PLMIDIMessage::kMaxSysExBytes, real-time bytes taken out wherever they fall (inside another
// message or a system exclusive) without disturbing it. What cannot be a whole message is dropped
// and counted: a data byte without a status, a message cut short by a status byte or by the end
// of a packet, an undefined status, an end of exclusive without its start, a system exclusive
// that is interrupted or too long. One parser per port; it keeps state between calls. Not
// thread-safe: one thread (the MIDI input thread) feeds it.
#include "platform/midi/PLMIDIMessage.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

class PLMIDIParser {
public:
    // Appends the messages these bytes complete to `out`; answers how many were dropped.
    int parse(const unsigned char* bytes, std::size_t count, QList<PLMIDIMessage::Ptr>& out);
    // A port that delivers whole messages ended a packet: a channel or common message still
    // waiting for data bytes is dropped (1) or not (0). A system exclusive goes on in the next one;
    // running status stays.
    int endOfPacket();
    void reset();

    // The messages of a whole byte stream, from a fresh parser (no end of packet).
    static QList<PLMIDIMessage::Ptr> parseAll(const QByteArray& bytes, int* dropped = nullptr);

private:
    void finish(QList<PLMIDIMessage::Ptr>& out, int& dropped);

    std::uint8_t running_ = 0;   // running status, 0 for none
    std::uint8_t status_ = 0;    // the message being assembled, 0 for none
    std::uint8_t data_[2] = {0, 0};
    int have_ = 0, need_ = 0;
    bool inSysEx_ = false, sysExTooLong_ = false;
    QByteArray sysEx_;
};
