// Time stretching of the same generated music (drums, bass, pads and a lead; stereo, 48 kHz) at
// rates 0.8 and 1.25 by the time-stretch renderer with its high-quality spectral kernel and with
// its overlap-add kernel (read from a sample cache in 512-frame device buffers, as a movie track
// plays), against RubberBand in real-time mode (default engine, one thread) fed the same audio in
// 512-frame blocks. Printed per rate: each one's CPU time and a quality figure, the mean
// log-spectral distance of its output to the input at the same musical position (sox's tempo
// effect measured the same way for scale). Each runs three times per rate, RubberBand and ours
// taking turns to go first, and the median CPU time counts. Last the ratio of CPU times over both
// rates of the slower of our two kernels to RubberBand's.
//     build/bench/stretch/bench_stretch [seconds, default 60] [--baseline: RubberBand alone]
#include "bench/common/BenchArgs.h"
#include "libs/dsp/DSPFFTSetup.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/stretch/PLAudioOverlapAddKernel.h"
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBlock = 512;
constexpr double kRates[] = {0.8, 1.25};

using Stereo = std::vector<std::vector<float>>;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds a note of harmonics (amplitude of harmonic h: 1 / h^tilt) with an attack and an
// exponential decay (or a held level released at the end when decay is 0) to both channels.
void addNote(Stereo& out, double start, double length, double hz, double level, int harmonics, double tilt,
             double attack, double decay, double pan, double detune)
{
    const int64_t from = int64_t(start * kRate), frames = int64_t(length * kRate);
    const int64_t total = int64_t(out[0].size());
    const double gains[2] = {level * std::sqrt(1 - pan), level * std::sqrt(pan)};
    for (int64_t i = 0; i < frames && from + i < total; ++i) {
        const double t = double(i) / kRate;
        double env = std::min(1.0, t / attack);
        env *= decay > 0 ? std::exp(-t / decay) : std::min(1.0, (length - t) / 0.05);
        for (uint32_t c = 0; c < kChannels; ++c) {
            const double f = hz * (c == 0 ? 1.0 : 1.0 + detune);
            double s = 0;
            for (int h = 1; h <= harmonics && h * f < 18000; ++h)
                s += std::sin(2 * std::numbers::pi * h * f * t) / std::pow(h, tilt);
            out[c][size_t(from + i)] += float(env * gains[c] * s);
        }
    }
}

// A 120 bpm loop of I-V-vi-IV with kick, snare, hi-hats, a plucked bass, a detuned pad and a
// pentatonic lead; every bar's lead and hi-hat accents are drawn from one seeded generator.
Stereo music(double seconds)
{
    Stereo out(kChannels, std::vector<float>(size_t(seconds * kRate), 0.0f));
    std::mt19937 gen(20261228);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
    const int scale[] = {72, 74, 76, 79, 81, 84};
    const double beat = 0.5;
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double t0 = bar * 4 * beat;
        const int* chord = chords[bar % 4];
        for (int k = 0; k < 3; ++k)
            addNote(out, t0, 4 * beat, noteHz(chord[k]), 0.05, 6, 1.0, 0.08, 0.0, 0.3 + 0.2 * k, 0.003);
        for (int e = 0; e < 8; ++e) {
            const double t = t0 + e * beat / 2;
            addNote(out, t, beat / 2, noteHz(chord[0] - 24 + (e % 4 == 3 ? 7 : 0)), 0.18, 8, 1.2, 0.005, 0.15, 0.5,
                    0.0);
            if (unit(gen) < 0.7)
                addNote(out, t, beat, noteHz(scale[int(unit(gen) * 6)]), 0.09, 8, 2.0, 0.003, 0.3, unit(gen), 0.001);
        }
    }
    // Drums: a swept kick on every beat, a snare on two and four, hi-hats on the eighths.
    std::normal_distribution<double> noise(0.0, 1.0);
    const int64_t total = int64_t(out[0].size());
    for (int b = 0; b * beat < seconds; ++b) {
        for (int e = 0; e < 2; ++e) {
            const int64_t at = int64_t((b * beat + e * beat / 2) * kRate);
            const double accent = 0.04 + 0.04 * unit(gen);
            double prev = 0;
            for (int64_t i = 0; i < int64_t(0.05 * kRate) && at + i < total; ++i) {
                const double n = noise(gen);
                const double s = accent * (n - prev) * std::exp(-double(i) / (0.012 * kRate));
                prev = n;
                out[0][size_t(at + i)] += float(s * 0.8);
                out[1][size_t(at + i)] += float(s * 1.2);
            }
        }
        const int64_t at = int64_t(b * beat * kRate);
        double phase = 0;
        for (int64_t i = 0; i < int64_t(0.3 * kRate) && at + i < total; ++i) {
            const double t = double(i) / kRate;
            phase += 2 * std::numbers::pi * (45 + 110 * std::exp(-t / 0.03)) / kRate;
            const float s = float(0.45 * std::exp(-t / 0.12) * std::sin(phase));
            out[0][size_t(at + i)] += s;
            out[1][size_t(at + i)] += s;
        }
        if (b % 2 == 1) {
            for (int64_t i = 0; i < int64_t(0.2 * kRate) && at + i < total; ++i) {
                const double t = double(i) / kRate;
                const double s = 0.2 * std::exp(-t / 0.05) * noise(gen) +
                                 0.15 * std::exp(-t / 0.04) * std::sin(2 * std::numbers::pi * 190 * t);
                out[0][size_t(at + i)] += float(s);
                out[1][size_t(at + i)] += float(s);
            }
        }
    }
    float peak = 0;
    for (const auto& ch : out)
        for (float v : ch)
            peak = std::max(peak, std::abs(v));
    for (auto& ch : out)
        for (float& v : ch)
            v *= 0.8f / peak;
    return out;
}

std::shared_ptr<PLAudioSampleCache> cacheOf(const Stereo& audio)
{
    auto cache = std::make_shared<PLAudioSampleCache>();
    const int64_t total = int64_t(audio[0].size());
    for (int64_t start = 0; start < total; start += 65536) {
        const uint32_t n = uint32_t(std::min<int64_t>(65536, total - start));
        auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, kChannels), n);
        pcm->setFrameLength(n);
        for (uint32_t c = 0; c < kChannels; ++c)
            std::copy_n(audio[c].begin() + start, n, pcm->floatChannelData()[c]);
        cache->addSegment(PLAudioPCMSegment::createWithStartFrame(start, pcm));
    }
    cache->setTotalFrames(total);
    cache->setFullyDecoded(true);
    return cache;
}

struct Run {
    Stereo out;
    double cpu = 0;
};

// The renderer plays the cache from asset time 0 at the rate, one device buffer after another.
Run renderOurs(const std::shared_ptr<PLAudioSampleCache>& cache, int64_t inputFrames,
               std::shared_ptr<PLAudioStretchKernel> kernel, double rate)
{
    auto renderer = PLAudioTimeStretchRenderer::create(cache, kRate, kChannels, std::move(kernel));
    const int64_t frames = int64_t(double(inputFrames) / rate);
    Run run{Stereo(kChannels, std::vector<float>(size_t(frames))), 0};
    const double start = cpuSeconds();
    for (int64_t o = 0; o < frames; o += kBlock) {
        const uint32_t n = uint32_t(std::min<int64_t>(kBlock, frames - o));
        float* ptrs[kChannels] = {run.out[0].data() + o, run.out[1].data() + o};
        renderer->renderFrames(n, ptrs, kChannels, 1, double(o) * rate / kRate, rate, kRate, 1.0, o, true);
    }
    run.cpu = cpuSeconds() - start;
    return run;
}

// RubberBand's real-time loop: its preferred start pad of silence first, its start delay dropped
// from the output, so that output frame 0 is input frame 0 as with ours.
Run stretchRubberBand(const Stereo& in, double rate)
{
    using RB = RubberBand::RubberBandStretcher;
    RB rb(size_t(kRate), kChannels, RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionEngineFaster,
          1.0 / rate);
    rb.setMaxProcessSize(kBlock);
    const int64_t total = int64_t(in[0].size());
    const int64_t frames = int64_t(double(total) / rate);
    Run run{Stereo(kChannels, std::vector<float>(size_t(frames) + kBlock * 4)), 0};
    std::vector<float> silence(kBlock, 0.0f), scratch0(kBlock * 8), scratch1(kBlock * 8);
    int64_t produced = 0, toDrop = int64_t(rb.getStartDelay());
    const double start = cpuSeconds();
    const auto drain = [&] {
        for (int avail = rb.available(); avail > 0; avail = rb.available()) {
            float* tmp[kChannels] = {scratch0.data(), scratch1.data()};
            const size_t got = rb.retrieve(tmp, std::min<size_t>(size_t(avail), scratch0.size()));
            for (size_t j = 0; j < got; ++j) {
                if (toDrop > 0) {
                    --toDrop;
                    continue;
                }
                if (produced < int64_t(run.out[0].size())) {
                    run.out[0][size_t(produced)] = scratch0[j];
                    run.out[1][size_t(produced)] = scratch1[j];
                }
                ++produced;
            }
        }
    };
    for (int64_t pad = int64_t(rb.getPreferredStartPad()); pad > 0; pad -= kBlock) {
        const float* ptrs[kChannels] = {silence.data(), silence.data()};
        rb.process(ptrs, size_t(std::min<int64_t>(pad, kBlock)), false);
        drain();
    }
    for (int64_t i = 0; i < total; i += kBlock) {
        const size_t n = size_t(std::min<int64_t>(kBlock, total - i));
        const float* ptrs[kChannels] = {in[0].data() + i, in[1].data() + i};
        rb.process(ptrs, n, i + int64_t(n) >= total);
        drain();
    }
    run.cpu = cpuSeconds() - start;
    for (auto& ch : run.out)
        ch.resize(size_t(std::min(frames, produced)));
    return run;
}

// sox's tempo effect over raw interleaved float files in a folder of the run's own; empty when
// sox cannot be run.
Stereo soxTempo(const Stereo& in, double rate, const std::string& dir)
{
    const std::string src = dir + "/in.f32", dst = dir + "/out.f32";
    {
        std::ofstream f(src, std::ios::binary);
        for (size_t i = 0; i < in[0].size(); ++i)
            for (uint32_t c = 0; c < kChannels; ++c)
                f.write(reinterpret_cast<const char*>(&in[c][i]), sizeof(float));
    }
    const std::string factor = std::to_string(rate);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sox", "sox", "-t", "f32", "-r", "48000", "-c", "2", src.c_str(), "-t", "f32", dst.c_str(), "tempo",
               "-m", factor.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::ifstream f(dst, std::ios::binary);
    Stereo out(kChannels);
    float frame[kChannels];
    while (f.read(reinterpret_cast<char*>(frame), sizeof(frame)))
        for (uint32_t c = 0; c < kChannels; ++c)
            out[c].push_back(frame[c]);
    std::remove(src.c_str());
    std::remove(dst.c_str());
    return out;
}

// Mean log-spectral distance (dB) of the output's mono mix to the input's at the same musical
// position: 2 048-point Hann frames every 512 output frames, each against the input frame centred
// at rate times its centre, over 40 Hz to 16 kHz, powers floored 100 dB under a full-scale sine.
// The first and last second are left out (fades, priming, the end of the input).
double logSpectralDistance(const Stereo& in, const Stereo& out, double rate)
{
    constexpr int64_t N = 2048, hop = 512;
    auto fft = DSPFFTSetup::create(N);
    std::vector<float> window(N);
    for (int64_t i = 0; i < N; ++i)
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / N));
    const double floor = std::pow(N / 4.0, 2) * 1e-10;
    const int64_t lo = int64_t(40.0 * N / kRate), hi = int64_t(16000.0 * N / kRate);
    const auto spectrum = [&](const Stereo& s, int64_t at, std::vector<double>& db) {
        for (int64_t i = 0; i < N; ++i)
            fft->real()[i] = 0.5f * (s[0][size_t(at + i)] + s[1][size_t(at + i)]) * window[size_t(i)];
        fft->executeForward();
        db.resize(size_t(hi - lo));
        for (int64_t k = lo; k < hi; ++k)
            db[size_t(k - lo)] = 10 * std::log10(std::max(double(std::norm(fft->spectrum()[k])), floor));
    };
    const int64_t inFrames = int64_t(in[0].size()), outFrames = int64_t(out[0].size());
    std::vector<double> a, b;
    double sum = 0;
    int64_t count = 0;
    for (int64_t o = int64_t(kRate); o + N < outFrames - int64_t(kRate); o += hop) {
        const int64_t i = std::llround(double(o + N / 2) * rate) - N / 2;
        if (i < 0 || i + N > inFrames)
            continue;
        spectrum(out, o, a);
        spectrum(in, i, b);
        double sq = 0;
        for (size_t k = 0; k < a.size(); ++k)
            sq += (a[k] - b[k]) * (a[k] - b[k]);
        sum += std::sqrt(sq / double(a.size()));
        ++count;
    }
    return count ? sum / double(count) : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const double seconds = std::clamp(args.number(0, 60), 4.0, 600.0);
    const Stereo input = music(seconds);
    const int64_t frames = int64_t(input[0].size());
    const auto cache = cacheOf(input);
    char dirTemplate[] = "/tmp/bench_stretch.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);

    std::printf("setup: %.0f s of generated stereo music at 48 kHz, %u-frame buffers, one thread; quality = mean "
                "log-spectral distance to the input at the same musical position (dB, lower is better)\n",
                seconds, kBlock);
    double oursCpu = 0, olaCpu = 0, rbCpu = 0, oursQuality = 0, rbQuality = 0;
    const double rateCount = double(std::size(kRates));
    // Each stretcher runs kRounds times per rate, RubberBand and ours alternating which goes first;
    // the CPU time counted is each one's median, the quality that of the first round (runs are
    // deterministic).
    constexpr int kRounds = 3;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const double rate : kRates) {
        std::vector<double> rbTimes, hqTimes, olaTimes;
        double rbLsd = 0, hqLsd = 0, olaLsd = 0;
        for (int round = 0; round < kRounds; ++round) {
            const auto runRubberBand = [&] {
                const Run rb = stretchRubberBand(input, rate);
                rbTimes.push_back(rb.cpu);
                if (round == 0)
                    rbLsd = logSpectralDistance(input, rb.out, rate);
            };
            const auto runOurs = [&] {
                const Run hq = renderOurs(cache, frames, PLAudioSpectralKernel::create(kChannels, kRate, true), rate);
                hqTimes.push_back(hq.cpu);
                const Run ola = renderOurs(cache, frames, PLAudioOverlapAddKernel::create(kChannels, kRate), rate);
                olaTimes.push_back(ola.cpu);
                if (round == 0) {
                    hqLsd = logSpectralDistance(input, hq.out, rate);
                    olaLsd = logSpectralDistance(input, ola.out, rate);
                }
            };
            if (args.baselineOnly) {
                runRubberBand();
            } else if (round % 2 == 0) {
                runRubberBand();
                runOurs();
            } else {
                runOurs();
                runRubberBand();
            }
        }
        rbCpu += median(rbTimes);
        rbQuality += rbLsd / rateCount;
        std::printf("rate %.2f: rubberband cpu %.2f s (median of %d), quality %.2f dB\n", rate, median(rbTimes),
                    kRounds, rbLsd);
        if (args.baselineOnly)
            continue;
        oursCpu += median(hqTimes);
        olaCpu += median(olaTimes);
        oursQuality += hqLsd / rateCount;
        std::printf("rate %.2f: spectral HQ cpu %.2f s, quality %.2f dB\n", rate, median(hqTimes), hqLsd);
        std::printf("rate %.2f: overlap-add cpu %.2f s, quality %.2f dB\n", rate, median(olaTimes), olaLsd);
        const Stereo sox = dir ? soxTempo(input, rate, dir) : Stereo{};
        if (!sox.empty() && !sox[0].empty())
            std::printf("rate %.2f: sox tempo -m (for scale) quality %.2f dB\n", rate,
                        logSpectralDistance(input, sox, rate));
        else
            std::printf("rate %.2f: sox tempo could not be run\n", rate);
    }
    if (dir)
        rmdir(dir);
    if (args.baselineOnly)
        return 0;
    std::printf("cpu over both rates: spectral HQ %.2f s, overlap-add %.2f s, rubberband %.2f s (overlap-add / "
                "rubberband %.2f)\n",
                oursCpu, olaCpu, rbCpu, rbCpu > 0 ? olaCpu / rbCpu : 0.0);
    const bool olaSlower = olaCpu > oursCpu;
    char meaning[360];
    std::snprintf(meaning, sizeof(meaning),
                  "ratio = CPU time of the time-stretch renderer with the slower of its kernels (now %s) / of RubberBand "
                  "(real-time, default engine), rates 0.8 and 1.25; quality: spectral HQ %.2f dB, RubberBand %.2f dB",
                  olaSlower ? "overlap-add" : "high-quality spectral", oursQuality, rbQuality);
    benchPrintRatio(rbCpu > 0 ? std::max(oursCpu, olaCpu) / rbCpu : 0.0, meaning);
    return 0;
}
