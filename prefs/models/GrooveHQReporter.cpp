/*
 * Posts a support ticket to a web help desk and attaches log files and a system description to its
 * first message. Settings come from an INI file, and the access token can be replaced later under
 * a lock. Each request that passes its argument checks goes through send, which refuses to put the
 * token on an unencrypted link and does the network work on one worker thread, where the
 * completion also runs. HelpDeskUpload::run chains these calls: create the ticket, look up its
 * first message, send the files, then the description, each step starting in the completion of the
 * one before.
 */
#include "prefs/models/GrooveHQReporter.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace {

// Tickets are small and attachments a few logs and one project: a stalled server never holds a
// reply open for good.
constexpr int kTransferTimeoutMs = 60'000;

// Dashed upper-case hex without braces, so the text can stand unquoted as a multipart boundary or
// serve as a file name.
QString uuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The whole address made as the query-allowed character set makes it.
QUrl urlFor(const QString& text)
{
    // "%" is not in the kept set, so text must arrive unescaped: "a b#1" becomes "a%20b%231", but
    // an already escaped "%20" would turn into "%2520". Encoding "#" keeps it from starting a
    // fragment and cutting the rest off the request.
    return QUrl::fromEncoded(QUrl::toPercentEncoding(text, "!$&'()*+,/:;=?@"), QUrl::StrictMode);
}

} // namespace

// ---------------------------------------------------------------- settings

HelpDeskSettings HelpDeskSettings::fromFile(const QString& path)
{
    HelpDeskSettings s;
    // A missing file is no error: the caller gets default-constructed settings.
    if (!QFileInfo::exists(path))
        return s;
    QSettings file(path, QSettings::IniFormat);
    // An absent key reads as an empty string. A value with a comma must be quoted in the file,
    // since QSettings reads an unquoted one as a list, which toString turns into nothing. Trimming
    // keeps stray spaces out of the addresses and the Authorization header.
    s.apiBase = file.value(QStringLiteral("apiBase")).toString().trimmed();
    s.uploadBase = file.value(QStringLiteral("uploadBase")).toString().trimmed();
    s.accessToken = file.value(QStringLiteral("accessToken")).toString().trimmed();
    s.supportAddress = file.value(QStringLiteral("supportAddress")).toString().trimmed();
    s.privacyPolicyURL = file.value(QStringLiteral("privacyPolicyURL")).toString().trimmed();
    return s;
}

// The user's file replaces the installed one as a whole; keys are not merged. A user file holding
// just accessToken therefore leaves apiBase empty, and hasEndpoint then answers false.
HelpDeskSettings HelpDeskSettings::load()
{
    const QString name = QStringLiteral("HelpDesk.ini");
    const QString user = PLSupportFolder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(user))
        return fromFile(user);
    return fromFile(PLInstalledSupportFolder() + QLatin1Char('/') + name);
}

// True for https to any named host, and for plain http only when it stays on this machine. Text
// without a scheme, such as "desk/api", parses as a bare path with no host and is refused.
bool HelpDeskSettings::mayCarryToken(const QString& base)
{
    const QUrl url(base);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // QHostAddress parses numeric addresses and looks nothing up, so a host name gives a null
    // address and is refused; that is why "localhost" is compared as text above.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// ---------------------------------------------------------------- the client's thread

class GrooveHQReporter::Worker {
public:
    Worker()
    {
        thread_.setObjectName(QStringLiteral("HelpDesk"));
        // Created without a parent, because moveToThread refuses an object that has one. Work
        // posted to this object runs in the thread's event loop.
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
    }
    ~Worker()
    {
        // Replies still open go with their managers, children of the context; their completions
        // are never called.
        context_->deleteLater();
        // The wait is needed because destroying a QThread that still runs aborts the program. A
        // thread can't wait for itself, so the reporter must not be destroyed from inside a
        // completion, which runs on this very thread.
        thread_.quit();
        thread_.wait();
    }
    QObject* context() const { return context_; }

private:
    QThread thread_;
    QObject* context_;
};

// The token is copied from settings_, not from the parameter, which has been moved from by then;
// settings_ must therefore stay declared before accessToken_.
GrooveHQReporter::GrooveHQReporter(HelpDeskSettings settings)
    : settings_(std::move(settings)), accessToken_(settings_.accessToken), worker_(std::make_unique<Worker>())
{
}

// Defined below Worker, whose full type is needed to destroy it; this joins the worker thread.
GrooveHQReporter::~GrooveHQReporter() = default;

GrooveHQReporter& GrooveHQReporter::mainReporter()
{
    // Settings are read once, at the first call, so later edits to the file have no effect on this
    // reporter. Initialising a local static is thread-safe, so simultaneous first calls still
    // build one.
    static auto* reporter = new GrooveHQReporter(HelpDeskSettings::load());   // never destroyed
    return *reporter;
}

bool GrooveHQReporter::hasEndpoint() const
{
    // Looks at apiBase alone; uploadBase is checked by send when an attachment goes out.
    return HelpDeskSettings::mayCarryToken(settings_.apiBase) && !accessToken().isEmpty();
}

void GrooveHQReporter::setAccessToken(const QString& token)
{
    // The lock is needed because send may read the token on the worker thread, when one request
    // starts from another's completion, while another thread sets it here.
    std::lock_guard g(lock_);
    accessToken_ = token;
}

QString GrooveHQReporter::accessToken() const
{
    std::lock_guard g(lock_);
    return accessToken_;
}

// Turns an identifier into the text used in request paths. Numbers from JSON arrive as doubles:
// 1234567.0 is finite, in range and whole, so it gives "1234567".
QString GrooveHQReporter::idText(const QVariant& id)
{
    switch (id.typeId()) {
    case QMetaType::Double: {
        const double d = id.toDouble();
        // Whole numbers in decimal; beyond 64 bits (no desk's identifier) the cast is undefined.
        if (std::isfinite(d) && std::abs(d) < 9.2e18 && d == std::trunc(d))
            return QString::number(static_cast<qint64>(d));
        // Fractions and values too large for the cast: 12.5 gives "12.5", 1e19 gives "1e+19".
        return QString::number(d, 'g', 17);
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(id.toLongLong());
    default:
        return id.toString();
    }
}

// Builds the whole body in memory. With boundary B and a file a.log holding "hi" it is "--B", the
// disposition line, a blank line, "hi" and "--B--", each ended by CRLF. Files that are missing,
// unreadable or empty are skipped silently; if none is left, just the closing line remains.
QByteArray GrooveHQReporter::multipartBody(const QStringList& paths, const QString& boundary)
{
    QByteArray body;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        if (bytes.isEmpty())
            continue;
        body += QStringLiteral("--%1\r\n").arg(boundary).toUtf8();
        body += QStringLiteral("Content-Disposition: form-data; filename=%1\r\n\r\n").arg(QFileInfo(path).fileName()).toUtf8();
        body += bytes;
        body += "\r\n";
    }
    body += QStringLiteral("--%1--\r\n").arg(boundary).toUtf8();
    return body;
}

void GrooveHQReporter::createNewTicketWithJSONData(const QByteArray& data, Completion completion)
{
    // With nothing to send, the completion runs at once on the caller's thread, before this method
    // returns, and gets no status, no error and no body. The other request methods treat their
    // missing arguments the same way, so callers must be ready for both threads.
    if (data.isEmpty()) {
        completion(std::nullopt, {}, std::nullopt);
        return;
    }
    send({QStringLiteral("POST"), settings_.apiBase + QStringLiteral("/v1/tickets"), QStringLiteral("application/json"), data},
         std::move(completion));
}

void GrooveHQReporter::getMsgIDForTicketID(const QVariant& ticketID, Completion completion)
{
    if (!ticketID.isValid() || ticketID.isNull()) {
        completion(std::nullopt, {}, std::nullopt);
        return;
    }
    // An empty content type makes send leave out the content headers.
    send({QStringLiteral("GET"), settings_.apiBase + QStringLiteral("/v1/tickets/%1/messages").arg(idText(ticketID)), {}, {}},
         std::move(completion));
}

void GrooveHQReporter::attachString(const QString& text, const QVariant& messageID, const QString& filename,
                                    Completion completion)
{
    if (text.isEmpty() || !messageID.isValid() || messageID.isNull()) {
        completion(std::nullopt, {}, std::nullopt);
        return;
    }
    // ".txt" is added to either name below: "system_profile" is stored as "system_profile.txt".
    const QString name = filename.isEmpty() ? uuidString() : filename;
    send({QStringLiteral("POST"),
          settings_.uploadBase + QStringLiteral("/messages/%1/attachments?filename=%2.txt").arg(idText(messageID), name),
          QStringLiteral("text/plain"), text.toUtf8()},
         std::move(completion));
}

void GrooveHQReporter::attachFiles(const QStringList& paths, const QVariant& messageID, Completion completion)
{
    if (paths.isEmpty() || !messageID.isValid() || messageID.isNull()) {
        completion(std::nullopt, {}, std::nullopt);
        return;
    }
    // The same boundary must go into the header and the body, or the server can't split the parts.
    // The files are read here, on the calling thread, before send is reached.
    const QString boundary = uuidString();
    send({QStringLiteral("POST"), settings_.uploadBase + QStringLiteral("/messages/%1/attachments").arg(idText(messageID)),
          QStringLiteral("multipart/form-data; boundary=%1").arg(boundary), multipartBody(paths, boundary)},
         std::move(completion));
}

void GrooveHQReporter::send(Request request, Completion completion)
{
    // The check below is made on the final encoded address with path and query removed, so it
    // covers both bases, whichever method built the request.
    const QUrl url = urlFor(request.url);
    // The bearer token never crosses a network in the clear.
    if (!url.isValid() || !HelpDeskSettings::mayCarryToken(url.toString(QUrl::RemovePath | QUrl::RemoveQuery))) {
        // Refusals go through the worker too, so the completion runs on the same thread as for a
        // real reply. When send is called from that thread, invokeMethod calls directly and the
        // completion runs before send returns.
        QMetaObject::invokeMethod(worker_->context(), [completion = std::move(completion)] {
            completion(std::nullopt, QStringLiteral("the help desk's address is not an https address: nothing was sent"),
                       std::nullopt);
        });
        return;
    }
    // Read once per request: a token set later applies to later requests only.
    const QByteArray token = accessToken().toUtf8();
    QObject* context = worker_->context();
    // A network manager must be used in the thread it belongs to, so it is created inside this
    // call. Everything is captured by value because send may return before it runs.
    QMetaObject::invokeMethod(context, [context, url, token, request = std::move(request),
                                        completion = std::move(completion)]() mutable {
        // A session of its own for every request, as the service expects nothing to carry over.
        auto* manager = new QNetworkAccessManager(context);
        QNetworkRequest r(url);
        r.setRawHeader("Authorization", "Bearer " + token);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // A redirect would carry the token to a host nobody chose.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Counts time without progress, not total time, so a slow but moving upload isn't cut off.
        // On expiry the reply is aborted and still emits finished, so the completion is called.
        r.setTransferTimeout(kTransferTimeoutMs);
        if (!request.contentType.isEmpty()) {
            r.setRawHeader("Content-Type", request.contentType.toUtf8());
            r.setRawHeader("Content-Length", QByteArray::number(static_cast<qlonglong>(request.body.size())));
        }
        QNetworkReply* reply = request.method == QLatin1String("GET") ? manager->get(r) : manager->post(r, request.body);
        // Runs for failures as well as successes. With the manager as context object, the
        // connection goes away with it.
        QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, completion = std::move(completion)] {
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Stays empty when no HTTP response came, as after a failed lookup or a timeout; the
            // body is then empty too and only the error text says why. A 404 gives all three:
            // status, error text and the server's body.
            std::optional<int> status;
            if (code.isValid())
                status = code.toInt();
            const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
            std::optional<QByteArray> body;
            if (status)
                body = reply->readAll();
            // Deferred, since the reply is still emitting its signal here and deleting it directly
            // would destroy the sender. What the completion needs has already been copied out.
            reply->deleteLater();
            manager->deleteLater();
            completion(status, error, std::move(body));
        });
    });
}

// ---------------------------------------------------------------- the upload

namespace {

// What a reply holds where an object is looked for; anything else reads as an object lacking it.
QJsonObject objectOf(const QJsonValue& v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QString bodyText(const std::optional<QByteArray>& body)
{
    return body ? QString::fromUtf8(*body) : QStringLiteral("(null)");
}

std::optional<QJsonValue> parse(const std::optional<QByteArray>& body, QString* error)
{
    // No response and an empty response count alike. The error text is written only when nothing
    // is returned.
    if (!body || body->isEmpty()) {
        *error = QStringLiteral("no data");
        return std::nullopt;
    }
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(*body, &e);
    if (e.error != QJsonParseError::NoError) {
        *error = e.errorString();
        return std::nullopt;
    }
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

QString describe(const QJsonValue& v)
{
    // QJsonDocument can hold only an object or an array at its top, so plain values go through
    // QVariant instead.
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

// A usable identifier: a number or a short word of letters, digits, "_" and "-". It goes into
// request paths, so a reply's "../../x" must not choose another path on the desk.
std::optional<QVariant> idOf(const QJsonObject& o)
{
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (id.isDouble() && std::isfinite(id.toDouble()))
        return QVariant(id.toDouble());
    if (!id.isString())
        return std::nullopt;
    const QString text = id.toString();
    if (text.isEmpty() || text.size() > 128)
        return std::nullopt;
    // isDigit also accepts digits of other scripts, so the test against 127 is what keeps the text
    // ASCII. "ab-12" passes; "../x" fails at its first dot.
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-') || c.unicode() > 127)
            return std::nullopt;
    return QVariant(text);
}

} // namespace

// {"ticket":{"id":42}} gives the id 42 and an empty log line; on failure there is a log line and
// no id. The HTTP status isn't consulted: an error reply is recognised by having no usable ticket
// id.
HelpDeskUpload::Parsed HelpDeskUpload::ticketID(const std::optional<QByteArray>& body)
{
    const char* op = "createNewTicketWithJSONData";
    QString error;
    const std::optional<QJsonValue> reply = parse(body, &error);
    if (!reply)
        return {std::nullopt, QStringLiteral("ERR (%1): unable to parse ticket reply from server in %2 (%3)")
                                  .arg(error, QLatin1String(op), bodyText(body))};
    const QJsonObject root = objectOf(*reply);
    if (!root.contains(QStringLiteral("ticket")))
        return {std::nullopt, QStringLiteral("ERR: no ticket object found in reply from server in %1 (%2)")
                                  .arg(QLatin1String(op), describe(*reply))};
    // A "ticket" that isn't an object, such as 5, reads as an empty one and ends in the missing-ID
    // message.
    std::optional<QVariant> id = idOf(objectOf(root.value(QStringLiteral("ticket"))));
    if (!id)
        return {std::nullopt, QStringLiteral("ERR: reply doesn't have ticket ID in %1!").arg(QLatin1String(op))};
    return {std::move(id), {}};
}

HelpDeskUpload::Parsed HelpDeskUpload::firstMessageID(const std::optional<QByteArray>& body)
{
    const char* op = "getMsgIDForTicketID";
    QString error;
    const std::optional<QJsonValue> reply = parse(body, &error);
    if (!reply)
        return {std::nullopt, QStringLiteral("ERR (%1): unable to parse msg reply from server in %2 (%3)")
                                  .arg(error, QLatin1String(op), bodyText(body))};
    // Without "messages" the value is undefined, which is no array, so it ends in the same message
    // as an empty list. From [{"id":7},{"id":8}] the result is 7.
    const QJsonValue messages = objectOf(*reply).value(QStringLiteral("messages"));
    if (!messages.isArray() || messages.toArray().isEmpty())
        return {std::nullopt, QStringLiteral("ERR: no msgs in ticket in %1 (%2)").arg(QLatin1String(op), describe(*reply))};
    const QJsonValue first = messages.toArray().first();
    std::optional<QVariant> id = idOf(objectOf(first));
    if (!id)
        return {std::nullopt, QStringLiteral("ERR: no msg ID in msg in %1 (%2)").arg(QLatin1String(op), describe(first))};
    return {std::move(id), {}};
}

void HelpDeskUpload::run(GrooveHQReporter& reporter, const QByteArray& ticketDocument, const QStringList& files,
                         const QString& systemDescription, Handlers handlers)
{
    // Shared because every step's completion needs the handlers after run has returned. They are
    // called on the worker thread, or on the caller's when ticketDocument is empty. The reporter
    // is held by plain pointer and must outlive the chain.
    auto h = std::make_shared<Handlers>(std::move(handlers));
    GrooveHQReporter* r = &reporter;
    reporter.createNewTicketWithJSONData(ticketDocument, [r, h, files, systemDescription](std::optional<int>, const QString& error,
                                                                                          std::optional<QByteArray> body) {
        PLLog("\t\tfinished creating ticket in %s, err is %s", "createNewTicketWithJSONData",
              error.isEmpty() ? "(null)" : qPrintable(error));
        // Transport errors are only logged; whether the body yields an id decides if the chain
        // goes on.
        const Parsed ticket = ticketID(body);
        if (!ticket.id) {
            PLLog("%s", qPrintable(ticket.logLine));
            h->outcome(false);
            return;
        }
        r->getMsgIDForTicketID(*ticket.id, [r, h, files, systemDescription](std::optional<int>, const QString& error,
                                                                          std::optional<QByteArray> body) {
            PLLog("\t\tfinished querying msg ID, err is %s in %s", error.isEmpty() ? "(null)" : qPrintable(error),
                  "getMsgIDForTicketID");
            const Parsed message = firstMessageID(body);
            if (!message.id) {
                PLLog("%s", qPrintable(message.logLine));
                // The outcome says whether a ticket was created, so it is true here although
                // nothing gets attached.
                h->outcome(true);
                return;
            }
            h->stage(Stage::UploadingLogs);
            const QVariant messageID = *message.id;
            // A failed or empty file upload doesn't stop the chain: with no files the completion
            // runs at once, and the description is still sent.
            r->attachFiles(files, messageID, [r, h, messageID, systemDescription](std::optional<int>, const QString& error,
                                                                                 std::optional<QByteArray>) {
                PLLog("\t\tfinished uploading atachments, err is %s", error.isEmpty() ? "(null)" : qPrintable(error));
                r->attachString(systemDescription, messageID, QStringLiteral("system_profile"),
                                [h](std::optional<int>, const QString& error, std::optional<QByteArray>) {
                                    PLLog("\t\tfinished uploading system description, err is %s",
                                          error.isEmpty() ? "(null)" : qPrintable(error));
                                    // Reached whether or not the attachments arrived, as their
                                    // errors are only logged. The stage is reported before the
                                    // outcome, which ends the run.
                                    h->stage(Stage::Submitted);
                                    h->outcome(true);
                                });
            });
        });
    });
}
