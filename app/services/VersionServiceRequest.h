#pragma once
// One HTTPS GET to the version service: TLS verification on (the default configuration's
// authorities), redirects followed only to the same host and port over HTTPS, at most
// kMaxReplyBytes of the body read (the rest unread), one time-out for the whole exchange. A
// refusal, a TLS or HTTP error, a foreign redirect or the time-out is no data.
// Started and finished on the calling thread, which needs an event loop; it never blocks it.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

class VersionServiceRequest : public QObject {
public:
    static constexpr qint64 kMaxReplyBytes = 1024;

    struct Result {
        bool data = false;      // a non-empty body came back
        QByteArray body;        // at most kMaxReplyBytes
        bool cut = false;       // the body went on past kMaxReplyBytes
        bool timedOut = false;
        QString failure;        // why there is no data, for the log
    };

    // Sends the request; done is called once, on this thread, unless context went first.
    static void get(const QUrl& url, int timeoutMs, QObject* context, std::function<void(const Result&)> done);

    ~VersionServiceRequest() override;

private:
    VersionServiceRequest(QObject* context, std::function<void(const Result&)> done);
    void start(const QUrl& url, int timeoutMs);
    void finished();

    std::function<void(const Result&)> done_;
    QNetworkAccessManager* network_ = nullptr;   // child of this
    QPointer<QNetworkReply> reply_;
    Result result_;
    bool foreignRedirect_ = false;
};
