#pragma once
// A server's answer to one query: a JSON object, JSON bytes already written (so that a writer
// that keeps attribute order is not re-sorted by QJsonObject), or an HTTP error code (404 for no
// such node). Value type; any thread.
#include <QByteArray>
#include <QJsonObject>

class DIZAZQueryReply {
public:
    explicit DIZAZQueryReply(const QJsonObject& jsonObject);
    explicit DIZAZQueryReply(int errorCode);
    static DIZAZQueryReply fromJSONBytes(const QByteArray& jsonBytes);

    bool isError() const { return errorCode_ != 0; }
    int errorCode() const { return errorCode_; }
    // The HTTP status: 200, or the error code.
    int statusCode() const { return errorCode_ ? errorCode_ : 200; }
    // The body: compact JSON for a JSON reply, empty for an error.
    const QByteArray& jsonBytes() const { return jsonBytes_; }

private:
    DIZAZQueryReply() = default;
    int errorCode_ = 0;
    QByteArray jsonBytes_;
};
