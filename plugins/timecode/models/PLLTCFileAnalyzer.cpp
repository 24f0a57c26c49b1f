#include "plugins/timecode/models/PLLTCFileAnalyzer.h"

#include "plugins/timecode/models/PLLTCAudioFile.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kNTSC = 30.0 / 1.001;
constexpr double kFilm = 24.0 / 1.001;
constexpr int64_t kBlockFrames = 8192;
constexpr int kQueueSize = 128;

using Records = PLLTCFileAnalyzer::Records;

int32_t nearestStandardRate(double r)
{
    if (std::fabs(r - 25) > std::fabs(r - 24))
        return 24;
    if (std::fabs(r - 30) <= std::fabs(r - 25))
        return 30;
    return 25;
}

int64_t indexOf(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::frameIndexFor(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}

bool validAt(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::isValidLabel(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}

PLLTCLabel labelOf(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::labelWithHours(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}

int64_t wrapped(int64_t v, int64_t perDay)
{
    const int64_t m = v % perDay;
    return m < 0 ? m + perDay : m;
}

// One channel's search for the first run of N forward, same-bit, valid, +1-stepping frames at
// one standard rate whose first frame begins within the window. Fed the growing record list again
// and again; resumes where it stopped.
struct PLLTCStartRun {
    std::size_t next = 0;
    int64_t runStart = -1;
    int64_t runLength = 0;
    int32_t runRate = 0;
    uint8_t runBit = 0;
    int64_t found = -1;

    void scan(const Records& r, int64_t n, int64_t searchLimit, double sampleRate)
    {
        for (; next < r.size() && found < 0; ++next) {
            const std::size_t i = next;
            const PLLTCFrameRecord& x = r[i];
            if (runStart >= 0 && i >= 1 && !x.reverse && x.dropFrameBit == runBit) {
                const PLLTCFrameRecord& p = r[i - 1];
                const int64_t delta = x.endSample - p.endSample;
                if (delta > 0) {
                    const int32_t rate = nearestStandardRate(sampleRate / double(delta));
                    const double frame = sampleRate / rate;
                    const bool df = runBit && rate == 30;
                    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(rate, df);
                    if (0.25 * frame > std::fabs(double(delta) - frame) && (runRate == 0 || runRate == rate) &&
                        validAt(p, rate, df) && validAt(x, rate, df) &&
                        wrapped(indexOf(x, rate, df) + perDay - indexOf(p, rate, df), perDay) == 1) {
                        runRate = rate;
                        ++runLength;
                        if (runLength >= n)
                            found = runStart;
                        continue;
                    }
                }
            }
            if (x.reverse || x.startSample > searchLimit) {
                runStart = -1;
                continue;
            }
            if (n >= 2) {
                runStart = int64_t(i);
                runLength = 1;
                runRate = 0;
                runBit = x.dropFrameBit;
            } else {
                found = int64_t(i);
            }
        }
    }
};

// The delay line of one channel that holds the last polarity through dropouts and adds the bit
// edges a cut lost.
struct PLLTCChannelConditioner {
    std::vector<float> ring;
    double envelope = 0;
    bool signalSeen = false;
    bool inDropout = false;
    int64_t quietRun = 0;
    float lastLoudValue = 0;
    int64_t signalStartPosition = 0;
};

struct ChannelDecode {
    PLLTCChannelConditioner conditioner;
    LTCDecoder* decoder = nullptr;
    int64_t lastFrameEnd = 0;
    int64_t stallLimit = 0;
    std::vector<float> emitted;
};

QString openErrorText(int rc)
{
    if (rc == 0)
        return QStringLiteral("not an audio file");
    // FFmpeg's codes are four-character tags, stored first character lowest.
    const uint32_t code = uint32_t(-int64_t(rc));
    char tag[5] = {char(code & 0xff), char((code >> 8) & 0xff), char((code >> 16) & 0xff), char((code >> 24) & 0xff), 0};
    bool printable = rc < 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned char b = static_cast<unsigned char>(tag[k]);
        printable = printable && b > 31 && b != 127 && b <= 127;
    }
    if (printable)
        return QString::asprintf("not readable as audio ('%s')", tag);
    return QString::asprintf("not readable as audio (error %ld)", long(rc));
}

} // namespace

bool PLLTCFileAnalyzer::_open(PLLTCAudioFile& file, PLLTCFileReport& report, std::vector<int64_t>& channels)
{
    int rc = 0;
    const bool opened = file.open(report.url, &rc);
    if (!opened || file.length() <= 0 || file.channelCount() <= 0) {
        report.status = PLLTCFileReport::kUnreadable;
        // Opened by FFmpeg (rc 0) but without audio, or refused with FFmpeg's or the system's code.
        report.errorString = opened || rc == 0 ? QStringLiteral("no audio in the file") : openErrorText(rc);
        return false;
    }
    report.sampleRate = file.sampleRate();
    report.channelCount = file.channelCount();
    report.fileLengthSamples = file.length();
    channels.clear();
    if (channel < 0) {
        for (int64_t c = 0; c < report.channelCount; ++c)
            channels.push_back(c);
    } else if (channel >= report.channelCount) {
        report.status = PLLTCFileReport::kNoLTC;
        report.channelNote = QString::asprintf("channel %lld asked for, but the file has %lld", (long long)(channel + 1),
                                               (long long)report.channelCount);
        return false;
    } else {
        channels.push_back(channel);
    }
    return true;
}

bool PLLTCFileAnalyzer::_decodeFile(PLLTCAudioFile& file, const std::vector<int64_t>& channels, int64_t samplesPerFrame,
                                    int64_t limit, const Stop& stop, std::vector<Records>& into, int64_t* samplesRead,
                                    QString* error)
{
    const int64_t spf = std::max<int64_t>(1, samplesPerFrame);
    const double rate = file.sampleRate();
    const int64_t spb = std::max<int64_t>(2, std::lround(double(spf) / 80.0));
    const int64_t q = int64_t(std::ceil(1.5 * double(spb))) + 1;
    const int64_t d = 3 * spb + int64_t(std::ceil(1.5 * double(spb))) + 1;
    const int64_t ringSize = d + 2;
    const double decay = std::pow(2.0, -1.0 / std::max(1.0, rate));

    into.assign(channels.size(), {});
    std::vector<ChannelDecode> state(channels.size());
    for (auto& s : state) {
        s.conditioner.ring.assign(std::size_t(ringSize), 0.0f);
        s.decoder = ltc_decoder_create(int(spf), kQueueSize);
        s.stallLimit = 3 * spf;
        s.emitted.reserve(std::size_t(kBlockFrames + d));
    }
    const int64_t length = file.length();
    const bool limited = limit > 0 && limit < length;
    const int64_t end = limited ? limit : length;

    auto drain = [&](std::size_t k) {
        LTCFrameExt f;
        while (ltc_decoder_read(state[k].decoder, &f) > 0) {
            SMPTETimecode t;
            ltc_frame_to_time(&t, &f.ltc, 0);
            PLLTCFrameRecord r;
            r.hours = t.hours;
            r.minutes = t.mins;
            r.seconds = t.secs;
            r.frames = t.frame;
            r.dropFrameBit = f.ltc.dfbit ? 1 : 0;
            r.reverse = f.reverse ? 1 : 0;
            r.startSample = std::min<int64_t>(f.off_start, f.off_end);
            r.endSample = std::max<int64_t>(f.off_start, f.off_end);
            into[k].push_back(r);
            state[k].lastFrameEnd = std::max(state[k].lastFrameEnd, r.endSample);
            state[k].stallLimit = std::max(3 * spf, 3 * (r.endSample - r.startSample) + 3);
        }
    };

    bool ok = file.rewind(error);
    if (!ok)
        *error = QStringLiteral("read failed at sample 0: %1").arg(error->isEmpty() ? QStringLiteral("unknown error") : *error);
    std::vector<std::vector<float>> blocks(std::size_t(ok ? file.channelCount() : 0), std::vector<float>(std::size_t(kBlockFrames)));
    std::vector<float*> planes;
    for (auto& b : blocks)
        planes.push_back(b.data());
    int64_t pos = 0;
    bool stopped = false, reachedEnd = false;
    while (ok) {
        // A whole-file read goes on to the real end, whatever length the file stated.
        const int64_t want = limited ? std::min(kBlockFrames, end - pos) : kBlockFrames;
        if (want <= 0) {
            reachedEnd = pos >= length;
            break;
        }
        QString why;
        const int64_t n = file.read(planes.data(), want, &why);
        if (n < 0) {
            *error = QString::asprintf("read failed at sample %lld: ", (long long)pos) +
                     (why.isEmpty() ? QStringLiteral("unknown error") : why);
            ok = false;
            break;
        }
        if (n == 0) {
            reachedEnd = true;
            break;
        }
        for (std::size_t k = 0; k < channels.size(); ++k) {
            ChannelDecode& s = state[k];
            PLLTCChannelConditioner& c = s.conditioner;
            const float* in = blocks[std::size_t(channels[k])].data();
            s.emitted.clear();
            for (int64_t j = 0; j < n; ++j) {
                const int64_t i = pos + j;
                const float x = in[j];
                if (i >= d)
                    s.emitted.push_back(c.ring[std::size_t((i - d) % ringSize)]);
                c.ring[std::size_t(i % ringSize)] = x;
                const double floor = (c.inDropout || !c.signalSeen) ? 0.01 : 0.0001;
                c.envelope *= decay;
                const float ax = std::fabs(x);
                if (std::max(0.1 * c.envelope, floor) > ax) {
                    ++c.quietRun;
                    if (!c.inDropout && c.quietRun == q) {
                        c.inDropout = true;
                        if (c.signalSeen) {
                            // One half-bit that closes the last bit cell.
                            const float v = float(0.8 * c.envelope) * (c.lastLoudValue <= 0 ? 1.0f : -1.0f);
                            const int64_t from = std::max({i + 1 - d, i - q + 1, int64_t(0)});
                            const int64_t to = std::min(i - q + 1 + spb, i + 1);
                            for (int64_t p = from; p < to; ++p)
                                c.ring[std::size_t(p % ringSize)] = v;
                        }
                    }
                } else {
                    if (c.inDropout && c.quietRun >= q + 2 * spb) {
                        // A leading edge where the signal comes back after a long dropout.
                        const float v = 0.8f * ax * (x > 0 ? -1.0f : 1.0f);
                        for (int64_t p = std::max({i + 1 - d, i - spb, int64_t(0)}); p < i; ++p)
                            c.ring[std::size_t(p % ringSize)] = v;
                    }
                    if (c.inDropout || !c.signalSeen)
                        c.signalStartPosition = i;
                    c.quietRun = 0;
                    c.signalSeen = true;
                    c.inDropout = false;
                    c.lastLoudValue = x;
                    c.envelope = std::max(c.envelope, double(ax));
                }
            }
            if (!s.emitted.empty())
                ltc_decoder_write_float(s.decoder, s.emitted.data(), s.emitted.size(), std::max<int64_t>(0, pos - d));
            drain(k);
            // A decoder that lost sync starts afresh: after three frames of signal without a
            // frame, then waiting twice as long each time, up to a second.
            const int64_t emittedTo = std::max<int64_t>(0, pos + n - d);
            if (c.signalSeen && !c.inDropout && emittedTo - std::max(s.lastFrameEnd, c.signalStartPosition) > s.stallLimit) {
                ltc_decoder_free(s.decoder);
                s.decoder = ltc_decoder_create(int(spf), kQueueSize);
                s.lastFrameEnd = emittedTo;
                s.stallLimit = std::min<int64_t>(2 * s.stallLimit, int64_t(std::ceil(rate)));
            }
        }
        pos += n;
        if (stop && stop()) {
            stopped = true;
            break;
        }
    }
    *samplesRead = pos;
    if (ok && !stopped && reachedEnd) {
        for (std::size_t k = 0; k < channels.size(); ++k) {
            ChannelDecode& s = state[k];
            PLLTCChannelConditioner& c = s.conditioner;
            s.emitted.clear();
            const int64_t m = std::min(pos, d);
            for (int64_t p = pos - m; p < pos; ++p)
                s.emitted.push_back(c.ring[std::size_t(p % ringSize)]);
            if (c.signalSeen && !c.inDropout)
                s.emitted.insert(s.emitted.end(), std::size_t(spb),
                                 float(0.8 * c.envelope) * (c.lastLoudValue <= 0 ? 1.0f : -1.0f));
            s.emitted.insert(s.emitted.end(), std::size_t(2 * spb), 0.0f);
            ltc_decoder_write_float(s.decoder, s.emitted.data(), s.emitted.size(), std::max<int64_t>(0, pos - d));
            drain(k);
        }
    }
    for (auto& s : state)
        ltc_decoder_free(s.decoder);
    // Frames are kept within the file as it turned out to be.
    const int64_t fileLength = file.length();
    for (auto& records : into) {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [fileLength](const PLLTCFrameRecord& r) { return r.startSample >= fileLength; }),
                      records.end());
        for (auto& r : records)
            r.endSample = std::min(r.endSample, fileLength - 1);
    }
    return ok;
}

PLLTCFileReport PLLTCFileAnalyzer::findStartOfFileAtURL(const QString& path)
{
    PLLTCFileReport report;
    report.url = path;
    if (cancelled()) {
        report.status = PLLTCFileReport::kNoLTC;
        report.errorString = QStringLiteral("cancelled");
        return report;
    }
    PLLTCAudioFile file;
    std::vector<int64_t> channels;
    if (!_open(file, report, channels))
        return report;
    _findStartInFile(file, report);
    return report;
}

PLLTCFileReport& PLLTCFileAnalyzer::_findStartInFile(PLLTCAudioFile& file, PLLTCFileReport& report)
{
    report.status = PLLTCFileReport::kNoLTC;
    const int64_t n = startConfirmFrames >= 2 ? startConfirmFrames : 1;
    std::vector<int64_t> channels;
    if (channel < 0)
        for (int64_t c = 0; c < report.channelCount; ++c)
            channels.push_back(c);
    else
        channels.push_back(channel);
    const double rate = report.sampleRate;
    const int64_t searchLimit = std::llround(std::max(0.0, startSearchSeconds) * rate);
    const int64_t readLimit = searchLimit + std::llround(0.1 * rate) + int64_t(std::ceil(double(n + 3) * rate / 24.0));

    std::vector<Records> records;
    std::vector<PLLTCStartRun> runs(channels.size());
    auto scanAll = [&] {
        for (std::size_t k = 0; k < runs.size() && k < records.size(); ++k)
            runs[k].scan(records[k], n, searchLimit, rate);
    };
    const Stop stop = [&] {
        if (cancelled())
            return true;
        scanAll();
        return !runs.empty() && runs[0].found >= 0;   // no later channel could win then
    };
    int64_t samplesRead = 0;
    QString error;
    const bool ok = _decodeFile(file, channels, std::lround(rate / 30.0), readLimit, stop, records, &samplesRead, &error);
    report.samplesRead = samplesRead;
    if (!ok) {
        report.status = PLLTCFileReport::kUnreadable;
        report.errorString = error;
        return report;
    }
    if (cancelled()) {
        report.errorString = QStringLiteral("cancelled");
        return report;
    }
    runs.assign(channels.size(), PLLTCStartRun());
    scanAll();
    std::size_t chosen = runs.size();
    for (std::size_t k = 0; k < runs.size(); ++k)
        if (runs[k].found >= 0) {
            chosen = k;
            break;
        }
    if (chosen == runs.size())
        return report;

    const int32_t w = runs[chosen].runRate > 0 ? runs[chosen].runRate : 30;
    const bool df = runs[chosen].runBit && w == 30;
    PLLTCFrameRecord label = records[chosen][std::size_t(runs[chosen].found)];
    int64_t e = label.endSample;
    const double spfW = rate / w;
    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(w, df);
    // The same timecode on several channels: the earliest start wins.
    for (std::size_t j = 0; j < runs.size(); ++j) {
        if (j == chosen || runs[j].found < 0 || runs[j].runRate != w || runs[j].runBit != runs[chosen].runBit)
            continue;
        const PLLTCFrameRecord& other = records[j][std::size_t(runs[j].found)];
        if (other.endSample < e &&
            std::llabs(wrapped(indexOf(label, w, df) + perDay - indexOf(other, w, df), perDay) -
                       std::llround(double(e - other.endSample) / spfW)) <= 1) {
            label = other;
            e = other.endSample;
            chosen = j;
        }
    }
    // A decoder tuned to the real rate refines the start; its failures change nothing.
    if (w != 30) {
        std::vector<Records> again;
        int64_t read = 0;
        QString ignored;
        if (_decodeFile(file, {channels[chosen]}, std::lround(rate / w), std::min<int64_t>(file.length(), std::llround(rate) + e), {},
                        again, &read, &ignored) &&
            !again.empty()) {
            PLLTCStartRun fresh;
            fresh.scan(again[0], n, searchLimit, rate);
            if (fresh.found >= 0 && fresh.runRate == w && again[0][std::size_t(fresh.found)].endSample <= e) {
                label = again[0][std::size_t(fresh.found)];
                e = label.endSample;
            }
        }
    }
    const int64_t start = e - std::llround(spfW) + 1;
    report.startSampleOffset = e - std::llround(spfW) < 0 ? 0 : start;
    report.channel = channels[chosen];
    report.nominalFPS = w;
    report.dropFrame = df;
    report.fps = df ? kNTSC : w;
    report.startLabel = labelOf(label, w, df);
    report.leadingSeconds = double(report.startSampleOffset) / rate;
    report.status = PLLTCFileReport::kFound;
    return report;
}

PLLTCFileReport PLLTCFileAnalyzer::analyzeFileAtURL(const QString& path)
{
    PLLTCFileReport report;
    report.url = path;
    PLLTCAudioFile file;
    std::vector<int64_t> channels;
    if (!_open(file, report, channels))
        return report;
    const double rate = report.sampleRate;
    std::vector<Records> records;
    int64_t read = 0;
    QString error;
    if (!_decodeFile(file, channels, std::lround(rate / 30.0), 0, {}, records, &read, &error)) {
        report.status = PLLTCFileReport::kUnreadable;
        report.errorString = error;
        return report;
    }
    report.fileLengthSamples = file.length();
    std::size_t best = 0;
    for (std::size_t k = 1; k < records.size(); ++k)
        if (records[k].size() > records[best].size())
            best = k;
    if (records.empty() || records[best].empty()) {
        report.status = PLLTCFileReport::kNoLTC;
        return report;
    }
    std::size_t runnerUp = records.size();
    for (std::size_t k = 0; k < records.size(); ++k)
        if (k != best && (runnerUp == records.size() || records[k].size() > records[runnerUp].size()))
            runnerUp = k;
    if (runnerUp < records.size() && 2 * records[runnerUp].size() >= records[best].size())
        report.channelNote = QString::asprintf("channel %lld also carries LTC (%lu frames vs %lu)", (long long)(channels[runnerUp] + 1),
                                               (unsigned long)records[runnerUp].size(), (unsigned long)records[best].size());
    report.channel = channels[best];
    Records frames = std::move(records[best]);
    _inferRateForFrames(frames, report);
    if (report.nominalFPS != 30) {
        std::vector<Records> again;
        QString ignored;
        if (_decodeFile(file, {report.channel}, std::lround(rate / report.nominalFPS), 0, {}, again, &read, &ignored) &&
            !again.empty() && !again[0].empty()) {
            report.issues.clear();
            frames = std::move(again[0]);
            _inferRateForFrames(frames, report);
        }
    }
    _verifyFrames(frames, report);
    report.samplesRead = report.fileLengthSamples;
    report.status = report.failureCount() > 0 ? PLLTCFileReport::kFailures : PLLTCFileReport::kFound;
    return report;
}

void PLLTCFileAnalyzer::_inferRateForFrames(const Records& r, PLLTCFileReport& report)
{
    const std::size_t n = r.size();
    const double rate = report.sampleRate;
    double median = 0;
    if (n >= 2) {
        std::vector<int64_t> intervals;
        intervals.reserve(n - 1);
        for (std::size_t i = 1; i < n; ++i)
            intervals.push_back(r[i].endSample - r[i - 1].endSample);
        std::sort(intervals.begin(), intervals.end());
        median = double(intervals[(n - 1) / 2]);
    }
    int32_t highest = -1;
    std::size_t withBit = 0;
    for (const auto& x : r) {
        if (!x.reverse)
            highest = std::max(highest, x.frames);
        withBit += x.dropFrameBit ? 1 : 0;
    }
    const int32_t fromIntervals = median <= 0 ? 30 : nearestStandardRate(rate / median);
    int32_t l;
    if (forcedFPS > 0)
        l = int32_t(std::ceil(forcedFPS - 0.01));
    else if (highest >= 29)
        l = 30;
    else if (highest == 23 || highest == 24)
        l = std::max(fromIntervals, highest + 1);
    else
        l = fromIntervals;
    bool df = forcedDropFrame < 0 ? 2 * withBit > n : forcedDropFrame != 0;
    if (df && l != 30) {
        PLLTCIssue issue;
        issue.kind = PLLTCIssue::kDFFlag;
        issue.message = QString::asprintf("drop-frame bit set on %d fps timecode: ignored", l);
        report.issues.append(issue);
        df = false;
    }
    report.nominalFPS = l;
    report.dropFrame = df;

    // The longest continuous run.
    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(l, df);
    std::size_t bestStart = 0, bestLength = n > 0 ? 1 : 0, runStart = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double delta = double(r[i].endSample - r[i - 1].endSample);
        const bool continues = !r[i].reverse && !r[i - 1].reverse && median > 0 &&
                               wrapped(indexOf(r[i], l, df) + perDay - indexOf(r[i - 1], l, df), perDay) == 1 &&
                               std::fabs(delta - median) < 0.25 * median;
        if (!continues)
            runStart = i;
        if (i - runStart + 1 > bestLength) {
            bestLength = i - runStart + 1;
            bestStart = runStart;
        }
    }
    double measured = 0, runSeconds = 0;
    if (bestLength >= 2) {
        const int64_t span = r[bestStart + bestLength - 1].endSample - r[bestStart].endSample;
        if (span > 0) {
            measured = double(bestLength - 1) * rate / double(span);
            runSeconds = double(span) / rate;
        }
    }
    report.measuredFPS = measured;

    double fps;
    if (forcedFPS > 0) {
        fps = std::fabs(forcedFPS - kNTSC) <= 0.01 ? kNTSC : std::fabs(forcedFPS - kFilm) <= 0.01 ? kFilm : forcedFPS;
    } else {
        const double pulled = l / 1.001;
        if (runSeconds < 2) {
            fps = df ? kNTSC : l;
            if (l != 25) {
                PLLTCIssue issue;
                issue.kind = PLLTCIssue::kRateUncertain;
                issue.sampleOffset = n > 0 ? r[0].startSample : 0;
                issue.message = QString::asprintf("only %0.2f s of continuous LTC: can't tell %d from %0.3f, assuming %0.3f",
                                                  runSeconds, l, pulled, fps);
                report.issues.append(issue);
            }
        } else if (l != 25 && std::fabs(measured / pulled - 1) <= 0.0005) {
            fps = pulled;
        } else if (std::fabs(measured / l - 1) <= 0.0005) {
            fps = l;
        } else {
            const double reference = (l == 25 || std::fabs(measured - l) <= std::fabs(measured - pulled)) ? l : pulled;
            PLLTCIssue issue;
            issue.kind = PLLTCIssue::kOffSpeed;
            issue.failure = offSpeedIsFailure;
            issue.sampleOffset = r[bestStart].startSample;
            issue.message = QString::asprintf("measured %0.3f fps (%+0.2f%% from %0.3f)", measured,
                                              (measured / reference - 1) * 100, reference);
            report.issues.append(issue);
            fps = reference;
        }
    }
    if (df && std::fabs(fps - 30) < 0.001) {
        PLLTCIssue issue;
        issue.kind = PLLTCIssue::kDFFlag;
        issue.message = QStringLiteral("drop-frame bit set on 30 fps (not 29.97) timecode");
        report.issues.append(issue);
    }
    report.fps = fps;
}

void PLLTCFileAnalyzer::_verifyFrames(const Records& r, PLLTCFileReport& report)
{
    const std::size_t n = r.size();
    if (n == 0)
        return;
    const int32_t l = report.nominalFPS;
    const bool df = report.dropFrame;
    const double rate = report.sampleRate;
    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(l, df);
    const double spfV = rate / (report.measuredFPS > 0 ? report.measuredFPS : report.fps);
    std::size_t withBit = 0;
    for (const auto& x : r)
        withBit += x.dropFrameBit ? 1 : 0;
    const uint8_t majority = 2 * withBit > n ? 1 : 0;
    const double k = gapToleranceFrames;

    QList<PLLTCIssue> issues;
    int64_t lastIndexOfKind[10];
    std::fill(std::begin(lastIndexOfKind), std::end(lastIndexOfKind), int64_t(-2));
    // Consecutive frames with one problem merge into one issue with a count.
    auto record = [&](int64_t kind, bool failure, std::size_t i) -> PLLTCIssue& {
        const int64_t previous = lastIndexOfKind[kind];
        lastIndexOfKind[kind] = int64_t(i);
        qsizetype found = -1;
        for (qsizetype x = issues.size() - 1; x >= 0; --x)
            if (issues.at(x).kind == kind) {
                found = x;
                break;
            }
        if (found >= 0 && previous == int64_t(i) - 1) {
            PLLTCIssue& issue = issues[found];
            ++issue.count;
            issue.toLabel = labelOf(r[i], l, df);
            issue.durationSamples = r[i].endSample - issue.sampleOffset + 1;
            return issue;
        }
        PLLTCIssue issue;
        issue.kind = kind;
        issue.failure = failure;
        issue.sampleOffset = r[i].startSample;
        issue.toLabel = labelOf(r[i], l, df);
        issues.append(issue);
        return issues.last();
    };

    for (std::size_t i = 0; i < n; ++i) {
        const bool valid = validAt(r[i], l, df);
        if (!valid) {
            PLLTCIssue& issue = record(PLLTCIssue::kIllegalLabel, true, i);
            if (!issue.fromLabel)
                issue.fromLabel = labelOf(r[i], l, df);
        }
        if (r[i].dropFrameBit != majority) {
            PLLTCIssue& issue = record(PLLTCIssue::kDFFlagChanged, true, i);
            if (!issue.fromLabel)
                issue.fromLabel = labelOf(r[i], l, df);
        }
        if (r[i].reverse) {
            PLLTCIssue& issue = record(PLLTCIssue::kReverse, true, i);
            if (!issue.fromLabel)
                issue.fromLabel = labelOf(r[i], l, df);
            issue.durationSamples = r[i].endSample - issue.sampleOffset + 1;
        }
        if (i < 1 || r[i].reverse || r[i - 1].reverse || !valid || !validAt(r[i - 1], l, df))
            continue;
        int64_t g = indexOf(r[i], l, df) - indexOf(r[i - 1], l, df);
        const int64_t wrap = g > perDay / 2 ? -perDay : g < -(perDay / 2) ? perDay : 0;
        g += wrap;
        const double a = double(r[i].endSample - r[i - 1].endSample) / spfV;
        const double missing = a - 1;
        const PLLTCLabel from = labelOf(r[i - 1], l, df), to = labelOf(r[i], l, df);
        if (g == 1 && missing < k) {
            if (wrap != 0) {
                PLLTCIssue& issue = record(PLLTCIssue::kMidnightWrap, false, i);
                issue.fromLabel = from;
                issue.message = QStringLiteral("%1 \u2192 %2").arg(from.stringValue(), to.stringValue());
            }
        } else if (missing >= k && g == std::llround(a)) {
            PLLTCIssue& issue = record(PLLTCIssue::kDropout, false, i);
            issue.fromLabel = from;
            issue.sampleOffset = r[i - 1].endSample + 1;
            issue.durationSamples = std::llround(missing * spfV);
            issue.message = QString::asprintf("%0.2f s (%lld frames) with no LTC; the labels run on through it (",
                                              double(issue.durationSamples) / rate, (long long)(std::llround(a) - 1)) +
                            QStringLiteral("%1 \u2192 %2)").arg(from.stringValue(), to.stringValue());
        } else {
            PLLTCIssue& issue = record(PLLTCIssue::kDiscontinuity, true, i);
            if (!issue.fromLabel)
                issue.fromLabel = from;
            if (missing >= k)
                issue.durationSamples = std::llround(missing * spfV);
        }
    }

    for (PLLTCIssue& issue : issues) {
        const QString from = issue.fromLabel ? issue.fromLabel->stringValue() : QString();
        const QString to = issue.toLabel ? issue.toLabel->stringValue() : QString();
        const QString dfText = df ? QStringLiteral(" DF") : QString();
        switch (issue.kind) {
        case PLLTCIssue::kDiscontinuity:
            if (issue.count >= 2) {
                issue.message = QStringLiteral("%1 \u2192 %2 (%3 jumps in a row)").arg(from, to).arg(issue.count);
            } else {
                const int64_t jump = issue.toLabel && issue.fromLabel ? issue.toLabel->framesSinceLabel(*issue.fromLabel) : 0;
                if (jump == 0)
                    issue.message = QStringLiteral("%1 repeated").arg(from);
                else if (issue.durationSamples < 1)
                    issue.message = QStringLiteral("%1 \u2192 %2 (%3 frames)").arg(from, to, QString::asprintf("%+lld", (long long)jump));
                else
                    issue.message = QStringLiteral("%1 \u2192 %2 (%3 frames) across %4 s with no LTC")
                                        .arg(from, to, QString::asprintf("%+lld", (long long)jump),
                                             QString::asprintf("%0.2f", double(issue.durationSamples) / rate));
            }
            break;
        case PLLTCIssue::kReverse:
            issue.message = QStringLiteral("%1 frame%2 played backwards, %3 \u2192 %4")
                                .arg(issue.count)
                                .arg(issue.count == 1 ? QString() : QStringLiteral("s"), from, to);
            break;
        case PLLTCIssue::kIllegalLabel:
            if (issue.count >= 2)
                issue.message = QStringLiteral("%1 labels out of range at %2%3, %4 \u2026 %5").arg(issue.count).arg(l).arg(dfText, from, to);
            else
                issue.message = QStringLiteral("%1 isn't a label at %2%3").arg(from).arg(l).arg(dfText);
            break;
        case PLLTCIssue::kDFFlagChanged:
            issue.message = QStringLiteral("%1 frame%2 with the drop-frame bit %3, from %4")
                                .arg(issue.count)
                                .arg(issue.count == 1 ? QString() : QStringLiteral("s"),
                                     majority ? QStringLiteral("clear") : QStringLiteral("set"), from);
            break;
        default:
            break;
        }
    }
    report.issues.append(issues);

    const PLLTCFrameRecord& first = r.front();
    const PLLTCFrameRecord& last = r.back();
    report.startLabel = labelOf(first, l, df);
    report.endLabel = labelOf(last, l, df);
    const int64_t start = first.endSample - std::llround(spfV) + 1;
    report.startSampleOffset = start < 0 ? 0 : start;
    report.endSampleOffset = last.endSample;
    report.framesDecoded = int64_t(n);
    report.leadingSeconds = double(report.startSampleOffset) / rate;
    const int64_t tail = report.fileLengthSamples - 1 - last.endSample;
    report.trailingSeconds = double(std::max<int64_t>(0, tail)) / rate;
    report.decodedFraction = std::min(1.0, double(n) / (double(last.endSample - first.endSample) / spfV + 1));
    if (requireFullCoverage) {
        const double threshold = spfV * (k + 1);
        if (double(report.startSampleOffset) > threshold) {
            PLLTCIssue issue;
            issue.kind = PLLTCIssue::kIncomplete;
            issue.failure = true;
            issue.durationSamples = report.startSampleOffset;
            issue.message = QString::asprintf("the LTC starts %0.2f s into the file", report.leadingSeconds);
            report.issues.prepend(issue);
        }
        if (double(tail) > threshold) {
            PLLTCIssue issue;
            issue.kind = PLLTCIssue::kIncomplete;
            issue.failure = true;
            issue.sampleOffset = last.endSample + 1;
            issue.durationSamples = tail;
            issue.message = QString::asprintf("the LTC ends %0.2f s before the end of the file", double(tail) / rate);
            report.issues.append(issue);
        }
    }
}
