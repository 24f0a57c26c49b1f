/*
 * Checks the LTC file analyzer against WAV files whose timecode is known, because each test lays
 * it down itself or has the peer program write it. Tracks are built in memory, written to a
 * temporary directory and read back by path, either by the full analysis or by the quicker search
 * for the start. The reports are then compared for rate, labels, channel, issues and the exact
 * texts shown to users. Further tests cover unreadable paths, cancelling from another thread and
 * file names that are not UTF-8.
 */
#include "plugins/timecode/models/PLLTCFileAnalyzer.h"

#include "plugins/timecode/models/tests/LTCWavWriter.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/testing/PLChildProcess.h"

#include <QDir>
#include <QFile>

#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <thread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ltctest;

namespace {

class PLLTCFileAnalyzerTest : public testing::Test {
protected:
    QString write(const char* name, const std::vector<std::vector<float>>& channels)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeWav(path, channels));
        return path;
    }
    // Reduces a report to its issue kinds in order, so one comparison checks number, kind and
    // sequence together.
    static QList<int64_t> kinds(const PLLTCFileReport& r)
    {
        QList<int64_t> k;
        for (const auto& i : r.issues)
            k.append(i.kind);
        return k;
    }
    QTemporaryDir dir;
    PLLTCFileAnalyzer analyzer;
};

} // namespace

TEST_F(PLLTCFileAnalyzerTest, ThirtyFpsLabelsRunningAtPullDownSpeedWithTheBitAreDropFrame)
{
    LTCTrack t(29.97);
    t.setLabel(1, 0, 0, 0);
    t.silence(0.5);
    // Six seconds from the top of the hour cross no minute boundary, so no labels are dropped
    // within the run; the drop-frame verdict has to come from the bit and the measured speed.
    t.frames(30 * 6);
    const QString path = write("df.wav", {t.samples});
    const PLLTCFileReport r = analyzer.analyzeFileAtURL(path);
    EXPECT_EQ(r.status, PLLTCFileReport::kFound) << r.issueLinesWithMax(0).join("\n").toStdString();
    EXPECT_EQ(r.nominalFPS, 30);
    EXPECT_TRUE(r.dropFrame);
    // The reported rate is the exact ratio, 29.97002997..., while the text rounds it to 29.97. A
    // literal 29.97 would fail this comparison.
    EXPECT_DOUBLE_EQ(r.fps, 30 / 1.001);
    EXPECT_EQ(r.fpsString(), "29.97 DF");
    EXPECT_EQ(r.startLabel->stringValue(), "01:00:00;00");
    EXPECT_NEAR(r.leadingSeconds, 0.5, 0.002);
    EXPECT_EQ(r.framesDecoded, 180);
    EXPECT_TRUE(r.issues.isEmpty()) << r.issueLinesWithMax(0).join("\n").toStdString();

    const PLLTCFileReport start = analyzer.findStartOfFileAtURL(path);
    EXPECT_EQ(start.status, PLLTCFileReport::kFound);
    EXPECT_EQ(start.startLabel->stringValue(), "01:00:00;00");
    EXPECT_TRUE(start.dropFrame);
    EXPECT_NEAR(start.leadingSeconds, 0.5, 0.002);
    // The start search reports where the timecode begins but no end label, so callers that need
    // the end have to run the full analysis.
    EXPECT_FALSE(start.endLabel);
}

TEST_F(PLLTCFileAnalyzerTest, MidnightWrapIsOneWarningAndNoDiscontinuity)
{
    LTCTrack t(30, 48000, LTC_TV_1125_60);
    t.setLabel(23, 59, 57, 0);
    // 90 frames lead up to midnight and 60 follow it. The label falls from 23:59:59:29 to zero,
    // which must be told apart from a jump backwards.
    t.frames(30 * 5);
    const PLLTCFileReport r = analyzer.analyzeFileAtURL(write("wrap.wav", {t.samples}));
    EXPECT_EQ(kinds(r), QList<int64_t>{PLLTCIssue::kMidnightWrap}) << r.issueLinesWithMax(0).join("\n").toStdString();
    ASSERT_FALSE(r.issues.isEmpty());
    EXPECT_EQ(r.issues[0].message, "23:59:59:29 \u2192 00:00:00:00");
    EXPECT_FALSE(r.issues[0].failure);
    EXPECT_EQ(r.status, PLLTCFileReport::kFound);
}

TEST_F(PLLTCFileAnalyzerTest, GapsJumpsAndRepeats)
{
    // 25 fps: 2 s, a 0.48 s gap whose labels run on, 2 s, the same gap with labels that do not,
    // 2 s, three jumps in a row, 2 s, a jump, 2 s, one repeated label.
    LTCTrack t(25, 48000, LTC_TV_625_50);
    t.setLabel(10, 0, 0, 0);
    t.frames(50);
    t.silence(0.48);   // 12 frames
    t.skipLabels(12);
    t.frames(50);
    t.silence(0.48);
    t.frames(50);
    // Each pass skips ten labels and plays one frame, so three neighbouring frames each jump by
    // 11. The report folds them into one issue with a count of 3. The 50 frames after them run on
    // from the last jump and add no issue.
    for (int i = 0; i < 3; ++i) {
        t.skipLabels(10);
        t.frames(1);
    }
    t.frames(50);
    t.setLabel(10, 0, 20, 0);
    t.frames(50);
    t.setLabel(10, 0, 21, 24);   // the last label again
    t.frames(50);
    const PLLTCFileReport r = analyzer.analyzeFileAtURL(write("gaps.wav", {t.samples}));
    const QString lines = r.issueLinesWithMax(0).join("\n");
    // In order: the gap whose labels run on, the gap whose labels stand still, the three folded
    // jumps, the jump to 10:00:20:00 and the repeated label. Only the first has a kind of its own.
    ASSERT_EQ(kinds(r), (QList<int64_t>{1, 0, 0, 0, 0})) << lines.toStdString();
    EXPECT_EQ(r.fps, 25);
    EXPECT_TRUE(r.issues[0].message.startsWith("0.48 s (12 frames) with no LTC; the labels run on through it (10:00:01:24 \u2192 10:00:02:12)"))
        << lines.toStdString();
    // 0.48 s at 48 kHz is 23040 samples; the tolerance of 100 is about a twentieth of a
    // 1920-sample frame.
    EXPECT_NEAR(double(r.issues[0].durationSamples), 23040, 100);
    EXPECT_TRUE(r.issues[1].message.endsWith("(+1 frames) across 0.48 s with no LTC")) << lines.toStdString();
    EXPECT_TRUE(r.issues[2].message.endsWith("(3 jumps in a row)")) << lines.toStdString();
    EXPECT_EQ(r.issues[2].count, 3);
    EXPECT_EQ(r.issues[4].message.toStdString(), "10:00:21:24 repeated");
    EXPECT_EQ(r.status, PLLTCFileReport::kFailures);
    // Failures are counted by issue and not by jump: the folded jumps add one, so four of the five
    // entries make up this number.
    EXPECT_EQ(r.failureCount(), 4);
}

TEST_F(PLLTCFileAnalyzerTest, RatesFromShortRunsAndStrayBits)
{
    {
        LTCTrack t(25, 48000, LTC_TV_625_50);
        t.frames(37);   // a 1.5 s run: 25 has no pull-down rate to confuse it with
        const PLLTCFileReport r = analyzer.analyzeFileAtURL(write("short25.wav", {t.samples}));
        EXPECT_EQ(r.fps, 25);
        EXPECT_TRUE(r.issues.isEmpty()) << r.issueLinesWithMax(0).join("\n").toStdString();
    }
    {
        LTCTrack t(25, 48000, LTC_TV_625_50);
        // The bit has to be set before frames() is called, because it is encoded into each frame
        // as that frame is made.
        t.setDropFrameBit(true);
        t.frames(100);
        const PLLTCFileReport r = analyzer.analyzeFileAtURL(write("df25.wav", {t.samples}));
        ASSERT_EQ(kinds(r), QList<int64_t>{PLLTCIssue::kDFFlag}) << r.issueLinesWithMax(0).join("\n").toStdString();
        EXPECT_EQ(r.issues[0].message, "drop-frame bit set on 25 fps timecode: ignored");
        EXPECT_FALSE(r.dropFrame);
    }
}

TEST_F(PLLTCFileAnalyzerTest, StartSearchPicksTheCarryingChannelAndTheEarliestCopy)
{
    // Longer than the other channel's 2.25 s, so the silent first channel lasts to the end of the
    // file and the search has to look past it.
    std::vector<float> silent(48000 * 3, 0.0f);
    LTCTrack onlySecond(25, 48000, LTC_TV_625_50);
    onlySecond.silence(0.25);
    onlySecond.setLabel(2, 0, 0, 0);
    onlySecond.frames(50);
    PLLTCFileReport r = analyzer.findStartOfFileAtURL(write("second.wav", {silent, onlySecond.samples}));
    EXPECT_EQ(r.status, PLLTCFileReport::kFound);
    // The channel counts from zero in the report but from one in the summary line, where the same
    // channel reads "ch 2/2".
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.startLabel->stringValue(), "02:00:00:00");
    EXPECT_NEAR(r.leadingSeconds, 0.25, 0.002);
    EXPECT_TRUE(r.summaryLine().startsWith("ch 2/2  25        starts 02:00:00:00")) << r.summaryLine().toStdString();

    // The same timecode on both, two frames earlier on the second.
    LTCTrack late(25, 48000, LTC_TV_625_50), early(25, 48000, LTC_TV_625_50);
    late.silence(0.5);
    late.setLabel(3, 0, 0, 2);
    late.frames(50);
    // Starting 0.08 s sooner with a label two frames lower keeps both channels in step: at 0.5 s
    // each of them carries 03:00:00:02. Both are valid, so the earlier start decides, not the
    // channel order.
    early.silence(0.5 - 2 / 25.0);
    early.setLabel(3, 0, 0, 0);
    early.frames(52);
    r = analyzer.findStartOfFileAtURL(write("both.wav", {late.samples, early.samples}));
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.startLabel->stringValue(), "03:00:00:00");

    PLLTCFileAnalyzer one;
    // A single confirming frame is enough for a start, but the nominal rate then comes out as 30
    // for a track made at 25. It should not be relied on with so short a confirmation.
    one.startConfirmFrames = 1;
    r = one.findStartOfFileAtURL(write("one.wav", {onlySecond.samples}));
    EXPECT_EQ(r.status, PLLTCFileReport::kFound);
    EXPECT_EQ(r.nominalFPS, 30);

    const PLLTCFileReport none = analyzer.findStartOfFileAtURL(write("silent.wav", {silent, silent}));
    EXPECT_EQ(none.status, PLLTCFileReport::kNoLTC);
    EXPECT_EQ(none.summaryLine(), "no LTC on any of 2 channels");
}

TEST_F(PLLTCFileAnalyzerTest, BadFilesGiveAReportLineEach)
{
    QFile text(dir.filePath("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio at all, just some words in a file\n");
    text.close();
    const QString loop = dir.filePath("loop.wav");
    // A link that points to itself can never be resolved, so opening it fails with a system error.
    // The numbers in the expected lines are negated Linux errno values (2 not found, 40 too many
    // links, 21 is a directory), which ties these texts to that platform.
    ASSERT_EQ(::symlink(qPrintable(loop), qPrintable(loop)), 0);
    const struct {
        QString path;
        const char* line;
    } cases[] = {
        {text.fileName(), "unreadable: not readable as audio ('INDA')"},
        {dir.filePath("missing.wav"), "unreadable: not readable as audio (error -2)"},
        {loop, "unreadable: not readable as audio (error -40)"},
        {dir.path(), "unreadable: not readable as audio (error -21)"},
    };
    for (const auto& c : cases) {
        // Both entry points must give the same line for the same bad path.
        for (const PLLTCFileReport& r : {analyzer.findStartOfFileAtURL(c.path), analyzer.analyzeFileAtURL(c.path)}) {
            EXPECT_EQ(r.status, PLLTCFileReport::kUnreadable);
            EXPECT_EQ(r.summaryLine(), c.line);
        }
    }
    PLLTCFileAnalyzer picky;
    // Zero-based, so the note speaks of channel 4. A channel the file lacks gives kNoLTC with a
    // note, not kUnreadable, since the file itself could be read.
    picky.channel = 3;
    LTCTrack t(25, 48000, LTC_TV_625_50);
    t.frames(10);
    const QString mono = write("mono.wav", {t.samples});
    const PLLTCFileReport missing = picky.analyzeFileAtURL(mono);
    EXPECT_EQ(missing.status, PLLTCFileReport::kNoLTC);
    EXPECT_EQ(missing.channelNote, "channel 4 asked for, but the file has 1");

    // Set before the search begins, and the search does not clear it. The status is the same
    // kNoLTC as for a file without timecode, so only errorString tells the two apart.
    analyzer.setCancelled(true);
    const PLLTCFileReport cancelled = analyzer.findStartOfFileAtURL(mono);
    EXPECT_EQ(cancelled.status, PLLTCFileReport::kNoLTC);
    EXPECT_EQ(cancelled.errorString, "cancelled");
}

// The peer's files (what the end-to-end tests turn into reference times) read as the peer wrote them.
TEST_F(PLLTCFileAnalyzerTest, ThePeersFilesStartWhereThePeerPutTheirLTC)
{
    const struct {
        const char* fps;
        const char* start;
        const char* found;
        double rate;
    } cases[] = {{"25", "01:00:00:00", "01:00:00:00", 25}, {"29.97", "00:10:00;00", "00:10:00;00", 30 / 1.001}};
    // The drop-frame case starts at a tenth minute, where the label ;00 exists; in other minutes
    // the first two labels are dropped.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("peer-%1.wav").arg(c.fps));
        PLChildProcess peer;
        peer.start(QStringLiteral(MIRX_PEER_LTC), {"write", path, "--fps", c.fps, "--start", c.start, "--seconds", "3", "--lead",
                                                   "1.5", "--channels", "2", "--channel", "1"});
        ASSERT_TRUE(peer.waitForFinished(10000));
        // Checked before the file is analyzed, so a peer that failed shows its own error output
        // instead of a puzzling report.
        ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
        EXPECT_TRUE(peer.readAllStandardOutput().startsWith("wrote "));
        const PLLTCFileReport r = analyzer.findStartOfFileAtURL(path);
        EXPECT_EQ(r.status, PLLTCFileReport::kFound) << c.fps;
        EXPECT_EQ(r.channel, 1);
        EXPECT_EQ(r.startLabel->stringValue(), c.found);
        EXPECT_DOUBLE_EQ(r.fps, c.rate);
        EXPECT_NEAR(r.leadingSeconds, 1.5, 0.002);
    }
}

// Off main on the analysis queue, cancelled from main between files: the files after come back
// cancelled at once, the one under way stops after its block.
TEST_F(PLLTCFileAnalyzerTest, ARunOnTheAnalysisQueueStopsWhenCancelled)
{
    LTCTrack t(25, 48000, LTC_TV_625_50);
    t.silence(20);   // no LTC: a start search reads its whole window
    const QString path = write("quiet.wav", {t.samples});
    auto shared = std::make_shared<PLLTCFileAnalyzer>();
    std::atomic<int> started{0};
    QList<PLLTCFileReport> reports;
    std::mutex lock;
    std::atomic<bool> done{false};
    EXPECT_EQ(PLLTCFileAnalyzer::analysisQueue().label(), "com.palund.TimecodeLTCFileAnalysis");
    // The analyzer is captured by value and kept alive by the block, but the other locals are
    // captured by reference. The test therefore must not return before the queue has drained,
    // which is why no ASSERT stands ahead of the sync() below.
    PLLTCFileAnalyzer::analysisQueue().async([&, shared] {
        for (int i = 0; i < 20; ++i) {
            // Counted before the search, so the main thread can see that a file is under way and
            // cancel during it.
            started.fetch_add(1);
            const PLLTCFileReport r = shared->findStartOfFileAtURL(path);
            std::lock_guard g(lock);
            reports.append(r);
        }
        done.store(true);
    });
    // A second start proves that the first search has returned, so the cancel comes between files
    // or inside one, not before the run.
    while (started.load() < 2)
        std::this_thread::yield();
    shared->setCancelled(true);
    // The queue is serial, so an empty block returns only once the whole run is over. After that,
    // reports can be read without the lock.
    PLLTCFileAnalyzer::analysisQueue().sync([] {});
    ASSERT_TRUE(done.load());
    ASSERT_EQ(reports.size(), 20);
    EXPECT_EQ(reports.last().errorString, "cancelled");
    EXPECT_EQ(reports.last().samplesRead, 0);
    int cancelled = 0;
    for (const auto& r : reports)
        cancelled += r.errorString == "cancelled" ? 1 : 0;
    // Two of the twenty may escape: the first, which was done before the cancel, and the second,
    // which may just have finished when it came.
    EXPECT_GE(cancelled, 18);
}

// A file whose name holds a byte that is no UTF-8 (Latin-1 "é") is read by its real name.
TEST_F(PLLTCFileAnalyzerTest, AFileWhoseNameIsNoUtf8IsRead)
{
    LTCTrack t(25, 48000, LTC_TV_625_50);
    t.setLabel(2, 0, 0, 0);
    t.frames(25 * 2);
    const QString plain = write("plain.wav", {t.samples});
    // In UTF-8 the byte E9 has to be followed by continuation bytes, and a dot is not one, so this
    // name is invalid. The path is built as raw bytes and the file renamed with the system call,
    // because a QString given to Qt could not carry the byte through.
    const QByteArray real = QFile::encodeName(dir.path()) + "/caf\xe9.wav";
    ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), real.constData()), 0);
    // The decoded string stands for the raw bytes, and both entry points have to turn it back into
    // exactly those to find the file.
    const QString path = PLNativeFileName::decode(real);
    for (const PLLTCFileReport& r : {analyzer.findStartOfFileAtURL(path), analyzer.analyzeFileAtURL(path)}) {
        EXPECT_EQ(r.status, PLLTCFileReport::kFound) << r.summaryLine().toStdString();
        ASSERT_TRUE(r.startLabel);
        EXPECT_EQ(r.startLabel->stringValue(), "02:00:00:00");
    }
    ::unlink(real.constData());   // Qt could not remove it, not knowing its name
}
