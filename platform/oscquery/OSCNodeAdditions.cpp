#include "platform/oscquery/OSCNodeAdditions.h"

#include "platform/oscquery/DIZAZQueryAttributes.h"

#include <QJsonArray>

namespace {

void insertList(PLOrderedJSONObject& o, const QString& key, const QVariantList& list)
{
    if (!list.isEmpty())
        o.insert(key, QJsonArray::fromVariantList(list));
}

// VALUE follows the last message; a boolean node that never had one reports what its type says.
void insertValue(PLOrderedJSONObject& o, const OSCNode& node, const QString& type)
{
    const OSCMessage::Ptr msg = node.lastReceivedMessage();
    if (!msg) {
        if (type == QLatin1String("F"))
            o.insert(QString(kPLOSCQ_OptAttr_Value), QJsonArray{false});
        else if (type == QLatin1String("T"))
            o.insert(QString(kPLOSCQ_OptAttr_Value), QJsonArray{true});
        return;
    }
    const int count = msg->valueCount();
    if (count == 1) {
        const OSCValue::Ptr v = msg->value();
        const QJsonValue j = v ? v->jsonValue() : QJsonValue(QJsonValue::Undefined);
        if (!j.isUndefined())
            o.insert(QString(kPLOSCQ_OptAttr_Value), QJsonArray{j});
        return;
    }
    if (count < 1)
        return;
    QJsonArray values;
    for (const OSCValue::Ptr& v : msg->valueArray()) {
        if (!v)
            continue;
        const QJsonValue j = v->jsonValue();
        if (!j.isUndefined())
            values.append(j);
    }
    o.insert(QString(kPLOSCQ_OptAttr_Value), values);
}

enum class Children { None, OneLevel, All };

std::optional<PLOrderedJSONObject> nodeJSON(const OSCNode& node, Children children)
{
    const QString fullName = node.fullName();
    if (fullName.isNull())
        return std::nullopt;
    PLOrderedJSONObject o;
    o.insert(QString(kPLOSCQ_ReqAttr_Path), fullName);
    const QString description = node.oscDescription();
    if (!description.isEmpty())
        o.insert(QString(kPLOSCQ_ReqAttr_Desc), description);
    insertList(o, QString(kPLOSCQ_OptAttr_Tags), node.tags());
    const QString type = node.typeTagString();
    if (!type.isEmpty())
        o.insert(QString(kPLOSCQ_ReqAttr_Type), type);
    insertList(o, QString(kPLOSCQ_OptAttr_Ext_Type), node.extendedType());
    insertValue(o, node, type);
    insertList(o, QString(kPLOSCQ_OptAttr_Range), node.range());
    insertList(o, QString(kPLOSCQ_OptAttr_Clipmode), node.clipmode());
    insertList(o, QString(kPLOSCQ_OptAttr_Unit), node.units());
    if (children == Children::None)
        return o;

    const Children below = children == Children::All ? Children::All : Children::None;
    PLOrderedJSONObject contents;
    for (const OSCNode::Ptr& child : node.nodeContents().lockCreateArrayCopy()) {
        if (!child)
            continue;
        const QString name = child->nodeName();
        if (name.isEmpty())
            continue;
        if (std::optional<PLOrderedJSONObject> c = nodeJSON(*child, below))
            contents.insert(name, std::move(*c));
    }
    if (!contents.isEmpty())
        o.insert(QString(kPLOSCQ_ReqAttr_Contents), std::move(contents));
    return o;
}

} // namespace

std::optional<PLOrderedJSONObject> OSCNodeAdditions::createJSONObjectForOSCQueryRecursively(const OSCNode& node, bool recursively)
{
    return nodeJSON(node, recursively ? Children::All : Children::None);
}

std::optional<PLOrderedJSONObject> OSCNodeAdditions::createJSONObjectForOSCQuery(const OSCNode& node)
{
    return nodeJSON(node, Children::OneLevel);
}

std::optional<PLOrderedJSONObject> OSCNodeAdditions::createJSONObjectForQueryParams(const OSCNode& node, const DIZAZQuery& query)
{
    if (!query.params || query.params->isEmpty())
        return createJSONObjectForOSCQueryRecursively(node, true);
    const auto& params = *query.params;
    const bool wantsContents = params.contains(QString(kPLOSCQ_ReqAttr_Contents));
    const std::optional<PLOrderedJSONObject> source = nodeJSON(node, wantsContents ? Children::All : Children::OneLevel);
    PLOrderedJSONObject picked;
    if (source)
        for (const PLOrderedJSONObject::Entry& e : source->entries())
            if (params.contains(e.key))
                picked.insertEntry(e);
    return picked;
}

DIZAZQueryReply OSCNodeAdditions::createReplyForOSCQuery(const OSCNode& node, const DIZAZQuery& query)
{
    const std::optional<PLOrderedJSONObject> o = createJSONObjectForQueryParams(node, query);
    if (!o)
        return DIZAZQueryReply(404);
    return DIZAZQueryReply::fromJSONBytes(PLOrderedJSONWriter::write(*o));
}

int OSCNodeAdditions::numberOfDelegates(const OSCNode& node)
{
    return int(node.delegateArray().size());
}

QList<OSCNode::Ptr> OSCNodeAdditions::subNodesWithDescendantDelegates(const OSCNode& node)
{
    QList<OSCNode::Ptr> out;
    for (const OSCNode::Ptr& child : node.nodeContents().lockCreateArrayCopy())
        if (child && (numberOfDelegates(*child) >= 1 || !subNodesWithDescendantDelegates(*child).isEmpty()))
            out.append(child);
    return out;
}
