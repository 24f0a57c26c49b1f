/*
 * Rebuilds a snapshot value by value: convert() picks a branch by type, convertMap() handles
 * dictionaries, and the two call each other until a plain value is reached. The renumbering
 * happens in convertMap(), on the "src" entry of whichever dictionary holds one. An existing "tvn"
 * is not looked at, so a snapshot must pass through once only: a second pass would raise its
 * channels again.
 */
#include "project/templates/windows/TemplateOldMidiConversion.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QRegularExpression>
#include <QStringList>

QVariantMap TemplateOldMidiConversion::convertTemplate(const QVariantMap& snapshot)
{
    QVariantMap out = convertMap(snapshot);
    out.insert(QStringLiteral("tvn"), 1);
    return out;
}

QVariantMap TemplateOldMidiConversion::convertMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant v = convert(it.value());
        // An invalid value is left out along with its key, and lists drop such elements in the
        // same way.
        if (v.isValid())
            out.insert(it.key(), v);
    }
    const QVariant src = out.value(QStringLiteral("src"));
    if (src.typeId() != QMetaType::QString)
        return out;
    const QString path = src.toString();
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        parts.prepend(QStringLiteral("/"));
    // "/MIDI/Channel 0/Note" splits into "/", "MIDI", "Channel 0" and "Note", so the leading slash
    // counts as a part. "/MIDI/Channel 0" has three parts and stays as it is.
    if (parts.size() <= 3 || parts[1].compare(QLatin1String("MIDI"), Qt::CaseInsensitive) != 0)
        return out;
    static const QRegularExpression channel(QStringLiteral("[^0-9]*([0-9]+)[^0-9]*"));
    QRegularExpressionMatchIterator matches = channel.globalMatch(parts[2]);
    QList<QRegularExpressionMatch> found;
    while (matches.hasNext())
        found.append(matches.next());
    // The channel part must hold exactly one number. "Ch 1 of 2" matches twice and stays
    // unchanged, as does a part without digits.
    if (found.size() != 1)
        return out;
    const QRegularExpressionMatch& m = found.first();
    bool ok = false;
    const qlonglong number = m.captured(1).toLongLong(&ok);
    if (!ok)
        return out;
    // Only the digits are replaced: "Channel 0" becomes "Channel 1".
    parts[2] = parts[2].left(m.capturedStart(1)) + QString::number(number + 1) + parts[2].mid(m.capturedEnd(1));
    QString rebuilt;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i] == QLatin1String("/")) {
            rebuilt = QStringLiteral("/");
            continue;
        }
        if (!rebuilt.isEmpty() && !rebuilt.endsWith(QLatin1Char('/')))
            rebuilt += QLatin1Char('/');
        rebuilt += parts[i];
    }
    const QString sanitised = stringBySanitizingForOSCPath(rebuilt);
    if (!sanitised.isNull())
        out.insert(QStringLiteral("src"), sanitised);
    return out;
}

QVariant TemplateOldMidiConversion::convert(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& v : value.toList()) {
            const QVariant c = convert(v);
            if (c.isValid())
                out.append(c);
        }
        return out;
    }
    case QMetaType::QVariantMap:
        return convertMap(value.toMap());
    case QMetaType::QByteArray: {
        PLError error;
        const QVariant inner = PLKeyedArchive::unarchiveObjectWithData(value.toByteArray(), &error);
        // Bytes that do not unarchive are kept untouched, and so is an archive that cannot be
        // written again.
        if (!inner.isValid())
            return value;
        const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(convert(inner));
        return again.isEmpty() ? value : QVariant(again);
    }
    default:
        return value;
    }
}
