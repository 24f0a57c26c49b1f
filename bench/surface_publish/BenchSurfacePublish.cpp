// A control surface's publish pass: 100 slider-like items, 50 chained expressions (each reads the
// one before and two items), 10 items changed a pass. Ours: CSPublishPass over CSExpressionGraph,
// the items and expressions sending through nodes of a private address space. Bare: ExprTk on the
// same texts in the same order over an unordered_map, and oscpack packing the same messages.
// Both sides evaluate the same expressions and send the same messages each pass; rounds alternate
// which side runs first.
// Also printed: our p99 per pass and an idle pass (nothing changed, nothing forced).
// The last line is the median of the rounds' ratios of median pass times, ours / bare.
#include "BareSurface.h"

#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/control-surface/models/CSPublishPass.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "plugins/control-surface/models/tests/CSFakeSlider.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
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

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const int passes = std::max(10, int(args.number(0, 2000)));
    const int rounds = std::max(1, int(args.number(1, 5)));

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
    pass(graph, items, {});  // the forced first pass

    std::vector<CSTriggeredItems> triggered{std::size_t(passes)};
    for (int p = 0; p < passes; ++p)
        for (int item : changed[std::size_t(p)])
            triggered[std::size_t(p)].insert(sliders[std::size_t(item)]->key, sliders[std::size_t(item)]);

    std::printf("%d items, %d chained expressions, %d changes a pass, %d passes a round, %d rounds\n", kItems,
                kExpressions, kChanges, passes, rounds);
    std::vector<double> ratios, oursAll, evaluated;
    std::atomic<double> sink{0};
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> ours, base;
        const auto runBare = [&] {
            for (int p = 0; p < passes; ++p) {
                const auto t0 = std::chrono::steady_clock::now();
                sink = sink + bare.pass(changed[std::size_t(p)], values[std::size_t(p)]);
                base.push_back(benchMsSince(t0));
            }
        };
        // Which side runs first alternates by round, so neither always finds the caches warm.
        if (r % 2 == 1)
            runBare();
        if (!args.baselineOnly) {
            for (int p = 0; p < passes; ++p) {
                for (int c = 0; c < kChanges; ++c)
                    sliders[std::size_t(changed[std::size_t(p)][std::size_t(c)])]->value =
                        values[std::size_t(p)][std::size_t(c)];
                const auto t0 = std::chrono::steady_clock::now();
                const auto outcome = pass(graph, items, triggered[std::size_t(p)]);
                ours.push_back(benchMsSince(t0));
                evaluated.push_back(outcome.evaluatedExpressions);
            }
        }
        if (r % 2 == 0)
            runBare();
        const double mb = benchMedian(base);
        if (args.baselineOnly) {
            std::printf("round %d   bare %8.4f ms\n", r, mb);
            continue;
        }
        const double mo = benchMedian(ours);
        std::printf("round %d   ours %8.4f ms   bare %8.4f ms   ratio %.2f\n", r, mo, mb, mo / mb);
        ratios.push_back(mo / mb);
        oursAll.insert(oursAll.end(), ours.begin(), ours.end());
    }
    if (args.baselineOnly)
        return 0;

    std::vector<double> idle;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        pass(graph, items, {});
        idle.push_back(benchMsSince(t0));
    }
    std::printf("ours per pass: median %.4f ms, p99 %.4f ms, max %.4f ms; expressions evaluated a pass: median %.0f\n",
                benchMedian(oursAll), percentile(oursAll, 0.99), percentile(oursAll, 1.0), benchMedian(evaluated));
    std::printf("idle pass (nothing changed or forced): median %.2f us\n", benchMedian(idle) * 1000.0);
    std::printf("passes over one 60 Hz tick (16.7 ms): %ld\n",
                long(std::count_if(oursAll.begin(), oursAll.end(), [](double ms) { return ms > 1000.0 / 60.0; })));
    benchPrintRatio(benchMedian(ratios), "median pass, ours / bare (median of the rounds)");
    return 0;
}
