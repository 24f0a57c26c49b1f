#pragma once
// One query to an OSCQuery server: the OSC address and the attribute keys of its query string
// ("/a/b?VALUE&TYPE" → path "/a/b", params {VALUE: "", TYPE: ""}); params is empty-handed (none)
// when the request had no query string. DIZAZQueryParseRequestTarget reads an HTTP request target
// into one, refusing what a server must not act on. Any thread; no state.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariantMap>
#include <optional>

struct DIZAZQuery {
    QString path;
    std::optional<QVariantMap> params;

    bool hasParam(const QString& key) const { return params && params->contains(key); }
};

// Longest request target read at all, and most attribute keys in one query string.
inline constexpr qsizetype kDIZAZQueryMaxTargetBytes = 8192;
inline constexpr qsizetype kDIZAZQueryMaxParams = 64;

struct DIZAZQueryRequestTarget {
    enum class Kind {
        Query,        // query: hand to the server's handler
        HostInfo,     // "?HOST_INFO"
        StaticFile,   // staticFile: a path relative to the "oscqueryhtml" folder, no dot segments
        Refused,      // error says why; answered with 404 (414 when too long)
    };
    Kind kind = Kind::Refused;
    DIZAZQuery query;
    QString staticFile;
    int refusedStatus = 404;
    QString error;
};

// `target` is the request line's target ("/path?query"), percent-encoded or not. Dot segments
// ("..", ".", and their encoded forms), NUL and control characters, and targets over
// kDIZAZQueryMaxTargetBytes are refused; "/oscqueryhtml" and below name static files.
DIZAZQueryRequestTarget DIZAZQueryParseRequestTarget(QByteArrayView target);

// The query string of a client request for `path` with `query` (attribute keys joined by "&",
// with or without a leading "?"), percent-encoded: the inverse of the parser above.
QByteArray DIZAZQueryEncodeRequestTarget(const QString& path, const QString& query);
