#pragma once
// The head of an HTTP request (request line, header lines, blank line) checked as its bytes come
// in, before the HTTP server reads it: a head longer than kDIZAZQueryMaxHeadBytes, a request line
// that is not "METHOD target HTTP/d.d", a header line that is not "name: value", and a request
// that carries a body (the server takes none) are refused with the status to answer, as soon as
// the bytes so far show it. Any thread; no state.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The longest head taken, its blank line included.
inline constexpr qsizetype kDIZAZQueryMaxHeadBytes = 16 * 1024;

struct DIZAZQueryRequestHead {
    enum class Kind {
        Incomplete,   // nothing wrong so far; more bytes are needed
        Complete,     // headBytes long, well formed
        Refused,      // answer status and close; error says why
    };
    Kind kind = Kind::Incomplete;
    qsizetype headBytes = 0;
    int status = 0;          // 400, 413, 431, 501 or 505
    QString error;
    bool http10 = false;     // Complete: the request line ends in HTTP/1.0
    bool webSocket = false;  // Complete: "Upgrade: websocket"
};

// `buffered`: the bytes received since the previous request's head (empty lines before a request
// line are taken as part of its head).
DIZAZQueryRequestHead DIZAZQueryCheckRequestHead(QByteArrayView buffered);

// The reason phrase of a status this server answers with ("Bad Request" for 400).
QByteArray DIZAZQueryStatusText(int status);
