/*
 * Checks DIZAZQueryCheckRequestHead on plain byte arrays, with no socket involved. The function is
 * given the bytes received so far and answers Incomplete, Complete or Refused, so arrival in
 * pieces is played by passing longer and longer prefixes. One test walks up to the size limit and
 * past it; two tables then list heads to refuse, with their HTTP status, and heads to take, with
 * their length and flags.
 */
#include "platform/oscquery/DIZAZQueryRequestHead.h"

#include <gtest/gtest.h>

namespace {

using Kind = DIZAZQueryRequestHead::Kind;

// A GET whose head, blank line included, is `bytes` long.
QByteArray headOfSize(qsizetype bytes)
{
    // The fixed parts take 32 and 4 bytes, so bytes must be at least 36; a size of 40 leaves four
    // padding letters.
    const QByteArray start = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(bytes - start.size() - end.size(), 'a') + end;
}

} // namespace

// Every prefix of a good head waits for more; the whole is taken, with its length, and refused
// the moment it reaches one byte over the limit.
TEST(RequestHead, LimitAtItsEdgeWhateverThePieces)
{
    for (const qsizetype size : {qsizetype(40), kDIZAZQueryMaxHeadBytes}) {
        const QByteArray head = headOfSize(size);
        ASSERT_EQ(head.size(), size);
        for (qsizetype n = 0; n < size; ++n)
            ASSERT_EQ(DIZAZQueryCheckRequestHead(head.first(n)).kind, Kind::Incomplete) << size << " " << n;
        // The start of a second request already sits in the buffer. headBytes must end at the
        // blank line and leave those nine bytes out.
        const auto whole = DIZAZQueryCheckRequestHead(head + "GET /next");
        EXPECT_EQ(whole.kind, Kind::Complete);
        EXPECT_EQ(whole.headBytes, size);
    }
    const QByteArray over = headOfSize(kDIZAZQueryMaxHeadBytes + 1);
    EXPECT_EQ(DIZAZQueryCheckRequestHead(over.first(kDIZAZQueryMaxHeadBytes)).kind, Kind::Incomplete);
    // This head is whole, blank line included, and still refused: the limit wins over
    // completeness.
    const auto refused = DIZAZQueryCheckRequestHead(over);
    EXPECT_EQ(refused.kind, Kind::Refused);
    EXPECT_EQ(refused.status, 431);
    // A header that never ends, past the limit.
    EXPECT_EQ(DIZAZQueryCheckRequestHead("GET / HTTP/1.1\r\nX: " + QByteArray(1 << 20, 'a')).status, 431);
    // Nothing but empty lines counts too.
    EXPECT_EQ(DIZAZQueryCheckRequestHead(QByteArray(kDIZAZQueryMaxHeadBytes + 1, '\n')).status, 431);
}

TEST(RequestHead, RefusesWhatIsNotARequestAsSoonAsItShows)
{
    struct Case {
        QByteArray bytes;
        int status;
    };
    // Several entries lack the blank line and must be refused at once, not reported as Incomplete.
    // The run of zeros needs its explicit length, since a QByteArray made from a bare literal ends
    // at the first zero byte. The literal after \x01 is split because the b would otherwise be
    // read as part of the hex escape.
    const Case cases[] = {
        {"\x16\x03\x01\x02\x00", 400},                        // a TLS hello
        {QByteArray("\0\0\0\0", 4), 400},
        {"GET /\r\n", 400},                                   // no version
        {"GET /\r\n\r\n", 400},
        {"GET\r\n", 400},
        {" GET / HTTP/1.1\r\n", 400},
        {"GET  / HTTP/1.1\r\n", 400},
        {"GET / HTTP/1.1 \r\n", 400},
        {"GET / HTTX", 400},                                  // a partial line already wrong
        {"GET / HTTP/1.12", 400},
        {"GET /a\tb HTTP/1.1\r\n", 400},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n: empty name\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\x01" "b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/0.9\r\n\r\n", 505},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
    };
    for (const Case& c : cases) {
        const auto h = DIZAZQueryCheckRequestHead(c.bytes);
        EXPECT_EQ(h.kind, Kind::Refused) << c.bytes.toStdString();
        EXPECT_EQ(h.status, c.status) << c.bytes.toStdString();
        EXPECT_FALSE(h.error.isEmpty());
        // Requires that each status used above has a text more specific than "Error".
        EXPECT_NE(DIZAZQueryStatusText(h.status), QByteArray("Error"));
    }
}

TEST(RequestHead, TakesGoodHeadsAndNotesVersionAndUpgrade)
{
    struct Case {
        QByteArray bytes;
        qsizetype headBytes;
        bool http10, webSocket;
    };
    // headBytes covers everything up to and including the blank line, also empty lines before the
    // request: 4 + 16 + 9 + 2 = 31 in the third entry. Bare line feeds count as line ends, so the
    // second is 24 + 2 = 26. An empty header value, a byte above ASCII and a Content-Length of 0
    // are all accepted, and the Upgrade value matches in mixed case.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 18, false, false},
        {"GET /?HOST_INFO HTTP/1.0\n\n", 26, true, false},
        {"\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 31, false, false},
        {"GET /a%20b HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n\r\n", 64, false, true},
        {"GET / HTTP/1.1\r\nContent-Length: 0\r\nX:\r\nY:\tobs \xe9\r\n\r\n", 51, false, false},
        {"DELETE /x HTTP/1.1\r\n\r\n", 22, false, false},   // answered 405 further on
    };
    for (const Case& c : cases) {
        const auto h = DIZAZQueryCheckRequestHead(c.bytes);
        EXPECT_EQ(h.kind, Kind::Complete) << c.bytes.toStdString() << " " << h.error.toStdString();
        EXPECT_EQ(h.headBytes, c.headBytes) << c.bytes.toStdString();
        EXPECT_EQ(h.http10, c.http10) << c.bytes.toStdString();
        EXPECT_EQ(h.webSocket, c.webSocket) << c.bytes.toStdString();
    }
}
