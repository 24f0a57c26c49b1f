/*
 * Crashes child processes on purpose and checks the report each one leaves and the signal it ends
 * by. The handler is installed only in the forked child, so each case gets its own
 * once-per-process install and the test process keeps its signal actions. The parent waits for the
 * child to end, then opens the file named after the child's pid.
 */
#include "platform/basics/PLCrashReportController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <exception>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One way to die: crash runs in the child, expectedSignal is what the parent must see in the wait
// status, and expectedText must occur somewhere in the report.
struct Crash {
    const char* name;
    void (*crash)();
    int expectedSignal;
    const char* expectedText;
};

void segv() { std::raise(SIGSEGV); }
void nullWrite()
{
    // The pointee is volatile so that the store is not optimised away; the fault address is then
    // 0, which the "null write" case looks for.
    volatile int* p = nullptr;
    *p = 1;
}
void fpe() { std::raise(SIGFPE); }
void terminateCall() { std::terminate(); }
void abortCall() { std::abort(); }
// Unbounded recursion: the handler must still run, on its own stack.
volatile bool gRecurse = true;
int overflow(int depth)
{
    // Costs at least 4 KiB of stack a call, so an 8 MiB stack is spent within about 2000 calls.
    volatile char pad[4096];
    pad[0] = char(depth);
    // Reading pad[0] after the inner call rules out a tail call, which would reuse one frame and
    // never run out of stack.
    return gRecurse ? overflow(depth + 1) + pad[0] : 0;
}
void stackOverflow() { overflow(0); }

// Runs the crash in a child process, which installs the handler first as main does.
QByteArray crashInChild(const QString& folder, void (*crash)(), int* status)
{
    const pid_t pid = fork();
    if (pid == 0) {
        PLCrashReportController::install(folder, QStringLiteral("6.1.2"), QStringLiteral("me@example.test"));
        crash();
        // Reached only if crash() returned. The parent then sees a normal exit and fails the
        // WIFSIGNALED check; _exit also skips the exit handlers inherited from the parent.
        _exit(0);
    }
    waitpid(pid, status, 0);
    QFile file(folder + QStringLiteral("/crash-%1.txt").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    struct stat info {};
    if (::stat(file.fileName().toLocal8Bit().constData(), &info) == 0) {
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "the report may hold paths and an e-mail address";
    }
    return file.readAll();
}

} // namespace

TEST(PLCrashReportController, RecordsEachFatalKindAndEndsTheProcessByItsSignal)
{
    const Crash crashes[] = {
        {"raise SIGSEGV", segv, SIGSEGV, "signal: 11 (SIGSEGV)"},
        {"null write", nullWrite, SIGSEGV, "address: 0x0"},
        {"SIGFPE", fpe, SIGFPE, "(SIGFPE)"},
        {"abort", abortCall, SIGABRT, "(SIGABRT)"},
        {"std::terminate", terminateCall, SIGABRT, "crash: std::terminate"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers keep stacks of their own and report an overflow themselves.
        {"stack overflow", stackOverflow, SIGSEGV, "(SIGSEGV)"},
#endif
    };
    for (const Crash& c : crashes) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        int status = 0;
        // Nothing here creates this subfolder, so a report can only turn up if install makes the
        // folder.
        const QByteArray report = crashInChild(dir.path() + QStringLiteral("/Crash Reports"), c.crash, &status);
        // WTERMSIG has a meaning only for a child ended by a signal, so this has to stop the test.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.expectedSignal);
        EXPECT_TRUE(report.startsWith("Mirx 6.1.2\nemail: me@example.test\n")) << report.left(200).constData();
        EXPECT_TRUE(report.contains(c.expectedText)) << report.left(400).constData();
        EXPECT_TRUE(report.contains("\nbacktrace:\n"));
        EXPECT_TRUE(report.contains("\nmaps:\n"));
        EXPECT_TRUE(report.endsWith("end\n")) << "the report was cut short";
    }
}

TEST(PLCrashReportController, InstallsOnceAndWritesNothingWithoutACrash)
{
    QTemporaryDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        const bool first = PLCrashReportController::install(dir.path(), QStringLiteral("1"), {});
        const bool second = PLCrashReportController::install(dir.path() + QStringLiteral("/other"), QStringLiteral("2"), {});
        // A failed expectation in the child would not reach the parent's results, so the outcome
        // travels in the exit code.
        _exit(first && !second && PLCrashReportController::installed() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/crash-%1.txt").arg(pid)));
}
