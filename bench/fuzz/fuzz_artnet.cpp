// Feeds arbitrary datagrams to the Art-Net reader. Every refusal has a name; every packet read has
// its fields in range and, written again, reads back the same.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/lighting/ArtNetWire.h"

#include <cstdlib>
#include <cstring>

using namespace ArtNetWire;

namespace {
void checkDmx(const Dmx& d, const uint8_t* data, size_t size)
{
    fuzz::check(d.net >= 0 && d.net <= 127 && d.subNet >= 0 && d.subNet <= 15 && d.universe >= 0 && d.universe <= 15);
    fuzz::check(d.length >= 2 && d.length <= kMaxChannels && size_t(kDmxHeaderSize + d.length) == size);
    fuzz::check(d.data == data + kDmxHeaderSize);
    if (d.length % 2)
        return;   // odd counts are read; this program writes only even ones
    uint8_t out[kDmxPacketCapacity];
    const qsizetype n = encodeDmx(d, d.data, d.length, out);
    Packet back;
    fuzz::check(n == qsizetype(size) && parse(out, n, &back) == Refusal::None && back.opcode == kOpDmx);
    fuzz::check(back.dmx.net == d.net && back.dmx.subNet == d.subNet && back.dmx.universe == d.universe
          && back.dmx.sequence == d.sequence && back.dmx.length == d.length
          && std::memcmp(back.dmx.data, d.data, size_t(d.length)) == 0);
}

void checkReply(const PollReply& r)
{
    fuzz::check(r.net >= 0 && r.net <= 127 && r.subNet >= 0 && r.subNet <= 15 && r.numPorts >= 0 && r.numPorts <= kMaxReplyPorts);
    for (int i = 0; i < kMaxReplyPorts; ++i)
        fuzz::check(r.swIn[i] <= 15 && r.swOut[i] <= 15);
    fuzz::check(r.shortName.size() <= 18 && r.longName.size() <= 64 && r.nodeReport.size() <= 64);
    const QByteArray out = encodePollReply(r);
    Packet back;
    fuzz::check(!out.isEmpty() && parse(reinterpret_cast<const uint8_t*>(out.constData()), out.size(), &back) == Refusal::None);
    const PollReply& b = back.reply;
    fuzz::check(back.opcode == kOpPollReply && b.ip == r.ip && b.port == r.port && b.net == r.net && b.subNet == r.subNet
          && b.numPorts == r.numPorts && b.portTypes == r.portTypes && b.swIn == r.swIn && b.swOut == r.swOut
          && b.style == r.style && b.bindIp == r.bindIp && b.bindIndex == r.bindIndex);
    // Names fill their whole field on the wire only without the closing NUL the writer keeps.
    fuzz::check(b.shortName == r.shortName.left(17) && b.longName == r.longName.left(63) && b.nodeReport == r.nodeReport.left(63));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Packet p;
    const Refusal r = parse(data, qsizetype(size), &p);
    fuzz::check(refusalName(r) != nullptr && std::strcmp(refusalName(r), "?") != 0);
    if (r != Refusal::None) {
        fuzz::check(p.opcode == 0);   // left as it was
        return 0;
    }
    switch (p.opcode) {
    case kOpDmx: checkDmx(p.dmx, data, size); break;
    case kOpPoll: {
        const QByteArray out = encodePoll(p.poll);
        Packet back;
        fuzz::check(parse(reinterpret_cast<const uint8_t*>(out.constData()), out.size(), &back) == Refusal::None
              && back.poll.flags == p.poll.flags && back.poll.diagPriority == p.poll.diagPriority);
        break;
    }
    case kOpPollReply: checkReply(p.reply); break;
    default: std::abort();
    }
    return 0;
}
