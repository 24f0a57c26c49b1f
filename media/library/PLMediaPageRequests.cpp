/*
 * Holds requests under a lock as plain maps and turns them into typed values on demand. Queueing
 * stores what it is given unchecked; types and ranges are checked in read(), one request at a
 * time.
 */
#include "media/library/PLMediaPageRequests.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <QVariant>

#include <cstdint>

namespace {
const QString kPaths = QStringLiteral("paths");
const QString kStartIndex = QStringLiteral("startIndex");
const QString kCopy = QStringLiteral("copy");
} // namespace

void PLMediaPageRequests::append(const QStringList& paths, qint64 startIndex, bool copy)
{
    std::lock_guard guard(lock_);
    requests_.append({{kPaths, paths}, {kStartIndex, startIndex}, {kCopy, copy}});
}

QList<QVariantMap> PLMediaPageRequests::pending() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

QList<QVariantMap> PLMediaPageRequests::takeAll()
{
    QList<QVariantMap> taken;
    // Swapping under the lock empties the queue in one step, so a request queued meanwhile lands
    // in this batch or the next.
    std::lock_guard guard(lock_);
    taken.swap(requests_);
    return taken;
}

std::optional<PLMediaPageRequests::Request> PLMediaPageRequests::read(const QVariantMap& request)
{
    Request out;
    // toList() also opens the QStringList that append() stores.
    for (const QVariant& v : request.value(kPaths).toList())
        if (v.typeId() == QMetaType::QString)
            out.paths.append(v.toString());
    if (out.paths.isEmpty())
        return std::nullopt;
    out.startIndex = PLSnapshotValue::integer(request.value(kStartIndex), 0, INT32_MAX).value_or(0);
    out.copy = PLSnapshotValue::boolean(request.value(kCopy)).value_or(false);
    return out;
}
