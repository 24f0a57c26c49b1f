#pragma once
// Records a fatal crash of the program for the next launch: a handler for SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT, and a std::terminate handler. On a crash it writes the version, the
// reporter's e-mail, the signal and faulting address, the backtrace() frames and /proc/self/maps
// (so the next launch can symbolise the frames) to a new file (0600) in the reports folder, then
// re-raises the signal with its default action so the exit status and any core dump stay as they
// would be. Everything it calls is async-signal-safe but backtrace(), which is warmed at install
// (its first call allocates) and can still wait on the loader's lock: a crash inside the dynamic
// loader or the unwinder may hang instead of being recorded.
// The alternate stack is the installing thread's (sigaltstack is per thread): a stack overflow
// of the main thread is recorded; one of another thread runs the handler on its spent stack.
//
// install sets everything up once per process (later calls return false and change nothing);
// call it first in main, before any thread starts. The strings are copied at install: the
// handler formats nothing and allocates nothing.
#include <QString>

class PLCrashReportController {
public:
    static bool install(const QString& reportsFolder, const QString& version, const QString& email);
    static bool installed();
    // The file the handler writes to: "<folder>/crash-<pid>.txt" of this process.
    static QString reportPath();
    // Copies /proc/self/maps to the file; async-signal-safe (records of other kinds share it).
    static void writeMemoryMap(int fd);
};
