#pragma once
// Builds a mirrored remote tree by hand for the outline and row tests: nodes by address, each with
// the typed value an OSCQuery TYPE, VALUE and RANGE would give it.
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNode.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OSCQMirrorTree {

// A JSON array from its text; undefined for none.
inline QJsonValue json(const char* s)
{
    return s ? QJsonValue(QJsonDocument::fromJson(s).array()) : QJsonValue(QJsonValue::Undefined);
}

// The node at the address (made with its parents); a type gives it a value.
inline OSCNode::Ptr add(M5OSCAddressSpace& space, const char* address, const char* type = nullptr, const char* vals = nullptr,
                        const char* range = nullptr)
{
    const OSCNode::Ptr n = space.findNodeForAddress(QString::fromUtf8(address), true);
    if (type)
        std::dynamic_pointer_cast<M5OSCNode>(n)->populateNodeValueWithTypeString(QString::fromLatin1(type), json(vals), json(range));
    return n;
}

} // namespace OSCQMirrorTree
