/*
 * Runs the watchdog against real stalls of the test's own main thread, with a threshold of one
 * second, and reads back the files it leaves in a temporary folder. The tests alternate between
 * pumping events, which lets the beat timer fire, and sleeping, which stops it. The remaining
 * cases check pruning on files with set times and a process exit with the watchdog still running.
 * Timings are real, so the sleeps must stay well clear of the threshold and of the handler's
 * bounds.
 */
#include "platform/basics/PLCrashRecord.h"
#include "platform/basics/PLHangWatchdog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

void runEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Kept out of line so that it has an address range of its own for the scan to hit.
__attribute__((noinline)) void mirxHangTestStall(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Something must follow the sleep: were it the last act, the call could become a jump and
    // leave no return address in this function.
    asm volatile("");
}

std::atomic<bool> gHookRan{false};

// Holds the handler past the watchdog's bound, as a main thread slow to take its signal would.
void slowHandler()
{
    // nanosleep writes the time left back into t, so an interrupted sleep resumes instead of
    // starting over.
    timespec t{5, 0};
    while (::nanosleep(&t, &t) != 0) {
    }
    gHookRan.store(true);
}

QStringList hangFiles(const QString& dir)
{
    QStringList files = QDir(dir).entryList({QStringLiteral("hang-*.txt")}, QDir::Files, QDir::Name);
    return files;
}

} // namespace

TEST(PLHangWatchdog, AStallOfTheMainThreadIsRecordedOnceWithItsFramesAndABusyLoopIsNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(PLHangWatchdog::start(dir.path(), 1));
    EXPECT_FALSE(PLHangWatchdog::start(dir.path(), 1)) << "one at a time";
    // More than twice the threshold, so a missing beat would show as a record.
    runEventsFor(2500);
    EXPECT_EQ(PLHangWatchdog::hangsRecorded(), 0) << "the main thread kept beating";

    mirxHangTestStall(3500);   // one stall, far past the threshold: one record
    runEventsFor(1500);
    // Read before stop, since the count goes away with the watchdog and would then be 0.
    const int hangs = PLHangWatchdog::hangsRecorded();
    PLHangWatchdog::stop();
    EXPECT_FALSE(PLHangWatchdog::running());
    ASSERT_EQ(hangs, 1);

    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("hang-*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::optional<PLCrashRecord> r = PLCrashRecord::read(dir.filePath(files.first()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->what, QStringLiteral("hang"));
    EXPECT_TRUE(r->complete);
    const QString frames = r->symbolisedFrames().join(QLatin1Char('\n'));
    // Found by the stack scan: a return address inside the stalled function.
    EXPECT_TRUE(frames.contains(QLatin1String("mirxHangTestStall"))) << frames.toStdString();
    // A return address lies after the function's first byte, hence the strict comparison; 4096
    // bytes is a generous bound for so small a function.
    const auto stall = reinterpret_cast<std::uint64_t>(&mirxHangTestStall);
    EXPECT_TRUE(std::any_of(r->frames.begin(), r->frames.end(),
                            [stall](std::uint64_t a) { return a > stall && a < stall + 4096; }))
        << frames.toStdString();
}

TEST(PLHangWatchdog, AHandlerStillCopyingPastTheBoundLeavesTheRecordClosedWithoutFramesAndUntouched)
{
    QTemporaryDir dir;
    gHookRan.store(false);
    PLHangWatchdog::setHandlerHookForTesting(slowHandler);
    ASSERT_TRUE(PLHangWatchdog::start(dir.path(), 1));
    // The stall is noticed after about 1 to 2 s. The watchdog then waits 2 s and 1 s more, which
    // ends before the handler's 5 s do, so the record closes without frames.
    mirxHangTestStall(3000);   // the handler holds it 5 s more
    runEventsFor(1500);
    const int hangs = PLHangWatchdog::hangsRecorded();
    PLHangWatchdog::stop();
    PLHangWatchdog::setHandlerHookForTesting(nullptr);
    ASSERT_TRUE(gHookRan.load()) << "the handler ran";
    ASSERT_EQ(hangs, 1);
    const QStringList files = hangFiles(dir.path());
    ASSERT_EQ(files.size(), 1);
    QFile f(dir.filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("backtrace:\n(no frames: the main thread's copy took too long)\nmaps:\n")) << bytes.left(300).toStdString();
    EXPECT_TRUE(bytes.endsWith("end\n")) << "nothing written after the record was closed";
    const std::optional<PLCrashRecord> r = PLCrashRecord::parse(bytes);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->complete);
}

TEST(PLHangWatchdog, PruningKeepsTheNewestHangRecordsOnly)
{
    struct Case {
        int present, keep, left;
    };
    // Covers an empty folder, fewer files than the limit, exactly the limit, and more. For 7
    // present and 3 kept, files 004 to 006 must remain.
    for (const Case c : {Case{0, 3, 0}, Case{2, 3, 2}, Case{3, 3, 3}, Case{7, 3, 3}, Case{25, 20, 20}}) {
        QTemporaryDir dir;
        QFile(dir.filePath(QStringLiteral("crash-1.txt"))).open(QIODevice::WriteOnly);
        for (int i = 0; i < c.present; ++i) {
            const QString path = dir.filePath(QStringLiteral("hang-1-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            QFile(path).open(QIODevice::WriteOnly);
            // Older files have lower numbers.
            const utimbuf t{time_t(1000000 + i * 60), time_t(1000000 + i * 60)};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
        }
        PLHangWatchdog::pruneHangReports(dir.path(), c.keep);
        const QStringList left = hangFiles(dir.path());
        EXPECT_EQ(left.size(), c.left) << c.present;
        // Three-digit numbers make name order match age order, so the survivors run from present -
        // left upwards.
        for (int i = 0; i < left.size(); ++i)
            EXPECT_EQ(left[i], QStringLiteral("hang-1-%1.txt").arg(c.present - c.left + i, 3, 10, QLatin1Char('0')));
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("crash-1.txt")))) << "only hang records go";
    }
}

// The block runs in a child process. std::exit destroys the static watchdog there, which must join
// its thread; a std::terminate would end the child by a signal and fail the expected exit code 0.
TEST(PLHangWatchdogDeathTest, AWatchdogNobodyStoppedEndsWithTheProcessQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A launch torn down without its steps leaves the watchdog running into the exit.
    EXPECT_EXIT(
        {
            PLHangWatchdog::start(dir.path(), 20);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
