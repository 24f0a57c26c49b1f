/*
 * Judges lists of decoded frame records: where a confirmed run starts, which rate the labels and
 * spacing imply, and which frames break the sequence. Distances are taken between frame ends, and
 * label steps are counted modulo a day, so midnight doesn't look like a jump. inferRateForFrames
 * must run before verifyFrames, which reads the nominal rate, drop-frame choice and speeds it left
 * in the report. PLLTCStartRun works alone and keeps its place between calls, so a start can be
 * found while the file is still being decoded.
 */
#include "plugins/timecode/models/PLLTCFileAnalyzerChecks.h"

#include "plugins/timecode/models/PLLTCFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace PLLTCFrames;

// The borders lie at 24.5, which gives 25, and 27.5, which gives 30. There is no outer bound: 12
// gives 24 and 50 gives 30, so a caller that needs a close match must test the distance itself, as
// scan() does.
int32_t PLLTCFrames::nearestStandardRate(double r)
{
    if (std::fabs(r - 25) > std::fabs(r - 24))
        return 24;
    if (std::fabs(r - 30) <= std::fabs(r - 25))
        return 30;
    return 25;
}

void PLLTCStartRun::scan(const std::vector<PLLTCFrameRecord>& r, int64_t n, int64_t searchLimit, double sampleRate)
{
    // `next` survives the call, so each call looks only at records added since the last one.
    // Records already passed must not move in the list, because runStart and found are indexes
    // into it.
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
                // The spacing must be within a quarter frame of the rate it suggests. At 48 kHz a
                // spacing of 1920 is exactly 25 fps; 3840, with a frame missing, suggests 24 fps
                // and lies 1840 from its 2000, so the run breaks. The first pair fixes the rate
                // for the rest of the run.
                if (0.25 * frame > std::fabs(double(delta) - frame) && (runRate == 0 || runRate == rate) &&
                    validAt(p, rate, df) && validAt(x, rate, df) &&
                    wrapped(indexOf(x, rate, df) + perDay - indexOf(p, rate, df), perDay) == 1) {
                    runRate = rate;
                    ++runLength;
                    // The answer is the first frame of the run, not the one that confirmed it.
                    if (runLength >= n)
                        found = runStart;
                    continue;
                }
            }
        }
        // A frame that didn't continue the run may begin the next one, unless it is reversed or
        // starts too late. Only the first frame of a run is held to the limit; those confirming it
        // may lie beyond.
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

void PLLTCFileAnalyzerChecks::inferRateForFrames(const Records& r, PLLTCFileReport& report) const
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
        // The median ignores a few long gaps or stray frames that would pull an average away. For
        // an even number of intervals it is the upper of the two middle ones.
        median = double(intervals[(n - 1) / 2]);
    }
    int32_t highest = -1;
    std::size_t withBit = 0;
    for (const auto& x : r) {
        if (!x.reverse)
            highest = std::max(highest, x.frames);
        withBit += x.dropFrameBit ? 1 : 0;
    }
    // With fewer than two frames, or ends that don't advance, there is nothing to divide by and 30
    // is assumed.
    const int32_t fromIntervals = median <= 0 ? 30 : nearestStandardRate(rate / median);
    int32_t l;
    // A forced 29.97 rounds up to 30 and 23.976 to 24, while the 0.01 keeps a value slightly above
    // 25 at 25. Otherwise the frame numbers seen set a lower bound: number 29 needs 30 fps, and a
    // highest number of 24 needs at least 25 even if the spacing suggests 24.
    if (settings_.forcedFPS > 0)
        l = int32_t(std::ceil(settings_.forcedFPS - 0.01));
    else if (highest >= 29)
        l = 30;
    else if (highest == 23 || highest == 24)
        l = std::max(fromIntervals, highest + 1);
    else
        l = fromIntervals;
    // The bit must be set on more than half the frames, so a tie means non-drop.
    bool df = settings_.forcedDropFrame < 0 ? 2 * withBit > n : settings_.forcedDropFrame != 0;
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
    // A run goes on while labels step by one and the spacing stays within a quarter of the median.
    // Of runs equally long, the first is kept.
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
            // A run of 301 frames has 300 intervals; if they span 480480 samples at 48 kHz, that
            // is 300 * 48000 / 480480, or 29.97 fps.
            measured = double(bestLength - 1) * rate / double(span);
            runSeconds = double(span) / rate;
        }
    }
    report.measuredFPS = measured;

    double fps;
    if (settings_.forcedFPS > 0) {
        const double forced = settings_.forcedFPS;
        // Forced values within 0.01 of the two pulled-down rates are replaced by the exact
        // constants, so a typed 29.97 doesn't drift over a long file.
        fps = std::fabs(forced - kNTSC) <= 0.01 ? kNTSC : std::fabs(forced - kFilm) <= 0.01 ? kFilm : forced;
    } else {
        const double pulled = l / 1.001;
        // The rates to tell apart differ by only 0.1 %, which is under 96 samples in 2 s at 48
        // kHz, so a shorter run isn't trusted to decide. 25 has no such neighbour here and needs
        // no warning.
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
            // Half of that 0.1 % is the tolerance on either side. A measured 29.98 is 0.03 % from
            // 29.970 and is taken as the pulled rate, which is tested first.
            fps = pulled;
        } else if (std::fabs(measured / l - 1) <= 0.0005) {
            fps = l;
        } else {
            // Outside both tolerances the nearer rate serves as the reference: 29.5 is reported as
            // -1.57 % from 29.970. The run is at least 2 s long here, so r[bestStart] exists.
            const double reference = (l == 25 || std::fabs(measured - l) <= std::fabs(measured - pulled)) ? l : pulled;
            PLLTCIssue issue;
            issue.kind = PLLTCIssue::kOffSpeed;
            issue.failure = settings_.offSpeedIsFailure;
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

void PLLTCFileAnalyzerChecks::verifyFrames(const Records& r, PLLTCFileReport& report) const
{
    const std::size_t n = r.size();
    if (n == 0)
        return;
    const int32_t l = report.nominalFPS;
    const bool df = report.dropFrame;
    const double rate = report.sampleRate;
    const int64_t perDay = PLLTCLabel::framesPerDayForNominalFPS(l, df);
    // The measured speed sets the frame length, so that a recording running steadily fast or slow
    // isn't taken for a series of gaps.
    const double spfV = rate / (report.measuredFPS > 0 ? report.measuredFPS : report.fps);
    std::size_t withBit = 0;
    for (const auto& x : r)
        withBit += x.dropFrameBit ? 1 : 0;
    const uint8_t majority = 2 * withBit > n ? 1 : 0;
    const double k = settings_.gapToleranceFrames;

    QList<PLLTCIssue> issues;
    // Indexed by issue kind, so a kind of 10 or more needs a larger array. -2 can't equal i - 1,
    // not even for the first frame.
    int64_t lastIndexOfKind[10];
    std::fill(std::begin(lastIndexOfKind), std::end(lastIndexOfKind), int64_t(-2));
    // Consecutive frames with one problem merge into one issue with a count.
    auto record = [&](int64_t kind, bool failure, std::size_t i) -> PLLTCIssue& {
        // The reference returned points into `issues` and may dangle after the next append, so
        // callers finish with it before recording again.
        const int64_t previous = lastIndexOfKind[kind];
        lastIndexOfKind[kind] = int64_t(i);
        qsizetype found = -1;
        for (qsizetype x = issues.size() - 1; x >= 0; --x)
            if (issues.at(x).kind == kind) {
                found = x;
                break;
            }
        // Runs are tracked per kind: illegal labels on frames 10, 11 and 12 make one issue with
        // count 3, even if frame 11 also has another problem. The merged issue keeps its first
        // label and offset, and only its end moves on.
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
        // A step between labels means something only when both frames run forward and both labels
        // are legal.
        if (i < 1 || r[i].reverse || r[i - 1].reverse || !valid || !validAt(r[i - 1], l, df))
            continue;
        int64_t g = indexOf(r[i], l, df) - indexOf(r[i - 1], l, df);
        // A step of more than half a day is read as crossing midnight. At 25 fps, from 23:59:59:24
        // to 00:00:00:00 is -2159999, and adding the day's 2160000 gives 1.
        const int64_t wrap = g > perDay / 2 ? -perDay : g < -(perDay / 2) ? perDay : 0;
        g += wrap;
        // Time passed between the two ends, in frames: 1 for neighbours. The part above 1 is time
        // without LTC.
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
            // Labels that advanced by as much as the time did mean the source ran on. At 1920
            // samples per frame, ends 19200 apart with a label step of 10 are a dropout of 9
            // frames, or 17280 samples. Any other mismatch goes to the discontinuity branch and
            // counts as a failure.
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

    // Messages are written in a second pass because counts and last labels are final only after
    // merging. Midnight wraps and dropouts already have theirs and fall through to the default.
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
            // The frames reported are the minority, so their bit is the opposite of the
            // majority's.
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
    // endSample is inclusive: a file of 48000 samples whose last frame ends at 47999 has a tail of
    // 0.
    const int64_t tail = report.fileLengthSamples - 1 - last.endSample;
    report.trailingSeconds = double(std::max<int64_t>(0, tail)) / rate;
    // The span between the first and last end leaves out the first frame itself, hence the + 1.
    // With 90 frames decoded and ends 99 frames apart, the fraction is 90 / 100.
    report.decodedFraction = std::min(1.0, double(n) / (double(last.endSample - first.endSample) / spfV + 1));
    if (settings_.requireFullCoverage) {
        // A partial frame at either edge of the file is tolerated: with a tolerance of 0.5 and
        // 1920 samples per frame, up to 2880 samples may lack LTC. The gap at the start goes first
        // in the list and the one at the end last.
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
