/*
 * Reads an audio file block by block, runs a decoder on each wanted channel and turns the records
 * into a report. Both public searches open the file through _open and decode it through
 * _decodeFile, first with a frame length for 30 fps. When the rate turns out to be another one,
 * they decode the chosen channel again with the matching frame length. _decodeFile rewinds the
 * file itself, which is what allows several passes over one open file. The start search stops
 * early once it has its answer, while the full check reads to the end and leaves the judging to
 * PLLTCFileAnalyzerChecks.
 */
#include "plugins/timecode/models/PLLTCFileAnalyzer.h"

#include "plugins/timecode/models/PLLTCFileAnalyzerChecks.h"

#include "plugins/timecode/models/PLLTCAudioFile.h"
#include "plugins/timecode/models/PLLTCChannelDecoder.h"
#include "plugins/timecode/models/PLLTCFrames.h"

#include "platform/foundation/SerialQueue.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// One block size serves the read buffers and the decoders' maxBlock, so they must change together.
// It also sets how often the stop callback is asked: about every 0.17 s of audio at 48 kHz.
constexpr int64_t kBlockFrames = 8192;

QString openErrorText(int rc)
{
    if (rc == 0)
        return QStringLiteral("not an audio file");
    // FFmpeg's codes are four-character tags, stored first character lowest.
    const uint32_t code = uint32_t(-int64_t(rc));
    // -1094995529 negates to 0x41444E49, whose bytes from the lowest up read INDA. A system code
    // such as -2 gives the bytes 2, 0, 0, 0, which aren't printable, so it is shown as a number.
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

using namespace PLLTCFrames;

SerialQueue& PLLTCFileAnalyzer::analysisQueue()
{
    // Created on the first call, which C++ makes safe between threads. It is never deleted, so no
    // destructor runs at exit while an analysis is still using it.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.TimecodeLTCFileAnalysis"));   // for good
    return *queue;
}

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
    // Channels count from 0 here and from 1 in the messages: index 2 in a stereo file is reported
    // as channel 3 of 2. The file itself was readable, so a missing channel gives kNoLTC, not
    // kUnreadable.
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
    std::vector<std::unique_ptr<PLLTCChannelDecoder>> decoders;
    for (std::size_t k = 0; k < channels.size(); ++k)
        decoders.push_back(std::make_unique<PLLTCChannelDecoder>(samplesPerFrame, file.sampleRate(), kBlockFrames));
    into.assign(channels.size(), {});
    const int64_t length = file.length();
    const bool limited = limit > 0 && limit < length;
    const int64_t end = limited ? limit : length;

    QString why;
    bool ok = file.rewind(&why);
    if (!ok)
        *error = QStringLiteral("read failed at sample 0: %1").arg(why.isEmpty() ? QStringLiteral("unknown error") : why);
    // The read fills a plane for each channel of the file, so all of them need a buffer even when
    // only one is decoded.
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
            // A limited read ends before the stated length, so this stays false and the decoders
            // aren't flushed. Only a read that returns 0 frames marks the real end.
            reachedEnd = pos >= length;
            break;
        }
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
            decoders[k]->process(blocks[std::size_t(channels[k])].data(), n, pos);
            // The stop callback looks at the records so far.
            const auto& made = decoders[k]->records();
            // Both lists only grow during the loop, so the size of `into[k]` tells which records
            // are new. Removing entries from `into[k]` in the stop callback would make old records
            // be copied again.
            into[k].insert(into[k].end(), made.begin() + long(into[k].size()), made.end());
        }
        pos += n;
        if (stop && stop()) {
            stopped = true;
            break;
        }
    }
    *samplesRead = pos;
    // Flushing adds a closing edge, which is right only where the audio really ends. After a
    // limit, a stop or a failure the signal may go on, and the edge would be an invented one.
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (ok && !stopped && reachedEnd)
            decoders[k]->flush(pos);
        const auto& made = decoders[k]->records();
        into[k].insert(into[k].end(), made.begin() + long(into[k].size()), made.end());
    }
    // Frames are kept within the file as it turned out to be.
    const int64_t fileLength = file.length();
    for (auto& records : into) {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [fileLength](const PLLTCFrameRecord& r) { return r.startSample >= fileLength; }),
                      records.end());
        // endSample is inclusive, hence the - 1. Samples added by flush() lie past the end of the
        // file and can carry a frame's end there.
        for (auto& r : records)
            r.endSample = std::min(r.endSample, fileLength - 1);
    }
    return ok;
}

PLLTCFileReport PLLTCFileAnalyzer::findStartOfFileAtURL(const QString& path)
{
    PLLTCFileReport report;
    report.url = path;
    // A cancelled search has the status kNoLTC too; the errorString is what tells it from a file
    // without timecode.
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
    // A run may begin right at the search limit and still needs its following frames. At 48 kHz
    // with the defaults this is 480000 + 4800 + 22000 samples, the last part being 11 frames at 24
    // fps, the slowest rate considered.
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
    // The scans made during decoding are thrown away: _decodeFile has since removed or shortened
    // records at the end of the file and may have added flushed ones, so stored indexes could be
    // stale.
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

    // With a single confirming frame there is no pair to measure, so no rate is known and 30 is
    // assumed.
    const int32_t w = runs[chosen].runRate > 0 ? runs[chosen].runRate : 30;
    const bool df = runs[chosen].runBit && w == 30;
    PLLTCFrameRecord label = records[chosen][std::size_t(runs[chosen].found)];
    int64_t e = label.endSample;
    const double spfW = rate / w;
    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(w, df);
    // The same timecode on several channels: the earliest start wins.
    for (std::size_t j = 0; j < runs.size(); ++j) {
        // The other channel must carry the same timecode, not just an earlier one: the label
        // distance has to match the sample distance within one frame. At 25 fps and 48 kHz, ends
        // 19200 samples apart need labels 9 to 11 frames apart.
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
        // One second beyond the found frame is enough to confirm the default eight frames again.
        // The new result counts only if it has the same rate and doesn't end later than the old
        // one.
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
    // The start is counted back from the frame's end by one nominal frame, since libltc only
    // estimates where a frame began. At 25 fps and 48 kHz an end at 49919 gives 49919 - 1920 + 1 =
    // 48000. A frame cut off by the start of the file gives 0.
    const int64_t start = e - std::llround(spfW) + 1;
    report.startSampleOffset = e - std::llround(spfW) < 0 ? 0 : start;
    report.channel = channels[chosen];
    report.nominalFPS = w;
    report.dropFrame = df;
    // The start search doesn't measure speed, so only the drop-frame bit leads to kNTSC; other
    // rates are reported as their nominal number.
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
    // The read has reached the end by now, so the length is the one actually read and may differ
    // from the stated one that _open stored.
    report.fileLengthSamples = file.length();
    std::size_t best = 0;
    // The channel with the most frames is checked; on a tie the lower one stays.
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
    // Half as many frames is enough for a note: 900 against 1800 is mentioned, 899 is not. The
    // sizes must be read before the best list is moved away below.
    if (runnerUp < records.size() && 2 * records[runnerUp].size() >= records[best].size())
        report.channelNote = QString::asprintf("channel %lld also carries LTC (%lu frames vs %lu)", (long long)(channels[runnerUp] + 1),
                                               (unsigned long)records[runnerUp].size(), (unsigned long)records[best].size());
    report.channel = channels[best];
    Records frames = std::move(records[best]);
    PLLTCFileAnalyzerChecks(*this).inferRateForFrames(frames, report);
    if (report.nominalFPS != 30) {
        std::vector<Records> again;
        QString ignored;
        if (_decodeFile(file, {report.channel}, std::lround(rate / report.nominalFPS), 0, {}, again, &read, &ignored) &&
            !again.empty() && !again[0].empty()) {
            // The second inference reports its issues anew, so those of the first pass would
            // appear twice. If the second pass fails or finds nothing, the first pass's frames and
            // issues stand.
            report.issues.clear();
            frames = std::move(again[0]);
            PLLTCFileAnalyzerChecks(*this).inferRateForFrames(frames, report);
        }
    }
    PLLTCFileAnalyzerChecks(*this).verifyFrames(frames, report);
    report.samplesRead = report.fileLengthSamples;
    report.status = report.failureCount() > 0 ? PLLTCFileReport::kFailures : PLLTCFileReport::kFound;
    return report;
}

