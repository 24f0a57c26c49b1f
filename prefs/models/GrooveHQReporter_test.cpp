/*
 * Checks the help desk upload from end to end, and the pieces a report is built from. Where the
 * requests matter, a small HTTP server on loopback stands in for the desk, a real reporter is
 * pointed at it, and the test then looks at the outcome and at the requests in their order of
 * arrival. The server lives on the test's thread while the reporter completes on its own, so the
 * server answers only while the test pumps the event loop. The other tests call the static helpers
 * directly, on temporary folders and fixed values.
 */
#include "prefs/models/BugReportAssembly.h"
#include "prefs/models/GrooveHQReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <map>
#include <zlib.h>

namespace {

// A help desk on loopback: answers each route with the body given for it and keeps what came.
class FakeHelpDesk {
public:
    // One parsed request; headers is the raw head, with the request line still in it.
    struct Seen {
        QByteArray method, path, headers, body;
    };
    std::map<QByteArray, QByteArray> replies;   // "METHOD path" -> JSON body
    // Kept in order of arrival, which is why the tests can address requests by index.
    QList<Seen> seen;

    FakeHelpDesk()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting sockets, so the queue is drained. A request
            // may also come in pieces, so read() is called again for each piece.
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        });
        // Without a port given, the system picks a free one; base() reads it back.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    // Plain http works here because mayCarryToken() accepts a loopback host; for another host the
    // reporter would send nothing.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    void read(QTcpSocket* s)
    {
        // Each socket has its own buffer, so requests arriving side by side don't mix. The method
        // returns without an answer until the head and the whole body are in.
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buf.left(end);
        // Stays 0 for a request without the header, which is then complete at its blank line. The
        // 15 is the length of "content-length:", colon included.
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 counts the blank line's "\r\n\r\n". With the head ending at 200 and a length of
        // 50, the buffer must hold 254 bytes.
        if (buf.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = head.split('\n').first().trimmed().split(' ');
        Seen req{first.value(0), first.value(1), head, buf.mid(end + 4, length)};
        seen << req;
        // Ends the life of buf, which refers into the map; the request was copied out above, and
        // nothing below may use buf.
        buffers_.erase(s);
        QByteArray path = req.path;
        const qsizetype q = path.indexOf('?');
        // The query is cut from the route, so an attachment with "?filename=" needs no reply of
        // its own, while seen keeps the full path.
        const QByteArray route = req.method + ' ' + (q >= 0 ? path.left(q) : path);
        // A route without a set reply gets an empty object. The status is 200 in either case, so
        // the outcomes in these tests hang on the bodies alone.
        const QByteArray body = replies.count(route) ? replies[route] : QByteArray("{}");
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

HelpDeskSettings settingsFor(const QString& base)
{
    HelpDeskSettings s;
    s.apiBase = base;
    s.uploadBase = base;
    s.accessToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    return s;
}

// Runs the upload against the fake desk until its outcome; -1 when none came.
int runUpload(GrooveHQReporter& reporter, const QStringList& files, const QString& system, QList<int>* stages = nullptr)
{
    // Atomic because the handlers write from the reporter's thread while this one polls.
    std::atomic<int> outcome{-1};
    std::atomic<int> uploading{0}, submitted{0};
    HelpDeskUpload::run(reporter, *BugReportAssembly::ticketDocument(QStringLiteral("a@b.c"), QStringLiteral("6.0.0.  it broke")),
                        files, system,
                        {[&](HelpDeskUpload::Stage st) { (st == HelpDeskUpload::Stage::UploadingLogs ? uploading : submitted)++; },
                         [&](bool delivered) { outcome = delivered ? 1 : 0; }});
    QElapsedTimer t;
    t.start();
    // Pumping events is what lets the fake desk accept and answer; a plain sleep here would stall
    // the upload. After 20 seconds the wait ends and the outcome is still -1.
    while (outcome < 0 && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Read once the outcome is in, so the counts hold the stages reported before it.
    if (stages)
        *stages = {uploading.load(), submitted.load()};
    return outcome;
}

} // namespace

TEST(GrooveHQReporter, AReportGoesAsTicketMessagesFilesAndSystemDescriptionWithTheBearerAndNoCookie)
{
    FakeHelpDesk desk;
    desk.replies["POST /v1/tickets"] = R"({"ticket": {"id": 4711}})";
    // Two messages, so that using the last one would show as m-10 in the attachment paths.
    desk.replies["GET /v1/tickets/4711/messages"] = R"({"messages": [{"id": "m-9"}, {"id": "m-10"}]})";
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("console.log")), empty = dir.filePath(QStringLiteral("empty.log"));
    {
        // The inner block closes both files before the upload starts, so their contents are on
        // disk when the reporter reads them.
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("line one\n");
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    GrooveHQReporter reporter(settingsFor(desk.base()));
    QList<int> stages;
    ASSERT_EQ(runUpload(reporter, {log, empty, dir.filePath(QStringLiteral("gone.log"))}, QStringLiteral("cpu\rram\r"), &stages), 1);
    EXPECT_EQ(stages, (QList<int>{1, 1}));

    // The ticket, its message list, the files together in one post, and the system description.
    ASSERT_EQ(desk.seen.size(), 4);
    EXPECT_EQ(desk.seen[0].method + ' ' + desk.seen[0].path, "POST /v1/tickets");
    const QJsonObject ticket = QJsonDocument::fromJson(desk.seen[0].body).object();
    EXPECT_EQ(ticket.value("to").toString(), "a@b.c");
    EXPECT_EQ(ticket.value("email").toString(), "a@b.c");
    EXPECT_EQ(ticket.value("subject").toString(), "Manual Bug Report");
    EXPECT_EQ(ticket.value("body").toString(), "6.0.0.  it broke");
    // A numeric identifier goes into the path in decimal; the first message is the one used.
    EXPECT_EQ(desk.seen[1].method + ' ' + desk.seen[1].path, "GET /v1/tickets/4711/messages");
    EXPECT_EQ(desk.seen[2].path, "/messages/m-9/attachments");
    EXPECT_EQ(desk.seen[3].path, "/messages/m-9/attachments?filename=system_profile.txt");
    // The carriage returns arrive untouched: the text is sent as it is, with no line ending
    // conversion.
    EXPECT_EQ(desk.seen[3].body, "cpu\rram\r");
    for (const FakeHelpDesk::Seen& s : desk.seen) {
        EXPECT_TRUE(s.headers.contains("Authorization: Bearer 0123456789abcdef")) << s.path.constData();
        EXPECT_FALSE(s.headers.toLower().contains("cookie:")) << s.path.constData();
    }
    // The empty and the missing file are left out of the parts.
    const QByteArray& parts = desk.seen[2].body;
    // A part's content is followed by its own line break, hence "\r\n" after the newline that
    // belongs to the file.
    EXPECT_TRUE(parts.contains("Content-Disposition: form-data; filename=console.log\r\n\r\nline one\n\r\n"));
    EXPECT_EQ(parts.count("Content-Disposition"), 1);
    EXPECT_TRUE(desk.seen[2].headers.contains("Content-Type: multipart/form-data; boundary="));
}

TEST(GrooveHQReporter, RepliesDecideTheOutcome)
{
    struct Row {
        const char* ticketReply;
        const char* messagesReply;
        int outcome;       // 0 failed, 1 delivered
        int requests;      // how many reached the desk
    } rows[] = {
        {"{}", "", 0, 1},                                                  // no ticket object
        {R"({"ticket": {"name": "x"}})", "", 0, 1},                         // a ticket without id
        {R"({"ticket": 7})", "", 0, 1},                                     // a ticket that is no object
        {"not json", "", 0, 1},
        {R"({"ticket": {"id": "t1"}})", R"({"messages": []})", 1, 2},      // no message: no attachments
        {R"({"ticket": {"id": "t1"}})", R"({"messages": [3]})", 1, 2},
        {R"({"ticket": {"id": "t1"}})", "[]", 1, 2},
        {R"({"ticket": {"id": "../../x"}})", "", 0, 1},                    // an id that would move the path
        {R"({"ticket": {"id": "t1/../x"}})", "", 0, 1},
        {R"({"ticket": {"id": "t%2F1"}})", "", 0, 1},
        {R"({"ticket": {"id": 42}})", R"({"messages": []})", 1, 2},        // asks ".../tickets/42/messages"
    };
    for (const Row& row : rows) {
        // A new desk for each row, so the request count starts at zero.
        FakeHelpDesk desk;
        desk.replies["POST /v1/tickets"] = row.ticketReply;
        // Both identifiers get the row's reply; the path check below tells which one was asked
        // for.
        desk.replies["GET /v1/tickets/t1/messages"] = row.messagesReply;
        desk.replies["GET /v1/tickets/42/messages"] = row.messagesReply;
        GrooveHQReporter reporter(settingsFor(desk.base()));
        EXPECT_EQ(runUpload(reporter, {}, QStringLiteral("sys")), row.outcome) << row.ticketReply << " " << row.messagesReply;
        // Tells a refusal before the second request from one after it: an identifier such as
        // "t1/../x" must stop the upload at one request.
        EXPECT_EQ(desk.seen.size(), row.requests) << row.ticketReply << " " << row.messagesReply;
        if (row.requests == 2) {
            const QByteArray want = QByteArray(row.ticketReply).contains("42") ? "/v1/tickets/42/messages" : "/v1/tickets/t1/messages";
            // value(1) gives an empty entry when the request is absent, so the check fails without
            // reading past the list.
            EXPECT_EQ(desk.seen.value(1).path, want) << row.ticketReply;
        }
    }
}

TEST(GrooveHQReporter, TheTokenTravelsOnlyOverHttpsOrToLoopback)
{
    for (const char* base : {"https://desk.example", "http://127.0.0.1:8080", "http://localhost", "http://[::1]:9"})
        EXPECT_TRUE(HelpDeskSettings::mayCarryToken(QString::fromLatin1(base))) << base;
    for (const char* base : {"http://desk.example", "ftp://127.0.0.1", "", "https://", "file:///tmp/x"})
        EXPECT_FALSE(HelpDeskSettings::mayCarryToken(QString::fromLatin1(base))) << base;

    // Not configured or plain http elsewhere: nothing is sent and the report fails.
    GrooveHQReporter reporter(settingsFor(QStringLiteral("http://desk.example")));
    // 0 and not -1: the outcome handler must still be called when nothing can be sent, or a caller
    // would wait for ever.
    EXPECT_EQ(runUpload(reporter, {}, {}), 0);
    GrooveHQReporter none(HelpDeskSettings{});
    EXPECT_EQ(runUpload(none, {}, {}), 0);
}

TEST(GrooveHQReporter, PartsAndIdentifiers)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // Both paths are skipped, which leaves the closing line alone.
    EXPECT_EQ(GrooveHQReporter::multipartBody({missing, QString()}, QStringLiteral("B")), "--B--\r\n");
    // A whole number held as a double must come out without a decimal point or exponent, as it
    // becomes part of a path.
    EXPECT_EQ(GrooveHQReporter::idText(QVariant(4711.0)), "4711");
    EXPECT_EQ(GrooveHQReporter::idText(QVariant(qint64(12))), "12");
    EXPECT_TRUE(GrooveHQReporter::idText(QVariant(8.8e42)).endsWith("e+42"));   // past 64 bits
    EXPECT_EQ(GrooveHQReporter::idText(QVariant(QStringLiteral("abc"))), "abc");
}

TEST(BugReportAssembly, CrashRecordsAreTheNewestThreeOfOurOwnAfterTheLastSentDate)
{
    QTemporaryDir dir;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const char* names[] = {"crash-1.txt", "hang-2-1.txt", "crash-3.txt", "crash-4.shown.txt", "crash-5.txt", "notes.txt", ".crash-6.txt"};
    int i = 0;
    for (const char* n : names) {
        QFile f(dir.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("crash: x\n");
        f.flush();
        // The flush above matters: text still buffered would be written on closing and replace
        // this time with the present. Files are a minute apart, so crash-3.txt gets base+120 and
        // crash-4.shown.txt base+180, on either side of the cutoff of 150 used below.
        f.setFileTime(base.addSecs(60 * i++), QFileDevice::FileModificationTime);
    }
    QStringList got;
    QStringList after;
    for (const QString& p : BugReportAssembly::crashReports(dir.path(), base.addSecs(150)))
        after << QFileInfo(p).fileName();
    EXPECT_EQ(after, (QStringList{"crash-4.shown.txt", "crash-5.txt"}));
    for (const QString& p : BugReportAssembly::crashReports(dir.path(), std::nullopt))
        got << QFileInfo(p).fileName();
    // notes.txt and .crash-6.txt have the two latest times, so they would head the result if names
    // weren't filtered. The three kept run from oldest to newest.
    EXPECT_EQ(got, (QStringList{"crash-3.txt", "crash-4.shown.txt", "crash-5.txt"}));
    EXPECT_TRUE(BugReportAssembly::crashReports(dir.filePath(QStringLiteral("none")), std::nullopt).isEmpty());
    EXPECT_EQ(BugReportAssembly::lastConsoleLogs({"a", "b", "c", "d", "e"}), (QStringList{"c", "d", "e"}));
    EXPECT_EQ(BugReportAssembly::lastConsoleLogs({"a"}), (QStringList{"a"}));
}

TEST(BugReportAssembly, TheProjectTravelsAsGzipUnderItsOwnStem)
{
    const QByteArray project(100'000, 'p');
    const QByteArray z = BugReportAssembly::gzip(project);
    // A gzip stream spends 10 bytes on its header and 8 on its trailer, so anything useful is
    // longer than 18.
    ASSERT_GT(z.size(), 18);
    EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x8b);
    // Ten bytes more than needed, so output that is too long shows in the comparison.
    QByteArray back(project.size() + 10, 0);
    z_stream s{};
    // 15 is the largest window, and adding 16 makes zlib accept a gzip wrapper only. The zeroed
    // stream selects zlib's own allocators.
    ASSERT_EQ(inflateInit2(&s, 15 + 16), Z_OK);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.constData()));
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = reinterpret_cast<Bytef*>(back.data());
    s.avail_out = static_cast<uInt>(back.size());
    // Z_STREAM_END also means that the trailer's checksum and length matched.
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    back.truncate(static_cast<qsizetype>(s.total_out));
    inflateEnd(&s);
    EXPECT_EQ(back, project);

    QTemporaryDir dir;
    for (const auto& [stem, file] : std::vector<std::pair<QString, QString>>{
             {"My Show", "My Show.mirx6.zip"}, {"..", "project.mirx6.zip"}, {"a/b", "a_b.mirx6.zip"}}) {
        const QString path = BugReportAssembly::writeProjectArchive(z, dir.path(), stem);
        // A stem can't lead out of the folder: ".." gives way to "project" and the slash in "a/b"
        // becomes "_".
        EXPECT_EQ(QFileInfo(path).fileName(), file);
        // Canonical paths, because the temporary folder may itself be reached through a link.
        EXPECT_EQ(QFileInfo(path).dir().canonicalPath(), QDir(dir.path()).canonicalPath());
    }
    // A folder that doesn't exist gives an empty path as the sign of failure.
    EXPECT_TRUE(BugReportAssembly::writeProjectArchive(z, dir.filePath(QStringLiteral("no/such")), QStringLiteral("x")).isEmpty());
}

TEST(BugReportAssembly, TicketAndSystemText)
{
    EXPECT_EQ(BugReportAssembly::reportText(QStringLiteral("6.0.0"), QStringLiteral("hi")), "6.0.0.  hi");
    const auto empty = BugReportAssembly::ticketDocument(QString(), QStringLiteral("x"));
    ASSERT_TRUE(empty);
    // A missing address is no error: the document is still made, with "to" empty and "email"
    // present.
    EXPECT_EQ(QJsonDocument::fromJson(*empty).object().value("to").toString(), QString());
    EXPECT_TRUE(QJsonDocument::fromJson(*empty).object().contains("email"));
    QString bad = QStringLiteral("x");
    // Half of a surrogate pair has no valid UTF-8 form, so no document is made.
    bad.append(QChar(0xD800));
    EXPECT_FALSE(BugReportAssembly::ticketDocument(QStringLiteral("a"), bad));
    const QString sys = BugReportAssembly::systemDescription();
    EXPECT_TRUE(sys.contains(QStringLiteral("Kernel: ")));
    EXPECT_FALSE(sys.contains(QLatin1Char('\n')));
}
