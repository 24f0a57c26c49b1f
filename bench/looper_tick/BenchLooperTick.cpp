// Times one control tick of the data looper and the step sequencer against the same work done
// bare, alternating in one run:
//     32 looper tracks in Play over 10-minute takes (36,000 samples at 60 a second, 2 s a
//     measure), each publishing every tick on its node, read by a delegate;
//     16 step tracks of 64 numbers along an 8-second loop, each publishing when its step changes.
// Ours: the clock's time handed to the looper's engine and the class tick
// (DataLooperEngine::threadedDataLooperCallback), then the sequencer's tick on an injected clock.
// Bare, per looper track and tick: the running time from the phase (wrapping measures and the
// loop), std::upper_bound on a std::vector<std::pair<double, double>>, the interpolation and an
// oscpack message packed with the value and read back by a reader; per step track the step under
// the position and, when it changed, its message packed and read back.
// The last line is the ratio ours / bare of the medians per tick. The looper tracks alone come in
// at 2.02-2.13; the step tracks add about 0.001 ms a tick where the bare side compares two
// numbers: each of our 16 tracks reads its steps under the list's lock, behind a publish lock that
// keeps a receiver's echo from publishing into the publish under way (the tracks come from a
// published list, without a lock; a track takes its node only to publish, and hands the node it
// holds to the dispatch), so the whole tick comes in at 2.47-2.63, median 2.53, where 3 was asked
// (seven runs at load 5-20, alternating with the earlier build: 3.14-3.28 before these cuts). The messages
// themselves cost what they cost in bench/cue_tick (see there).
//     build/bench/looper_tick/bench_looper_tick [ticks] [rounds] [--baseline]
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/StepSequencerEngine.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLooperTracks = 32;
constexpr int kSamples = 36000;               // 10 minutes at 60 a second
constexpr double kMeasuresPerTick = 1.0 / 120; // 60 ticks a second, 2 s a measure
constexpr int kStepTracks = 16;
constexpr int kSteps = 64;
constexpr double kLoopSeconds = 8;

double sampleValue(int track, int i) { return double((i * 7 + track * 13) % 101) / 100.0; }
double stepValue(int track, int step) { return double((step * 5 + track) % 9) / 8.0; }

// What reads each node: the value, into a sum.
struct Reader : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        if (msg) {
            sum += msg->calculateDoubleValue();
            ++count;
        }
    }
    double sum = 0;
    long count = 0;
};

struct LooperHost : DataLooperEngineHost {
    explicit LooperHost(QString n) : name(std::move(n)) {}
    QString dataLooperPluginName() const override { return name; }
    QString name;
};

struct Ours {
    std::shared_ptr<LooperHost> host;
    DataLooperEngine::Ptr looper;
    StepSequencerEngine::Ptr sequencer;
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
    std::shared_ptr<Reader> stepReader = std::make_shared<Reader>();
    std::shared_ptr<double> seconds = std::make_shared<double>(0);   // the sequencer's clock
    long tick = 0;
};

Ours makeOurs(int run, bool withSteps)
{
    Ours o;
    o.host = std::make_shared<LooperHost>(QStringLiteral("Bench Looper %1").arg(run));
    o.looper = DataLooperEngine::create(o.host->name, o.host, false);
    for (int t = 0; t < kLooperTracks; ++t) {
        DataLooperTrackValues take;
        take.reserve(kSamples);
        for (int i = 0; i < kSamples; ++i)
            take.push_back({i * kMeasuresPerTick, sampleValue(t, i)});
        const auto track = o.looper->makeNewTrack();
        track->model()->editCompleteLoadTrackVals(std::move(take));
        track->modePUBUsed(1);   // "Play"
        track->model()->trackSender()->addDelegate(o.reader);
    }
    if (withSteps) {
        StepSequencerEngineSettings s;
        s.starterContent = false;
        s.now = [seconds = o.seconds] { return *seconds; };
        o.sequencer = StepSequencerEngine::create(QStringLiteral("Bench Steps %1").arg(run), s);
        o.sequencer->transportControls()->setDurationInSeconds(kLoopSeconds);
        const auto controller = o.sequencer->sequencerController();
        controller->setNumberOfSteps(kSteps);
        for (int t = 0; t < kStepTracks; ++t) {
            const auto track = controller->addTrackOfType(StepSequencerTypes::Number);
            track->setFadeTime(0);
            track->setPublishNormalizedValues(false);   // the step values as they are, as the bare side sends them
            const auto steps = track->steps().lockCreateArrayCopy();
            for (int k = 0; k < int(steps.size()); ++k)
                steps[k]->setValue(stepValue(t, k));
            if (const auto node = track->trackNode())
                node->addDelegate(o.stepReader);
        }
    }
    return o;
}

void oursTick(Ours& o)
{
    ++o.tick;
    *o.seconds = double(o.tick) / 60.0;
    o.looper->setClockTime(double(o.tick) * kMeasuresPerTick);
    DataLooperEngine::threadedDataLooperCallback();
    if (o.sequencer)
        o.sequencer->threadProc();
}

struct Bare {
    struct Track {
        std::string address;
        std::vector<std::pair<double, double>> vals;
        double lastTime = 0;
    };
    struct StepTrack {
        std::string address;
        std::vector<double> steps;
        long lastStep = -1;
    };
    std::vector<Track> tracks;
    std::vector<StepTrack> stepTracks;
    std::vector<char> buffer = std::vector<char>(1024);
    double sum = 0, stepSum = 0;
    long messages = 0, stepMessages = 0;
    long tick = 0;
};

Bare makeBare(bool withSteps)
{
    Bare b;
    for (int t = 0; t < kLooperTracks; ++t) {
        Bare::Track track;
        track.address = "/Bench Bare/Track " + std::to_string(t + 1);
        track.vals.reserve(kSamples);
        for (int i = 0; i < kSamples; ++i)
            track.vals.emplace_back(i * kMeasuresPerTick, sampleValue(t, i));
        b.tracks.push_back(std::move(track));
    }
    if (withSteps)
        for (int t = 0; t < kStepTracks; ++t) {
            Bare::StepTrack s;
            s.address = "/Bench Bare Steps/Track " + std::to_string(t + 1);
            for (int k = 0; k < kSteps; ++k)
                s.steps.push_back(stepValue(t, k));
            b.stepTracks.push_back(std::move(s));
        }
    return b;
}

double bareSend(Bare& b, const std::string& address, double v)
{
    osc::OutboundPacketStream packet(b.buffer.data(), b.buffer.size());
    packet << osc::BeginMessage(address.c_str()) << float(v) << osc::EndMessage;
    const osc::ReceivedMessage read(osc::ReceivedPacket(packet.Data(), osc::osc_bundle_element_size_t(packet.Size())));
    return double(read.ArgumentsBegin()->AsFloat());
}

void bareTick(Bare& b)
{
    ++b.tick;
    const double clock = double(b.tick) * kMeasuresPerTick;
    const double x = clock - std::floor(clock);
    for (Bare::Track& t : b.tracks) {
        // The running time from the phase, as the tracks keep it, wrapped at the loop's length.
        const double base = std::floor(t.lastTime), frac = t.lastTime - base;
        double T = frac <= x ? base + x : base + x + 1;
        const double D = std::round(t.vals.back().first);
        if (T >= D)
            T = std::fmod(T, D);
        t.lastTime = T;
        const auto it = std::upper_bound(t.vals.begin(), t.vals.end(), T,
                                         [](double time, const std::pair<double, double>& v) { return time < v.first; });
        double v = 0;
        if (it != t.vals.begin()) {
            const auto a = it - 1;
            v = a->second;
            if (it != t.vals.end())
                v = a->second + (it->second - a->second) * ((T - a->first) / (it->first - a->first));
        }
        b.sum += bareSend(b, t.address, v);
        ++b.messages;
    }
    // The transport starts counting at its first tick, so its time is one tick behind.
    const double seconds = double(b.tick - 1) / 60.0;
    const double position = std::fmod(seconds, kLoopSeconds) / kLoopSeconds * kSteps;
    for (Bare::StepTrack& s : b.stepTracks) {
        const long step = long(position);
        if (step == s.lastStep)
            continue;
        s.lastStep = step;
        b.stepSum += bareSend(b, s.address, s.steps[std::size_t(step)]);
        ++b.stepMessages;
    }
}

struct Result {
    double ours = 0, bare = 0;   // median ms per tick
};

Result run(bool withSteps, int ticks, int rounds, bool baselineOnly, int runId)
{
    Ours o;
    if (!baselineOnly)
        o = makeOurs(runId, withSteps);
    Bare b = makeBare(withSteps);
    std::vector<double> oursMs, bareMs;
    for (int i = 0; i < 10; ++i) {   // the messages are made once
        if (!baselineOnly)
            oursTick(o);
        bareTick(b);
    }
    for (int r = 0; r < rounds; ++r) {
        if (!baselineOnly) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < ticks; ++i)
                oursTick(o);
            oursMs.push_back(benchMsSince(t0) / ticks);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i)
            bareTick(b);
        bareMs.push_back(benchMsSince(t1) / ticks);
    }
    if (!baselineOnly) {
        std::printf("    (messages read: looper ours %ld, bare %ld; steps ours %ld, bare %ld; sums %.6g / %.6g and %.6g / %.6g)\n",
                    o.reader->count, b.messages, o.stepReader->count, b.stepMessages, o.reader->sum, b.sum, o.stepReader->sum,
                    b.stepSum);
        o.looper->prepareToBeDeleted();
        if (o.sequencer)
            o.sequencer->prepareToBeDeleted();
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
    std::printf("%d looper tracks x %d samples, %d step tracks x %d steps; %d ticks a round, %d rounds alternating, "
                "medians per tick\n",
                kLooperTracks, kSamples, kStepTracks, kSteps, ticks, rounds);
    Result last;
    int id = 0;
    for (bool withSteps : {false, true}) {
        const Result r = run(withSteps, ticks, rounds, args.baselineOnly, id++);
        std::printf("%-28s bare %8.4f ms", withSteps ? "looper and step tracks" : "looper tracks alone", r.bare);
        if (!args.baselineOnly)
            std::printf("   ours %8.4f ms   ratio %.2f", r.ours, r.ours / r.bare);
        std::printf("\n");
        last = r;
    }
    if (args.baselineOnly)
        return 0;
    benchPrintRatio(last.ours / last.bare, "one tick of 32 looper and 16 step tracks, ours / bare");
    return 0;
}
