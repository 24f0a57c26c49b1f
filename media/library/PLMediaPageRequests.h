#pragma once
// The content a media page was asked to take, waiting for its next load step: each request is
// the paths, the slot the first goes to and whether they are copied ("paths", "startIndex",
// "copy"), taken in the order they came.
//
// Threads: any thread queues; the page's load step takes them all at once. The lock is a leaf.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>

class PLMediaPageRequests {
public:
    struct Request {
        QStringList paths;
        qint64 startIndex = 0;
        bool copy = false;
    };
    void append(const QStringList& paths, qint64 startIndex, bool copy);
    // The pending requests, a copy.
    QList<QVariantMap> pending() const;
    QList<QVariantMap> takeAll();
    // A request's paths (strings only), slot (0 ... INT32_MAX, else 0) and copy flag; nullopt
    // when it names no path.
    static std::optional<Request> read(const QVariantMap& request);

private:
    mutable std::mutex lock_;   // requests_; a leaf
    QList<QVariantMap> requests_;
};
