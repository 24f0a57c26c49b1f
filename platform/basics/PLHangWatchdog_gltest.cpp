#include "platform/basics/PLCrashRecord.h"
#include "platform/basics/PLHangWatchdog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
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

__attribute__((noinline)) void mirxHangTestStall(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    asm volatile("");
}

} // namespace

TEST(PLHangWatchdog, AStallOfTheMainThreadIsRecordedOnceWithItsFramesAndABusyLoopIsNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(PLHangWatchdog::start(dir.path(), 1));
    EXPECT_FALSE(PLHangWatchdog::start(dir.path(), 1)) << "one at a time";
    runEventsFor(2500);
    EXPECT_EQ(PLHangWatchdog::hangsRecorded(), 0) << "the main thread kept beating";

    mirxHangTestStall(3500);   // one stall, far past the threshold: one record
    runEventsFor(1500);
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
    EXPECT_TRUE(frames.contains(QLatin1String("mirxHangTestStall"))) << frames.toStdString();
}
