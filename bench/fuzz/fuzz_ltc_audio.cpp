// Feeds arbitrary audio (any bit pattern: NaN, infinities, huge values, LTC-like square waves) at
// arbitrary rates, frame lengths and block sizes through the LTC file analyser's channel decoder
// (its dropout-bridging delay line and libltc), then its start scanner, rate inference and frame
// check over whatever frames came out, and the report's texts. Everything must stay finite and in
// range: rates among 24, 25 and 30, a decoded fraction within 0 … 1, frames inside the audio.
#include "bench/fuzz/FuzzByteReader.h"
#include "plugins/timecode/models/PLLTCChannelDecoder.h"
#include "plugins/timecode/models/PLLTCFileAnalyzerChecks.h"
#include "plugins/timecode/models/PLLTCFrames.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A failed property names its line, then crashes so libFuzzer keeps the input.
void check(bool ok, int line)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_ltc_audio: the property at line %d failed\n", line);
        std::abort();
    }
}
#define CHECK(x) check((x), __LINE__)

using Reader = fuzz::ByteReader;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    static const double kRates[] = {8000, 44100, 48000, 96000};
    const double rate = kRates[in.take<uint8_t>() % 4];
    const int64_t spf = 1 + in.take<uint16_t>() % 8000;
    const int64_t block = 1 + in.take<uint16_t>() % 8192;
    const uint8_t mode = in.take<uint8_t>();
    // Samples: raw floats, or bytes as a square wave of that polarity run (LTC-like edges).
    std::vector<float> samples;
    while (in.at < size && samples.size() < 200000) {
        if (mode & 1) {
            samples.push_back(in.take<float>());
        } else {
            const uint8_t b = in.take<uint8_t>();
            samples.insert(samples.end(), std::size_t(1 + (b & 0x7f)), (b & 0x80) ? 0.5f : -0.5f);
        }
    }
    PLLTCChannelDecoder decoder(spf, rate, block);
    int64_t pos = 0;
    while (pos < int64_t(samples.size())) {
        const int64_t n = std::min<int64_t>(block, int64_t(samples.size()) - pos);
        decoder.process(samples.data() + pos, n, pos);
        pos += n;
    }
    decoder.flush(pos);
    const auto& records = decoder.records();
    for (const auto& r : records)
        CHECK(r.startSample <= r.endSample && r.startSample >= 0);

    PLLTCStartRun run;
    run.scan(records, 1 + (mode >> 1) % 10, int64_t(samples.size()), rate);
    CHECK(run.found < int64_t(records.size()));
    CHECK(run.runRate == 0 || run.runRate == 24 || run.runRate == 25 || run.runRate == 30);

    PLLTCFileAnalyzer analyzer;
    analyzer.gapToleranceFrames = (mode & 0x40) ? 0.5 : 3;
    analyzer.requireFullCoverage = mode & 0x80;
    PLLTCFileReport report;
    report.sampleRate = rate;
    report.fileLengthSamples = std::max<int64_t>(pos, 1);
    const PLLTCFileAnalyzerChecks checks(analyzer);
    checks.inferRateForFrames(records, report);
    CHECK(report.nominalFPS == 24 || report.nominalFPS == 25 || report.nominalFPS == 30);
    CHECK(std::isfinite(report.fps) && report.fps > 0 && std::isfinite(report.measuredFPS));
    checks.verifyFrames(records, report);
    CHECK(report.decodedFraction >= 0 && report.decodedFraction <= 1);
    CHECK(report.failureCount() + report.warningCount() == report.issues.size());
    CHECK(!report.summaryLine().isEmpty());
    (void)report.issueLinesWithMax(3);
    for (const auto& issue : report.issues)
        CHECK(issue.count >= 1 && !issue.message.isNull());
    return 0;
}
