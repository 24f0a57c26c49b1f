/*
 * Judges the buffered start of an HTTP request from its first byte on each call, keeping nothing
 * between calls. The main loop cuts the buffer at line feeds, gives the first non-empty line to
 * the request-line check and later ones to the header check, and ends at the blank line. An
 * unfinished last line goes through the same checks in a lenient mode. Bad syntax is refused at
 * once, while what the headers say about a body is weighed only after the blank line.
 */
#include "platform/oscquery/DIZAZQueryRequestHead.h"

namespace {

// Space and colon are not in the set, so a scan stops at the delimiter after a method or header
// name.
bool isTokenChar(uchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// Visible bytes; bytes above ASCII too, which some clients send unencoded.
bool isTargetChar(uchar c) { return c > 0x20 && c != 0x7f; }

bool isValueChar(uchar c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

struct LineVerdict {
    int status = 0;   // 0: fine so far
    const char* error = nullptr;
};

constexpr LineVerdict bad(const char* error, int status = 400) { return {status, error}; }

// The request line without its line end; `complete` is false for a line still coming in, which
// is judged on what it holds so far.
LineVerdict checkRequestLine(QByteArrayView line, bool complete, bool& http10)
{
    // For "GET / HTTP/1.1" the method scan stops at 3, the target starts at 4 and ends at 5, and
    // the version is the 8 bytes from 6. Running out of bytes in any part is an error only in a
    // complete line.
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isTokenChar(uchar(line[i])))
        ++i;
    if (i == n)
        return complete ? bad("request line without a target") : LineVerdict{};
    if (i == 0 || line[i] != ' ')
        return bad("request line does not start with a method");
    const qsizetype target = ++i;
    while (i < n && isTargetChar(uchar(line[i])))
        ++i;
    if (i == n)
        return complete ? bad("request line without an HTTP version") : LineVerdict{};
    if (i == target || line[i] != ' ')
        return bad("malformed request target");
    const QByteArrayView version = line.sliced(i + 1);
    // A 9 stands for any digit and the rest must match exactly. An unfinished version is compared
    // only as far as it goes, so "HTTP/1" still fits.
    static constexpr char pattern[] = "HTTP/9.9";
    if (version.size() > 8)
        return bad("malformed HTTP version");
    for (qsizetype k = 0; k < version.size(); ++k) {
        const char c = version[k];
        const bool fits = pattern[k] == '9' ? (c >= '0' && c <= '9') : c == pattern[k];
        if (!fits)
            return bad("malformed HTTP version");
    }
    if (!complete)
        return {};
    if (version.size() != 8)
        return bad("malformed HTTP version");
    // Well formed but neither 1.0 nor 1.1: "HTTP/2.0" gets 505 here, not 400.
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
        return bad("HTTP version not supported", 505);
    http10 = version[7] == '0';
    return {};
}

LineVerdict checkHeaderLine(QByteArrayView line, bool complete)
{
    const qsizetype n = line.size();
    if (n > 0 && (line[0] == ' ' || line[0] == '\t'))
        return bad("folded header line");
    qsizetype i = 0;
    while (i < n && isTokenChar(uchar(line[i])))
        ++i;
    if (i == n)
        return complete ? bad("header line without a colon") : LineVerdict{};
    // A space before the colon ends the name scan early, so "Host : a" is refused here.
    if (i == 0 || line[i] != ':')
        return bad("malformed header name");
    for (++i; i < n; ++i)
        if (!isValueChar(uchar(line[i])))
            return bad("control character in a header value");
    return {};
}

DIZAZQueryRequestHead refused(int status, const char* error)
{
    DIZAZQueryRequestHead h;
    h.kind = DIZAZQueryRequestHead::Kind::Refused;
    h.status = status;
    h.error = QString::fromLatin1(error);
    return h;
}

bool nameIs(QByteArrayView line, qsizetype colon, const char* name)
{
    return line.first(colon).compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

} // namespace

DIZAZQueryRequestHead DIZAZQueryCheckRequestHead(QByteArrayView buffered)
{
    const qsizetype size = buffered.size();
    bool requestLine = false, http10 = false, webSocket = false, chunked = false, body = false, badLength = false;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype nl = buffered.indexOf('\n', pos);
        // A line feed at index 16383 is the last that counts, as it makes a head of exactly 16384
        // bytes; one further on is treated as not there.
        if (nl < 0 || nl >= kDIZAZQueryMaxHeadBytes) {
            // The line still coming in: refused at once when what it holds cannot start a
            // good one, else when the head can no longer end within the limit.
            QByteArrayView partial = buffered.sliced(pos, std::min(size, kDIZAZQueryMaxHeadBytes) - pos);
            // This may be the first half of a line end whose line feed has not arrived; left in,
            // it would fail the checks below.
            if (partial.endsWith('\r'))
                partial.chop(1);
            const LineVerdict v = requestLine ? checkHeaderLine(partial, false) : checkRequestLine(partial, false, http10);
            if (v.status)
                return refused(v.status, v.error);
            if (size > kDIZAZQueryMaxHeadBytes)
                return refused(431, "request head over 16 KiB");
            return {};
        }
        QByteArrayView line = buffered.sliced(pos, nl - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;
        if (!requestLine) {
            if (line.isEmpty())
                continue;   // empty lines before a request are ignored
            const LineVerdict v = checkRequestLine(line, true, http10);
            if (v.status)
                return refused(v.status, v.error);
            requestLine = true;
            continue;
        }
        if (line.isEmpty())
            break;
        const LineVerdict v = checkHeaderLine(line, true);
        if (v.status)
            return refused(v.status, v.error);
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (nameIs(line, colon, "content-length")) {
            bool digits = !value.isEmpty();
            bool nonZero = false;
            // The digits are looked at but not turned into a number, so no length can overflow:
            // "0" and "000" mean no body, "12" sets body, and "+5" or an empty value sets
            // badLength.
            for (char c : value) {
                digits = digits && c >= '0' && c <= '9';
                nonZero = nonZero || (c > '0' && c <= '9');
            }
            badLength = badLength || !digits;
            body = body || nonZero;
        } else if (nameIs(line, colon, "transfer-encoding")) {
            chunked = true;
        } else if (nameIs(line, colon, "upgrade")) {
            webSocket = value.compare(QByteArrayView("websocket"), Qt::CaseInsensitive) == 0;
        }
    }
    // The order decides the answer when several apply: "5x" sets both badLength and body and gets
    // 400, not 413.
    if (badLength)
        return refused(400, "malformed Content-Length");
    if (chunked)
        return refused(501, "request with a transfer coding");
    if (body)
        return refused(413, "request with a body");
    DIZAZQueryRequestHead h;
    h.kind = DIZAZQueryRequestHead::Kind::Complete;
    // Just past the blank line, counted from the start of the buffer with any skipped empty lines;
    // the bytes after it have not been looked at.
    h.headBytes = pos;
    h.http10 = http10;
    h.webSocket = webSocket;
    return h;
}

QByteArray DIZAZQueryStatusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}
