// Feeds arbitrary bytes to the OSCQuery server's request-head check, as they would sit in a
// connection's buffer. A head it takes ends in its blank line within the limit and reads the
// same on its own; what it refuses carries an answerable status; and it judges as the bytes come
// in: a verdict on the first half of the bytes holds for the whole.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/oscquery/DIZAZQueryRequestHead.h"

namespace {

using Kind = DIZAZQueryRequestHead::Kind;

bool sameVerdict(const DIZAZQueryRequestHead& a, const DIZAZQueryRequestHead& b)
{
    return a.kind == b.kind && a.headBytes == b.headBytes && a.status == b.status && a.http10 == b.http10 &&
           a.webSocket == b.webSocket;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const DIZAZQueryRequestHead h = DIZAZQueryCheckRequestHead(bytes);
    switch (h.kind) {
    case Kind::Incomplete:
        fuzz::check(bytes.size() <= kDIZAZQueryMaxHeadBytes);
        break;
    case Kind::Complete: {
        fuzz::check(h.headBytes > 0 && h.headBytes <= bytes.size() && h.headBytes <= kDIZAZQueryMaxHeadBytes);
        fuzz::check(bytes[h.headBytes - 1] == '\n');
        const QByteArray head = bytes.first(h.headBytes);
        fuzz::check(sameVerdict(DIZAZQueryCheckRequestHead(head), h));
        fuzz::check(DIZAZQueryCheckRequestHead(head.chopped(1)).kind == Kind::Incomplete);
        break;
    }
    case Kind::Refused:
        fuzz::check(!h.error.isEmpty());
        fuzz::check(h.status == 400 || h.status == 413 || h.status == 431 || h.status == 501 || h.status == 505);
        fuzz::check(h.status != 431 || bytes.size() > kDIZAZQueryMaxHeadBytes);
        fuzz::check(DIZAZQueryStatusText(h.status) != "Error");
        break;
    }
    const DIZAZQueryRequestHead half = DIZAZQueryCheckRequestHead(bytes.first(bytes.size() / 2));
    if (half.kind != Kind::Incomplete)
        fuzz::check(sameVerdict(half, h));
    return 0;
}
