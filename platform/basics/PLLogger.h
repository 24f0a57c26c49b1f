#pragma once
// Sends the process's log output (every PLLog line) to files in a log folder, one file per
// redirectLogs(), keeping at most maxNumLogs files by deleting the oldest.
//   folder   <support folder>/Logs/<folderName>, i.e. $XDG_DATA_HOME/Mirx/Logs/Mirx6
//   names    console_<UTC start, yyyy-MM-dd_HH-mm-ss-zzz>[_N].log; only such files are ever
//            pruned, whatever else the folder holds
//   lines    "<local time yyyy-MM-dd HH:mm:ss.zzz> <line>"
// Lines are handed to a writer thread of the logger's own, so a thread that logs never waits on
// the disk; if the disk falls far behind, lines are dropped and the count is written instead.
// The last logger made is the global logger.
// Any thread.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>

class PLLogger {
public:
    PLLogger(const QString& folderName, int maxNumLogs);
    ~PLLogger();   // stops redirecting (written lines are flushed first)
    PLLogger(const PLLogger&) = delete;
    PLLogger& operator=(const PLLogger&) = delete;

    // The last logger made and not yet destroyed, or null.
    static PLLogger* globalLogger();

    // Starts a new log file and sends log output there; false (and logged) when the file cannot
    // be made. A second call starts another file.
    bool redirectLogs();

    QString logFolder() const { return folder_; }
    int maxNumLogs() const { return maxNumLogs_; }
    // The file being written, or empty before redirectLogs().
    QString currentLogPath() const;
    // Every log of the folder, oldest first.
    QList<QUrl> sortedLogURLs() const;
    // The log whose span (its start to its last write) contains date, or empty.
    QString pathForLogEncompassingDate(const QDateTime& date) const;
    // The last log that began before date, or empty.
    QString pathForLogRightBeforeDate(const QDateTime& date) const;

private:
    struct LogFile {
        QString path;
        QDateTime start;   // UTC, from the name
        int counter = 0;
    };
    class Writer;

    QList<LogFile> sortedLogs() const;
    void prune();

    QString folder_;
    int maxNumLogs_;
    mutable std::mutex lock_;
    std::shared_ptr<Writer> writer_;   // under lock_
    QString currentPath_;              // under lock_
};
