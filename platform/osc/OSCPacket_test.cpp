/*
 * Exercises packet encoding and parsing from both ends. Well-formed messages are built through
 * OSCMessage, encoded, parsed back and compared value by value, while malformed packets are
 * spelled out as raw bytes, so that their layout does not depend on the encoder. Limits are tried
 * at the last accepted value and one step beyond. The pool test keeps one pool and one output list
 * across many packets, so there the order of parsing and releasing messages is part of what is
 * tested. The last tests cover delivery through a port and encoding into a caller's buffer.
 */
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCPacket.h"
#include "platform/testing/PLGuardedBytes.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Builds one message with sixteen top-level values. Tests pick some out by position (2 is the
// accented string, 8 the MIDI value, 13 the nested array), so a value inserted before those shifts
// the indices they use.
OSCMessage::Ptr everyType()
{
    const OSCMessage::Ptr m = OSCMessage::createWithAddress("/all/types");
    m->addInt(-123456);
    m->addFloat(0.25f);
    // Five characters but six bytes in UTF-8, so a length counted in characters would come out
    // wrong on the wire.
    m->addString(QString::fromUtf8("h\u00e9llo"));
    m->addValue(OSCValue::createWithTimeTag(0x0123456789abcdefULL));
    // The low 32 bits of this number are all zero, so a value cut to 32 bits would read back as 0.
    m->addLongLong(-(std::int64_t(1) << 50));
    // One third has no exact binary form, so a detour through float would change it and fail the
    // comparison.
    m->addDouble(1.0 / 3.0);
    m->addValue(OSCValue::createWithChar('q'));
    m->addColor(QColor(10, 20, 30, 40));
    m->addValue(OSCValue::createWithMIDI(1, 0x90, 60, 127));
    m->addBOOL(true);
    m->addBOOL(false);
    m->addValue(OSCValue::createWithNil());
    m->addValue(OSCValue::createWithInfinity());
    const OSCValue::Ptr outer = OSCValue::createArray();
    outer->addValue(OSCValue::createWithFloat(1));
    const OSCValue::Ptr inner = OSCValue::createArray();
    inner->addValue(OSCValue::createWithString("in"));
    outer->addValue(inner);
    m->addValue(outer);
    // The length is passed because the first byte is NUL. Five bytes also make the encoder add
    // three bytes of padding.
    m->addValue(OSCValue::createWithBlob(QByteArray("\x00\x01\x02\xff\x7f", 5)));
    m->addValue(OSCValue::createWithString(""));
    return m;
}

// Returns an empty list both for a refused packet and for a valid one without messages, such as an
// empty bundle. A test that must tell the two apart needs `error`, parses() or parseMessages
// itself.
QList<OSCMessage::Ptr> parse(const QByteArray& bytes, QString* error = nullptr)
{
    const auto r = OSCPacket::parseMessages(bytes.constData(), bytes.size(), 0x7f000001, 9000, error);
    return r ? *r : QList<OSCMessage::Ptr>();
}

bool parses(const QByteArray& bytes) { return OSCPacket::parseMessages(bytes.constData(), bytes.size(), 0, 0).has_value(); }

// OSC numbers are big-endian on the wire, whatever the host's byte order is: be32(8) gives the
// bytes 00 00 00 08.
QByteArray be32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// "#bundle", time tag 1, then each element with its size.
QByteArray bundleOf(const QList<QByteArray>& elements)
{
    // Both lengths are explicit because QByteArray would otherwise stop at the first NUL. The two
    // parts make a 16-byte header, which is also the whole of an empty bundle.
    QByteArray b("#bundle\0", 8);
    b += QByteArray("\0\0\0\0\0\0\0\1", 8);
    // Elements are not checked or padded here, so a test can wrap a malformed one. A 4-byte
    // element adds 8 bytes: its size word, then itself.
    for (const QByteArray& e : elements)
        b += be32(std::uint32_t(e.size())) + e;
    return b;
}

// The result of createWithContent is dereferenced without a check, so this is only for messages
// that can be encoded.
QByteArray encoded(const OSCMessage::Ptr& m) { return OSCPacket::createWithContent(m)->data(); }

TEST(OSCPacket, EveryTypeSurvivesTheWire)
{
    const OSCMessage::Ptr sent = everyType();
    const auto packet = OSCPacket::createWithContent(sent);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->bufferLength() % 4, 0);
    EXPECT_EQ(packet->payload(), packet->data().constData());

    const QList<OSCMessage::Ptr> got = parse(packet->data());
    ASSERT_EQ(got.size(), 1);
    const OSCMessage::Ptr r = got.first();
    EXPECT_EQ(r->address(), "/all/types");
    EXPECT_EQ(r->typeTagString(), sent->typeTagString());
    // An ASSERT, because the loop below indexes both messages up to the sent count.
    ASSERT_EQ(r->valueCount(), sent->valueCount());
    for (int i = 0; i < sent->valueCount(); ++i)
        EXPECT_EQ(r->valueAtIndex(i)->compare(sent->valueAtIndex(i)), 0) << i << ": " << qPrintable(r->valueAtIndex(i)->lengthyDescription());
    // These compare with literals rather than with the sent message, so a value that was already
    // wrong when built would show up too.
    EXPECT_EQ(r->valueAtIndex(2)->stringValue(), QString::fromUtf8("h\u00e9llo"));
    EXPECT_EQ(r->valueAtIndex(8)->midiStatus(), 0x90);
    EXPECT_EQ(r->valueAtIndex(13)->valueArray().at(1)->valueArray().at(0)->stringValue(), "in");
    EXPECT_EQ(r->txAddress(), 0x7f000001u);
    EXPECT_EQ(r->txPort(), 9000);
}

// A receiving loop refills the messages of its pool: each one reads as a fresh parse would, and
// what anyone still holds of an earlier message (the message, a value, a copy of its list) never
// changes under them.
TEST(OSCPacket, PooledMessagesReadAsFreshOnesAndNeverChangeUnderTheirHolders)
{
    // Pool and list both outlive the single packets, as they would in a receiving loop.
    OSCMessagePool pool;
    QList<OSCMessage::Ptr> out;
    const auto pooled = [&](const OSCMessage::Ptr& m, std::uint16_t port) {
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void;
        // callers therefore get nullptr after a failure. The temporary arrays from encoded() live
        // until the whole call is done, so the pointer into them stays valid.
        EXPECT_TRUE(OSCPacket::parseMessagesInto(encoded(m).constData(), encoded(m).size(), 0x7f000001, port, out, nullptr, &pool));
        EXPECT_EQ(out.size(), 1);
        OSCMessage::Ptr got = out.isEmpty() ? nullptr : out.first();
        // Drops the list's reference, so that the caller's pointer alone decides when the message
        // is released.
        out.clear();
        return got;
    };
    const auto message = [](const QString& address, const QList<OSCValue::Ptr>& values) {
        const OSCMessage::Ptr m = OSCMessage::createWithAddress(address);
        for (const OSCValue::Ptr& v : values)
            m->addValue(v);
        return m;
    };
    // Each released before the next, so one message object keeps being refilled.
    const QList<OSCMessage::Ptr> sequence = {
        everyType(),
        message("/two/floats", {OSCValue::createWithFloat(2), OSCValue::createWithFloat(3)}),
        message("/an/int", {OSCValue::createWithInt(7)}),
        message(QString::fromUtf8("/f\u00e4der/\u00fc"), {OSCValue::createWithString("s")}),
        message("/wild/*", {OSCValue::createWithDouble(0.5)}),
        message("/none", {}),
        everyType(),
        message("/b", {OSCValue::createWithBool(true), OSCValue::createWithNil()}),
    };
    for (int i = 0; i < sequence.size(); ++i) {
        const OSCMessage::Ptr& sent = sequence[i];
        SCOPED_TRACE(qPrintable(sent->address()));
        // `got` dies at the end of each pass, before the next packet is parsed. The port changes
        // with i, so a stale sender would be noticed.
        const OSCMessage::Ptr got = pooled(sent, std::uint16_t(9000 + i));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->address(), sent->address());
        EXPECT_EQ(got->wildcardsInAddress(), sent->wildcardsInAddress());
        EXPECT_EQ(got->typeTagString(), sent->typeTagString());
        ASSERT_EQ(got->valueCount(), sent->valueCount());
        for (int k = 0; k < sent->valueCount(); ++k)
            EXPECT_EQ(got->valueAtIndex(k)->compare(sent->valueAtIndex(k)), 0) << k;
        EXPECT_EQ(got->txPort(), 9000 + i);
    }

    // Held in part after the message itself is let go.
    OSCMessage::Ptr first = pooled(message("/held", {OSCValue::createWithFloat(1.5f)}), 1);
    // From here the value has two more holders, this pointer and the list below. The next message
    // also carries one float, so refilling that value in place would turn the held 1.5 into 9.
    const OSCValue::Ptr value = first->value();
    const QList<OSCValue::Ptr> list = first->valueArray();
    // A weak_ptr expires for good when the last owner lets go. Even if the same object serves the
    // next message, this watcher must not come back to life, which the lock() further down checks.
    const std::weak_ptr<OSCMessage> watcher = first;
    first.reset();
    EXPECT_TRUE(watcher.expired());
    const OSCMessage::Ptr next = pooled(message("/next", {OSCValue::createWithFloat(9)}), 2);
    EXPECT_EQ(next->address(), "/next");
    EXPECT_FLOAT_EQ(next->value()->floatValue(), 9);
    EXPECT_FLOAT_EQ(value->floatValue(), 1.5f);
    EXPECT_FLOAT_EQ(list.first()->floatValue(), 1.5f);
    EXPECT_EQ(watcher.lock(), nullptr);

    // Let go on another thread, and taken again here.
    OSCMessage::Ptr elsewhere = pooled(message("/elsewhere", {OSCValue::createWithInt(5)}), 4);
    // The lambda is mutable so that it can reset its captured pointer, which makes the release
    // happen on the other thread. The join comes before the next parse, so the release is complete
    // by the time the pool is used again.
    std::thread([m = std::move(elsewhere)]() mutable { m.reset(); }).join();
    const OSCMessage::Ptr back = pooled(message("/back", {OSCValue::createWithInt(6)}), 5);
    EXPECT_EQ(back->address(), "/back");
    EXPECT_EQ(back->value()->intValue(), 6);

    // Held whole: never handed out again while held.
    const OSCMessage::Ptr again = pooled(message("/again", {OSCValue::createWithInt(4)}), 3);
    // `next` has been held since it was parsed, through three more packets, so its object must not
    // have been reused for any of them.
    EXPECT_NE(again, next);
    EXPECT_EQ(next->address(), "/next");
    EXPECT_FLOAT_EQ(next->value()->floatValue(), 9);
}

TEST(OSCPacket, BundlesNestedAndFlat)
{
    const OSCMessage::Ptr a = OSCMessage::createWithAddress("/a");
    a->addInt(1);
    const OSCMessage::Ptr b = OSCMessage::createWithAddress("/b");
    b->addString("two");
    const auto bundle = OSCPacket::createWithBundle({a, b});
    ASSERT_NE(bundle, nullptr);
    QList<OSCMessage::Ptr> got = parse(bundle->data());
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0]->address(), "/a");
    EXPECT_EQ(got[1]->valueAtIndex(0)->stringValue(), "two");

    // Nested to the allowed depth, in order, with an empty bundle in between.
    QByteArray nested = encoded(a);
    // Each pass wraps the previous bytes in a bundle and adds an empty bundle and one "/b". After
    // seven passes the innermost bundle is at level 7 and its empty child at level 8, the deepest
    // allowed. The messages are one "/a" and seven "/b", eight in all, which equals
    // kMaxBundleDepth.
    for (int depth = 1; depth < OSCPacket::kMaxBundleDepth; ++depth)
        nested = bundleOf({nested, bundleOf({}), encoded(b)});
    got = parse(nested);
    ASSERT_EQ(got.size(), OSCPacket::kMaxBundleDepth);
    EXPECT_EQ(got.first()->address(), "/a");
    EXPECT_EQ(got.last()->address(), "/b");

    // One level more is refused as a whole.
    QString error;
    // The extra wrapper moves the innermost empty bundle to level 9. "/a" and the "/b" messages
    // all sit in bundles no deeper than level 8, yet none of them may be delivered.
    EXPECT_TRUE(parse(bundleOf({nested}), &error).isEmpty());
    EXPECT_TRUE(error.contains("deep")) << qPrintable(error);

    // A message without type tags is a message without values.
    got = parse(QByteArray("/old\0\0\0\0", 8));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]->valueCount(), 0);
}

TEST(OSCPacket, HostilePacketsAreRefused)
{
    const QByteArray good = encoded(everyType());
    QByteArray hugeBlob = encoded([] {
        auto m = OSCMessage::createWithAddress("/b");
        m->addValue(OSCValue::createWithBlob("abcd"));
        return m;
    }());
    // The encoded packet ends with the blob's size word and its four bytes, so the size starts 8
    // bytes before the end. 0x7fffffff is the largest signed 32-bit number, and rounding it up to
    // a multiple of 4 would overflow that type.
    hugeBlob.replace(hugeBlob.size() - 8, 4, be32(0x7fffffff));
    QByteArray nanFloat = QByteArray("/f\0\0,f\0\0", 8) + be32(0x7fc00000);
    QByteArray infDouble = QByteArray("/d\0\0,d\0\0", 8) + be32(0x7ff00000) + be32(0);
    // One bracket pair more than allowed: 5 + 17 + 17 = 39 bytes.
    QByteArray deepArrays = QByteArray("/a\0\0,", 5) + QByteArray(OSCPacket::kMaxArrayDepth + 1, '[')
                            + QByteArray(OSCPacket::kMaxArrayDepth + 1, ']');
    // Adds one to four NULs, never none, so the tags are terminated as well as aligned. Here 39
    // bytes get one NUL and become 40.
    deepArrays.append(QByteArray(4 - deepArrays.size() % 4, '\0'));
    QList<QByteArray> many;
    // The `<=` makes 4097 messages, one too many. As a bundle they take 16 + 4097 * 8 = 32792
    // bytes, far below the packet size limit, so only the message count can be the reason for
    // refusal.
    for (int i = 0; i <= OSCPacket::kMaxMessagesPerPacket; ++i)
        many.append(QByteArray("/m\0\0", 4));

    // Bundles nested as deep as allowed, and one level more.
    QByteArray atDepthLimit("/a\0\0", 4);
    for (int depth = 0; depth < OSCPacket::kMaxBundleDepth; ++depth)
        atDepthLimit = bundleOf({atDepthLimit});
    // Nine bundles around one message, against the eight that are accepted further down.
    const QByteArray tooDeep = bundleOf({atDepthLimit});

    // `error` is the exact text expected from the parser, so rewording a message there means
    // changing it here too. It also proves that a packet is refused for the intended reason rather
    // than by an earlier check. Several bundle cases append a size word and bytes by hand to an
    // empty bundle, because bundleOf() always writes the true size; 0xfffffff0 is -16 as a signed
    // number and still a multiple of 4, so an alignment check alone lets it through.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"empty", QByteArray(), "empty packet"},
        {"oversized", QByteArray(OSCPacket::kMaxPacketSize + 4, '/'), "packet too large"},
        {"size not a multiple of 4", good.left(good.size() - 1), "element size is not a positive multiple of 4"},
        // The address and the type tags.
        {"no leading slash", QByteArray("abc\0,i\0\0\0\0\0\1", 12), "message address does not start with /"},
        {"address without terminator", QByteArray("/abc", 4), "address runs past the end"},
        {"address padding that is not NUL", QByteArray("/a\0x,i\0\0\0\0\0\1", 12), "address runs past the end"},
        {"no type tag string after the address", QByteArray("/a\0\0xyz\0", 8), "missing type tag string"},
        {"type tags without terminator", QByteArray("/a\0\0,iii", 8), "type tags run past the end"},
        {"padding that is not NUL", QByteArray("/a\0\0,i\0,\0\0\0\1", 12), "type tags run past the end"},
        {"unknown type tag", QByteArray("/a\0\0,x\0\0\0\0\0\1", 12), "unknown type tag"},
        // Arguments.
        {"missing argument bytes", QByteArray("/a\0\0,ii\0\0\0\0\1", 12), "argument runs past the end"},
        {"64-bit argument cut short", QByteArray("/a\0\0,h\0\0\0\0\0\1", 12), "argument runs past the end"},
        {"float with no bytes", QByteArray("/a\0\0,f\0\0", 8), "argument runs past the end"},
        {"double with half its bytes", QByteArray("/a\0\0,d\0\0\0\0\0\0", 12), "argument runs past the end"},
        {"NaN float", nanFloat, "float argument is not finite"},
        {"infinite float", QByteArray("/f\0\0,f\0\0", 8) + be32(0xff800000u), "float argument is not finite"},
        {"infinite double", infDouble, "double argument is not finite"},
        {"NaN double", QByteArray("/d\0\0,d\0\0", 8) + be32(0x7ff80000) + be32(0), "double argument is not finite"},
        {"string runs past the end", QByteArray("/a\0\0,s\0\0abcd", 12), "string argument runs past the end"},
        {"string with no bytes", QByteArray("/a\0\0,s\0\0", 8), "string argument runs past the end"},
        {"symbol runs past the end", QByteArray("/a\0\0,S\0\0abcd", 12), "string argument runs past the end"},
        {"blob with no size", QByteArray("/a\0\0,b\0\0", 8), "blob size runs past the end"},
        {"blob size beyond the packet", hugeBlob, "blob size is larger than the packet"},
        {"blob longer than what follows", QByteArray("/a\0\0,b\0\0", 8) + be32(8) + QByteArray("abcd", 4),
         "blob runs past the end"},
        {"blob whose padding runs past the end", QByteArray("/a\0\0,b\0\0", 8) + be32(5) + QByteArray("abcd", 4),
         "blob runs past the end"},
        {"unbalanced array close", QByteArray("/a\0\0,]\0\0", 8), "array closed that was not opened"},
        {"array left open", QByteArray("/a\0\0,[\0\0", 8), "array left open"},
        {"arrays nested too deep", deepArrays, "arrays nested too deep"},
        // Bundles.
        {"bundle header cut short", QByteArray("#bundle\0\0\0\0\0", 12), "bundle shorter than its header"},
        {"bundles nested too deep", tooDeep, "bundles nested too deep"},
        {"bundle element larger than the bundle", bundleOf({}) + be32(4096) + QByteArray("/a\0\0", 4), "bad bundle element size"},
        {"bundle element one word past the bundle", bundleOf({}) + be32(8) + QByteArray("/a\0\0", 4), "bad bundle element size"},
        {"bundle element of size zero", bundleOf({}) + be32(0), "bad bundle element size"},
        {"bundle element of negative size", bundleOf({}) + be32(0xfffffff0u) + QByteArray("/a\0\0", 4), "bad bundle element size"},
        {"bundle element size not a multiple of 4", bundleOf({}) + be32(3) + QByteArray("/a\0\0", 4), "bad bundle element size"},
        {"bundle element with a bad message", bundleOf({QByteArray("xx\0\0", 4)}), "message address does not start with /"},
        {"too many messages", bundleOf(many), "too many messages in one packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Against a guard page: a read past the packet crashes the test.
        const PLGuardedBytes guarded(c.bytes);
        QString error;
        const auto r = OSCPacket::parseMessages(guarded.data(), guarded.size(), 0, 0, &error);
        EXPECT_FALSE(r.has_value());
        EXPECT_EQ(error, QLatin1String(c.error));
    }
    {
        QString error;
        // A null pointer is refused even when the length claims 8 bytes, with the same text as a
        // packet of length zero.
        EXPECT_FALSE(OSCPacket::parseMessages(nullptr, 8, 0, 0, &error).has_value());
        EXPECT_EQ(error, QStringLiteral("empty packet"));
    }

    // Each limit itself is allowed, and data may end exactly where the packet does.
    many.removeLast();
    QByteArray arraysAtLimit = QByteArray("/a\0\0,", 5) + QByteArray(OSCPacket::kMaxArrayDepth, '[')
                               + QByteArray(OSCPacket::kMaxArrayDepth, ']');
    // 5 + 16 + 16 = 37 bytes get three NULs and end at 40.
    arraysAtLimit.append(QByteArray(4 - arraysAtLimit.size() % 4, '\0'));
    const struct {
        const char* what;
        QByteArray bytes;
        int messages;
    } accepted[] = {
        {"as many messages as allowed", bundleOf(many), OSCPacket::kMaxMessagesPerPacket},
        {"arrays nested as deep as allowed", arraysAtLimit, 1},
        {"blob that ends the packet", QByteArray("/a\0\0,b\0\0", 8) + be32(4) + QByteArray("abcd", 4), 1},
        {"string that ends the packet", QByteArray("/a\0\0,s\0\0abc\0", 12), 1},
        {"double that ends the packet", QByteArray("/a\0\0,d\0\0", 8) + be32(0x3ff00000) + be32(0), 1},
        {"bundle element that ends the bundle", bundleOf({QByteArray("/a\0\0", 4)}), 1},
        {"empty bundle", bundleOf({}), 0},
        {"bundles nested as deep as allowed", atDepthLimit, 1},
    };
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.what);
        const PLGuardedBytes guarded(a.bytes);
        QString error;
        const auto r = OSCPacket::parseMessages(guarded.data(), guarded.size(), 0, 0, &error);
        // An accepted packet may hold no messages, so success is judged by has_value() and the
        // number is compared separately.
        ASSERT_TRUE(r.has_value()) << qPrintable(error);
        EXPECT_EQ(r->size(), a.messages);
    }

    // Every cut of a valid packet either parses to a shorter message or is refused; none crashes.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QByteArray cut = good.left(n);
        const auto r = OSCPacket::parseMessages(cut.constData(), cut.size(), 0, 0);
        if (r) {
            // first() is valid here because a cut of a single message that parses gives one
            // message, never an empty list.
            EXPECT_LT(r->first()->valueCount(), everyType()->valueCount()) << n;
        }
    }
    EXPECT_TRUE(parses(good));
}

// Keeps each delivered message in arrival order, so a test can count and inspect them.
class Collector : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override { got.append(m); }
    QList<OSCMessage::Ptr> got;
};

TEST(OSCPacket, RawBufferIsDeliveredAsIfReceivedByThePort)
{
    const OSCInPort::Ptr port = OSCInPort::createWithPort(0, "raw");
    ASSERT_NE(port, nullptr);
    auto c = std::make_shared<Collector>();
    port->setDelegate(c);
    const OSCMessage::Ptr a = OSCMessage::createWithAddress("/q/a");
    a->addFloat(2);
    // The same message goes in twice and must come out as two deliveries.
    const auto bundle = OSCPacket::createWithBundle({a, a});
    OSCPacket::parseRawBuffer(bundle->payload(), bundle->bufferLength(), port, 0, 0);
    // Checked right after the call without waiting: parseRawBuffer must have delivered everything
    // by the time it returns.
    ASSERT_EQ(c->got.size(), 2);
    EXPECT_EQ(c->got[0]->address(), "/q/a");
    EXPECT_EQ(c->got[0]->txAddress(), 0u);

    // The capture starts after the good bundle, and its count runs on: one line after the first
    // bad packet, two after the null one.
    PLLogCapture log;
    OSCPacket::parseRawBuffer("/bad", 4, port, 0, 0);
    EXPECT_EQ(c->got.size(), 2);
    EXPECT_EQ(log.count("dropped OSC packet"), 1);
    OSCPacket::parseRawBuffer(nullptr, 0, port, 0, 0);
    EXPECT_EQ(log.count("dropped OSC packet"), 2);
}

TEST(OSCPacket, AMessageEncodedIntoABufferHasTheBytesOfItsPacketOrNone)
{
    // Written into the caller's room: exactly the packet's bytes, or nothing (0) when the address
    // is not plain ASCII or the room is short, and then not a byte past the room either.
    const auto withValues = [](const char* address, std::initializer_list<OSCValue::Ptr> values) {
        // `address` is a C string and ends at its first NUL, which is why the case with a NUL
        // inside the address builds its message directly.
        auto m = std::make_shared<OSCMessage>(QString::fromUtf8(address));
        for (const auto& v : values)
            m->addValue(v);
        return m;
    };
    // `room` is the buffer size offered and `written` tells whether an encoding is expected. The
    // float message needs 12 bytes of address, 4 of type tags and 4 of argument, 20 in all, so a
    // room of 16 falls short by just the argument. The long address has 301 characters and would
    // fit into 1024 bytes, yet 0 is expected for it too.
    struct Case {
        const char* what;
        OSCMessage::Ptr message;
        qsizetype room;
        bool written;
    };
    const Case cases[] = {
        {"no values", withValues("/a", {}), 128, true},
        {"a float", withValues("/send/b/3", {OSCValue::createWithFloat(0.25f)}), 96, true},
        {"a bool", withValues("/g/1/2", {OSCValue::createWithBool(true)}), 96, true},
        {"every type", everyType(), 1024, true},
        {"sixty-four ints", [&] {
             auto m = withValues("/OSCQUERY/CS/g", {});
             for (int i = 0; i < 64; ++i)
                 m->addInt(i % 2);
             return m;
         }(), 1024, true},
        {"an accented address", withValues("/Layers/Renomm\xC3\xA9", {OSCValue::createWithFloat(1)}), 1024, false},
        {"a NUL in the address", std::make_shared<OSCMessage>(QString::fromLatin1("/a\0b", 4)), 1024, false},
        {"short of room", withValues("/send/b/3", {OSCValue::createWithFloat(0.25f)}), 16, false},
        {"a long address", withValues(QByteArray(300, 'x').prepend('/').constData(), {}), 1024, false},
    };
    for (const Case& c : cases) {
        // The guarded buffer is exactly as large as the room, so a write past its end crashes the
        // test, in the refused cases as well.
        PLGuardedBytes room(c.room);
        const qsizetype n = OSCPacket::encodeInto(*c.message, const_cast<char*>(room.data()), c.room);
        if (!c.written) {
            EXPECT_EQ(n, 0) << c.what;
            continue;
        }
        ASSERT_GT(n, 0) << c.what;
        // Only the first n bytes count; whatever lies behind them in the room is not part of the
        // message.
        EXPECT_EQ(QByteArray(room.data(), n), encoded(c.message)) << c.what;
    }
}

TEST(OSCPacket, EncodingRefusesWhatCannotBeSent)
{
    EXPECT_EQ(OSCPacket::createWithContent(nullptr), nullptr);
    const OSCMessage::Ptr big = OSCMessage::createWithAddress("/big");
    // The blob alone fills the limit. Address, type tags and size word add 16 bytes and push the
    // packet over it.
    big->addValue(OSCValue::createWithBlob(QByteArray(OSCPacket::kMaxPacketSize, 'x')));
    EXPECT_EQ(OSCPacket::createWithContent(big), nullptr);
}

} // namespace
