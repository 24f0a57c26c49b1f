/*
 * Pins down how MIDI messages are built from separate values, from a bare status with a time
 * stamp, and from raw system exclusive bytes, and what the accessors then report. Tables hold many
 * of the cases: a row pairs an input with the expected bytes, value or flags, and marks the inputs
 * for which the factory must return an empty pointer. Each test builds its own messages, so none
 * depends on another having run.
 */
#include "platform/midi/PLMIDIMessage.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h)
{
    // fromHex skips characters that are not hex digits, so the blanks inside some of the longer
    // strings below only group the digits.
    return QByteArray::fromHex(h);
}

} // namespace

TEST(PLMIDIMessage, CreateFromValsChecksEveryValueAndEncodesTheWireBytes)
{
    // The values are plain ints so that a row can hold what does not fit a MIDI byte, such as 128,
    // -1 or a status of 0x100.
    struct Case {
        int status, channel, data1, data2;
        const char* bytes;   // nullptr: no message
    } cases[] = {
        {0x90, 0, 60, 100, "903c64"},
        {0x90, 15, 127, 127, "9f7f7f"},
        {0x93, 5, 60, 100, "953c64"},   // the channel argument decides
        {0x80, 0, 60, 0, "803c00"},
        {0xB0, 0, 7, 64, "b00740"},
        {0xC0, 2, 5, 999, "c205"},      // program change carries one data byte; the other is ignored
        {0xD0, 0, 100, -1, "d064"},
        {0xE0, 0, 0, 64, "e00040"},
        {0xF2, 9, 16, 32, "f21020"},    // system messages ignore the channel
        {0xF1, 0, 0x21, 0, "f121"},
        {0xF8, 0, 200, 200, "f8"},
        {0xFA, 0, 0, 0, "fa"},
        {0xF6, 0, 0, 0, "f6"},
        {0x90, 16, 60, 100, nullptr},   // channel out of range
        {0x90, -1, 60, 100, nullptr},
        {0x90, 0, 128, 100, nullptr},   // data bytes above 127
        {0x90, 0, 60, 255, nullptr},
        {0xB0, 0, -1, 0, nullptr},
        {0x7F, 0, 0, 0, nullptr},       // no status
        {0x100, 0, 0, 0, nullptr},
        {0xF0, 0, 0, 0, nullptr},       // system exclusive needs its bytes
        {0xF7, 0, 0, 0, nullptr},
        {0xF4, 0, 0, 0, nullptr},       // undefined statuses
        {0xF5, 0, 0, 0, nullptr},
        {0xF9, 0, 0, 0, nullptr},
        {0xFD, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // std::hex stays in force on the stream, so std::dec has to follow before the channel and
        // data values are printed.
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << std::dec << c.channel << " " << c.data1
                                        << " " << c.data2);
        const PLMIDIMessage::Ptr m = PLMIDIMessage::createFromVals(c.status, c.channel, c.data1, c.data2);
        // A refused row has to end here: there are no bytes to compare with, and m must not be
        // dereferenced.
        if (!c.bytes) {
            EXPECT_FALSE(m);
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences m; a failure ends the
        // whole test, not just this row.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->bytes(), hex(c.bytes));
    }
}

TEST(PLMIDIMessage, FieldsOfChannelAndSystemMessages)
{
    // Status nibble and channel argument agree here: 0x9A splits into type 0x90 and channel 10,
    // counted from 0.
    const auto note = PLMIDIMessage::createFromVals(0x9A, 10, 60, 100);
    EXPECT_EQ(note->type(), 0x90);
    EXPECT_EQ(note->channel(), 10);
    EXPECT_EQ(note->statusByte(), 0x9A);
    EXPECT_TRUE(note->isChannelMessage());
    // A system status uses its low four bits for the type itself, so type() keeps all of 0xF8, and
    // the channel 3 passed in is reported as 0.
    const auto clock = PLMIDIMessage::createFromVals(0xF8, 3, 0, 0);
    EXPECT_EQ(clock->type(), 0xF8);
    EXPECT_EQ(clock->channel(), 0);
    EXPECT_TRUE(clock->isRealTime());
    EXPECT_FALSE(clock->isChannelMessage());
}

TEST(PLMIDIMessage, StampedMessagesOfStatusesWithoutData)
{
    // This factory takes no data bytes, so statuses that need some (0xF2, 0x90) or a whole body
    // (0xF0) are refused along with the undefined 0xF9 and the out-of-range 0x100.
    const struct {
        int type;
        const char* bytes;   // nullptr: refused
    } cases[] = {{0xF8, "f8"}, {0xFA, "fa"}, {0xFB, "fb"}, {0xFC, "fc"}, {0xF6, "f6"},
                 {0xF2, nullptr}, {0x90, nullptr}, {0xF0, nullptr}, {0xF9, nullptr}, {0x100, nullptr}};
    for (const auto& c : cases) {
        const auto m = PLMIDIMessage::createWithType(c.type, 5, 123456789);
        if (!c.bytes) {
            EXPECT_FALSE(m) << c.type;
            continue;
        }
        ASSERT_TRUE(m) << c.type;
        EXPECT_EQ(m->bytes(), hex(c.bytes));
        EXPECT_EQ(m->timestamp(), 123456789u);
        EXPECT_EQ(m->channel(), 0);
    }
    EXPECT_EQ(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)->timestamp(), 0u) << "unstamped: at once";
}

TEST(PLMIDIMessage, DoubleValueByType)
{
    // Seven-bit values are scaled by 127 and fourteen-bit ones by 16383, so full scale is exactly
    // 1.0. Pitch wheel 0, 64 gives 64 << 7 = 8192, and 8192 / 16383 is slightly above 0.5. Song
    // position 0x10, 0x20 gives 4096 + 16 = 4112. Program change and channel pressure take their
    // value from data1, the note and control messages from data2.
    struct Case {
        int status, data1, data2;
        double value;
    } cases[] = {
        {0x90, 60, 127, 1.0},
        {0x90, 60, 0, 0.0},
        {0x80, 60, 64, 64 / 127.0},
        {0xA0, 60, 10, 10 / 127.0},
        {0xB0, 7, 64, 64 / 127.0},
        {0xC0, 5, 0, 5 / 127.0},
        {0xD0, 100, 0, 100 / 127.0},
        {0xE0, 127, 127, 1.0},
        {0xE0, 0, 64, 8192 / 16383.0},
        {0xE0, 0, 0, 0.0},
        {0xF2, 0x10, 0x20, ((0x20 << 7) | 0x10) / 16383.0},
        {0xF8, 0, 0, 1.0},
        {0xFA, 0, 0, 1.0},
        {0xFB, 0, 0, 1.0},
        {0xFC, 0, 0, 1.0},
        {0xFE, 0, 0, 0.0},
        {0xF6, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << std::dec << " " << c.data1 << " " << c.data2);
        const auto m = PLMIDIMessage::createFromVals(c.status, 0, c.data1, c.data2);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(m->doubleValue(), c.value);
    }
}

TEST(PLMIDIMessage, SystemExclusiveIsCheckedWholeAndKeepsItsBytes)
{
    // bytes is the whole message with its F0 and F7. fullFrame is looked at only in valid rows,
    // since a refused one has no message to ask.
    struct Case {
        QByteArray bytes;
        bool valid;
        bool fullFrame;
    } cases[] = {
        {hex("f07f7f0101210203 04f7"), true, true},
        {hex("f07f000101000000 00f7"), true, true},    // any device id
        {hex("f07f7f0102210203 04f7"), true, false},   // another sub-id
        {hex("f07f7f01012102 03f7"), true, false},     // one byte short
        {hex("f0f7"), true, false},
        {hex("f0010203"), false, false},               // no end
        {hex("0102f7"), false, false},                 // no start
        {hex("f00190f7"), false, false},               // a status byte inside
        {hex("f0"), false, false},
        {QByteArray(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const auto m = PLMIDIMessage::createSysEx(c.bytes);
        ASSERT_EQ(bool(m), c.valid);
        if (!m)
            continue;
        EXPECT_EQ(m->type(), 0xF0);
        EXPECT_EQ(m->bytes(), c.bytes);
        EXPECT_EQ(m->isFullFrameSMPTE(), c.fullFrame);
    }
    // The limit counts the F0 and F7 too: this message is exactly kMaxSysExBytes long and must
    // pass.
    QByteArray longest(PLMIDIMessage::kMaxSysExBytes, '\x01');
    longest[0] = char(0xF0);
    longest[longest.size() - 1] = char(0xF7);
    EXPECT_TRUE(PLMIDIMessage::createSysEx(longest));
    // The extra byte goes in after the F0, so start, end and data stay well formed and only the
    // length can cause the refusal.
    longest.insert(1, '\x01');
    EXPECT_FALSE(PLMIDIMessage::createSysEx(longest));
}

TEST(PLMIDIMessage, DescriptionsNameTheMessage)
{
    // The text counts channels from 1 although the argument counts from 0, so channel 15 reads
    // "ch. 16". The pitch wheel's two data bytes appear as one number, 64 << 7 = 8192.
    EXPECT_EQ(PLMIDIMessage::createFromVals(0x90, 0, 60, 100)->lengthyDescription(), "note on, ch. 1, 60, 100");
    EXPECT_EQ(PLMIDIMessage::createFromVals(0xE0, 15, 0, 64)->lengthyDescription(), "pitch wheel, ch. 16, 8192");
    EXPECT_EQ(PLMIDIMessage::createFromVals(0xF8, 0, 0, 0)->lengthyDescription(), "clock");
    EXPECT_EQ(PLMIDIMessage::createFromVals(0xB0, 0, 7, 64)->description(), "<PLMIDIMessage b0 07 40>");
}
