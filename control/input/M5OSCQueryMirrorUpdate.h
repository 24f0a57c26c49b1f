#pragma once
// Brings a mirror of a remote OSCQuery server (an M5OSCAddressSpace) in line with one JSON node
// description from that server: the node, its attributes, its typed value and, recursively, its
// children. The JSON is outside input: fields are type-checked, a child's address is made from
// its key under its parent (never from the FULL_PATH it claims), nesting is cut at kMaxDepth and
// a node with more than kMaxCount entries in any list is left as it was. Problems are logged;
// what the mirror had stays where the JSON cannot say better.
// Threads: the caller's (the main thread in the program); the mirror guards itself.
#include "control/input/M5OSCAddressSpace.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace M5OSCQueryMirrorUpdate {

inline constexpr int kMaxDepth = 64;
inline constexpr int kMaxCount = 1024;

// The reply's bytes as a JSON object; none (logged) for anything else.
std::optional<QJsonObject> parseReply(const QByteArray& bytes);
// A dictionary holding a string FULL_PATH.
bool isUsableOSCQueryReply(const QJsonValue& reply);
// Applies the node description at its FULL_PATH. False (logged, nothing changed) without a
// usable FULL_PATH.
bool populateOSCNodeWithOSCQueryJSONObj(M5OSCAddressSpace& as, const QJsonObject& obj);

} // namespace M5OSCQueryMirrorUpdate
