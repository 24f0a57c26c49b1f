// One control tick: a Clock plugin's engine step (internal mode, running) and four stand-in timed
// plugins (the cue-list, LFO, step-sequencer and data-looper slots), each evaluating four outputs
// from the clock's time and dispatching them to their nodes, then the value-effect hand-over.
// Ticks are scheduled 1/60 s apart on "DSProc", 100 microseconds after scheduling, as the canvas
// does; a tick that starts more than a frame after it was due has queued. The baseline runs the
// same clock arithmetic and the same sixteen dispatches in a tight loop; the headline compares it
// with the same ticks run back to back (as warm as that loop), the two taking turns in rounds on
// "DSProc"; the paced ticks are reported too.
//     xvfb-run -a build/bench/control_tick/bench_control_tick [ticks] [--baseline]
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/items/UIItemsSetUp.h"

#include <QApplication>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kKinds = 4;
constexpr int kOutputs = 4;
const char* const kKindNames[kKinds] = {"CuesPlugin", "LFOPlugin", "StepSequencer", "DataLooper"};

struct Outputs {
    std::vector<OSCNode::Ptr> nodes;   // kKinds * kOutputs
    std::vector<QString> addresses;
};

Outputs makeOutputs()
{
    Outputs o;
    const auto space = OSCAddressSpace::mainAddressSpace();
    for (int k = 0; k < kKinds; ++k)
        for (int i = 0; i < kOutputs; ++i) {
            const QString a = QStringLiteral("/Bench%1/Out%2").arg(k).arg(i);
            o.addresses.push_back(a);
            o.nodes.push_back(space->findNodeForAddress(a, true));
        }
    return o;
}

// What one stand-in timed plugin does per tick: four curve values from the clock time.
void evaluate(const Outputs& o, int kind, double clockTime)
{
    for (int i = 0; i < kOutputs; ++i) {
        const int n = kind * kOutputs + i;
        auto msg = OSCMessage::createWithAddress(o.addresses[n]);
        msg->addFloat(float(0.5 + 0.5 * std::sin(2 * M_PI * (clockTime + 0.25 * i))));
        o.nodes[n]->dispatchMessage(msg);
    }
}

// Appends one sample (microseconds) per iteration.
void baselineSamples(const Outputs& o, int iterations, std::vector<double>& samples)
{
    // The engine's step done by hand: measure bounds, position, division, its nodes.
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto posNode = space->findNodeForAddress(QStringLiteral("/BenchBase/MeasurePosition"), true);
    const auto timeNode = space->findNodeForAddress(QStringLiteral("/BenchBase/Time"), true);
    double start = PLHostTimeSecondsNow();
    double end = start + 2.0;
    int measures = 0;
    for (int it = 0; it < iterations; ++it) {
        const auto t0 = std::chrono::steady_clock::now();
        const double now = PLHostTimeSecondsNow();
        while (now >= end) {
            start = end;
            end += 2.0;
            ++measures;
        }
        const double p = (now - start) / 2.0;
        auto m1 = OSCMessage::createWithAddress(QStringLiteral("/BenchBase/MeasurePosition"));
        m1->addFloat(float(p));
        posNode->dispatchMessage(m1);
        auto m2 = OSCMessage::createWithAddress(QStringLiteral("/BenchBase/Time"));
        m2->addFloat(float(measures + p));
        timeNode->dispatchMessage(m2);
        for (int k = 0; k < kKinds; ++k)
            evaluate(o, k, measures + p);
        samples.push_back(benchMsSince(t0) * 1000.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int ticks = std::max(60, int(args.number(0, 600)));
    const Outputs outputs = makeOutputs();

    if (args.baselineOnly) {
        std::vector<double> alone;
        baselineSamples(outputs, ticks * 10, alone);
        std::printf("baseline: tight loop, median %.2f us per tick's work\n", benchMedian(alone));
        std::printf("ratio: 1.00\n");
        return 0;
    }

    UIItemsSetUp::classSetUp();
    NumFXChainManager::initialize();
    ClockPlugin::classSetUp();
    const auto clock = ClockPlugin::create();
    clock->setPluginName(QStringLiteral("BenchClock"));
    const auto engine = clock->clockDS();
    for (int k = 0; k < kKinds; ++k)
        ControlTickSeams::timedPluginCallbacks.set(QString::fromLatin1(kKindNames[k]), [&outputs, engine, k] {
            evaluate(outputs, k, engine->measuresElapsed() + engine->measurePosition());
        });

    SerialQueue dsProc(QStringLiteral("DSProc"));
    std::vector<double> tickMicros(size_t(ticks), 0);
    std::atomic<int> done{0};
    std::atomic<int> queued{0};
    constexpr double kFrame = 1.0 / 60.0;
    const double t0 = PLHostTimeSecondsNow();
    for (int i = 0; i < ticks; ++i) {
        const double due = t0 + i * kFrame;
        while (PLHostTimeSecondsNow() < due)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        dsProc.asyncAfter(0.0001, [&, i, due] {
            if (PLHostTimeSecondsNow() - due > kFrame)
                ++queued;
            const auto s = std::chrono::steady_clock::now();
            ClockPlugin::startEvaluatingClocks();
            tickMicros[size_t(i)] = benchMsSince(s) * 1000.0;
            ++done;
        });
    }
    dsProc.sync([] {});
    NumFXChainManager::numFXQueue().sync([] {});
    // The same ticks back to back, as warm as the baseline's loop, in rounds taking turns with the
    // baseline on the same queue.
    std::vector<double> warmMicros, baseMicros;
    for (int round = 0; round < 6; ++round) {
        dsProc.sync([&] {
            const auto ours = [&] {
                for (int i = 0; i < ticks; ++i) {
                    const auto s = std::chrono::steady_clock::now();
                    ClockPlugin::startEvaluatingClocks();
                    warmMicros.push_back(benchMsSince(s) * 1000.0);
                }
            };
            if (round % 2)
                ours();
            baselineSamples(outputs, ticks, baseMicros);
            if (round % 2 == 0)
                ours();
        });
    }
    NumFXChainManager::numFXQueue().sync([] {});
    double worst = 0;
    for (double v : tickMicros)
        worst = std::max(worst, v);
    const double median = benchMedian(tickMicros);
    std::printf("control tick: %d ticks at 60 fps, median %.2f us, worst %.2f us (aim under 1000 us)\n", done.load(),
                median, worst);
    std::printf("ticks that queued behind a late one: %d\n", queued.load());
    std::printf("back to back: median %.2f us per tick\n", benchMedian(warmMicros));
    for (int k = 0; k < kKinds; ++k)
        ControlTickSeams::timedPluginCallbacks.set(QString::fromLatin1(kKindNames[k]), {});
    clock->prepareToBeDeleted();
    const double warm = benchMedian(warmMicros);
    const double base = benchMedian(baseMicros);
    std::printf("baseline: tight loop, median %.2f us per tick's work\n", base);
    std::printf("paced against the tight loop: %.2f (the paced ticks also pay for cold caches)\n", base > 0 ? median / base : 0.0);
    benchPrintRatio(base > 0 ? warm / base : 0.0,
                    "median tick back to back against the same work in a tight loop (lower is better)");
    return 0;
}
