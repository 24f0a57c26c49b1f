/*
 * Runs saveReport and sendOrKeep against real temporary folders and checks the names, bytes and
 * permission modes they leave on disk. The helpers build input files, list a folder with its
 * hidden entries and read files back. The delivery test hands sendOrKeep a RecordingReporter,
 * which replies at once with a prepared answer and records each call, so the outcome can be
 * checked as soon as sendOrKeep returns.
 */
#include "prefs/models/BugReportAssembly.h"
#include "prefs/models/tests/RecordingReporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The mask keeps the nine permission bits and drops the file type, so a folder compares as 0700.
// The struct starts zeroed, so a failed stat is reported and gives mode 0.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Makes the parent folders and returns the path, so a call can stand inside a list of files. The
// QFile is closed on return, so the bytes are on disk before anything reads them.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// The marker text keeps a file that could not be opened apart from one that is empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Hidden entries are listed so that a working folder left behind would show up. Sorting by name
// lets the result be compared with a fixed list; a missing folder gives an empty one.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(BugReportAssembly, AKeptReportHoldsTheTicketTheReadableFilesAndTheSystemEachPrivateAndInside)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("support/Bug Reports"));   // made when missing
    const QByteArray ticket = R"({"body":"6.0.0.  it broke"})";
    const QStringList files{
        writeFile(dir.filePath(QStringLiteral("logs/console.log")), "line one\n"),
        writeFile(dir.filePath(QStringLiteral("older/console.log")), "line zero\n"),   // a name taken: "console 2.log"
        writeFile(dir.filePath(QStringLiteral("ticket.json")), "not the ticket"),      // the ticket's own name
        writeFile(dir.filePath(QStringLiteral("up/x")), "x"),
        dir.filePath(QStringLiteral("up/../x")),                                   // its name, inside the report
        writeFile(dir.filePath(QStringLiteral(".hidden")), "h"),                       // never hidden, never ".."
        dir.filePath(QStringLiteral("logs/..")),                                   // a folder: unreadable
        dir.filePath(QStringLiteral("gone.log")),                                  // missing
        writeFile(dir.filePath(QStringLiteral("empty.log")), ""),
        QString(),
    };
    // Written after the list is built but before the save: "up/../x" resolves to this file, so it
    // is readable and shares the name "x" with "up/x".
    writeFile(dir.filePath(QStringLiteral("x")), "outside");
    // A fixed time makes the folder name predictable and lets the second save below collide with
    // the first.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));

    const QString saved = BugReportAssembly::saveReport(folder, ticket, files, QStringLiteral("cpu\rram\r"), when);
    ASSERT_EQ(saved, QDir(folder).filePath(QStringLiteral("2026-01-02 03-04-05")));
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("2026-01-02 03-04-05")}) << "nothing half-made beside it";
    EXPECT_EQ(modeOf(saved), 0700u);
    // Of the ten inputs six are kept: two console logs, the clashing ticket, two files named x and
    // the hidden one without its dot. The ticket and the system text make eight. A space sorts
    // before a dot, so "console 2.log" comes first.
    const QStringList want{"console 2.log", "console.log", "hidden", "system_profile.txt", "ticket 2.json", "ticket.json",
                           "x", "x 2"};
    EXPECT_EQ(entries(saved), want);
    for (const QString& name : entries(saved))
        EXPECT_EQ(modeOf(QDir(saved).filePath(name)), 0600u) << name.toStdString();
    EXPECT_EQ(readFile(QDir(saved).filePath(QStringLiteral("ticket.json"))), ticket);
    EXPECT_EQ(readFile(QDir(saved).filePath(QStringLiteral("ticket 2.json"))), "not the ticket");
    EXPECT_EQ(readFile(QDir(saved).filePath(QStringLiteral("console.log"))), "line one\n");
    EXPECT_EQ(readFile(QDir(saved).filePath(QStringLiteral("console 2.log"))), "line zero\n");
    // The carriage returns passed in are line feeds in the kept file.
    EXPECT_EQ(readFile(QDir(saved).filePath(QStringLiteral("system_profile.txt"))), "cpu\nram\n");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("x"))), "outside") << "nothing written outside the report";

    // A second report in the same second keeps its own folder; one with no system text has none.
    const QString again = BugReportAssembly::saveReport(folder, ticket, {}, QString(), when);
    EXPECT_EQ(again, QDir(folder).filePath(QStringLiteral("2026-01-02 03-04-05 2")));
    EXPECT_EQ(entries(again), QStringList{QStringLiteral("ticket.json")});

    // A folder that cannot be made keeps nothing.
    EXPECT_TRUE(BugReportAssembly::saveReport(QStringLiteral("/proc/mirx-no-such/Bug Reports"), ticket, files, {}).isEmpty());
}

TEST(BugReportAssembly, AReportGoesToTheDeskOrIsKeptWhenItHasNoneOrItsRepliesMakeNoTicket)
{
    HelpDeskSettings plainHttp = RecordingReporter::desk();
    plainHttp.apiBase = QStringLiteral("http://desk.example");
    HelpDeskSettings noToken = RecordingReporter::desk();
    noToken.accessToken.clear();
    // The first three rows must make no call at all. The next two ask for a ticket and stop there,
    // so ops holds "ticket" alone.
    struct Row {
        const char* what;
        HelpDeskSettings settings;
        QByteArray ticketReply;
        bool tried, delivered;
        QStringList ops;
    } rows[] = {
        {"no desk", HelpDeskSettings{}, {}, false, false, {}},
        {"a desk the token may not travel to", plainHttp, {}, false, false, {}},
        {"no token", noToken, {}, false, false, {}},
        {"a reply that is no JSON", RecordingReporter::desk(), "<html>busy</html>", true, false, {"ticket"}},
        {"an id that would move the path", RecordingReporter::desk(), R"({"ticket": {"id": "../../x"}})", true, false,
         {"ticket"}},
        {"delivered", RecordingReporter::desk(), R"({"ticket": {"id": 5}})", true, true,
         {"ticket", "messages", "files", "text"}},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Bug Reports"));
        const QString log = writeFile(dir.filePath(QStringLiteral("console.log")), "line\n");
        RecordingReporter reporter(row.settings);
        reporter.ticketReply = row.ticketReply;
        // Stays empty unless the outcome callback runs, which tells a missing call from a Delivery
        // with its default values.
        std::optional<BugReportAssembly::Delivery> got;
        BugReportAssembly::sendOrKeep(reporter, "{\"body\":\"b\"}", {log}, QStringLiteral("sys\r"), folder, {},
                                      [&got](const BugReportAssembly::Delivery& d) { got = d; });
        ASSERT_TRUE(got) << row.what;   // the recording desk answers at once
        EXPECT_EQ(got->tried, row.tried) << row.what;
        EXPECT_EQ(got->delivered, row.delivered) << row.what;
        EXPECT_EQ(reporter.ops(), row.ops) << row.what;
        if (row.delivered) {
            EXPECT_TRUE(got->savedFolder.isEmpty()) << row.what;
            EXPECT_TRUE(entries(folder).isEmpty()) << row.what;
            // The indexes follow the order of ops in the delivered row: 0 ticket, 1 messages, 2
            // files, 3 text.
            EXPECT_EQ(reporter.calls[2].files, QStringList{log});
            EXPECT_EQ(reporter.calls[3].name, "system_profile");
            continue;
        }
        ASSERT_FALSE(got->savedFolder.isEmpty()) << row.what;
        // Both sides are made canonical, so a temporary folder reached through a symbolic link
        // still compares equal.
        EXPECT_EQ(QFileInfo(got->savedFolder).dir().canonicalPath(), QDir(folder).canonicalPath()) << row.what;
        EXPECT_EQ(entries(got->savedFolder), (QStringList{"console.log", "system_profile.txt", "ticket.json"})) << row.what;
        EXPECT_EQ(readFile(QDir(got->savedFolder).filePath(QStringLiteral("ticket.json"))), "{\"body\":\"b\"}") << row.what;
    }
}
