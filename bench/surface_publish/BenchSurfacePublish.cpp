// A control surface's publish pass: 100 slider-like items, 50 chained expressions (each reads the
// one before and two items), 10 items changed a pass. Ours: CSPublishPass over CSExpressionGraph,
// the items and expressions sending through nodes of a private address space, each pass a block on
// the real "ControlSurfaceDS" queue (as the value-effect pass queues it). Bare: ExprTk on the same
// texts in the same order over an unordered_map, and oscpack packing the same messages, each pass
// handed to a plain worker thread (a mutex and a condition variable) in the same way. Both sides
// evaluate the same expressions and send the same messages each pass.
// The passes come at 60 Hz for 60 s (not a loop: between ticks the caches go cold, as in a show);
// on each tick both sides run once, one after the other, which goes first alternating by tick.
// Each side's time is from the hand-over of the pass to its end (the hop to the queue's thread
// and back included); the pass alone is printed too, with our p99 and an idle pass (nothing
// changed, nothing forced).
// The last line is the ratio of the medians, ours / bare.
//     build/bench/surface_publish/bench_surface_publish [seconds, default 60] [--baseline]
#include "BareSurface.h"

#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/control-surface/models/CSPublishPass.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "plugins/control-surface/models/tests/CSFakeSlider.h"
#include "control/routing/ControlSurfaceDS.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kItems = 100;
constexpr int kExpressions = 50;
constexpr int kChanges = 10;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The bare side's queue: one worker thread, a block at a time, the caller waiting for its end.
class BareQueue {
public:
    BareQueue() : worker_([this] { work(); }) {}
    ~BareQueue()
    {
        {
            std::lock_guard g(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    void sync(std::function<void()> fn)
    {
        std::unique_lock g(lock_);
        job_ = std::move(fn);
        changed_.notify_all();
        changed_.wait(g, [this] { return !job_; });
    }

private:
    void work()
    {
        std::unique_lock g(lock_);
        for (;;) {
            changed_.wait(g, [this] { return stop_ || job_; });
            if (stop_)
                return;
            job_();
            job_ = nullptr;
            changed_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const double seconds = std::max(1.0, args.number(0, 60));
    const int passes = int(seconds * 60);

    std::vector<std::string> keys, texts, itemNames;
    for (int i = 0; i < kItems; ++i)
        itemNames.push_back("s" + std::to_string(i));
    for (int i = 0; i < kExpressions; ++i) {
        keys.push_back("e" + std::to_string(i));
        const std::string a = "s" + std::to_string((2 * i) % kItems), b = "s" + std::to_string((2 * i + 1) % kItems);
        texts.push_back(i == 0 ? a + "*0.5 + " + b : "e" + std::to_string(i - 1) + "*0.5 + " + a + " - " + b);
    }

    // The changes of each pass, the same on both sides.
    std::vector<std::vector<int>> changed{std::size_t(passes)};
    std::vector<std::vector<double>> values{std::size_t(passes)};
    for (int p = 0; p < passes; ++p)
        for (int c = 0; c < kChanges; ++c) {
            changed[std::size_t(p)].push_back((p * 37 + c * 11) % kItems);
            values[std::size_t(p)].push_back(double((p * 7 + c) % 101) / 100.0);
        }

    BareSurface bare(keys, texts, itemNames);
    if (!bare.compiled()) {
        std::printf("the baseline did not compile\n");
        return 1;
    }

    const auto space = OSCAddressSpace::createWithName();
    const auto oscq = OSCAddressSpace::createWithName();
    const auto owner = std::make_shared<CSFakeOwner>();
    owner->oscq = false;
    std::vector<std::shared_ptr<CSFakeSlider>> sliders;
    CSItemList items;
    for (const auto& n : itemNames) {
        sliders.push_back(std::make_shared<CSFakeSlider>(space, QString::fromStdString(n)));
        items.push_back(sliders.back());
    }
    CSExpressionGraph graph([&items] { return items; });
    graph.setOwner(owner);
    graph.setAddressSpaces(space, oscq);
    for (int i = 0; i < kExpressions; ++i)
        if (!graph.createExpressionWithString(QString::fromStdString(texts[std::size_t(i)]), 0,
                                              QString::fromStdString(keys[std::size_t(i)]))) {
            std::printf("an expression was refused\n");
            return 1;
        }
    CSPublishPass pass;
    ControlSurfaceDS::queue()->sync([&] { pass(graph, items, {}); });  // the forced first pass

    std::vector<CSTriggeredItems> triggered{std::size_t(passes)};
    for (int p = 0; p < passes; ++p)
        for (int item : changed[std::size_t(p)])
            triggered[std::size_t(p)].insert(sliders[std::size_t(item)]->key, sliders[std::size_t(item)]);

    std::printf("%d items, %d chained expressions, %d changes a pass, %d passes at 60 Hz (%.0f s)\n", kItems,
                kExpressions, kChanges, passes, seconds);
    const std::shared_ptr<SerialQueue> queue = ControlSurfaceDS::queue();
    BareQueue bareQueue;
    std::vector<double> ours, base, oursPass, basePass, evaluated;
    std::atomic<double> sink{0};
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(p) * 1000000 / 60));
        const auto runBare = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            bareQueue.sync([&] {
                const auto t1 = std::chrono::steady_clock::now();
                sink = sink + bare.pass(changed[std::size_t(p)], values[std::size_t(p)]);
                basePass.push_back(benchMsSince(t1));
            });
            base.push_back(benchMsSince(t0));
        };
        const auto runOurs = [&] {
            for (int c = 0; c < kChanges; ++c)
                sliders[std::size_t(changed[std::size_t(p)][std::size_t(c)])]->value = values[std::size_t(p)][std::size_t(c)];
            const auto t0 = std::chrono::steady_clock::now();
            queue->sync([&] {
                const auto t1 = std::chrono::steady_clock::now();
                const auto outcome = pass(graph, items, triggered[std::size_t(p)]);
                oursPass.push_back(benchMsSince(t1));
                evaluated.push_back(outcome.evaluatedExpressions);
            });
            ours.push_back(benchMsSince(t0));
        };
        // Which side runs first alternates by tick, so neither always finds the caches warm.
        if (p % 2 == 1 || args.baselineOnly)
            runBare();
        if (!args.baselineOnly)
            runOurs();
        if (p % 2 == 0 && !args.baselineOnly)
            runBare();
    }
    const double mb = benchMedian(base);
    std::printf("bare: median %.4f ms a pass handed over and done (the pass alone %.4f ms)\n", mb, benchMedian(basePass));
    if (args.baselineOnly)
        return 0;
    const double mo = benchMedian(ours);
    std::printf("ours: median %.4f ms a pass handed over and done (the pass alone %.4f ms)\n", mo, benchMedian(oursPass));
    const std::vector<double>& oursAll = oursPass;

    std::vector<double> idle;
    queue->sync([&] {
        for (int i = 0; i < 1000; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            pass(graph, items, {});
            idle.push_back(benchMsSince(t0));
        }
    });
    std::printf("ours per pass: median %.4f ms, p99 %.4f ms, max %.4f ms; expressions evaluated a pass: median %.0f\n",
                benchMedian(oursAll), percentile(oursAll, 0.99), percentile(oursAll, 1.0), benchMedian(evaluated));
    std::printf("idle pass (nothing changed or forced): median %.2f us\n", benchMedian(idle) * 1000.0);
    std::printf("passes over one 60 Hz tick (16.7 ms): %ld\n",
                long(std::count_if(oursAll.begin(), oursAll.end(), [](double ms) { return ms > 1000.0 / 60.0; })));
    benchPrintRatio(mo / mb, "median pass handed over and done at 60 Hz, ours / bare");
    return 0;
}
