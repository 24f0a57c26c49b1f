/*
 * Turns an HTTP request target into a decision and, in the other direction, a path and query into
 * a target. Parsing cuts the raw bytes at "?" and "#" first and decodes the pieces afterwards, so
 * an escaped delimiter stays plain text. The path is checked before the query string is read, and
 * the first failed check ends the parse with a refusal. What passes becomes a static file, a host
 * info request or a query.
 */
#include "platform/oscquery/DIZAZQuery.h"

#include "platform/oscquery/DIZAZQueryAttributes.h"

#include <QStringList>
#include <QUrl>

namespace {

DIZAZQueryRequestTarget refused(const QString& why, int status = 404)
{
    DIZAZQueryRequestTarget t;
    t.kind = DIZAZQueryRequestTarget::Kind::Refused;
    t.refusedStatus = status;
    t.error = why;
    return t;
}

bool hasControlCharacter(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Decoded text, or a null string when the percent-encoding is not UTF-8.
QString decoded(QByteArrayView bytes)
{
    // Bytes that are not UTF-8 turn into U+FFFD, so encoding back gives other bytes: "%FF" decodes
    // to FF but returns as EF BF BD.
    const QByteArray raw = QByteArray::fromPercentEncoding(bytes.toByteArray());
    const QString s = QString::fromUtf8(raw);
    if (s.toUtf8() != raw)
        return {};
    // Null means failure to the callers, so empty text must come back as empty but not null.
    return s.isNull() ? QString(u""_qs) : s;
}

} // namespace

DIZAZQueryRequestTarget DIZAZQueryParseRequestTarget(QByteArrayView target)
{
    // Counts the bytes still encoded, query string included, before any decoding work.
    if (target.size() > kDIZAZQueryMaxTargetBytes)
        return refused(QStringLiteral("request target too long"), 414);
    if (target.isEmpty() || target.front() != '/')
        return refused(QStringLiteral("request target is not a path"));
    const qsizetype q = target.indexOf('?');
    QByteArrayView rawPath = q < 0 ? target : target.first(q);
    const qsizetype fragment = rawPath.indexOf('#');
    if (fragment >= 0)
        rawPath = rawPath.first(fragment);
    const QString path = decoded(rawPath);
    if (path.isNull() || hasControlCharacter(path))
        return refused(QStringLiteral("path is not readable text"));

    // Dot segments never reach a handler nor the file system, whatever their encoding.
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& s : segments)
        if (s == u"." || s == u"..")
            return refused(QStringLiteral("dot segment in path"));
    if (path.contains(u'\\'))
        return refused(QStringLiteral("backslash in path"));

    // Only the first segment selects static files, and any query string is then ignored.
    if (!segments.isEmpty() && segments.front() == kPLOSCQ_HTMLFolderName) {
        DIZAZQueryRequestTarget t;
        t.kind = DIZAZQueryRequestTarget::Kind::StaticFile;
        segments.removeFirst();
        t.staticFile = segments.isEmpty() ? QStringLiteral("index.html") : segments.join(u'/');
        return t;
    }

    DIZAZQueryRequestTarget t;
    t.kind = DIZAZQueryRequestTarget::Kind::Query;
    t.query.path = u'/' + segments.join(u'/');
    if (q < 0)
        return t;
    QByteArrayView rawQuery = target.sliced(q + 1);
    const qsizetype queryFragment = rawQuery.indexOf('#');
    if (queryFragment >= 0)
        rawQuery = rawQuery.first(queryFragment);
    // A bare "?" leaves params unset, just like no "?" at all.
    if (rawQuery.isEmpty())
        return t;
    QVariantMap params;
    for (const QByteArray& item : rawQuery.toByteArray().split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf('=');
        const QString key = decoded(eq < 0 ? QByteArrayView(item) : QByteArrayView(item).first(eq));
        const QString value = eq < 0 ? QString(u""_qs) : decoded(QByteArrayView(item).sliced(eq + 1));
        if (key.isNull() || value.isNull() || key.isEmpty() || hasControlCharacter(key))
            return refused(QStringLiteral("query string is not readable text"));
        // A repeated key overwrites its earlier value and counts once towards the limit.
        params.insert(key, value);
        if (params.size() > kDIZAZQueryMaxParams)
            return refused(QStringLiteral("too many attributes in query"));
    }
    if (params.isEmpty())
        return t;
    // Wins over other keys, whatever the path.
    if (params.contains(kPLOSCQ_HostInfo)) {
        t.kind = DIZAZQueryRequestTarget::Kind::HostInfo;
        return t;
    }
    t.query.params = params;
    return t;
}

QByteArray DIZAZQueryEncodeRequestTarget(const QString& path, const QString& query)
{
    // Keep "/" in the path; escape what would end it or start a query.
    QByteArray out = QUrl::toPercentEncoding(path.isEmpty() ? QStringLiteral("/") : path, "/");
    if (!out.startsWith('/'))
        out.prepend('/');
    QString q = query;
    if (q.startsWith(u'?'))
        q.remove(0, 1);
    // "&" and "=" stay literal so that the parser can split on them again.
    if (!q.isEmpty())
        out += '?' + QUrl::toPercentEncoding(q, "&=");
    return out;
}
