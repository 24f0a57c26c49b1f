/*
 * Runs a single bounded GET as an object that lives just as long as the exchange. get() creates it
 * under the caller's context, start() wires the reply's signals and the deadline, and the end of
 * the reply, whether natural or by abort, leads to finished(). The slots record why they aborted
 * in flags that finished() reads to choose between a body and a failure text.
 */
#include "app/services/VersionServiceRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

void VersionServiceRequest::get(const QUrl& url, int timeoutMs, QObject* context, std::function<void(const Result&)> done)
{
    (new VersionServiceRequest(context, std::move(done)))->start(url, timeoutMs);
}

VersionServiceRequest::VersionServiceRequest(QObject* context, std::function<void(const Result&)> done)
    : QObject(context), done_(std::move(done))
{
}

VersionServiceRequest::~VersionServiceRequest()
{
    if (reply_)
        reply_->abort();
}

void VersionServiceRequest::start(const QUrl& url, int timeoutMs)
{
    // A manager of its own: no connection or TLS session outlives the one check.
    network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Under this policy Qt holds a redirect until redirectAllowed is emitted, which gives the slot
    // below its say.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // The extra byte reveals an overlong body: 1024 bytes leave nothing behind after the read,
    // 1025 leave one and set cut.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    const QString host = url.host();
    // The default makes an address without a port equal to one that spells out 443.
    const int port = url.port(443);
    connect(reply, &QNetworkReply::redirected, this, [this, reply, host, port](const QUrl& to) {
        // A relative target takes its scheme, host and port from the current address.
        const QUrl next = reply->url().resolved(to);
        if (next.scheme() == QLatin1String("https") && next.host().compare(host, Qt::CaseInsensitive) == 0
            && next.port(443) == port) {
            emit reply->redirectAllowed();
            return;
        }
        foreignRedirect_ = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        result_.body += reply->read(kMaxReplyBytes - result_.body.size());
        if (result_.body.size() >= kMaxReplyBytes && reply->bytesAvailable() > 0) {
            result_.cut = true;   // the rest stays unread
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &VersionServiceRequest::finished);
    // One bound for the whole exchange (Qt's own time-out restarts with every byte and is coarse).
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, this, [this, reply] {
        result_.timedOut = true;
        reply->abort();
    });
    deadline->start(timeoutMs);
}

void VersionServiceRequest::finished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    // Cleared first, so a second call returns at the check above.
    reply_ = nullptr;
    // A cut body ends in an abort, which leaves an error on the reply; cut therefore counts as
    // success despite it.
    const bool ok = !foreignRedirect_ && !result_.timedOut && (result_.cut || reply->error() == QNetworkReply::NoError);
    if (ok && !result_.cut)
        result_.body += reply->read(kMaxReplyBytes - result_.body.size());
    result_.data = ok && !result_.body.isEmpty();
    if (!result_.data) {
        result_.body.clear();
        if (foreignRedirect_)
            result_.failure = QStringLiteral("redirected away from the version service");
        else if (result_.timedOut)
            result_.failure = QStringLiteral("no reply within the time-out");
        else if (reply->error() != QNetworkReply::NoError)
            result_.failure = reply->errorString();
        else
            result_.failure = QStringLiteral("an empty reply");
    }
    // The reply may still be emitting the signal that led here, so it can't be deleted directly.
    reply->deleteLater();
    // The callback may destroy the context and this object with it, so it runs last, from locals.
    auto done = std::move(done_);
    const Result result = result_;
    deleteLater();
    if (done)
        done(result);
}
