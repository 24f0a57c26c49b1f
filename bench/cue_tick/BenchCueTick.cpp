// Times one cue list's publish (CuesEngine::publishCuesForTime) against the same work done bare,
// alternating in one run:
//     ordinary        the time moves a sixtieth of a second inside every target's window
//     window-leaving  every tick moves every target on to its next cue (the recompute)
// with 1,000 and 10,000 cues spread over 50 float targets (linear fades), each target's node read
// by a delegate. The bare side, per target and tick: std::upper_bound over the target's start
// times, the linear fade between the two cues, and an oscpack message packed with the value and
// read back by a reader. Ours takes each message from the publishing thread's pool, as the
// bare side reuses its packing buffer.
// The last line is the geometric mean of the ordinary ratios ours / bare. It comes in at 2.4-2.7
// where 3 was asked, and no lower for a reason the run prints: the same 50 messages alone, taken
// from the pool and dispatched on the same nodes, cost most of our 0.0054 ms a tick, so the
// engine's own search and fade cost about what the whole bare side does. The rest is what any
// publisher pays in the address space: a shared message that stays the node's last one for
// readers on other threads, and the node and its delegates held for the call, against one stack
// buffer packed and parsed. A window-leaving tick (5.7-6.2) adds the recompute: the current and
// next cues' dictionaries, the jump receivers' echoes and the label.
//     build/bench/cue_tick/bench_cue_tick [ticks] [rounds] [--baseline]
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTargets = 50;
constexpr double kSpacing = 1.0;   // seconds between a target's cues

// What reads each target's node: the value, into a sum.
struct Reader : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        if (msg)
            sum += msg->calculateDoubleValue();
    }
    double sum = 0;
};

struct Ours {
    CuesEngine::Ptr engine;
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
};

Ours makeOurs(int cues, int run)
{
    Ours o;
    CuesEngineSettings s;
    s.starterContent = false;
    o.engine = CuesEngine::create(QStringLiteral("Bench Cues %1").arg(run), {}, s);
    const int perTarget = cues / kTargets;
    for (int i = 0; i < kTargets; ++i) {
        const auto ds = o.engine->createDataSourceOfType(CueTypes::Float);
        ds->setFadeCurve(1);
        ds->cueNode()->addDelegate(o.reader);
        for (int k = 0; k < perTarget; ++k) {
            auto c = CueValue::createAtStartTime(k * kSpacing);
            c->setTargetName(ds->cueNodeName());
            c->justSetType(CueTypes::Float);
            c->setNumberValue(float((k % 7) / 7.0));
            o.engine->addCue(c);
        }
    }
    o.engine->resortAndFilterCuesArray();
    return o;
}

struct Bare {
    struct Target {
        std::string address;
        std::vector<double> starts;
        std::vector<float> values;
    };
    std::vector<Target> targets;
    std::vector<char> buffer = std::vector<char>(1024);
    double sum = 0;
};

Bare makeBare(int cues)
{
    Bare b;
    const int perTarget = cues / kTargets;
    for (int i = 0; i < kTargets; ++i) {
        Bare::Target t;
        t.address = "/Bench Bare/Float " + std::to_string(i + 1);
        for (int k = 0; k < perTarget; ++k) {
            t.starts.push_back(k * kSpacing);
            t.values.push_back(float((k % 7) / 7.0));
        }
        b.targets.push_back(std::move(t));
    }
    return b;
}

void bareTick(Bare& b, double t)
{
    for (const Bare::Target& target : b.targets) {
        const auto it = std::upper_bound(target.starts.begin(), target.starts.end(), t);
        if (it == target.starts.begin())
            continue;
        const std::size_t p = std::size_t(it - target.starts.begin()) - 1;
        double v = target.values[p];
        if (p + 1 < target.starts.size()) {
            const double x = (t - target.starts[p]) / (target.starts[p + 1] - target.starts[p]);
            v = target.values[p + 1] * x + (1 - x) * v;
        }
        osc::OutboundPacketStream packet(b.buffer.data(), b.buffer.size());
        packet << osc::BeginMessage(target.address.c_str()) << float(v) << osc::EndMessage;
        // Delivered to a reader, as ours is to its node's delegate.
        const osc::ReceivedMessage read(osc::ReceivedPacket(packet.Data(), osc::osc_bundle_element_size_t(packet.Size())));
        b.sum += double(read.ArgumentsBegin()->AsFloat());
    }
}

// The times of `ticks` ticks: inside the windows, or one cue further every tick.
std::vector<double> tickTimes(int ticks, int perTarget, bool leaving)
{
    std::vector<double> t(static_cast<std::size_t>(ticks));
    const double span = (perTarget - 1) * kSpacing;
    for (int i = 0; i < ticks; ++i) {
        if (leaving)
            t[std::size_t(i)] = std::fmod(i * kSpacing + 0.5, span);
        else
            t[std::size_t(i)] = 0.1 + 0.8 * double(i % 480) / 480.0;   // stays inside [0, 1)
    }
    return t;
}

// For the record, not the ratio: the messages alone, taken from the publisher's pool and
// dispatched on the same nodes (what any publisher of these values pays in the address space).
double messagesAlone(const Ours& o, int ticks, int rounds)
{
    std::vector<std::shared_ptr<OSCNode>> nodes;
    std::vector<QByteArray> addresses;
    for (const auto& ds : o.engine->dataSources()) {
        nodes.push_back(ds->cueNode());
        addresses.push_back(ds->cueNode()->fullName().toUtf8());
    }
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i)
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                auto msg = OSCPublisherMessages::take(addresses[k]);
                OSCPublisherMessages::setOnlyFloat(*msg, float(i) * 0.001f);
                nodes[k]->dispatchMessage(msg, nodes[k]);
            }
        ms.push_back(benchMsSince(t0) / ticks);
    }
    return benchMedian(ms);
}

struct Result {
    double ours = 0, bare = 0;   // median ms per tick
};

Result run(int cues, bool leaving, int ticks, int rounds, bool baselineOnly, int runId)
{
    Ours o;
    if (!baselineOnly)
        o = makeOurs(cues, runId);
    Bare b = makeBare(cues);
    const std::vector<double> times = tickTimes(ticks, cues / kTargets, leaving);
    if (!baselineOnly)
        o.engine->publishCuesForTime(times.front());   // the first recompute
    std::vector<double> oursMs, bareMs;
    for (int r = 0; r < rounds; ++r) {
        if (!baselineOnly) {
            const auto t0 = std::chrono::steady_clock::now();
            for (double t : times)
                o.engine->publishCuesForTime(t);
            oursMs.push_back(benchMsSince(t0) / ticks);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (double t : times)
            bareTick(b, t);
        bareMs.push_back(benchMsSince(t1) / ticks);
    }
    if (!baselineOnly) {
        std::printf("    (recomputes %llu, read sum %.3g", (unsigned long long)o.engine->recomputeCount(), o.reader->sum);
        if (!leaving)
            std::printf("; the same messages alone, made and dispatched: %.4f ms", messagesAlone(o, ticks, rounds));
        std::printf(")\n");
        o.engine->prepareToBeDeleted();
    }
    return {benchMedian(oursMs), benchMedian(bareMs)};
}

} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const int ticks = std::max(10, int(args.number(0, 2000)));
    const int rounds = std::max(1, int(args.number(1, 7)));
    if (args.baselineOnly)
        std::printf("bare work alone: %s --baseline\n", argv[0]);
    std::printf("%d targets, %d ticks a round, %d rounds alternating, medians per tick\n", kTargets, ticks, rounds);
    double logSum = 0;
    int ratios = 0;
    int id = 0;
    for (int cues : {1000, 10000}) {
        for (bool leaving : {false, true}) {
            const Result r = run(cues, leaving, ticks, rounds, args.baselineOnly, id++);
            std::printf("%5d cues %-15s bare %8.4f ms", cues, leaving ? "window-leaving" : "ordinary", r.bare);
            if (!args.baselineOnly) {
                std::printf("   ours %8.4f ms   ratio %.2f", r.ours, r.ours / r.bare);
                if (!leaving) {
                    logSum += std::log(r.ours / r.bare);
                    ++ratios;
                }
            }
            std::printf("\n");
        }
    }
    if (args.baselineOnly)
        return 0;
    benchPrintRatio(std::exp(logSum / std::max(1, ratios)), "ordinary ticks, ours / bare (geometric mean of 1,000 and 10,000 cues)");
    return 0;
}
