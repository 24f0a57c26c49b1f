#pragma once
// Records a fatal crash of the program for the next launch: a handler for SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT on an alternate stack (a stack overflow still gets recorded), and a
// std::terminate handler. On a crash it writes, with async-signal-safe calls only, the version,
// the reporter's e-mail, the signal and faulting address, the backtrace() frames and
// /proc/self/maps (so the next launch can symbolise the frames) to a new file (0600) in the
// reports folder, then re-raises the signal with its default action so the exit status and any
// core dump stay as they would be.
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
};
