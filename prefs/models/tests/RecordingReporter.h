#pragma once
// A help desk for tests: every request is kept and answered at once, on the caller's thread, with
// the replies set here (by default ticket 5 with message "m1"). Its settings name a desk, so a
// report goes to it; nothing leaves the process.
#include "prefs/models/GrooveHQReporter.h"

class RecordingReporter final : public GrooveHQReporter {
public:
    struct Call {
        QString op;          // "ticket", "messages", "files", "text"
        QByteArray data;     // the ticket document or the text
        QStringList files;   // what attachFiles got
        QString name;        // the text's file name, or the identifier asked for
    };

    explicit RecordingReporter(HelpDeskSettings settings = desk()) : GrooveHQReporter(std::move(settings)) {}

    static HelpDeskSettings desk()
    {
        HelpDeskSettings s;
        s.apiBase = s.uploadBase = QStringLiteral("https://desk.example");
        s.accessToken = QString(64, QLatin1Char('a'));
        return s;
    }

    QByteArray ticketReply = R"({"ticket": {"id": 5}})";
    QByteArray messagesReply = R"({"messages": [{"id": "m1"}]})";
    QList<Call> calls;

    QStringList ops() const
    {
        QStringList out;
        for (const Call& c : calls)
            out << c.op;
        return out;
    }

    void createNewTicketWithJSONData(const QByteArray& data, Completion completion) override
    {
        calls << Call{QStringLiteral("ticket"), data, {}, {}};
        completion(200, {}, ticketReply);
    }
    void getMsgIDForTicketID(const QVariant& ticketID, Completion completion) override
    {
        calls << Call{QStringLiteral("messages"), {}, {}, idText(ticketID)};
        completion(200, {}, messagesReply);
    }
    void attachString(const QString& text, const QVariant&, const QString& filename, Completion completion) override
    {
        calls << Call{QStringLiteral("text"), text.toUtf8(), {}, filename};
        completion(200, {}, QByteArray("{}"));
    }
    void attachFiles(const QStringList& paths, const QVariant&, Completion completion) override
    {
        calls << Call{QStringLiteral("files"), {}, paths, {}};
        completion(200, {}, QByteArray("{}"));
    }
};
