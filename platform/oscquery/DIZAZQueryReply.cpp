/*
 * Fills in a reply as either JSON bytes or an error code.
 */
#include "platform/oscquery/DIZAZQueryReply.h"

#include <QJsonDocument>

DIZAZQueryReply::DIZAZQueryReply(const QJsonObject& jsonObject)
    : jsonBytes_(QJsonDocument(jsonObject).toJson(QJsonDocument::Compact))
{
}

// A code outside 400 to 599, 0 included, becomes 500, so isError() holds for a reply built here.
DIZAZQueryReply::DIZAZQueryReply(int errorCode) : errorCode_(errorCode < 400 || errorCode > 599 ? 500 : errorCode) {}

DIZAZQueryReply DIZAZQueryReply::fromJSONBytes(const QByteArray& jsonBytes)
{
    DIZAZQueryReply r;
    r.jsonBytes_ = jsonBytes;
    return r;
}
