/*
 * Turns a drag's row numbers into compact JSON and back, in either envelope. Reading checks the
 * form, the number of entries and each entry before it sorts and drops duplicates. Writing puts
 * the rows out as given, so order and duplicates are settled only on reading.
 */
#include "platform/foundation/PLDragRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>

namespace PLDragRows {

namespace {
const QString kRowsKey = QStringLiteral("rows");
}

std::optional<QList<int>> read(const QByteArray& json, Envelope envelope, qsizetype maxRows)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray array;
    if (envelope == Envelope::Array) {
        if (!doc.isArray())
            return std::nullopt;
        array = doc.array();
    } else {
        // For a document that is not an object this looks in an empty one, so it may come before
        // the isObject check.
        const QJsonValue rows = doc.object().value(kRowsKey);
        if (!doc.isObject() || !rows.isArray())
            return std::nullopt;
        array = rows.toArray();
    }
    // Duplicates still count here: [3,3] with a limit of 1 is refused.
    if (array.size() > maxRows)
        return std::nullopt;
    QList<int> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        // 1.5 passes the range test but differs from its cast, 1, and so refuses the payload.
        const double d = v.toDouble(-1);
        // Compared as doubles first: the cast of one past INT_MAX would be undefined.
        if (!v.isDouble() || !(d >= 0 && d <= double(INT_MAX)) || d != double(int(d)))
            return std::nullopt;
        out.append(int(d));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QByteArray write(const QList<int>& rows, Envelope envelope)
{
    QJsonArray array;
    for (int row : rows)
        array.append(row);
    const QJsonDocument doc = envelope == Envelope::Array ? QJsonDocument(array) : QJsonDocument(QJsonObject{{kRowsKey, array}});
    return doc.toJson(QJsonDocument::Compact);
}

} // namespace PLDragRows
