/*
 * Passes log lines from the process's sink to a Writer, whose own thread stamps them and appends
 * them to an open file. redirectLogs creates the file, installs a sink that holds the new Writer
 * and only then stops the previous one. Searches and pruning keep no index: they read the folder
 * again each time and take start and order from the file names. lock_ guards a logger's current
 * writer and path, sinkOwnerLock the process-wide sink, and the two are never held together.
 */
#include "platform/basics/PLLogger.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/foundation/PLPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<PLLogger*> global{nullptr};

// The writer the process's log sink feeds, so that a logger only removes its own sink.
std::mutex sinkOwnerLock;
// Only compared by address, never followed, so it does not keep the writer alive.
const void* sinkOwner = nullptr;

const QString stampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");

// Group 1 is the start stamp, group 2 the counter if there is one. At most six digits are
// accepted, so the counter fits an int.
const QRegularExpression& logNamePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^console_(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}-\\d{3})(?:_(\\d{1,6}))?\\.log$"));
    return re;
}

// Writes all of data; false on an error other than an interruption.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take only part of the data; go on with the rest.
        data += n;
        size -= size_t(n);
    }
    return true;
}

QByteArray localStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(when);
    // For a time before 1970 the remainder can be negative; it is printed as 000.
    const int ms = int(duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms < 0 ? 0 : ms);
    // snprintf returns the length it wanted, or a negative value on error; the clamp keeps the
    // size within buf.
    return QByteArray(buf, std::clamp(n, 0, int(sizeof buf) - 1));
}

} // namespace

// Owns one open log file and the thread that writes to it.
class PLLogger::Writer {
public:
    // The thread starts in the body, when all the members that run() uses are built.
    explicit Writer(int fd) : fd_(fd) { thread_ = std::thread([this] { run(); }); }
    ~Writer() { stop(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void enqueue(const QByteArray& line)
    {
        {
            std::lock_guard g(lock_);
            if (stopping_)
                return;
            // Only the bytes of the lines count towards the limit, not the entries around them. A
            // line that does not fit is dropped, but a shorter one after it may still get in.
            if (queuedBytes_ + size_t(line.size()) > maxQueuedBytes) {
                ++dropped_;
                return;
            }
            queuedBytes_ += size_t(line.size());
            // A private copy: the caller's buffer stays the caller's.
            queue_.push_back({std::chrono::system_clock::now(), QByteArray(line.constData(), line.size())});
        }
        cv_.notify_one();
    }

    // Writes what is queued, ends the thread and closes the file. Idempotent.
    void stop()
    {
        {
            // Set under lock_, so that the writer cannot miss the change between testing its
            // condition and going to sleep.
            std::lock_guard g(lock_);
            stopping_ = true;
        }
        cv_.notify_one();
        // Not lock_, which run() needs to write out the rest while we wait in join. A second
        // caller waits here, then finds the thread joined and fd_ at -1.
        std::lock_guard j(joinLock_);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    struct Entry {
        std::chrono::system_clock::time_point when;
        QByteArray line;
    };
    static constexpr size_t maxQueuedBytes = 8u << 20;

    void run()
    {
        pthread_setname_np(pthread_self(), "PLLogger");
        std::unique_lock l(lock_);
        for (;;) {
            cv_.wait(l, [this] { return stopping_ || !queue_.empty() || dropped_; });
            // Stopping alone does not end the thread: lines queued before stop() are written
            // first.
            if (queue_.empty() && !dropped_ && stopping_)
                return;
            std::deque<Entry> batch;
            // Taking the whole queue at once keeps the lock short. The disk is written with lock_
            // released, so enqueue can go on filling the new, empty queue.
            batch.swap(queue_);
            queuedBytes_ = 0;
            const unsigned long long dropped = dropped_;
            dropped_ = 0;
            l.unlock();
            QByteArray out;
            for (const Entry& e : batch) {
                out += localStamp(e.when);
                out += e.line;
                if (!e.line.endsWith('\n'))
                    out += '\n';
            }
            if (dropped)
                out += "PLLogger: " + QByteArray::number(dropped) + " log lines dropped (the disk fell behind)\n";
            // writeAll comes first in the condition, so later batches are still tried after an
            // error; only the message is limited to one. A batch that failed is not written again.
            if (!writeAll(fd_, out.constData(), size_t(out.size())) && !reportedError_) {
                reportedError_ = true;   // stderr only: logging it would come back here
                std::fprintf(stderr, "ERR: cannot write the log file (errno %d)\n", errno);
            }
            l.lock();
        }
    }

    // The writer thread reads this without a lock; stop() changes it only after joining that
    // thread.
    int fd_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Entry> queue_;
    size_t queuedBytes_ = 0;
    unsigned long long dropped_ = 0;
    bool stopping_ = false;
    bool reportedError_ = false;   // writer thread only
    std::mutex joinLock_;
    std::thread thread_;
};

PLLogger::PLLogger(const QString& folderName, int maxNumLogs)
    : maxNumLogs_(std::max(maxNumLogs, 1))
{
    QString name = folderName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));   // one folder inside Logs, never above it
    // With the slashes gone, "../../escape" is the plain name ".._.._escape"; only an empty name,
    // "." and ".." would still lead to Logs itself or above it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Mirx");
    folder_ = PLSupportFolder(QStringLiteral("Logs")) + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder_))
        PLLog("ERR: cannot create log folder %s", qPrintable(folder_));
    if (maxNumLogs < 1)
        PLLog("ERR: PLLogger keeps at least 1 log, asked for %d", maxNumLogs);
    global.store(this);
}

PLLogger::~PLLogger()
{
    PLLogger* self = this;
    // Clears the global only if it is still this logger. When a newer one has taken over, it
    // stays.
    global.compare_exchange_strong(self, nullptr);
    std::shared_ptr<Writer> writer;
    {
        std::lock_guard g(lock_);
        // Moved out so that the wait for the writer thread below happens without lock_.
        writer = std::move(writer_);
    }
    if (writer) {
        {
            std::lock_guard g(sinkOwnerLock);
            // Another redirectLogs(), perhaps of another logger, may have put in its own sink
            // since; that one must stay.
            if (sinkOwner == writer.get()) {
                PLLogSetSink(nullptr);
                sinkOwner = nullptr;
            }
        }
        writer->stop();
    }
}

PLLogger* PLLogger::globalLogger() { return global.load(); }

bool PLLogger::redirectLogs()
{
    QDir().mkpath(folder_);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(stampFormat);
    QString path;
    int fd = -1;
    // The first try has no suffix, the later ones _2 to _100. Only a name already taken leads to
    // another try; any other error would meet the next name too.
    for (int counter = 1; counter <= 100 && fd < 0; ++counter) {
        const QString name = counter == 1 ? QStringLiteral("console_%1.log").arg(stamp)
                                          : QStringLiteral("console_%1_%2.log").arg(stamp).arg(counter);
        path = folder_ + QLatin1Char('/') + name;
        // O_EXCL makes an existing file an error, so two loggers starting in the same millisecond
        // never share one. O_CLOEXEC keeps the descriptor out of programs the process starts.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        PLLog("ERR: cannot create log file %s (errno %d)", qPrintable(path), errno);
        return false;
    }

    auto writer = std::make_shared<Writer>(fd);
    std::shared_ptr<Writer> previous;
    {
        std::lock_guard g(lock_);
        previous = std::move(writer_);
        writer_ = writer;
        currentPath_ = path;
    }
    {
        std::lock_guard g(sinkOwnerLock);
        // The sink's own reference keeps the writer alive while a line is being handed over, even
        // if the logger has let it go. A line that comes after stop() is refused by enqueue.
        PLLogSetSink([writer](const QByteArray& line) { writer->enqueue(line); });
        sinkOwner = writer.get();
    }
    if (previous)
        previous->stop();
    // Must come after currentPath_ is set, which is what spares the new file.
    prune();
    return true;
}

QString PLLogger::currentLogPath() const
{
    std::lock_guard g(lock_);
    return currentPath_;
}

QList<PLLogger::LogFile> PLLogger::sortedLogs() const
{
    QList<LogFile> logs;
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = logNamePattern().match(name);
        if (!m.hasMatch())
            continue;
        // Date and time apart: read as one local time, a stamp inside a DST gap would be invalid.
        const QString stamp = m.captured(1);
        // In 2020-01-09_10-00-00-000 the date is the first 10 characters and the time starts at
        // index 11, after the underscore.
        const QDate day = QDate::fromString(stamp.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(stamp.mid(11), QStringLiteral("HH-mm-ss-zzz"));
        // The pattern checks digits only: month 13 matches it but is no date, so that file is
        // neither listed nor pruned.
        if (!day.isValid() || !time.isValid())
            continue;
        const QDateTime start(day, time, QTimeZone::utc());
        // A name without a suffix counts as 1, as in redirectLogs, and so sorts before _2.
        const int counter = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        logs.append({folder_ + QLatin1Char('/') + name, start, counter});
    }
    // Counters are compared as numbers, so _10 comes after _2.
    std::sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) {
        return a.start != b.start ? a.start < b.start : a.counter < b.counter;
    });
    return logs;
}

void PLLogger::prune()
{
    const QString current = currentLogPath();
    QList<LogFile> logs = sortedLogs();
    // With 6 logs and a limit of 3, the excess is 3 and the three oldest go.
    qsizetype excess = logs.size() - maxNumLogs_;
    for (const LogFile& log : logs) {
        if (excess <= 0)
            break;
        // The current file need not be the newest by name, for instance after the clock was set
        // back.
        if (log.path == current)
            continue;
        // A file that cannot be removed does not lower the excess, so the next oldest goes in its
        // place.
        if (QFile::remove(log.path))
            --excess;
        else
            PLLog("ERR: cannot remove old log %s", qPrintable(log.path));
    }
}

QList<QUrl> PLLogger::sortedLogURLs() const
{
    QList<QUrl> urls;
    for (const LogFile& log : sortedLogs())
        urls.append(QUrl::fromLocalFile(log.path));
    return urls;
}

QString PLLogger::pathForLogEncompassingDate(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    const QList<LogFile> logs = sortedLogs();
    // Newest first: where spans overlap, the log that began last wins. The end is the file's
    // modification time, and both ends belong to the span.
    for (auto it = logs.crbegin(); it != logs.crend(); ++it) {
        const QDateTime end = QFileInfo(it->path).lastModified();
        if (it->start <= date && date <= end)
            return it->path;
    }
    return {};
}

QString PLLogger::pathForLogRightBeforeDate(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    const QList<LogFile> logs = sortedLogs();
    for (auto it = logs.crbegin(); it != logs.crend(); ++it)
        if (it->start < date)
            return it->path;
    return {};
}
