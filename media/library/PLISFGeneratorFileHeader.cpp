/*
 * Turns the first comment of a shader's text into metadata, and that metadata into the lines shown
 * to the user. Both steps keep no state, and the second accepts an empty map from a header that
 * could not be read.
 */
#include "media/library/PLISFGeneratorFileHeader.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QVariantMap PLISFGeneratorFileHeader::metadataForISFText(const QByteArray& text8)
{
    const QString text = QString::fromUtf8(text8);
    const qsizetype open = text.indexOf(QLatin1String("/*"));
    const qsizetype close = text.indexOf(QLatin1String("*/"));
    // A "*/" before the comment's opening closes nothing: no header.
    if (open < 0 || close < 0 || close < open + 2)
        return {};
    const QString json = text.mid(open + 2, close - open - 2);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        PLLog("\t\terr: couldn't make jsonObject in %s, string was %s", __func__, PLLogBounded(json).constData());
        return {};
    }
    if (!doc.isObject()) {
        PLLog("\t\terr: jsonObject was wrong class, %s", __func__);
        return {};
    }
    const QJsonObject header = doc.object();
    QVariantMap metadata;
    QStringList categories;
    const QJsonValue cats = header.value(QLatin1String("CATEGORIES"));
    // Entries that are not strings are dropped: ["Color", 3] gives just "Color". A value that is
    // no array gives an empty list.
    if (cats.isArray())
        for (const QJsonValue& v : cats.toArray())
            if (v.isString())
                categories.append(v.toString());
    metadata.insert(QStringLiteral("CATEGORIES"), categories);
    for (const char* key : {"DESCRIPTION", "CREDIT"}) {
        const QJsonValue v = header.value(QLatin1String(key));
        if (v.isString())
            metadata.insert(QLatin1String(key), v.toString());
    }
    return metadata;
}

QString PLISFGeneratorFileHeader::extendedDescriptionForISFMetadata(const QVariantMap& metadata)
{
    QString text;
    const QString description = metadata.value(QStringLiteral("DESCRIPTION")).toString();
    // An empty description stays in the metadata but gets no line here; toString() on a missing
    // key is empty too.
    if (!description.isEmpty())
        text += QStringLiteral("Description: %1\n").arg(description);
    const QString credit = metadata.value(QStringLiteral("CREDIT")).toString();
    if (!credit.isEmpty())
        text += QStringLiteral("Credit: %1\n").arg(credit);
    const QStringList categories = metadata.value(QStringLiteral("CATEGORIES")).toStringList();
    if (!categories.isEmpty()) {
        text += QStringLiteral("Categories:\n");
        for (const QString& c : categories)
            text += QStringLiteral("  %1\n").arg(c);
    }
    return text;
}
