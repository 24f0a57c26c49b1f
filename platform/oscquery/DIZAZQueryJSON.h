#pragma once
// Reading JSON that came from a peer: one object, at most kDIZAZQueryMaxJSONDepth levels of
// arrays and objects and kDIZAZQueryMaxJSONBytes long, checked before Qt parses it so that deep
// nesting costs nothing. Any thread.
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <optional>

inline constexpr int kDIZAZQueryMaxJSONDepth = 64;
inline constexpr qsizetype kDIZAZQueryMaxJSONBytes = 64 * 1024 * 1024;

// The object, or none with `error` (when given) saying why.
std::optional<QJsonObject> DIZAZQueryParseJSONObject(QByteArrayView bytes, QString* error = nullptr);
// The deepest nesting of arrays and objects in `bytes`, strings skipped; stops counting past `limit`.
int DIZAZQueryJSONNestingDepth(QByteArrayView bytes, int limit = kDIZAZQueryMaxJSONDepth);
