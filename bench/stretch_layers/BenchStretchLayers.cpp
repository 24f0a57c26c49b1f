// Eight layers of movie sound at rate 1 in the default pitch mode: eight stereo 48 kHz tracks in
// sample caches, each through its own time-stretch renderer with the high-quality spectral kernel,
// rendered one 128-frame cycle after another as the JACK callback asks for them (all eight started
// in the same cycle, as a show's cue starts them). Timed: each cycle's wall time for all eight.
// Ours is the renderer as it plays now. The baseline does the same work bare: a loop that copies
// each layer's 128 frames from the same caches at the same places into the same planes and mixes
// them the same way. Also printed, outside the ratio: the renderer with its kernel made to run
// throughout (a forwarding kernel that hides that it only passes its input through at unity), as
// every cycle played before. The three give the same samples (the largest differences are
// printed; the renderer ramps its first cycle in, the bare copy does not). Rounds alternate which side goes first; per side the median over rounds of each figure
// counts. Printed: mean, p99 and worst cycle in microseconds and the share of the 2.67 ms period the
// worst takes; last the ratio of the p99 cycle times, ours over the bare loop.
//     build/bench/stretch_layers/bench_stretch_layers [seconds, default 60] [rounds, default 3] [--baseline]
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"
#include "media/playback/stretch/tests/PLAudioCountingKernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kCycle = 128;
constexpr int kLayers = 8;

// A track of its own per layer: a chord of three sines and seeded noise bursts (a hi-hat's eighths).
std::shared_ptr<PLAudioSampleCache> track(int layer, double seconds)
{
    const int64_t total = int64_t(seconds * kRate);
    auto cache = std::make_shared<PLAudioSampleCache>();
    std::mt19937 gen(uint32_t(7 + layer));
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const double base = 110.0 * std::pow(2.0, layer / 12.0);
    for (int64_t start = 0; start < total; start += 65536) {
        const uint32_t n = uint32_t(std::min<int64_t>(65536, total - start));
        auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, kChannels), n);
        pcm->setFrameLength(n);
        for (uint32_t j = 0; j < n; ++j) {
            const double t = double(start + j) / kRate;
            const double eighth = std::fmod(t, 0.25);
            double v = 0.1 * (std::sin(2 * std::numbers::pi * base * t) + std::sin(2 * std::numbers::pi * base * 1.25 * t) +
                              std::sin(2 * std::numbers::pi * base * 1.5 * t));
            if (eighth < 0.03)
                v += 0.15 * std::exp(-eighth / 0.01) * noise(gen);
            for (uint32_t c = 0; c < kChannels; ++c)
                pcm->floatChannelData()[c][j] = float(v * (c ? 0.9 : 1.0));
        }
        cache->addSegment(PLAudioPCMSegment::createWithStartFrame(start, pcm));
    }
    cache->setTotalFrames(total);
    cache->setFullyDecoded(true);
    return cache;
}

struct Figures {
    double mean = 0, p99 = 0, worst = 0;
};

struct Run {
    Figures figures;
    std::vector<float> mix;   // channel 0 of every layer summed
};

// The mean, p99 and worst of one run's cycle times.
Figures figuresOf(std::vector<double> times)
{
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    return Figures{sum / double(times.size()), times[size_t(double(times.size() - 1) * 0.99)], times.back()};
}

// Every layer from its own asset time (a second apart), all started in the first cycle.
Run play(const std::vector<std::shared_ptr<PLAudioSampleCache>>& caches, double seconds, bool readStraight)
{
    std::vector<std::shared_ptr<PLAudioTimeStretchRenderer>> renderers;
    for (const auto& cache : caches) {
        auto kernel = std::make_shared<PLAudioCountingKernel>(PLAudioSpectralKernel::create(kChannels, kRate, true),
                                                              readStraight);
        renderers.push_back(PLAudioTimeStretchRenderer::create(cache, kRate, kChannels, kernel));
        // As the track chain makes it ready: nothing grows on the audio thread.
        renderers.back()->prepareToRender(4096, 2.0, kRate);
    }
    const int64_t cycles = int64_t((seconds - kLayers - 1) * kRate / kCycle);
    std::vector<float> planes[kChannels];
    for (auto& p : planes)
        p.assign(kCycle, 0.0f);
    float* out[kChannels] = {planes[0].data(), planes[1].data()};
    Run run;
    run.mix.assign(size_t(cycles * kCycle), 0.0f);
    std::vector<double> times(static_cast<size_t>(cycles));
    for (int64_t i = 0; i < cycles; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int l = 0; l < kLayers; ++l) {
            renderers[size_t(l)]->renderFrames(kCycle, out, kChannels, 1, double(l) + double(i * kCycle) / kRate, 1.0,
                                                kRate, 1.0, 1000 + i * kCycle, true);
            // What the mixer does with it, and what keeps the work from being left out.
            for (uint32_t j = 0; j < kCycle; ++j)
                run.mix[size_t(i * kCycle + j)] += planes[0][j];
        }
        times[size_t(i)] = benchMsSince(t0) * 1000.0;
    }
    run.figures = figuresOf(std::move(times));
    return run;
}

// The bare loop: each layer's frames copied from its cache where the renderer reads them.
Run playBare(const std::vector<std::shared_ptr<PLAudioSampleCache>>& caches, double seconds)
{
    const int64_t cycles = int64_t((seconds - kLayers - 1) * kRate / kCycle);
    std::vector<float> planes[kChannels];
    for (auto& p : planes)
        p.assign(kCycle, 0.0f);
    Run run;
    run.mix.assign(size_t(cycles * kCycle), 0.0f);
    std::vector<double> times(static_cast<size_t>(cycles));
    for (int64_t i = 0; i < cycles; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int l = 0; l < kLayers; ++l) {
            const int64_t first = int64_t(l) * int64_t(kRate) + i * kCycle;
            for (uint32_t done = 0; done < kCycle;) {
                const auto segment = caches[size_t(l)]->segmentContainingFrame(first + done);
                const uint32_t at = segment ? uint32_t(first + done - segment->startFrame()) : 0;
                const uint32_t n = segment ? std::min(kCycle - done, segment->frameCount() - at) : kCycle - done;
                for (uint32_t c = 0; c < kChannels; ++c) {
                    if (segment && segment->pcm())
                        std::copy_n(segment->pcm()->floatChannelData()[c] + at, n, planes[c].data() + done);
                    else
                        std::fill_n(planes[c].data() + done, n, 0.0f);
                }
                done += n;
            }
            for (uint32_t j = 0; j < kCycle; ++j)
                run.mix[size_t(i * kCycle + j)] += planes[0][j];
        }
        times[size_t(i)] = benchMsSince(t0) * 1000.0;
    }
    run.figures = figuresOf(std::move(times));
    return run;
}

Figures medianOf(const std::vector<Figures>& rounds)
{
    std::vector<double> mean, p99, worst;
    for (const Figures& f : rounds) {
        mean.push_back(f.mean);
        p99.push_back(f.p99);
        worst.push_back(f.worst);
    }
    return {benchMedian(mean), benchMedian(p99), benchMedian(worst)};
}

void print(const char* name, const Figures& f)
{
    std::printf("%s: cycle mean %.1f us, p99 %.1f us, worst %.1f us (%.1f %% of the period)\n", name, f.mean, f.p99,
                f.worst, f.worst / (kCycle / kRate * 1e6) * 100.0);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const double seconds = std::clamp(args.number(0, 60), double(kLayers + 5), 600.0);
    const int rounds = std::clamp(int(args.number(1, 3)), 1, 15);
    std::vector<std::shared_ptr<PLAudioSampleCache>> caches;
    for (int l = 0; l < kLayers; ++l)
        caches.push_back(track(l, seconds));
    std::printf("setup: %d stereo 48 kHz tracks at rate 1, high-quality spectral kernel, %u-frame cycles, %.0f s, "
                "%d rounds\n",
                kLayers, kCycle, seconds - kLayers - 1, rounds);

    std::vector<Figures> ours, bare, before;
    double difference = 0, differenceBefore = 0;
    for (int round = 0; round < rounds; ++round) {
        if (args.baselineOnly) {
            bare.push_back(playBare(caches, seconds).figures);
            continue;
        }
        Run a, b, k;
        if (round % 2 == 0) {
            b = playBare(caches, seconds);
            a = play(caches, seconds, true);
        } else {
            a = play(caches, seconds, true);
            b = playBare(caches, seconds);
        }
        k = play(caches, seconds, false);
        ours.push_back(a.figures);
        bare.push_back(b.figures);
        before.push_back(k.figures);
        for (size_t i = 0; i < a.mix.size(); ++i) {
            // The renderer ramps its first cycle in; the bare copy starts at full level.
            if (i >= kCycle)
                difference = std::max(difference, double(std::abs(a.mix[i] - b.mix[i])));
            differenceBefore = std::max(differenceBefore, double(std::abs(a.mix[i] - k.mix[i])));
        }
    }
    const Figures baseline = medianOf(bare);
    print("bare copy from the caches (baseline)", baseline);
    if (args.baselineOnly)
        return 0;
    print("kernel run throughout (before, not in the ratio)", medianOf(before));
    const Figures now = medianOf(ours);
    print("read straight at unity (now)", now);
    std::printf("largest difference of the eight layers' sum: against the bare copy %.2g (after the first cycle, which the renderer ramps in), against the kernel %.2g\n",
                difference, differenceBefore);
    benchPrintRatio(baseline.p99 > 0 ? now.p99 / baseline.p99 : 0.0,
                    "ratio = p99 cycle time of eight layers at rate 1, the renderer / a bare copy from the caches");
    return 0;
}
