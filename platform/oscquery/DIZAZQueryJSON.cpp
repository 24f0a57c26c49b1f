/*
 * Rejects a peer's JSON by size, then by nesting in a flat scan, and hands it to Qt only when both
 * pass.
 */
#include "platform/oscquery/DIZAZQueryJSON.h"

#include <QJsonDocument>
#include <QJsonParseError>

int DIZAZQueryJSONNestingDepth(QByteArrayView bytes, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // Skipping the escaped character keeps `\"` from ending the string, which would make
            // brackets inside it count as nesting.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) {
                deepest = depth;
                // With a limit of 64, the 65th open level returns 65 at once and fails the
                // caller's `>` test; 64 levels pass.
                if (deepest > limit)
                    return deepest;
            }
        } else if (c == '}' || c == ']') {
            // Stray closers stop at 0; a negative depth would hide as many later openers.
            if (depth > 0)
                --depth;
        }
    }
    return deepest;
}

std::optional<QJsonObject> DIZAZQueryParseJSONObject(QByteArrayView bytes, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QJsonObject> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() > kDIZAZQueryMaxJSONBytes)
        return fail(QStringLiteral("reply too long"));
    if (DIZAZQueryJSONNestingDepth(bytes) > kDIZAZQueryMaxJSONDepth)
        return fail(QStringLiteral("reply nested too deep"));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &pe);
    if (pe.error != QJsonParseError::NoError)
        return fail(pe.errorString());
    if (!doc.isObject())
        return fail(QStringLiteral("reply is not a JSON object"));
    return doc.object();
}
