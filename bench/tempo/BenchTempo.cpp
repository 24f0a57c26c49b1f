// Synthesises click tracks and a drum loop, writes each as a WAV file in a temporary folder, runs
// DSPTempoTracker on it the way the clock feeds it (512-frame blocks at 24 kHz) and aubio's
// aubiotrack on the same file, and prints both side by side with the tracker's CPU time per hop.
//     build/bench/tempo/bench_tempo [--keep FOLDER]
// --keep writes the tracks into FOLDER and leaves them there, for aubiotrack by hand.
#include "bench/common/BenchArgs.h"
#include "libs/dsp/DSPTempoTracker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <optional>
#include <random>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The 40 s at 24 kHz make 960,000 samples, exactly 1875 blocks of 512, so the block loop in
// runTracker leaves no tail unfed. Other values may, since it feeds whole blocks only.
constexpr double kRate = 24000.0;
constexpr size_t kBlock = 512;
constexpr double kSeconds = 40.0;

// bpm is the true tempo that both trackers' errors are measured against. name labels the table row
// and, with spaces replaced, becomes the WAV file name.
struct Track {
    std::string name;
    double bpm;
    std::vector<float> audio;
};

// A quiet noise floor, as any recording has (aubio's onset detector finds nothing in digital
// silence between clicks).
void addNoiseFloor(std::vector<float>& audio, unsigned seed)
{
    // A fixed seed repeats the same noise on each run, so results stay comparable between runs of
    // one build.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.001f, 0.001f);
    for (float& x : audio)
        x += u(rng);
}

std::vector<float> clicks(double bpm)
{
    std::vector<float> audio(static_cast<size_t>(kSeconds * kRate));
    // Length of a beat in seconds. At 174 BPM it is about 8275.86 samples, not a whole number, so
    // the loop takes each sample's place in the beat from absolute time and rounding never adds up
    // to drift.
    const double beat = 60.0 / bpm;
    for (size_t i = 0; i < audio.size(); ++i) {
        const double since = std::fmod(static_cast<double>(i) / kRate, beat);
        // By 0.03 s the envelope has decayed to exp(-4.5), about 1% of its start, so cutting the
        // click off there adds no audible second edge.
        if (since < 0.03)
            audio[i] = static_cast<float>(0.8 * std::exp(-since * 150.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * since));
    }
    addNoiseFloor(audio, 1);
    return audio;
}

// Kick on 1 and 3, snare on 2 and 4, closed hat on every eighth.
std::vector<float> drumLoop(double bpm)
{
    std::vector<float> audio(static_cast<size_t>(kSeconds * kRate));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Half a beat in seconds: at 124 BPM 30 / 124 = 0.2419 s, about 5806.45 samples.
    const double eighth = 30.0 / bpm;
    // Rounds down to whole eighths: 40 / 0.2419 gives 165, and what remains of the track after the
    // last hit holds only the noise floor.
    const size_t eighths = static_cast<size_t>(kSeconds / eighth);
    for (size_t e = 0; e < eighths; ++e) {
        // Each start is rounded from e itself, not added to the previous start, so it is off by
        // half a sample at most: at 124 BPM, e = 1 gives 5806 and e = 2 gives 11613.
        const size_t start = static_cast<size_t>(std::llround(e * eighth * kRate));
        // Two eighths to a beat, four beats to a bar, counted from 0: e = 6 and 7 are in beat 3,
        // and e = 8 starts the next bar at beat 0.
        const size_t beatInBar = (e / 2) % 4;
        const bool onBeat = e % 2 == 0;
        double phase = 0.0;
        float lastNoise = 0.0f;
        // A hit lasts 6000 samples, longer than an eighth at 124 BPM, so its tail overlaps the
        // next hit and samples must be added, not assigned. The second condition stops a late hit
        // at the end of the track.
        for (size_t i = 0; i < static_cast<size_t>(0.25 * kRate) && start + i < audio.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0.0;
            if (onBeat && (beatInBar == 0 || beatInBar == 2)) {   // kick: falling sine
                const double f = 50.0 + 90.0 * std::exp(-t * 30.0);
                // The frequency falls from 140 towards 50 Hz during the hit, so the phase is
                // summed step by step. Computing sin(2 pi f t) with a changing f would bend the
                // pitch wrongly.
                phase += 2.0 * std::numbers::pi * f / kRate;
                v += 0.9 * std::exp(-t * 12.0) * std::sin(phase);
            }
            if (onBeat && (beatInBar == 1 || beatInBar == 3))     // snare: tone and noise
                v += std::exp(-t * 18.0) * (0.3 * std::sin(2.0 * std::numbers::pi * 185.0 * t) + 0.4 * u(rng));
            const float noise = u(rng);
            v += 0.15 * std::exp(-t * 90.0) * (noise - lastNoise);  // hat: differenced noise
            lastNoise = noise;
            audio[start + i] += static_cast<float>(v);
        }
    }
    // Overlapping voices can exceed full scale, for example a 0.9 kick under a hat. The noise
    // floor comes after this, so a sample may still pass 1 by up to 0.001, and writeWav clamps
    // again.
    for (float& x : audio)
        x = std::clamp(x, -1.0f, 1.0f);
    addNoiseFloor(audio, 2);
    return audio;
}

// Builds the whole file in memory, then writes it at once. Returns false if the file can't be
// opened or fewer bytes are accepted than were built.
bool writeWav(const QString& path, const std::vector<float>& audio)
{
    QByteArray bytes;
    // Shifts bytes out lowest first, the order WAV requires, whatever the byte order of the host.
    auto put32 = [&](quint32 v) {
        for (int k = 0; k < 4; ++k)
            bytes.append(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    auto put16 = [&](quint16 v) {
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>(v >> 8));
    };
    const quint32 dataBytes = static_cast<quint32>(audio.size() * 2);
    bytes.append("RIFF");
    // The RIFF size counts all that follows this field: 36 header bytes plus the samples,
    // 1,920,036 for a 40 s track.
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);   // PCM
    put16(1);   // mono
    put32(static_cast<quint32>(kRate));
    // Bytes per second: 24000 frames of one 16-bit channel make 48000. The next two fields, 2
    // bytes a frame and 16 bits a sample, must agree with it.
    put32(static_cast<quint32>(kRate) * 2);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    // Clamping before scaling keeps the rounded value within 16 bits. The cast to unsigned keeps
    // the two's complement pattern, so -1.0 becomes -32767 and is stored as 0x8001.
    for (float x : audio)
        put16(static_cast<quint16>(static_cast<qint16>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// CPU time of the calling thread alone, so time spent waiting or taken by other processes is not
// charged to the tracker.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct TrackerRun {
    double bpm = 0.0;
    // Empty when the last estimate of the run was off by more than 1 BPM, even if earlier ones
    // were right.
    std::optional<double> lockSeconds;   // from then on within 1 BPM
    std::vector<double> hopCpu;          // seconds per hop that ran the tempo chain
};

// Makes a fresh tracker on each call, so no state carries over from one track or range to the
// next.
TrackerRun runTracker(const Track& track, float lowest, float highest)
{
    DSPTempoTracker tracker;
    tracker.histogramFilter()->setPreferredLowestBPM(lowest);
    tracker.histogramFilter()->setPreferredHighestBPM(highest);
    std::vector<float> block(kBlock);
    auto buffer = DSPSignalBuffer::createWithChannels({DSPSignalData::createWithData(block.data(), kBlock)});
    buffer->channelAtIndex(0)->setSampleRate(static_cast<float>(kRate));
    TrackerRun run;
    double cpu = 0.0;
    for (size_t at = 0; at + kBlock <= track.audio.size(); at += kBlock) {
        std::copy_n(track.audio.begin() + static_cast<long>(at), kBlock, block.begin());
        // A call that moves this count has completed a hop. Calls that leave it unchanged only add
        // to cpu, so a hop's figure covers all calls since the previous hop.
        const std::uint64_t before = tracker.processedSamplesCount();
        const double start = threadSeconds();
        tracker.processSignalBuffer(buffer);
        cpu += threadSeconds() - start;
        if (tracker.processedSamplesCount() == before)
            continue;
        const double now = static_cast<double>(tracker.receivedSamplesCount()) / kRate;
        if (now >= 4.1)   // the tempo chain runs on every hop from here
            run.hopCpu.push_back(cpu);
        cpu = 0.0;
        // Leaving the 1 BPM band clears the lock. An estimate that enters at 6 s, leaves at 9 s
        // and returns at 12 s reports 12 s.
        const bool within = std::fabs(tracker.estimatedBPM() - track.bpm) <= 1.0;
        if (!within)
            run.lockSeconds.reset();
        else if (!run.lockSeconds)
            run.lockSeconds = now;
    }
    run.bpm = tracker.estimatedBPM();
    return run;
}

struct AubioRun {
    std::optional<double> bpm;
    std::optional<double> firstBeat;
    QString problem;
};

// Failures are returned as text in problem, not treated as fatal, so the table still gets the
// tracker's results when aubiotrack is missing or fails.
AubioRun runAubio(const QString& aubiotrack, const QString& wav)
{
    AubioRun run;
    if (aubiotrack.isEmpty()) {
        run.problem = "aubiotrack not found";
        return run;
    }
    QProcess process;
    // Hop 256 at 24 kHz is about aubio's own default hop duration at 44.1 kHz (512 frames).
    process.start(aubiotrack, {"-i", wav, "-B", "1024", "-H", "256"});
    // Waits up to two minutes. waitForFinished also returns false when the program could not be
    // started, so that case ends here too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.problem = "aubiotrack failed";
        return run;
    }
    std::vector<double> beats;
    // Takes each line that is a finite number as a beat time in seconds. Blank lines and other
    // text are skipped.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double t = line.trimmed().toDouble(&ok);
        if (ok && std::isfinite(t))
            beats.push_back(t);
    }
    if (beats.size() < 2) {
        run.problem = "fewer than two beats";
        return run;
    }
    std::vector<double> gaps;
    for (size_t k = 1; k < beats.size(); ++k)
        gaps.push_back(beats[k] - beats[k - 1]);
    // The median shrugs off a missed beat: gaps of 0.5, 0.5, 1.0 and 0.5 s give 0.5 s, or 120 BPM,
    // where the mean would give 96. With an even count this picks the upper of the middle two.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    const double median = gaps[gaps.size() / 2];
    // A zero median would divide by zero, so bpm stays empty then, though firstBeat is still set.
    if (median > 0.0)
        run.bpm = 60.0 / median;
    run.firstBeat = beats.front();
    return run;
}

// format must hold exactly one conversion, for a double. A missing value prints as a dash, and
// text beyond 31 characters is cut.
std::string cell(const std::optional<double>& v, const char* format)
{
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // --keep DIR writes the tracks there and leaves them, for running the baseline by hand.
    QString kept;
    // Stops one short of the end, so a final --keep with no folder after it is ignored. If the
    // option is repeated, the last folder wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0)
            kept = QString::fromLocal8Bit(argv[i + 1]);
    // Lives until main returns, and its destructor then removes the folder with the tracks in it.
    QTemporaryDir temporary;
    if (kept.isEmpty() && !temporary.isValid()) {
        std::fprintf(stderr, "bench_tempo: cannot make a temporary folder\n");
        return 1;
    }
    if (!kept.isEmpty() && !QDir().mkpath(kept)) {
        std::fprintf(stderr, "bench_tempo: cannot make %s\n", qPrintable(kept));
        return 1;
    }
    const QString folderPath = kept.isEmpty() ? temporary.path() : kept;
    // Empty when the program is not on the PATH, which runAubio reports per track.
    const QString aubiotrack = QStandardPaths::findExecutable("aubiotrack");

    std::vector<Track> tracks;
    // 174 BPM lies above the upper limit of the second and third ranges below, 165 and 145, so
    // those runs show how the tracker does with a tempo outside its preferred range.
    for (double bpm : {120.0, 128.0, 90.0, 174.0})
        tracks.push_back({"click " + std::to_string(static_cast<int>(bpm)), bpm, clicks(bpm)});
    tracks.push_back({"drums 124", 124.0, drumLoop(124.0)});

    std::printf("%.0f s of audio per track at %.0f Hz, %zu-frame blocks; lock = audio time from which the\n"
                "estimate stays within 1 BPM; aubiotrack -B 1024 -H 256: BPM = 60 / median inter-beat interval,\n"
                "lock = its first beat.\n\n",
                kSeconds, kRate, kBlock);
    std::printf("baseline by hand, for each track: aubiotrack -i %s/TRACK.wav -B 1024 -H 256\n"
                "(the tracks stay in a folder with: %s --keep FOLDER)\n\n",
                kept.isEmpty() ? "FOLDER" : qPrintable(kept), argv[0]);
    // The tracker's own preferred range, the clock's at creation, and the clock's narrowest.
    const std::pair<float, float> ranges[] = {{40, 210}, {55, 165}, {65, 145}};
    std::printf("%-10s %5s", "track", "BPM");
    for (const auto& [lowest, highest] : ranges)
        std::printf(" | tracker %3.0f-%-3.0f      ", lowest, highest);
    std::printf(" | aubiotrack\n%-10s %5s", "", "");
    for (size_t k = 0; k < std::size(ranges); ++k)
        std::printf(" | %7s %6s %6s", "BPM", "error", "lock");
    std::printf(" | %7s %6s %5s\n", "BPM", "error", "lock");
    std::vector<double> allCpu;
    // BPM errors of the tracker at its own range and of aubiotrack, on the tracks both answered.
    double ourError = 0.0, aubioError = 0.0;
    int compared = 0;
    for (const Track& track : tracks) {
        const QString wav = QDir(folderPath).filePath(QString::fromStdString(track.name).replace(' ', '_') + ".wav");
        if (!writeWav(wav, track.audio)) {
            std::fprintf(stderr, "bench_tempo: cannot write %s\n", qPrintable(wav));
            return 1;
        }
        std::printf("%-10s %5.0f", track.name.c_str(), track.bpm);
        // Filled by the first range only, so 40-210 must stay first in ranges: the final ratio is
        // built on it.
        std::optional<double> ownRangeError;
        for (const auto& [lowest, highest] : ranges) {
            const TrackerRun run = runTracker(track, lowest, highest);
            if (!ownRangeError)
                ownRangeError = std::fabs(run.bpm - track.bpm);
            allCpu.insert(allCpu.end(), run.hopCpu.begin(), run.hopCpu.end());
            std::printf(" | %7.2f %6.2f %6s", run.bpm, std::fabs(run.bpm - track.bpm), cell(run.lockSeconds, "%.2f").c_str());
        }
        const AubioRun aubio = runAubio(aubiotrack, wav);
        const std::optional<double> error =
            aubio.bpm ? std::optional<double>(std::fabs(*aubio.bpm - track.bpm)) : std::nullopt;
        // Both sums grow together or not at all, so the two means cover the same tracks.
        if (error && ownRangeError) {
            ourError += *ownRangeError;
            aubioError += *error;
            ++compared;
        }
        std::printf(" | %7s %6s %5s%s%s\n", cell(aubio.bpm, "%.2f").c_str(), cell(error, "%.2f").c_str(),
                    cell(aubio.firstBeat, "%.2f").c_str(), aubio.problem.isEmpty() ? "" : "  ", qPrintable(aubio.problem));
        // Shows each finished row at once, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    if (allCpu.empty())
        return 1;
    double sum = 0.0;
    for (double s : allCpu)
        sum += s;
    // The median, the 99th percentile and the maximum below are read by position, so the order
    // matters. Index size * 99 / 100 stays below size for any non-empty list.
    std::sort(allCpu.begin(), allCpu.end());
    const double mean = sum / static_cast<double>(allCpu.size()) * 1000.0;
    std::printf("\nhops with the tempo chain: %zu; cpu per hop: median %.2f ms, 99th percentile %.2f ms, max %.2f ms "
                "(one hop every %.0f ms of audio)\n",
                allCpu.size(), allCpu[allCpu.size() / 2] * 1000.0, allCpu[allCpu.size() * 99 / 100] * 1000.0,
                allCpu.back() * 1000.0, 8192.0 / kRate * 1000.0);
    std::printf("cpu per hop: %.2f ms\n", mean);
    if (compared == 0) {
        std::fprintf(stderr, "bench_tempo: aubiotrack answered for no track, so there is no ratio\n");
        return 1;
    }
    // Mean BPM errors, each at least 0.01 BPM (a perfect estimate) so that the ratio stays finite.
    const double ours = std::max(ourError / compared, 0.01), theirs = std::max(aubioError / compared, 0.01);
    std::printf("mean BPM error over %d tracks: tracker %.2f, aubiotrack %.2f\n", compared, ourError / compared,
                aubioError / compared);
    // Below 1 means the tracker was closer: mean errors of 0.05 and 0.20 BPM give 0.25.
    benchPrintRatio(ours / theirs);
    return 0;
}
