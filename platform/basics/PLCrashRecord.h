#pragma once
// A crash or hang record as PLCrashReportController and PLHangWatchdog write it, read back at the
// next launch: the header, the frames, the memory map of the run, and the frames symbolised
// against that map with libdw. Records of other runs may be cut short (a second fault while
// writing, a full disk): such a record reads as incomplete, never as an error. Any thread.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct PLCrashRecord {
    struct Mapping {
        std::uint64_t start = 0, end = 0, offset = 0;
        QString path;
    };
    QString version;       // "Mirx <version>"
    QString email;
    QString what;          // "fatal signal", "std::terminate", "hang"
    int signal = 0;
    std::uint64_t address = 0;
    QStringList frameLines;          // as backtrace_symbols_fd wrote them
    QList<std::uint64_t> frames;     // the address of each line, 0 where it had none
    QList<Mapping> maps;
    bool complete = false;           // the closing "end" line was written
    QString path;
    QDateTime time;                  // the file's last write

    // Nothing when the bytes are not such a record at all (no "crash: " line).
    static std::optional<PLCrashRecord> parse(const QByteArray& bytes);
    // Larger files are no record of ours.
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static std::optional<PLCrashRecord> read(const QString& path);

    // One line per frame: "#<n> 0x<address> <function> (<file>:<line>) in <module>", as much as
    // the module's symbols and debug information tell. Local files only (never debuginfod), but
    // reading them may take a while: not on the main thread.
    QStringList symbolisedFrames() const;
    // The whole record for a reader: what happened, the symbolised frames, "incomplete" when cut.
    QString describe() const;
    // The same with frames given (symbolised elsewhere, or the raw lines meanwhile).
    QString describe(const QStringList& frameText) const;

    // The crash records of earlier runs in the folder ("crash-<pid>.txt", not this process's),
    // oldest first.
    static QStringList pendingRecords(const QString& folder);
    // Kept beside, so the next launch shows it no more ("crash-<pid>.shown.txt").
    static bool markShown(const QString& path);
};
