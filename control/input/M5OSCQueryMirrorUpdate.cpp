/*
 * Turns one JSON node description into changes on the mirror's node tree. Bytes become an object
 * in parseReply, and populateOSCNodeWithOSCQueryJSONObj finds or makes the node at FULL_PATH and
 * hands it to applyNode. That one checks list sizes first, then writes the attributes and the
 * typed value, then removes children the JSON no longer lists, and last calls itself for the
 * listed ones. A single Pass goes through the whole recursion, carrying the address space and the
 * log-once flag.
 */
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

// Anything but an array reads as an empty list, so a missing or wrong-typed attribute clears what
// the node had.
QVariantList arrayOrNone(const QJsonValue& v)
{
    return v.isArray() ? v.toArray().toVariantList() : QVariantList{};
}

bool tooLong(const QJsonValue& v)
{
    return v.isArray() && v.toArray().size() > kMaxCount;
}

// A node's own fields, each looked up once (a lookup in a parsed object costs a key search).
struct Fields {
    QJsonValue description, type, value, range, tags, extendedType, clipMode, unit, access, contents;
    explicit Fields(const QJsonObject& obj)
        : description(obj.value(kDescription)), type(obj.value(kType)), value(obj.value(kValue)),
          range(obj.value(kRange)), tags(obj.value(kTags)), extendedType(obj.value(kExtendedType)),
          clipMode(obj.value(kClipMode)), unit(obj.value(kUnit)), access(obj.value(kAccess)),
          contents(obj.value(kContents))
    {
    }
};

// Lists longer than the mirror takes, anywhere in the node's own fields (not its children's).
bool exceedsCounts(const Fields& f)
{
    // The type string counts as a list too, one character per tag, so 1024 characters pass and
    // 1025 do not.
    if (f.type.isString() && f.type.toString().size() > kMaxCount)
        return true;
    for (const QJsonValue* v : {&f.value, &f.range, &f.tags, &f.extendedType, &f.clipMode, &f.unit})
        if (tooLong(*v))
            return true;
    // VALS sits one level down, inside the RANGE entries, so the check on RANGE itself does not
    // see its length.
    for (const QJsonValue& r : f.range.toArray())
        if (r.isObject() && tooLong(r.toObject().value(kVals)))
            return true;
    return f.contents.isObject() && f.contents.toObject().size() > kMaxCount;
}

// A slash in a key would make prefix + key address a deeper node than a direct child.
bool isNodeName(const QString& key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('/'));
}

// State shared by one whole update. loggedOutside limits the misplaced-child message to one per
// pass, however many children claim a wrong path.
struct Pass {
    M5OSCAddressSpace& as;
    bool loggedOutside = false;
};

// `address` is the node's full address, carried down rather than asked of every node.
void applyNode(Pass& pass, const OSCNode::Ptr& node, const QString& address, const QJsonObject& obj, int depth)
{
    const Fields f(obj);
    // Must come before the first setter: returning here leaves attributes, value and children
    // alike untouched.
    if (exceedsCounts(f)) {
        PLLog("\t\terr: %s, %s lists more than %d entries, kept as it was", __func__, qPrintable(address), kMaxCount);
        return;
    }

    node->setOSCDescription(f.description.isString() ? f.description.toString() : QString());
    const QString type = f.type.isString() ? f.type.toString() : QString();
    node->setTypeTagString(type);
    // A node without a string TYPE becomes a directory. With one it starts as a float node,
    // whatever the tags are.
    node->setNodeType(type.isNull() ? OSCNodeDirectory : OSCNodeTypeFloat);
    node->setTags(arrayOrNone(f.tags));
    node->setExtendedType(arrayOrNone(f.extendedType));
    node->setClipmode(arrayOrNone(f.clipMode));
    node->setUnits(arrayOrNone(f.unit));
    // 3 stands in for a missing, non-numeric or non-integral ACCESS.
    node->setAccess(f.access.isDouble() ? f.access.toInt(3) : 3);

    // The root is the address space object itself, so it is recognised by identity and filled
    // directly; other nodes take a value only if they are M5OSCNode.
    if (node.get() == &pass.as)
        pass.as.populateNodeValueWithTypeString(type, f.value, f.range);
    else if (const auto typed = std::dynamic_pointer_cast<M5OSCNode>(node))
        typed->populateNodeValueWithTypeString(type, f.value, f.range);

    const QJsonValue& contentsVal = f.contents;
    // An absent CONTENTS passes and reads as an empty dictionary below, which removes the
    // children. A present one of the wrong type, null included, keeps them, though the attributes
    // above are already updated.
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
    // The root already ends in a slash: "/" stays "/", while "/synth" becomes "/synth/", so that
    // adding "cutoff" gives "/synth/cutoff".
    const QString prefix = address == QLatin1String("/") ? address : address + QLatin1Char('/');
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        const QString key = it.key();
        const QJsonValue childVal = it.value();
        if (!childVal.isObject())
            continue;
        const QJsonObject child = childVal.toObject();
        const QJsonValue childPath = child.value(kFullPath);
        if (!childPath.isString())
            continue;
        if (!isNodeName(key)) {
            PLLog("\t\terr: %s, child name \"%s\" of %s is no node name, skipped", __func__, qPrintable(key),
                  qPrintable(address));
            continue;
        }
        const QString claimed = childPath.toString();
        // Compares without building the joined string. For "/synth/" and "cutoff" the claim must
        // have 7 + 6 = 13 characters; the length test keeps prefix and key from overlapping or
        // leaving a gap.
        if (!pass.loggedOutside
            && !(claimed.size() == prefix.size() + key.size() && claimed.startsWith(prefix) && claimed.endsWith(key))) {
            PLLog("\t\terr: %s, child \"%s\" of %s claims FULL_PATH %s, placed by its key", __func__,
                  qPrintable(key), qPrintable(address), qPrintable(claimed));
            pass.loggedOutside = true;
        }
        names.insert(key);
        listed.append({key, child});
    }

    // Walks a copy because setNode changes the container. Children skipped above are not in names,
    // so an existing node of that name goes as well.
    for (const OSCNode::Ptr& present : node->nodeContents().lockCreateArrayCopy())
        if (!names.contains(present->nodeName()))
            pass.as.setNode(nullptr, prefix + present->nodeName());

    // Runs after the removals. Nodes already present are reused, so pointers to them held
    // elsewhere stay current.
    for (const auto& [name, child] : listed)
        if (const OSCNode::Ptr c = node->findLocalNodeNamed(name, true))
            applyNode(pass, c, prefix + name, child, depth + 1);
}

} // namespace

std::optional<QJsonObject> parseReply(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON such as [1,2] parses without error but is still refused, hence the two reasons in
    // the message.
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

// True means that a node was found or made, not that all of the JSON was taken: applyNode may
// still stop at a limit.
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
    // "/" has no components and means the address space itself. Other paths get their missing
    // nodes created.
    const OSCNode::Ptr node = components.isEmpty() ? as.shared_from_this() : as.findNodeForAddressArray(components, true);
    if (!node) {
        PLLog("\t\terr: %s, couldn't make the node for %s", __func__, qPrintable(path.left(256)));
        return false;
    }
    Pass pass{as};
    // Depth counts from the root, so a reply for "/a/b" starts at 2 and has 62 levels left below
    // it.
    applyNode(pass, node, node->fullName(), obj, int(components.size()));
    return true;
}

} // namespace M5OSCQueryMirrorUpdate
