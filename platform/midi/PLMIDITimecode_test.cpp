/*
 * Feeds hand-built messages to new PLMIDITimecode objects and compares the seconds they report
 * with values worked out from the same fields. pieces() encodes a position into its eight bytes,
 * which the tests send whole, in reverse or with gaps; full frames are written out byte by byte.
 * The 1e-9 tolerance is far below a quarter frame, so a step missed or taken twice shows up.
 */
#include "platform/midi/PLMIDITimecode.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// The eight quarter-frame data bytes of a position, in sending order.
QList<std::uint8_t> pieces(int h, int m, int s, int f, int rate)
{
    // Each field is split into its low four bits and the rest; the last piece packs the top bit of
    // the hours under the two rate bits. 23 hours at rate 3 give 23 & 15 = 7, then 1 | 6 = 7.
    const int v[8] = {f & 0x0F, f >> 4, s & 0x0F, s >> 4, m & 0x0F, m >> 4, h & 0x0F, (h >> 4) | (rate << 1)};
    QList<std::uint8_t> out;
    for (int i = 0; i < 8; ++i)
        out.append(std::uint8_t(i << 4 | v[i]));
    return out;
}

double at(int h, int m, int s, double frames, int nominal)
{
    // The frames may run past the second: 29 + 1.75 = 30.75 frames of 30 simply carry over.
    return h * 3600.0 + m * 60.0 + s + frames / nominal;
}

} // namespace

TEST(PLMIDITimecode, QuarterFramesAssembleAPositionAndTheRate)
{
    struct Case {
        int h, m, s, f, rate;
        double fps;
        int nominal;
    } cases[] = {
        {1, 2, 3, 4, 0, 24.0, 24},
        {1, 2, 3, 4, 1, 25.0, 25},
        {10, 59, 59, 29, 2, 29.97, 30},
        {23, 0, 0, 0, 3, 30.0, 30},
        {0, 0, 0, 0, 3, 30.0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << ":" << c.f << " rate " << c.rate);
        PLMIDITimecode tc;
        const QList<std::uint8_t> qf = pieces(c.h, c.m, c.s, c.f, c.rate);
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(tc.addQuarterFrame(qf[i]));   // no position before a whole run
        EXPECT_FALSE(tc.valid());
        EXPECT_TRUE(tc.addQuarterFrame(qf[7]));
        EXPECT_TRUE(tc.valid());
        EXPECT_DOUBLE_EQ(tc.fps(), c.fps);
        // The last piece arrives seven quarter frames after the encoded frame began.
        EXPECT_NEAR(tc.seconds(), at(c.h, c.m, c.s, c.f + 1.75, c.nominal), 1e-9);
        // The next piece in sequence moves the position on by a quarter frame.
        EXPECT_TRUE(tc.addQuarterFrame(std::uint8_t(0x00 | ((c.f + 2) & 0x0F))));
        EXPECT_NEAR(tc.seconds(), at(c.h, c.m, c.s, c.f + 2.0, c.nominal), 1e-9);
    }
}

TEST(PLMIDITimecode, APieceOutOfSequenceStartsTheAssemblyAgain)
{
    PLMIDITimecode tc;
    const QList<std::uint8_t> qf = pieces(0, 1, 0, 0, 3);
    for (int i = 0; i < 4; ++i)
        tc.addQuarterFrame(qf[i]);
    tc.addQuarterFrame(qf[6]);   // pieces 4 and 5 lost
    // Pieces 6 and 7 are in order, but the mask holds just those two (0xC0), so reaching piece 7
    // completes nothing.
    tc.addQuarterFrame(qf[7]);
    EXPECT_FALSE(tc.valid());
    for (std::uint8_t b : qf)
        tc.addQuarterFrame(b);
    EXPECT_TRUE(tc.valid());
    EXPECT_NEAR(tc.seconds(), 60.0 + 1.75 / 30, 1e-9);
}

TEST(PLMIDITimecode, OutOfRangePositionsAreRefused)
{
    // Each case is one past a limit, such as frame 24 at 24 a second, where 23 is the last.
    struct Case {
        int h, m, s, f, rate;
    } cases[] = {{24, 0, 0, 0, 3}, {0, 60, 0, 0, 3}, {0, 0, 60, 0, 3}, {0, 0, 0, 24, 0}, {0, 0, 0, 25, 1}, {0, 0, 0, 30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << ":" << c.f << " rate " << c.rate);
        PLMIDITimecode tc;
        for (std::uint8_t b : pieces(c.h, c.m, c.s, c.f, c.rate))
            tc.addQuarterFrame(b);
        EXPECT_FALSE(tc.valid());
        // The bytes that carry the time stay below 0x80 (rate 3 with 24 hours gives 0x78), so it
        // is the range check that refuses them, not the one for status bytes.
        const unsigned char full[10] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, std::uint8_t(c.rate << 5 | c.h),
                                        std::uint8_t(c.m), std::uint8_t(c.s), std::uint8_t(c.f), 0xF7};
        EXPECT_FALSE(tc.addFullFrame(full, 10));
        EXPECT_FALSE(tc.valid());
    }
}

TEST(PLMIDITimecode, RunningBackwards)
{
    PLMIDITimecode tc;
    const QList<std::uint8_t> qf = pieces(0, 0, 10, 12, 1);
    for (int i = 7; i >= 0; --i)
        tc.addQuarterFrame(qf[i]);
    ASSERT_TRUE(tc.valid());
    EXPECT_NEAR(tc.seconds(), 10 + 12 / 25.0, 1e-9);
    tc.addQuarterFrame(qf[7]);   // on backwards: a quarter frame earlier
    EXPECT_NEAR(tc.seconds(), 10 + 11.75 / 25.0, 1e-9);
}

TEST(PLMIDITimecode, SixLostPiecesAreNotATurnButTwoPiecesBackAre)
{
    const QList<std::uint8_t> qf = pieces(0, 0, 10, 12, 3);
    const double start = 10 + 13.75 / 30.0;   // after the run's last piece
    PLMIDITimecode lost;
    for (std::uint8_t b : qf)
        lost.addQuarterFrame(b);
    ASSERT_NEAR(lost.seconds(), start, 1e-9);
    lost.addQuarterFrame(0x00 | 14);   // piece 0 of the next frame
    // Pieces 1-6 of that frame lost: piece 7 then reads as one step back.
    EXPECT_FALSE(lost.addQuarterFrame(0x70 | 0x06));
    EXPECT_NEAR(lost.seconds(), start + 0.25 / 30, 1e-9) << "held, not moved back";
    EXPECT_TRUE(lost.addQuarterFrame(0x00 | 0));   // and on forward from there
    EXPECT_NEAR(lost.seconds(), start + 0.5 / 30, 1e-9);

    PLMIDITimecode turn;
    for (std::uint8_t b : qf)
        turn.addQuarterFrame(b);
    // Right after piece 7, piece 6 is one step back, (7 + 7) % 8, and is held until piece 5 agrees
    // with it.
    EXPECT_FALSE(turn.addQuarterFrame(qf[6]));
    EXPECT_TRUE(turn.addQuarterFrame(qf[5]));
    EXPECT_NEAR(turn.seconds(), start - 0.5 / 30, 1e-9) << "back for both pieces of the turn";
}

TEST(PLMIDITimecode, FullFrameMessagesSetThePositionAtOnce)
{
    PLMIDITimecode tc;
    // 0x3 << 5 | 1 is 0x61: rate 3 above hour 1. The time 1:02:03 is 3600 + 120 + 3 = 3723
    // seconds.
    const unsigned char full[10] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x3 << 5 | 1, 2, 3, 4, 0xF7};
    EXPECT_TRUE(tc.addFullFrame(full, 10));
    EXPECT_DOUBLE_EQ(tc.fps(), 30.0);
    EXPECT_NEAR(tc.seconds(), 3723 + 4 / 30.0, 1e-9);

    // Each entry spoils one thing in the good message above. fromHex skips characters that are not
    // hex digits, so the space in the last entry still leaves ten bytes, with 82 as the minutes.
    struct Bad {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"too short", QByteArray::fromHex("f07f7f010121020304")},
        {"another message", QByteArray::fromHex("f07f7f010221020304f7")},
        {"not real time", QByteArray::fromHex("f07e7f010121020304f7")},
        {"no end", QByteArray::fromHex("f07f7f01012102030400")},
        {"a status inside", QByteArray::fromHex("f07f7f01012182030 4f7")},
    };
    // The same tc serves all the entries, so the good message's time must still stand after each
    // refusal.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(tc.addFullFrame(reinterpret_cast<const unsigned char*>(b.bytes.constData()), int(b.bytes.size())));
        EXPECT_NEAR(tc.seconds(), 3723 + 4 / 30.0, 1e-9);
    }
    EXPECT_FALSE(tc.addFullFrame(nullptr, 10));
}
