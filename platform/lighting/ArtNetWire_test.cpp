/*
 * Exercises the packet reader and writer with hand-built datagrams. Small builders produce
 * well-formed packets, which the tables then bend by size, by field or through an edit callback.
 * Accepted rows check the decoded fields, refused rows check the reason and that the opcode stays
 * untouched, and a sweep cuts sample packets at each shorter length. The last tests encode, then
 * compare bytes or decode again. Since a parsed Dmx points into its input, the input must outlive
 * any look at the channel data.
 */
#include "platform/lighting/ArtNetWire.h"

#include "platform/testing/PLGuardedBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ArtNetWire;

namespace {

const std::uint8_t* u8(const char* p) { return reinterpret_cast<const std::uint8_t*>(p); }

// The guard object is gone on return, so out->dmx.data must not be followed afterwards. Callers
// here use only the result code, the opcode, or poll and reply fields, which hold their own
// values.
Refusal parseGuarded(const QByteArray& bytes, Packet* out)
{
    const PLGuardedBytes guarded(bytes);
    return parse(u8(guarded.data()), guarded.size(), out);
}

QByteArray header(std::uint16_t opcode)
{
    // The explicit 8 takes in the literal's NUL, which a length found by strlen would leave out.
    QByteArray b("Art-Net", 8);
    b.append(char(opcode & 0xff)).append(char(opcode >> 8));
    return b;
}

// ArtDmx with a channel count field of `length` and `dataSize` data bytes (i+1 each).
QByteArray dmx(int subUni, int net, int length, int dataSize, int sequence = 7)
{
    // The count field and the number of data bytes are separate arguments, so a row can make them
    // disagree.
    QByteArray b = header(kOpDmx);
    b.append(char(0)).append(char(14)).append(char(sequence)).append(char(2));
    b.append(char(subUni)).append(char(net)).append(char(length >> 8)).append(char(length & 0xff));
    // The cast wraps: index 255 stores 0, and so does index 511, which is why the full-universe
    // row expects std::uint8_t(512).
    for (int i = 0; i < dataSize; ++i)
        b.append(char(i + 1));
    return b;
}

// A whole poll is 14 bytes. left returns everything for a larger size, so a row that wants extra
// bytes has to append them itself.
QByteArray poll(int size)
{
    QByteArray b = header(kOpPoll);
    b.append(char(0)).append(char(14)).append(char(0x06)).append(char(0x10));
    return b.left(size);
}

// A reply of node 192.168.1.20 with two ports: an output of universe 3 and a port that is both.
QByteArray reply(int size = kPollReplySize, const std::function<void(QByteArray&)>& edit = {})
{
    QByteArray b(kPollReplySize, '\0');
    // This and the other replace calls swap equal lengths; a longer or shorter text would shift
    // each offset after it.
    b.replace(0, 10, header(kOpPollReply));
    const char ip[4] = {char(192), char(168), 1, 20};
    b.replace(10, 4, QByteArray(ip, 4));
    b[14] = char(0x36);   // 6454, low byte first
    b[15] = char(0x19);
    b[18] = 3;
    b[19] = char(0x25);   // only the low nibble is the subnet
    b.replace(26, 4, "Node");
    // Ten bytes with the control character, of which nine should be left after reading.
    b.replace(44, 10, "Long\x01 Node");
    b[173] = 2;
    b[174] = char(0x80);
    b[175] = char(0xc0);
    b[186] = 0;
    b[187] = 7;
    // The upper nibble is there to be masked off: 0x13 must read as universe 3.
    b[190] = char(0x13);
    b[191] = 4;
    b[200] = 2;
    b.replace(207, 4, QByteArray(ip, 4));
    b[211] = 2;
    // The edit runs before the cut, so it can address any offset of the full reply.
    if (edit)
        edit(b);
    return b.left(size);
}

TEST(ArtNetWire, ReadsValidPackets)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        std::function<void(const Packet&)> check;
    };
    const Row rows[] = {
        {"ArtDmx, full universe", dmx(0x3a, 5, 512, 512), [](const Packet& p) {
             EXPECT_EQ(p.opcode, kOpDmx);
             EXPECT_EQ(p.dmx.sequence, 7);
             EXPECT_EQ(p.dmx.physical, 2);
             EXPECT_EQ(p.dmx.subNet, 3);
             EXPECT_EQ(p.dmx.universe, 10);
             EXPECT_EQ(p.dmx.net, 5);
             // Fatal on a mismatch, because the lines below index up to data[511]. It ends only
             // this callback, not the loop over the rows.
             ASSERT_EQ(p.dmx.length, 512);
             EXPECT_EQ(p.dmx.data[0], 1);
             EXPECT_EQ(p.dmx.data[511], std::uint8_t(512));
         }},
        {"ArtDmx, two channels", dmx(0x00, 0, 2, 2), [](const Packet& p) {
             EXPECT_EQ(p.dmx.length, 2);
             EXPECT_EQ(p.dmx.data[1], 2);
         }},
        {"ArtDmx, odd count", dmx(0x01, 0x7f, 3, 3), [](const Packet& p) {
             EXPECT_EQ(p.dmx.length, 3);
             EXPECT_EQ(p.dmx.net, 127);
         }},
        {"ArtPoll", poll(14), [](const Packet& p) {
             EXPECT_EQ(p.opcode, kOpPoll);
             EXPECT_EQ(p.poll.flags, 0x06);
             EXPECT_EQ(p.poll.diagPriority, 0x10);
         }},
        {"ArtPoll of an older controller", poll(12), [](const Packet& p) {
             EXPECT_EQ(p.opcode, kOpPoll);
             // Byte 12 does not exist in a 12-byte poll, so the parser has to supply the zero.
             EXPECT_EQ(p.poll.flags, 0);
         }},
        {"ArtPoll with later fields", poll(14) + QByteArray(8, '\0'), [](const Packet& p) { EXPECT_EQ(p.opcode, kOpPoll); }},
        {"ArtPollReply", reply(), [](const Packet& p) {
             EXPECT_EQ(p.opcode, kOpPollReply);
             EXPECT_EQ(p.reply.ip, 0xc0a80114u);
             EXPECT_EQ(p.reply.port, 6454);
             EXPECT_EQ(p.reply.net, 3);
             EXPECT_EQ(p.reply.subNet, 5);
             EXPECT_EQ(p.reply.shortName, QStringLiteral("Node"));
             EXPECT_EQ(p.reply.longName, QStringLiteral("Long Node"));   // control character left out
             EXPECT_EQ(p.reply.numPorts, 2);
             EXPECT_EQ(p.reply.portTypes[1], 0xc0);
             EXPECT_EQ(p.reply.swIn[1], 7);
             EXPECT_EQ(p.reply.swOut[0], 3);
             EXPECT_EQ(p.reply.swOut[1], 4);
             EXPECT_EQ(p.reply.style, 2);
             EXPECT_EQ(p.reply.bindIp, 0xc0a80114u);
             EXPECT_EQ(p.reply.bindIndex, 2);
         }},
        {"ArtPollReply of an older node", reply(kMinPollReplySize), [](const Packet& p) {
             EXPECT_EQ(p.reply.numPorts, 2);
             // The 207 bytes end exactly where the bind address would begin.
             EXPECT_EQ(p.reply.bindIp, 0u);
             EXPECT_EQ(p.reply.bindIndex, 0);
         }},
        {"ArtPollReply, names filling their fields", reply(kPollReplySize, [](QByteArray& b) {
             // With no NUL in the field the reader must stop at its end: the short name starts at
             // 26 and fills 18 bytes, so one byte further it would run into the long name at 44.
             b.replace(26, 18, QByteArray(18, 'S'));
             b.replace(44, 64, QByteArray(64, 'L'));
         }),
         [](const Packet& p) {
             EXPECT_EQ(p.reply.shortName, QString(18, u'S'));
             EXPECT_EQ(p.reply.longName, QString(64, u'L'));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PLGuardedBytes guarded(row.bytes);   // alive while the channel data is read
        // A new Packet for each row, so that a value left by an earlier row cannot satisfy a
        // check.
        Packet p;
        ASSERT_EQ(parse(u8(guarded.data()), guarded.size(), &p), Refusal::None);
        row.check(p);
    }
}

TEST(ArtNetWire, RefusesBadPacketsWithoutReadingPastThem)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        Refusal refusal;
    };
    // Both packets are acceptable until one ID byte is changed, so BadId can come only from that
    // byte.
    QByteArray badId = dmx(0, 0, 2, 2);
    badId[6] = 'x';
    QByteArray noNul = dmx(0, 0, 2, 2);
    noNul[7] = ' ';
    // Many rows sit one step past a limit: 9 bytes for the header, 17 for the ArtDmx fixed part,
    // 206 for a reply. Some also pin the order of the checks. A count of 65535 with 100 data bytes
    // is BadLength, not LengthMismatch, and the last row, 18 + 1007 = 1025 bytes with a count of
    // 512, is TooLong before its count is looked at.
    const Row rows[] = {
        {"empty", QByteArray(), Refusal::TooShort},
        {"ID only", QByteArray("Art-Net", 8), Refusal::TooShort},
        {"ID and half an opcode", header(kOpDmx).left(9), Refusal::TooShort},
        {"another protocol", badId, Refusal::BadId},
        {"ID without its NUL", noNul, Refusal::BadId},
        {"ArtSync", header(0x5200) + QByteArray(4, '\0'), Refusal::UnknownOpcode},
        {"opcode byte order swapped", header(0x0050) + QByteArray(8, '\0'), Refusal::UnknownOpcode},
        {"ArtDmx header cut short", dmx(0, 0, 2, 2).left(17), Refusal::TooShort},
        {"ArtDmx of no channels", dmx(0, 0, 0, 0), Refusal::BadLength},
        {"ArtDmx of one channel", dmx(0, 0, 1, 1), Refusal::BadLength},
        {"ArtDmx of 513 channels", dmx(0, 0, 513, 513), Refusal::BadLength},
        {"ArtDmx count of 65535", dmx(0, 0, 0xffff, 100), Refusal::BadLength},
        {"ArtDmx claiming more than it carries", dmx(0, 0, 512, 100), Refusal::LengthMismatch},
        {"ArtDmx carrying more than it claims", dmx(0, 0, 2, 4), Refusal::LengthMismatch},
        {"ArtDmx claiming one more", dmx(0, 0, 4, 3), Refusal::LengthMismatch},
        {"ArtDmx net above 127", dmx(0, 0x80, 2, 2), Refusal::OutOfRange},
        {"ArtPoll cut short", poll(11), Refusal::TooShort},
        {"ArtPollReply cut short", reply(kMinPollReplySize - 1), Refusal::TooShort},
        {"ArtPollReply net above 127", reply(kPollReplySize, [](QByteArray& b) { b[18] = char(0x80); }), Refusal::OutOfRange},
        {"ArtPollReply of five ports", reply(kPollReplySize, [](QByteArray& b) { b[173] = 5; }), Refusal::OutOfRange},
        {"ArtPollReply port count high byte", reply(kPollReplySize, [](QByteArray& b) { b[172] = 1; }), Refusal::OutOfRange},
        {"datagram past the largest packet", dmx(0, 0, 512, kMaxPacketSize + 1 - kDmxHeaderSize), Refusal::TooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Packet p;
        // Matches none of the three opcodes, so a parse that stored the opcode before refusing
        // would show.
        p.opcode = 0xbeef;
        EXPECT_EQ(parseGuarded(row.bytes, &p), row.refusal) << refusalName(row.refusal);
        EXPECT_EQ(p.opcode, 0xbeef) << "a refused packet leaves the result alone";
    }
}

TEST(ArtNetWire, EveryCutOfAValidPacketIsReadSafely)
{
    // The ArtDmx sample must fail at each cut: its count still says 512, so even 529 bytes
    // disagree with it. Poll and reply start to pass at their minimum sizes, 12 and 207.
    for (const QByteArray& full : {dmx(0x12, 0, 512, 512), poll(14), reply()}) {
        // The full size is left out, so no length in this loop parses as ArtDmx.
        for (qsizetype n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(n);
            Packet p;
            const Refusal r = parseGuarded(full.left(n), &p);
            // The sample is recognized by its content, which works because the builders return the
            // same bytes on each call.
            if (full == reply() && n >= kMinPollReplySize) {
                EXPECT_EQ(r, Refusal::None);
            } else if (full == poll(14) && n >= kMinPollSize) {
                EXPECT_EQ(r, Refusal::None);
            } else {
                EXPECT_NE(r, Refusal::None);
            }
        }
    }
}

TEST(ArtNetWire, WritesArtDmxByteForByte)
{
    std::array<std::uint8_t, 4> channels{10, 20, 30, 40};
    std::array<std::uint8_t, kDmxPacketCapacity> out{};
    Dmx h;
    h.sequence = 9;
    h.net = 1;
    h.subNet = 2;
    h.universe = 3;
    // The span offers 530 bytes but only 22 are used; the return value, not the buffer's size, is
    // the length of the datagram.
    ASSERT_EQ(encodeDmx(h, channels.data(), 4, out), kDmxHeaderSize + 4);
    // Fixed bytes catch a mistake that writer and reader share, which a round trip would hide.
    // After the ID come opcode 00 50, version 0 14, sequence 9, physical 0, 0x23 for subnet 2 and
    // universe 3, net 1, and count 0 4.
    const std::uint8_t expected[] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 9, 0, 0x23, 1, 0, 4, 10, 20, 30, 40};
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), sizeof expected),
              QByteArray(reinterpret_cast<const char*>(expected), sizeof expected));

    Packet p;
    // Passing the whole array's size would fail here, since parseDmx wants the size to match the
    // count of 4 exactly.
    ASSERT_EQ(parse(out.data(), kDmxHeaderSize + 4, &p), Refusal::None);
    EXPECT_EQ(p.dmx.subNet, 2);
    EXPECT_EQ(p.dmx.universe, 3);
    EXPECT_EQ(p.dmx.net, 1);
    EXPECT_EQ(p.dmx.data[3], 40);
}

TEST(ArtNetWire, RefusesToWriteWhatTheWireCannotCarry)
{
    struct Row {
        const char* name;
        int net, subNet, universe, length;
        size_t room;
    };
    // The 513-channel row gets one more byte of room, so lack of space cannot be what refuses it.
    // The last row offers 529 bytes for a packet of 530.
    const Row rows[] = {
        {"subnet 16", 0, 16, 0, 512, kDmxPacketCapacity},
        {"negative subnet", 0, -1, 0, 512, kDmxPacketCapacity},
        {"universe 16", 0, 0, 16, 512, kDmxPacketCapacity},
        {"net 128", 128, 0, 0, 512, kDmxPacketCapacity},
        {"513 channels", 0, 0, 0, 513, kDmxPacketCapacity + 1},
        {"odd count", 0, 0, 0, 3, kDmxPacketCapacity},
        {"no channels", 0, 0, 0, 0, kDmxPacketCapacity},
        {"buffer too small", 0, 0, 0, 512, kDmxPacketCapacity - 1},
    };
    // Both arrays exceed the largest request, 513 channels and 531 bytes, so a missed check would
    // show as a nonzero result and not as an access outside them.
    std::array<std::uint8_t, kMaxChannels + 2> channels{};
    std::array<std::uint8_t, kDmxPacketCapacity + 2> out{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dmx h;
        h.net = row.net;
        h.subNet = row.subNet;
        h.universe = row.universe;
        // The room comes from the span's size, not from the array behind it.
        EXPECT_EQ(encodeDmx(h, channels.data(), row.length, std::span(out.data(), row.room)), 0);
    }
}

TEST(ArtNetWire, PollAndReplyRoundTrip)
{
    const QByteArray p = encodePoll({0x02, 0x40});
    ASSERT_EQ(p.size(), 14);
    Packet got;
    ASSERT_EQ(parseGuarded(p, &got), Refusal::None);
    EXPECT_EQ(got.opcode, kOpPoll);
    EXPECT_EQ(got.poll.flags, 0x02);
    EXPECT_EQ(got.poll.diagPriority, 0x40);

    PollReply r;
    r.ip = 0x7f000001;
    r.port = 7000;
    r.net = 0;
    r.subNet = 15;
    r.shortName = QString(40, u's');   // cut to its field
    r.longName = QStringLiteral("Mirx test");
    r.numPorts = 3;
    r.portTypes = {0x80, 0x40, 0x80, 0};
    r.swIn = {0, 9, 0, 0};
    r.swOut = {1, 0, 15, 0};
    r.bindIp = r.ip;
    r.bindIndex = 4;
    const QByteArray bytes = encodePollReply(r);
    ASSERT_EQ(bytes.size(), kPollReplySize);
    // 7000 is 0x1b58, so 0x58 must come first.
    EXPECT_EQ(std::uint8_t(bytes[14]), 7000 & 0xff) << "the port field is written low byte first";
    EXPECT_EQ(std::uint8_t(bytes[10]), 0x7f) << "the address is written high byte first";
    ASSERT_EQ(parseGuarded(bytes, &got), Refusal::None);
    EXPECT_EQ(got.reply.ip, r.ip);
    EXPECT_EQ(got.reply.port, 7000);
    EXPECT_EQ(got.reply.subNet, 15);
    // The field has 18 bytes and the last stays NUL, which leaves 17 of the 40 characters.
    EXPECT_EQ(got.reply.shortName, QString(17, u's'));
    EXPECT_EQ(got.reply.longName, r.longName);
    EXPECT_EQ(got.reply.numPorts, 3);
    // The comparison takes in the fourth entry, beyond numPorts, because writer and reader both
    // handle all four slots.
    EXPECT_EQ(got.reply.portTypes, r.portTypes);
    EXPECT_EQ(got.reply.swIn, r.swIn);
    EXPECT_EQ(got.reply.swOut, r.swOut);
    EXPECT_EQ(got.reply.bindIndex, 4);

    // Each edit starts from a fresh copy of the reply that encoded above and puts one field out of
    // range, so the empty result is due to that field.
    for (const auto& edit : std::initializer_list<std::function<void(PollReply&)>>{
             [](PollReply& x) { x.net = 128; }, [](PollReply& x) { x.subNet = 16; }, [](PollReply& x) { x.numPorts = 5; },
             [](PollReply& x) { x.swIn[2] = 16; }, [](PollReply& x) { x.swOut[0] = 200; }}) {
        PollReply bad = r;
        edit(bad);
        EXPECT_TRUE(encodePollReply(bad).isEmpty());
    }
}

} // namespace
