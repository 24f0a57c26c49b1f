/*
 * Feeds hex streams to the parser and compares both the messages, written back as hex, and the
 * number dropped. One table gives each whole stream to a fresh parser, another splits streams into
 * packets and calls endOfPacket() after each. The remaining tests cover the length bound of a
 * system exclusive and reset().
 */
#include "platform/midi/PLMIDIParser.h"

#include "platform/testing/PLGuardedBytes.h"
#include "tests/PLMIDITestSupport.h"

#include <gtest/gtest.h>

namespace {

// The status byte is written out for each message even where the input relied on running status,
// so 3e50 after 903c64 is expected as 903e50.
QString wire(const QList<PLMIDIMessage::Ptr>& messages) { return midiWire(messages); }
QByteArray hex(const char* h) { return midiHex(h); }

} // namespace

// Each stream parsed from bytes laid against a guard page, so a read past the input crashes.
TEST(PLMIDIParser, ByteStreamsBecomeMessagesOrAreDropped)
{
    // dropped counts events, not bytes: 903c cut off by b0 is one drop although two bytes are
    // lost, while f4 3c f5 makes three, an undefined status, a data byte without a status and
    // another undefined status.
    struct Case {
        const char* what;
        const char* in;
        const char* out;
        int dropped;
    } cases[] = {
        {"nothing", "", "", 0},
        {"note on", "903c64", "903c64", 0},
        {"velocity 0 stays a note on", "903c00", "903c00", 0},
        {"running status", "903c64 3e50 4000", "903c64 903e50 904000", 0},
        {"running status, one data byte", "c005 06 07", "c005 c006 c007", 0},
        {"a new status ends running status", "903c64 b00740 0a20", "903c64 b00740 b00a20", 0},
        {"real time inside a message", "90f83c64", "f8 903c64", 0},
        {"real time between running-status messages", "903c64 fe 3e50", "903c64 fe 903e50", 0},
        {"every real-time byte", "f8 fa fb fc fe ff", "f8 fa fb fc fe ff", 0},
        {"undefined real time", "f9 903c64 fd", "903c64", 2},
        {"undefined common", "f4 3c f5", "", 3},
        {"system common cancels running status", "903c64 f120 3c64", "903c64 f120", 2},
        {"song position", "f21020", "f21020", 0},
        {"song select and tune request", "f303 f6", "f303 f6", 0},
        {"data without a status", "3c64", "", 2},
        {"cut short by a status", "903c b00740", "b00740", 1},
        {"a data byte above 127 cuts a message", "903cc805", "c805", 1},
        {"system exclusive", "f07e7f0901f7", "f07e7f0901f7", 0},
        {"real time inside system exclusive", "f07ef87f09 fa 01f7", "f8 fa f07e7f0901f7", 0},
        {"system exclusive cut short by a status", "f0010203 903c64", "903c64", 1},
        {"a stray end of exclusive", "f7 903c64", "903c64", 1},
        {"end of exclusive cuts a message", "903c f7", "", 2},
        {"system exclusive cancels running status", "903c64 f001f7 3c64", "903c64 f001f7", 2},
        {"empty system exclusive", "f0f7", "f0f7", 0},
        {"a new exclusive cuts the old one", "f00102 f003f7", "f003f7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PLGuardedBytes in(hex(c.in));
        PLMIDIParser p;
        QList<PLMIDIMessage::Ptr> out;
        const int dropped = p.parse(reinterpret_cast<const unsigned char*>(in.data()), std::size_t(in.size()), out);
        EXPECT_EQ(wire(out), QString::fromLatin1(c.out));
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(PLMIDIParser, SystemExclusiveIsBounded)
{
    // F0, then kMaxSysExBytes - 2 data bytes, then F7: the parser's buffer stands one short of the
    // bound when F7 arrives and takes the last place.
    QByteArray longest(PLMIDIMessage::kMaxSysExBytes, '\x05');
    longest[0] = char(0xF0);
    longest[longest.size() - 1] = char(0xF7);
    // Starts at -1 so that a count parseAll() never wrote cannot pass for 0.
    int dropped = -1;
    QList<PLMIDIMessage::Ptr> out = PLMIDIParser::parseAll(longest, &dropped);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.first()->bytes().size(), PLMIDIMessage::kMaxSysExBytes);
    EXPECT_EQ(dropped, 0);

    // One byte more is dropped whole, and what follows it is parsed as usual.
    QByteArray tooLong = longest;
    // The added data byte finds the buffer already at kMaxSysExBytes - 1, which marks the
    // exclusive as too long; F7 then drops it as one event.
    tooLong.insert(1, '\x05');
    tooLong += hex("903c64");
    out = PLMIDIParser::parseAll(tooLong, &dropped);
    EXPECT_EQ(wire(out), "903c64");
    EXPECT_EQ(dropped, 1);

    // An exclusive that never ends keeps no more than the bound.
    PLMIDIParser p;
    const QByteArray chunk(100000, '\x01');
    QList<PLMIDIMessage::Ptr> none;
    p.parse(reinterpret_cast<const unsigned char*>("\xF0"), 1, none);
    // A million data bytes in all. The single drop expected below needs kMaxSysExBytes to be less
    // than 1000002, the length with F0 and F7; with a larger bound the exclusive would come out as
    // a message.
    for (int i = 0; i < 10; ++i)
        p.parse(reinterpret_cast<const unsigned char*>(chunk.constData()), std::size_t(chunk.size()), none);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(p.parse(reinterpret_cast<const unsigned char*>("\xF7\xF8"), 2, none), 1);
    EXPECT_EQ(wire(none), "f8");
}

// Ports deliver packets: a message cut at a packet's end is dropped, an exclusive goes on, and
// running status carries over.
TEST(PLMIDIParser, PacketsOfAPort)
{
    // In the cut message, endOfPacket() drops 903c. The 64 of the next packet then opens a new
    // note on through running status and is dropped at that packet's end, which makes two.
    struct Case {
        const char* what;
        QList<const char*> packets;
        const char* out;
        int dropped;
    } cases[] = {
        {"whole messages", {"903c64", "b00740"}, "903c64 b00740", 0},
        {"a message cut at the end of its packet", {"903c", "64"}, "", 2},
        {"running status across packets", {"903c64", "3e50"}, "903c64 903e50", 0},
        {"an exclusive across packets", {"f07f7f01", "0121020304f7"}, "f07f7f010121020304f7", 0},
        {"real time in a packet of an exclusive", {"f07f", "f8", "01f7"}, "f8 f07f01f7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLMIDIParser p;
        QList<PLMIDIMessage::Ptr> out;
        int dropped = 0;
        for (const char* packet : c.packets) {
            const PLGuardedBytes in(hex(packet));
            dropped += p.parse(reinterpret_cast<const unsigned char*>(in.data()), std::size_t(in.size()), out);
            // parse() cannot see where a packet ends, so this call has to follow each one.
            dropped += p.endOfPacket();
        }
        EXPECT_EQ(wire(out), QString::fromLatin1(c.out));
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(PLMIDIParser, ResetForgetsRunningStatusAndPartialMessages)
{
    PLMIDIParser p;
    QList<PLMIDIMessage::Ptr> out;
    // A whole note on, then 3e, which opens a second one through running status.
    p.parse(reinterpret_cast<const unsigned char*>("\x90\x3c\x64\x3e"), 4, out);
    p.reset();
    // With neither a status nor running status left, 50 and 40 are dropped one by one. Without the
    // reset, 50 would complete 903e50 and 40 would wait, with nothing dropped.
    EXPECT_EQ(p.parse(reinterpret_cast<const unsigned char*>("\x50\x40"), 2, out), 2);
    EXPECT_EQ(wire(out), "903c64");
}
