// One analysis tick per engine: an engine (not on the class loop) is handed 1024 new frames at
// 48 kHz through its input path, outside the timing, then its dsThreadProc is timed: the block's
// FFT with peak, energy, display points and novelty, three band filters, the 128-band bank and
// the two tap rows (no GPU here: the rows are made, not uploaded; the same on both sides).
// The bare side, alternating with it in the same run, does the same work by hand on the same
// samples: an FFTW r2c of the block with magnitudes and the spectrum row, a textbook direct-form
// biquad over 3 + 128 bands and 1024 frames with each band's peak, and the wave row.
//     build/bench/audio_analysis/bench_audio_analysis [ticks, default 600] [rounds, default 5] [--baseline]
// The last line is the median ratio ours / bare, over one and eight engines.
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "platform/foundation/PLExitWork.h"
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <fftw3.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t kFrames = 1024;
constexpr double kRate = 48000;

// The samples of tick t: a chord with some noise, so every band has work.
void fillTick(float* into, std::uint64_t t)
{
    std::uint32_t seed = std::uint32_t(t * 2654435761u + 1);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double n = double(t * kFrames + i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.05;
        into[i] = float(0.3 * std::sin(2 * std::numbers::pi * 220 * n) + 0.2 * std::sin(2 * std::numbers::pi * 1200 * n)
                        + 0.1 * std::sin(2 * std::numbers::pi * 7000 * n) + noise);
    }
}

// ---- the bare side

struct Section {
    double b0, b1, b2, a1, a2;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

Section bandPass(double hz, double octaves)
{
    const double w0 = 2 * std::numbers::pi * hz / kRate, s = std::sin(w0), c = std::cos(w0);
    const double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
    const double a0 = 1 + alpha;
    return {alpha / a0, 0, -alpha / a0, -2 * c / a0, (1 - alpha) / a0};
}

struct Bare {
    std::vector<Section> bands;
    std::vector<float> in;
    fftwf_complex* out;
    fftwf_plan plan;
    std::uint8_t waveRow[kFrames], fftRow[kFrames];
    double checksum = 0;

    Bare() : in(kFrames)
    {
        for (double hz : {200.0, 1200.0, 8000.0})
            bands.push_back(bandPass(hz, 1.5));
        for (int i = 0; i < 128; ++i)
            bands.push_back(bandPass(40.0 * std::pow(500.0, i / 127.0), 0.09));
        out = fftwf_alloc_complex(kFrames / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(int(kFrames), in.data(), out, FFTW_ESTIMATE);
    }
    ~Bare()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(out);
    }
    void tick(const float* samples)
    {
        std::copy(samples, samples + kFrames, in.begin());
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            const double v = std::clamp((double(samples[i]) + 1) * 127.5, 0.0, 255.0);
            waveRow[i] = std::uint8_t(v);
        }
        fftwf_execute(plan);
        for (std::uint32_t k = 0; k < kFrames / 4; ++k) {
            const double m = std::hypot(out[k][0], out[k][1]) * 0.5 / kFrames;
            fftRow[k] = std::uint8_t(std::min(m * std::log10(std::max(1.0, k * kRate / 512)) / 3.0, 1.0) * 255);
        }
        for (Section& b : bands) {
            float peak = 0;
            for (std::uint32_t i = 0; i < kFrames; ++i) {
                const float x = samples[i];
                const float y = float(b.b0 * x + b.b1 * b.x1 + b.b2 * b.x2 - b.a1 * b.y1 - b.a2 * b.y2);
                b.x2 = b.x1;
                b.x1 = x;
                b.y2 = b.y1;
                b.y1 = y;
                peak = std::max(peak, std::fabs(y));
            }
            checksum += peak;
        }
        checksum += waveRow[7] + fftRow[11];
    }
};

// ---- our side

struct Ours {
    std::shared_ptr<PLAudioDevice> device;
    std::vector<std::shared_ptr<AudioAnalysisEngine>> engines;
    std::shared_ptr<PLAudioPCMBuffer> buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 1), kFrames);

    explicit Ours(int count)
    {
        device = std::make_shared<PLAudioDevice>(QStringLiteral("Bench In"), QStringLiteral("bench-in-%1").arg(count));
        device->setMirxName(QStringLiteral("Bench In %1").arg(count));
        device->setInputFormat(PLAudioPCMBuffer::standardFormat(kRate, 1));
        PLAudioManager::defaultManager().addInputDevice(device);
        for (int i = 0; i < count; ++i) {
            auto e = AudioAnalysisEngine::create(QStringLiteral("Bench Analysis %1-%2").arg(count).arg(i), false);
            e->setInputWithDeviceUID(device->deviceUID(), QString());
            e->setOn(true);
            engines.push_back(e);
        }
        feed(0);   // asks for converters
        for (auto& e : engines)
            e->dsThreadProc();
    }
    ~Ours()
    {
        for (auto& e : engines)
            e->prepareToBeDeleted();
        PLAudioManager::defaultManager().removeDevice(device);
        device->prepareToBeDeleted();
    }
    void feed(std::uint64_t t)
    {
        fillTick(buffer->floatChannelData()[0], t);
        buffer->setFrameLength(kFrames);
        device->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    }
};

// Milliseconds of ticks × engines, the feeding left out.
double runOurs(Ours& ours, int ticks)
{
    double ms = 0;
    for (int t = 0; t < ticks; ++t) {
        ours.feed(std::uint64_t(t + 1));
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& e : ours.engines)
            e->dsThreadProc();
        ms += benchMsSince(t0);
    }
    return ms;
}

double runBare(std::vector<std::unique_ptr<Bare>>& bare, int ticks)
{
    std::vector<float> samples(kFrames);
    double ms = 0;
    for (int t = 0; t < ticks; ++t) {
        fillTick(samples.data(), std::uint64_t(t + 1));
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& b : bare)
            b->tick(samples.data());
        ms += benchMsSince(t0);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int ticks = std::max(1, int(args.number(0, 600)));
    const int rounds = std::max(1, int(args.number(1, 5)));
    std::printf("%d ticks a run, %d rounds alternating, medians per engine per tick\n", ticks, rounds);
    std::vector<double> ratios;
    for (int count : {1, 8}) {
        std::vector<std::unique_ptr<Bare>> bare;
        for (int i = 0; i < count; ++i)
            bare.push_back(std::make_unique<Bare>());
        std::unique_ptr<Ours> ours = args.baselineOnly ? nullptr : std::make_unique<Ours>(count);
        std::vector<double> o, b;
        for (int r = 0; r < rounds; ++r) {
            b.push_back(runBare(bare, ticks) / (ticks * count));
            if (ours)
                o.push_back(runOurs(*ours, ticks) / (ticks * count));
        }
        const double bm = benchMedian(b);
        std::printf("%d engine%s  bare %.4f ms", count, count > 1 ? "s" : " ", bm);
        if (ours) {
            const double om = benchMedian(o);
            std::printf("   ours %.4f ms   ratio %.2f", om, om / bm);
            ratios.push_back(om / bm);
        }
        std::printf("   (bare checksum %.6g)\n", bare[0]->checksum);
    }
    if (args.baselineOnly)
        return 0;
    benchPrintRatio(std::sqrt(ratios[0] * ratios[1]), "ours / bare per engine tick: geometric mean of one and eight engines");
    return 0;
}
