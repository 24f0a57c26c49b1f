#pragma once
// The help desk's REST client: four requests, each one HTTP exchange whose completion runs on the
// client's own thread ("HelpDesk"), never on main. The endpoint bases and the bearer token are
// installation settings (HelpDeskSettings), never built in. The token travels only over https, or
// to a loopback host; it is never logged. Any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct HelpDeskSettings {
    QString apiBase;          // "https://host", tickets are made and read under it
    QString uploadBase;       // attachments are posted under it
    QString accessToken;      // 64 lowercase hex characters
    QString supportAddress;   // where a performer writes when the upload fails
    QString privacyPolicyURL;

    // The user's "<support>/HelpDesk.ini", else the installed one; keys as the members.
    static HelpDeskSettings load();
    static HelpDeskSettings fromFile(const QString& path);
    // Whether a base may carry the token: https, or plain http to a loopback host.
    static bool mayCarryToken(const QString& base);
};

class GrooveHQReporter {
public:
    // The HTTP status (none when no reply came), the transport error (empty for none) and the
    // reply's body (none without a reply).
    using Completion = std::function<void(std::optional<int> status, const QString& error, std::optional<QByteArray> body)>;

    explicit GrooveHQReporter(HelpDeskSettings settings);
    virtual ~GrooveHQReporter();
    // The program's client, made from HelpDeskSettings::load() at first use and shared by the
    // crash window and the bug reporter; never destroyed, as an upload may still run at exit.
    static GrooveHQReporter& mainReporter();
    GrooveHQReporter(const GrooveHQReporter&) = delete;
    GrooveHQReporter& operator=(const GrooveHQReporter&) = delete;

    void setAccessToken(const QString& token);
    QString accessToken() const;
    const HelpDeskSettings& settings() const { return settings_; }
    // Whether a report can go: an API base that may carry the token, and a token.
    bool hasEndpoint() const;

    // Each answers at once (no values) when given nothing to send, as the callers rely on.
    virtual void createNewTicketWithJSONData(const QByteArray& data, Completion completion);
    virtual void getMsgIDForTicketID(const QVariant& ticketID, Completion completion);
    virtual void attachString(const QString& text, const QVariant& messageID, const QString& filename,
                              Completion completion);
    virtual void attachFiles(const QStringList& paths, const QVariant& messageID, Completion completion);

    // An identifier as it goes into a path: numbers in decimal, strings as they are.
    static QString idText(const QVariant& id);
    // The attachments' body: unreadable and empty files are skipped; the closing line always ends it.
    static QByteArray multipartBody(const QStringList& paths, const QString& boundary);

private:
    struct Request {
        QString method, url, contentType;
        QByteArray body;
    };
    void send(Request request, Completion completion);
    class Worker;

    HelpDeskSettings settings_;
    mutable std::mutex lock_;
    QString accessToken_;
    std::unique_ptr<Worker> worker_;
};

// The report's upload: the ticket, its first message, the files, the system description.
// failed means no ticket exists; delivered that it does, whatever came of its attachments.
class HelpDeskUpload {
public:
    enum class Stage { UploadingLogs, Submitted };
    struct Handlers {
        std::function<void(Stage)> stage;          // on the reporter's thread
        std::function<void(bool delivered)> outcome;
    };
    static void run(GrooveHQReporter& reporter, const QByteArray& ticketDocument, const QStringList& files,
                    const QString& systemDescription, Handlers handlers);

    // The replies' identifiers, or none with the line the log gets.
    struct Parsed {
        std::optional<QVariant> id;
        QString logLine;
    };
    static Parsed ticketID(const std::optional<QByteArray>& body);
    static Parsed firstMessageID(const std::optional<QByteArray>& body);
};
