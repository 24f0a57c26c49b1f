/*
 * Runs PLLogger against real files in its log folder. fakeLog plants files whose names and
 * modification times stand for earlier runs, which lets pruning and the date searches be checked
 * with fixed dates. The first test also sends real PLLog lines through two redirects and reads the
 * files back once the logger is destroyed.
 */
#include "platform/basics/PLLogger.h"

#include "platform/foundation/PLLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the argument's namespace, so it has to be in the one QString is
// declared in, which is Qt's own if Qt was built with a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// UTC, because the stamps in log names are read as UTC; local times would shift the expected
// results with the machine's time zone.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// A log as a run that began at `start` and last wrote at `end` would have left it.
QString fakeLog(const QString& folder, const QDateTime& start, const QDateTime& end, const QString& suffix = {})
{
    const QString path = folder + QStringLiteral("/console_%1%2.log")
                                      .arg(start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")), suffix);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old run\n");
    f.flush();   // a later flush would stamp the file with now
    EXPECT_TRUE(f.setFileTime(end, QFileDevice::FileModificationTime));
    f.close();
    return path;
}

// Keeps the logger's order, so the tests can check sorting as well as which files are there.
QStringList logNames(const PLLogger& logger)
{
    QStringList names;
    for (const QUrl& u : logger.sortedLogURLs())
        names.append(QFileInfo(u.toLocalFile()).fileName());
    return names;
}

} // namespace

TEST(PLLogger, RedirectWritesLinesAndKeepsAtMostTheNewestLogs)
{
    QString folder, firstPath, path;
    QStringList before;
    {
        // The inner scope ends the logger before the files are read: its destructor waits until
        // the queued lines are written.
        PLLogger logger(QStringLiteral("KeepTest"), 3);
        folder = logger.logFolder();
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/Logs/KeepTest")));
        EXPECT_EQ(PLLogger::globalLogger(), &logger);
        for (int i = 0; i < 4; ++i)
            fakeLog(folder, utc(2020, 1, 1 + i, 10, 0), utc(2020, 1, 1 + i, 11, 0));
        // A suffix without a plain file beside it must still be recognized as a log.
        fakeLog(folder, utc(2020, 1, 9, 10, 0), utc(2020, 1, 9, 11, 0), QStringLiteral("_2"));
        // The third name fits the pattern but holds an impossible date, so it must survive pruning
        // like the other two.
        for (const char* other : {"notes.txt", "console_garbage.log", "console_2020-13-45_99-99-99-999.log"}) {
            QFile f(folder + QLatin1Char('/') + QLatin1String(other));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }

        // Five old logs and the new one make 6, so the three oldest go. The second redirect makes
        // 4 and removes the one of January 4, which leaves January 9 and the two new ones.
        ASSERT_TRUE(logger.redirectLogs());
        firstPath = logger.currentLogPath();
        PLLog("first file line %d", 1);
        ASSERT_TRUE(logger.redirectLogs());   // a second file, same second or not
        path = logger.currentLogPath();
        EXPECT_NE(path, firstPath);
        PLLog("hello %s", "there");
        before = logNames(logger);
    }
    EXPECT_EQ(PLLogger::globalLogger(), nullptr);
    // The sink is gone by now, so this line must not turn up in the second file.
    PLLog("after the logger is gone");

    // Three logs: the newest old one and the two new ones; other files are never touched.
    ASSERT_EQ(before.size(), 3) << before.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(before[0], QStringLiteral("console_2020-01-09_10-00-00-000_2.log"));
    EXPECT_EQ(before[1], QFileInfo(firstPath).fileName());
    EXPECT_EQ(before[2], QFileInfo(path).fileName());
    for (const char* other : {"notes.txt", "console_garbage.log", "console_2020-13-45_99-99-99-999.log"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(other))) << other;

    QFile first(firstPath), second(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QByteArray a = first.readAll(), b = second.readAll();
    EXPECT_TRUE(a.contains("first file line 1\n")) << a.constData();
    EXPECT_FALSE(a.contains("hello there"));
    // Each line starts with its local time stamp.
    EXPECT_TRUE(QByteArray(b).replace("\n", "").endsWith(" hello there")) << b.constData();
    // One newline means one line: nothing from the first file, and nothing logged after the logger
    // ended.
    EXPECT_EQ(b.count('\n'), 1) << b.constData();
    EXPECT_FALSE(b.contains("after the logger is gone"));
    // The stamp is 23 characters: 10 for the date, a space and 12 for the time with milliseconds.
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(b.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid())
        << b.constData();
}

TEST(PLLogger, FindsLogsByDate)
{
    // No redirectLogs() here, so the folder gets no log of today and nothing is pruned.
    PLLogger logger(QStringLiteral("DateTest"), 10);
    const QString folder = logger.logFolder();
    const QString mon = fakeLog(folder, utc(2021, 3, 1, 9, 0), utc(2021, 3, 1, 17, 0));
    const QString tue = fakeLog(folder, utc(2021, 3, 2, 9, 0), utc(2021, 3, 2, 12, 0));
    const QString tueAgain = fakeLog(folder, utc(2021, 3, 2, 9, 0), utc(2021, 3, 2, 9, 30), QStringLiteral("_2"));

    struct Case {
        const char* name;
        QDateTime date;
        QString encompassing;
        QString before;
    };
    // At 11:00 on March 2 the _2 log, last written at 9:30, is passed over for the one that lasted
    // until 12:00. The search for the log before looks at starts alone and still gives _2.
    const Case cases[] = {
        {"inside the first", utc(2021, 3, 1, 12, 0), mon, mon},
        {"between runs", utc(2021, 3, 1, 20, 0), QString(), mon},
        {"two runs that began together: the later one", utc(2021, 3, 2, 9, 15), tueAgain, tueAgain},
        {"only the earlier is still writing", utc(2021, 3, 2, 11, 0), tue, tueAgain},
        {"before every log", utc(2020, 1, 1, 0, 0), QString(), QString()},
        {"at a start: began before means strictly", utc(2021, 3, 1, 9, 0), mon, QString()},
        {"invalid date", QDateTime(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logger.pathForLogEncompassingDate(c.date).toStdString(), c.encompassing.toStdString());
        EXPECT_EQ(logger.pathForLogRightBeforeDate(c.date).toStdString(), c.before.toStdString());
    }
    EXPECT_EQ(logNames(logger),
              (QStringList{QFileInfo(mon).fileName(), QFileInfo(tue).fileName(), QFileInfo(tueAgain).fileName()}));
}

TEST(PLLogger, FolderNameStaysInsideLogs)
{
    // A limit of 0 is raised to 1, checked below.
    PLLogger a(QStringLiteral("../../escape"), 0);
    EXPECT_EQ(QFileInfo(a.logFolder()).fileName(), QStringLiteral(".._.._escape"));
    EXPECT_TRUE(QFileInfo(a.logFolder()).absolutePath().endsWith(QStringLiteral("/Logs")));
    EXPECT_EQ(a.maxNumLogs(), 1);
    PLLogger b(QStringLiteral(".."), 5);
    EXPECT_TRUE(QFileInfo(b.logFolder()).absolutePath().endsWith(QStringLiteral("/Logs")));
    // The logger a is still alive here; the one made last is the global one.
    EXPECT_EQ(PLLogger::globalLogger(), &b);
}
