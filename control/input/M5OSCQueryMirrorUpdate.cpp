#include "control/input/M5OSCQueryMirrorUpdate.h"

#include "control/input/M5OSCNode.h"
#include "platform/foundation/PLLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace M5OSCQueryMirrorUpdate {
namespace {

const QString kFullPath = QStringLiteral("FULL_PATH");
const QString kContents = QStringLiteral("CONTENTS");
const QString kDescription = QStringLiteral("DESCRIPTION");
const QString kType = QStringLiteral("TYPE");
const QString kValue = QStringLiteral("VALUE");
const QString kRange = QStringLiteral("RANGE");
const QString kVals = QStringLiteral("VALS");
const QString kTags = QStringLiteral("TAGS");
const QString kExtendedType = QStringLiteral("EXTENDED_TYPE");
const QString kClipMode = QStringLiteral("CLIPMODE");
const QString kUnit = QStringLiteral("UNIT");
const QString kAccess = QStringLiteral("ACCESS");

QVariantList arrayOrNone(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    return v.isArray() ? v.toArray().toVariantList() : QVariantList{};
}

bool tooLong(const QJsonValue& v)
{
    return v.isArray() && v.toArray().size() > kMaxCount;
}

// Lists longer than the mirror takes, anywhere in the node's own fields (not its children's).
bool exceedsCounts(const QJsonObject& obj)
{
    const QJsonValue type = obj.value(kType);
    if (type.isString() && type.toString().size() > kMaxCount)
        return true;
    for (const QString& key : {kValue, kRange, kTags, kExtendedType, kClipMode, kUnit})
        if (tooLong(obj.value(key)))
            return true;
    for (const QJsonValue& r : obj.value(kRange).toArray())
        if (r.isObject() && tooLong(r.toObject().value(kVals)))
            return true;
    const QJsonValue contents = obj.value(kContents);
    return contents.isObject() && contents.toObject().size() > kMaxCount;
}

bool isNodeName(const QString& key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('/'));
}

struct Pass {
    M5OSCAddressSpace& as;
    bool loggedOutside = false;
};

// `address` is the node's full address, carried down rather than asked of every node.
void applyNode(Pass& pass, const OSCNode::Ptr& node, const QString& address, const QJsonObject& obj, int depth)
{
    if (exceedsCounts(obj)) {
        PLLog("\t\terr: %s, %s lists more than %d entries, kept as it was", __func__, qPrintable(address), kMaxCount);
        return;
    }

    const QJsonValue description = obj.value(kDescription);
    node->setOSCDescription(description.isString() ? description.toString() : QString());
    const QJsonValue typeVal = obj.value(kType);
    const QString type = typeVal.isString() ? typeVal.toString() : QString();
    node->setTypeTagString(type);
    node->setNodeType(type.isNull() ? OSCNodeDirectory : OSCNodeTypeFloat);
    node->setTags(arrayOrNone(obj, kTags));
    node->setExtendedType(arrayOrNone(obj, kExtendedType));
    node->setClipmode(arrayOrNone(obj, kClipMode));
    node->setUnits(arrayOrNone(obj, kUnit));
    const QJsonValue access = obj.value(kAccess);
    node->setAccess(access.isDouble() ? access.toInt(3) : 3);

    if (node.get() == &pass.as)
        pass.as.populateNodeValueWithTypeString(type, obj.value(kValue), obj.value(kRange));
    else if (const auto typed = std::dynamic_pointer_cast<M5OSCNode>(node))
        typed->populateNodeValueWithTypeString(type, obj.value(kValue), obj.value(kRange));

    const QJsonValue contentsVal = obj.value(kContents);
    if (!contentsVal.isUndefined() && !contentsVal.isObject()) {
        PLLog("\t\terr: %s, CONTENTS of %s is no dictionary, children kept", __func__, qPrintable(address));
        return;
    }
    const QJsonObject contents = contentsVal.toObject();
    if (!contents.isEmpty() && depth >= kMaxDepth) {
        PLLog("\t\terr: %s, %s is nested deeper than %d, children kept", __func__, qPrintable(address), kMaxDepth);
        return;
    }

    // The children the remote lists: dictionaries with a FULL_PATH, named by their keys.
    QList<std::pair<QString, QJsonObject>> listed;
    QSet<QString> names;
    const QString prefix = address == QLatin1String("/") ? address : address + QLatin1Char('/');
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        const QJsonObject child = it.value().toObject();
        if (!it.value().isObject() || !child.value(kFullPath).isString())
            continue;
        if (!isNodeName(it.key())) {
            PLLog("\t\terr: %s, child name \"%s\" of %s is no node name, skipped", __func__, qPrintable(it.key()),
                  qPrintable(address));
            continue;
        }
        if (!pass.loggedOutside && child.value(kFullPath).toString() != prefix + it.key()) {
            PLLog("\t\terr: %s, child \"%s\" of %s claims FULL_PATH %s, placed by its key", __func__,
                  qPrintable(it.key()), qPrintable(address), qPrintable(child.value(kFullPath).toString()));
            pass.loggedOutside = true;
        }
        names.insert(it.key());
        listed.append({it.key(), child});
    }

    for (const OSCNode::Ptr& present : node->nodeContents().lockCreateArrayCopy())
        if (!names.contains(present->nodeName()))
            pass.as.setNode(nullptr, prefix + present->nodeName());

    for (const auto& [name, child] : listed)
        if (const OSCNode::Ptr c = node->findLocalNodeNamed(name, true))
            applyNode(pass, c, prefix + name, child, depth + 1);
}

} // namespace

std::optional<QJsonObject> parseReply(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        PLLog("\t\terr: %s, reply is no JSON dictionary (%s)", __func__,
              error.error != QJsonParseError::NoError ? qPrintable(error.errorString()) : "not a dictionary");
        return std::nullopt;
    }
    return doc.object();
}

bool isUsableOSCQueryReply(const QJsonValue& reply)
{
    return reply.isObject() && reply.toObject().value(kFullPath).isString();
}

bool populateOSCNodeWithOSCQueryJSONObj(M5OSCAddressSpace& as, const QJsonObject& obj)
{
    const QJsonValue fullPath = obj.value(kFullPath);
    const QString path = fullPath.toString();
    if (!fullPath.isString() || !path.startsWith(QLatin1Char('/'))) {
        PLLog("\t\terr: %s, reply without a usable FULL_PATH", __func__);
        return false;
    }
    const QStringList components = OSCAddressSpace::addressArrayForString(path);
    if (components.size() > kMaxDepth) {
        PLLog("\t\terr: %s, FULL_PATH %s is deeper than %d", __func__, qPrintable(path.left(256)), kMaxDepth);
        return false;
    }
    const OSCNode::Ptr node = components.isEmpty() ? as.shared_from_this() : as.findNodeForAddressArray(components, true);
    if (!node) {
        PLLog("\t\terr: %s, couldn't make the node for %s", __func__, qPrintable(path.left(256)));
        return false;
    }
    Pass pass{as};
    applyNode(pass, node, node->fullName(), obj, int(components.size()));
    return true;
}

} // namespace M5OSCQueryMirrorUpdate
