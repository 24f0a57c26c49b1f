#include "platform/oscquery/OSCNodeAdditions.h"

#include "platform/oscquery/DIZAZQueryAttributes.h"

#include <QJsonArray>
#include <QVarLengthArray>
#include <atomic>

namespace {

// An attribute's name, and its key as the whole-tree writer puts it after "{" or ",": written once,
// not escaped again for every node.
struct AttrKey {
    explicit AttrKey(const QString& n)
        : name(n), first("{\"" + n.toUtf8() + "\":"), next(",\"" + n.toUtf8() + "\":")
    {
    }
    const QString& name;
    const QByteArray first, next;
};

struct AttrKeys {
    const AttrKey path{kPLOSCQ_ReqAttr_Path}, contents{kPLOSCQ_ReqAttr_Contents}, type{kPLOSCQ_ReqAttr_Type},
        desc{kPLOSCQ_ReqAttr_Desc}, tags{kPLOSCQ_OptAttr_Tags}, extType{kPLOSCQ_OptAttr_Ext_Type}, value{kPLOSCQ_OptAttr_Value},
        range{kPLOSCQ_OptAttr_Range}, clipmode{kPLOSCQ_OptAttr_Clipmode}, unit{kPLOSCQ_OptAttr_Unit};
};

const AttrKeys& keys()
{
    static const AttrKeys k;
    return k;
}

// Where a node's attributes go: an ordered object (for queries that pick attributes and for
// callers that compare), or straight into bytes (the whole-tree reply, the common large one).
struct ObjectSink {
    PLOrderedJSONObject o;
    void add(const AttrKey& key, const QJsonValue& v) { o.insert(key.name, v); }
    void addString(const AttrKey& key, const QString& v) { o.insert(key.name, v); }
    void addList(const AttrKey& key, const QVariantList& list)
    {
        if (!list.isEmpty())
            o.insert(key.name, QJsonArray::fromVariantList(list));
    }
    void addValues(const AttrKey& key, const QJsonValue* values, qsizetype count)
    {
        QJsonArray a;
        for (qsizetype i = 0; i < count; ++i)
            a.append(values[i]);
        o.insert(key.name, a);
    }
};

struct BytesSink {
    QByteArray& out;
    bool open = false;
    QByteArrayView keyBytes(const AttrKey& k)
    {
        const bool wasOpen = open;
        open = true;
        return wasOpen ? k.next : k.first;
    }
    void key(const AttrKey& k) { out.append(keyBytes(k)); }
    void add(const AttrKey& k, const QJsonValue& v)
    {
        key(k);
        PLOrderedJSONWriter::append(out, v);
    }
    // Strings straight from the QString, in one append with their key.
    void addString(const AttrKey& k, const QString& v) { PLOrderedJSONWriter::appendAfter(out, keyBytes(k), v); }
    void addList(const AttrKey& k, const QVariantList& list)
    {
        if (list.isEmpty())
            return;
        key(k);
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out.append(',');
            PLOrderedJSONWriter::appendVariant(out, list[i]);
        }
        out.append(']');
    }
    void addValues(const AttrKey& k, const QJsonValue* values, qsizetype count)
    {
        key(k);
        out.append('[');
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                out.append(',');
            PLOrderedJSONWriter::append(out, values[i]);
        }
        out.append(']');
    }
};

// VALUE follows the last message; a boolean node that never had one reports what its type says.
template <class Sink>
void addValue(Sink& sink, const OSCNode& node, const QString& type)
{
    const OSCMessage::Ptr msg = node.lastReceivedMessage();
    if (!msg) {
        const QJsonValue b(type == QLatin1String("T"));
        if (type == QLatin1String("F") || type == QLatin1String("T"))
            sink.addValues(keys().value, &b, 1);
        return;
    }
    const int count = msg->valueCount();
    if (count == 1) {
        const OSCValue::Ptr v = msg->value();
        const QJsonValue j = v ? v->jsonValue() : QJsonValue(QJsonValue::Undefined);
        if (!j.isUndefined())
            sink.addValues(keys().value, &j, 1);
        return;
    }
    if (count < 1)
        return;
    QVarLengthArray<QJsonValue, 16> values;
    for (const OSCValue::Ptr& v : msg->valueArray()) {
        if (!v)
            continue;
        QJsonValue j = v->jsonValue();
        if (!j.isUndefined())
            values.append(std::move(j));
    }
    sink.addValues(keys().value, values.constData(), values.size());
}

enum class Children { None, OneLevel, All };

// Each child with a name, from a copy of the child list taken under its lock.
template <class Fn>
void forEachNamedChild(const OSCNode& node, Fn&& fn)
{
    for (const OSCNode::Ptr& child : node.nodeContents().lockCreateArrayCopy()) {
        if (!child)
            continue;
        const QString name = child->nodeName();
        if (!name.isEmpty())
            fn(*child, name);
    }
}

// The attributes before CONTENTS, with the node's full address.
template <class Sink>
void addAttributes(Sink& sink, const OSCNode& node, const QString& fullName)
{
    sink.addString(keys().path, fullName);
    const OSCNode::Attributes a = node.attributes();
    if (!a.oscDescription.isEmpty())
        sink.addString(keys().desc, a.oscDescription);
    sink.addList(keys().tags, a.tags);
    if (!a.typeTagString.isEmpty())
        sink.addString(keys().type, a.typeTagString);
    sink.addList(keys().extType, a.extendedType);
    addValue(sink, node, a.typeTagString);
    sink.addList(keys().range, a.range);
    sink.addList(keys().clipmode, a.clipmode);
    sink.addList(keys().unit, a.units);
}

// The attributes before CONTENTS; false (nothing added) for a node without a full address.
template <class Sink>
bool addAttributes(Sink& sink, const OSCNode& node)
{
    const QString fullName = node.fullName();
    if (fullName.isNull())
        return false;
    addAttributes(sink, node, fullName);
    return true;
}

std::optional<PLOrderedJSONObject> nodeJSON(const OSCNode& node, Children children)
{
    ObjectSink sink;
    if (!addAttributes(sink, node))
        return std::nullopt;
    if (children == Children::None)
        return std::move(sink.o);

    const Children below = children == Children::All ? Children::All : Children::None;
    PLOrderedJSONObject contents;
    forEachNamedChild(node, [&](const OSCNode& child, const QString& name) {
        if (std::optional<PLOrderedJSONObject> c = nodeJSON(child, below))
            contents.insert(name, std::move(*c));
    });
    if (!contents.isEmpty())
        sink.o.insert(kPLOSCQ_ReqAttr_Contents, std::move(contents));
    return std::move(sink.o);
}

// The whole subtree written as nodeJSON(node, Children::All) would be, for a node at `path`.
// Each child's address is its parent's and its name, so no node walks up to find its own; the
// one path buffer grows and shrinks as the walk goes down and back up.
void writeSubtree(QByteArray& out, const OSCNode& node, QString& path)
{
    BytesSink sink{out};
    addAttributes(sink, node, path);
    const qsizetype pathLength = path.size();
    bool any = false;
    forEachNamedChild(node, [&](const OSCNode& child, const QString& name) {
        if (!any)
            sink.key(keys().contents);
        PLOrderedJSONWriter::appendKey(out, any ? ',' : '{', name);
        any = true;
        if (pathLength > 1)
            path.append(u'/');
        path.append(name);
        writeSubtree(out, child, path);
        path.truncate(pathLength);
    });
    if (any)
        out.append('}');
    out.append('}');
}

// Replies to "/" are about the same size each time: the next one starts with room for the last.
std::atomic<qsizetype> lastWholeTreeReplyBytes{4096};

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
    if (!query.params || query.params->isEmpty()) {
        QString path = node.fullName();
        if (path.isNull())
            return DIZAZQueryReply(404);
        QByteArray out;
        out.reserve(lastWholeTreeReplyBytes.load(std::memory_order_relaxed) + 1024);
        writeSubtree(out, node, path);
        lastWholeTreeReplyBytes.store(out.size(), std::memory_order_relaxed);
        return DIZAZQueryReply::fromJSONBytes(out);
    }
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
