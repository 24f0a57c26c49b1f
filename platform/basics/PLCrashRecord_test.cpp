/*
 * Checks crash records from writing to display. A forked child crashes under the real handler and
 * its record is read back, symbolised and compared with addr2line; hand-made texts cover cut and
 * foreign input, and a folder of sample names covers the search for pending records. The last test
 * symbolises addresses of the running process while a silent local server stands in for
 * debuginfod, and expects no connection there.
 */
#include "platform/basics/PLCrashRecord.h"
#include "platform/basics/PLCrashReportController.h"
#include "platform/testing/PLChildProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kept out of line and named, so the record's frames must name it.
int* volatile gNowhere = nullptr;   // not known to be null where it is written through

__attribute__((noinline)) void mirxRecordTestCrashHere()
{
    *gNowhere = 7;
}

__attribute__((noinline)) void mirxRecordTestCaller()
{
    mirxRecordTestCrashHere();
    asm volatile("");   // no tail call: the caller keeps its frame
}

} // namespace

TEST(PLCrashRecord, AForkedCrashReadsBackWithItsFramesSymbolisedAsAddr2lineGivesThem)
{
    QTemporaryDir dir;
    // The handlers, the install-once flag and the crash stay in the child; the parent lives on to
    // read the record.
    const pid_t pid = fork();
    if (pid == 0) {
        PLCrashReportController::install(dir.path(), QStringLiteral("6.0"), QStringLiteral("a@b.test"));
        mirxRecordTestCaller();
        // Reached only if the write did not fault; the normal exit then fails the WIFSIGNALED
        // check below.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The handler re-raises the signal with the default action restored, so the child must die by
    // a signal and not by an exit code.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;

    // The file carries the child's process id, so the parent's search does not leave it out as its
    // own.
    const QStringList pending = PLCrashRecord::pendingRecords(dir.path());
    ASSERT_EQ(pending.size(), 1);
    const std::optional<PLCrashRecord> r = PLCrashRecord::read(pending.first());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->complete);
    EXPECT_EQ(r->version, QStringLiteral("Mirx 6.0"));
    EXPECT_EQ(r->email, QStringLiteral("a@b.test"));
    EXPECT_EQ(r->signal, 11);
    EXPECT_EQ(r->address, 0u);
    EXPECT_FALSE(r->maps.isEmpty());
    const QStringList frames = r->symbolisedFrames();
    ASSERT_EQ(frames.size(), r->frames.size());
    int crashAt = -1;
    // The first frames belong to the signal handler, so the crashing function is searched for and
    // not expected at index 0. Its caller must follow directly.
    for (int i = 0; i < frames.size() && crashAt < 0; ++i)
        if (frames[i].contains(QLatin1String("mirxRecordTestCrashHere")))
            crashAt = i;
    ASSERT_GE(crashAt, 0) << frames.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(frames.value(crashAt + 1).contains(QLatin1String("mirxRecordTestCaller")))
        << frames.join(QLatin1Char('\n')).toStdString();

    // addr2line, given the frame's offset in this binary, names the same function.
    const std::uint64_t a = r->frames[crashAt];
    // The child ran the same binary, so the path in its memory map equals this process's own.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    std::uint64_t base = 0;
    for (const PLCrashRecord::Mapping& m : r->maps)
        if (m.path == self && m.offset == 0) {
            base = m.start;
            break;
        }
    ASSERT_NE(base, 0u);
    PLChildProcess addr2line;
    // addr2line wants an offset in the file, and the same step back from a return address as
    // symbolisedFrames takes. With the base at 0x5000, a frame above index 0 at 0x5010 is asked
    // for as 0xf.
    ASSERT_TRUE(addr2line.start(QStringLiteral("addr2line"), {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), self,
                                                              QStringLiteral("0x%1").arg(a - base - (crashAt > 0 ? 1 : 0), 0, 16)}));
    ASSERT_TRUE(addr2line.waitForFinished(30000));
    // With -f the function name comes on the first line, before file and line number.
    const QString named = QString::fromLocal8Bit(addr2line.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(frames[crashAt].contains(named)) << named.toStdString() << " / " << frames[crashAt].toStdString();

    EXPECT_TRUE(PLCrashRecord::markShown(pending.first()));
    EXPECT_TRUE(PLCrashRecord::pendingRecords(dir.path()).isEmpty()) << "shown once";
}

TEST(PLCrashRecord, CutShortOrForeignFilesReadAsIncompleteOrNone)
{
    // The shortest text with all three sections and the closing line; the cut cases below are
    // prefixes of it.
    const QByteArray whole = "Mirx 6\nemail: \ncrash: fatal signal\nsignal: 11 (SIGSEGV)\naddress: 0x10\nbacktrace:\n"
                             "/x/Mirx6(+0x10)[0x5000]\nmaps:\n5000-6000 r-xp 00000000 08:01 1 /x/Mirx6\nend\n";
    // "cut in the maps" ends in "5000-6", a line without its newline, so the mapping is dropped
    // and the frame stays. "cut inside the frame line" ends in "[0x", so that frame is dropped
    // too. Both still have their "crash: " line and so count as records.
    const struct {
        const char* name;
        QByteArray bytes;
        bool record, complete;
        int frames;
    } cases[] = {
        {"whole", whole, true, true, 1},
        {"cut in the maps", whole.left(whole.indexOf("maps:") + 12), true, false, 1},
        {"cut inside the frame line", whole.left(whole.indexOf("[0x5000]") + 3), true, false, 0},
        {"cut before the frames", whole.left(whole.indexOf("backtrace:")), true, false, 0},
        {"no crash line", "Mirx 6\nbacktrace:\nend\n", false, false, 0},
        {"empty", "", false, false, 0},
        {"binary", QByteArray("\0\xff\n\x01crash", 9), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PLCrashRecord> r = PLCrashRecord::parse(c.bytes);
        ASSERT_EQ(bool(r), c.record);
        if (!r)
            continue;
        EXPECT_EQ(r->complete, c.complete);
        EXPECT_EQ(r->frames.size(), c.frames);
        // The reader of the report must be told of a cut record, and must not see the note on a
        // whole one.
        EXPECT_EQ(r->describe().contains(QLatin1String("incomplete")), !c.complete);
        // The module is not on this machine: the frame keeps its raw line.
        if (c.frames) {
            EXPECT_TRUE(r->symbolisedFrames().value(0).contains(QLatin1String("/x/Mirx6(+0x10)")));
        }
    }
}

TEST(PLCrashRecord, PendingRecordsLeaveThisProcesssOwnAndOtherFilesOut)
{
    QTemporaryDir dir;
    // One name for each reason to be left out: this process's own id, already shown, another kind
    // of record, and an id that is not a number. Only crash-1.txt remains.
    for (const QString& name : {QStringLiteral("crash-%1.txt").arg(::getpid()), QStringLiteral("crash-1.txt"),
                                QStringLiteral("crash-2.shown.txt"), QStringLiteral("hang-3-1.txt"), QStringLiteral("crash-x.txt")}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(PLCrashRecord::pendingRecords(dir.path()), QStringList{dir.filePath(QStringLiteral("crash-1.txt"))});
}

TEST(PLCrashRecord, SymbolisingNeverAsksADebuginfodServer)
{
    // A server that accepts connections and never answers: any query would reach its backlog.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    // The port stays 0, so the kernel picks a free one, and getsockname reads it back for the URL.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(server, 64), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&at), &len), 0);
    QTemporaryDir cache;
    qputenv("DEBUGINFOD_URLS", QByteArray("http://127.0.0.1:") + QByteArray::number(ntohs(at.sin_port)));
    // Keeps a failing run short, since the server would not answer a query.
    qputenv("DEBUGINFOD_TIMEOUT", "1");
    // An empty cache, so that an earlier download can't answer a query without a connection.
    qputenv("DEBUGINFOD_CACHE_PATH", QFile::encodeName(cache.path()));

    // Frames in this process's stripped libraries (their debug information is not installed).
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // Two frames holding nothing but addresses of loaded functions, followed by this process's own
    // map, so the lookups find real modules.
    const QByteArray text = "Mirx 6.0\ncrash: hang\nbacktrace:\n" + QByteArray("[0x") +
                            QByteArray::number(qulonglong(reinterpret_cast<quintptr>(&qVersion)), 16) + "]\n[0x" +
                            QByteArray::number(qulonglong(reinterpret_cast<quintptr>(&::getpid)), 16) + "]\nmaps:\n" +
                            maps.readAll() + "end\n";
    const std::optional<PLCrashRecord> r = PLCrashRecord::parse(text);
    ASSERT_TRUE(r);
    const QStringList frames = r->symbolisedFrames();
    // Cleared before the checks below, which may leave the test early, so that later tests don't
    // inherit them.
    qunsetenv("DEBUGINFOD_URLS");
    qunsetenv("DEBUGINFOD_TIMEOUT");
    qunsetenv("DEBUGINFOD_CACHE_PATH");
    ASSERT_EQ(frames.size(), 2);
    // Frame 0 is looked up at its exact address. Frame 1 is looked up one byte before the start of
    // getpid, so its name is not checked.
    EXPECT_TRUE(frames[0].contains(QLatin1String("qVersion"))) << frames[0].toStdString();
    // The kernel completes connections into the backlog by itself, so a query would be waiting
    // here. The socket is non-blocking: with none waiting, accept fails at once.
    const int asked = ::accept(server, nullptr, nullptr);
    EXPECT_LT(asked, 0) << "a debuginfod query was made";
    if (asked >= 0)
        ::close(asked);
    ::close(server);
}
