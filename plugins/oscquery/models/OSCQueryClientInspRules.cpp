/*
 * Answers the inspector's questions with free functions that keep nothing about the mirror between
 * calls. The two row functions look up the node and value of a reference anew, take the label from
 * its item type, and ask the caller's callback whether an item with that key exists, which decides
 * between add and remove. The rest count or collect values over nodes, choose cells and keys for
 * outline items, and check user input such as search text, row drops and server addresses.
 */
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"

#include "control/input/M5OSCNodeValue.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"

#include <QRegularExpression>

namespace OSCQueryClientInspRules {

namespace {

// Holds shared pointers to both, so node and value stay alive while a row's state is worked out.
struct Found {
    OSCNode::Ptr node;
    M5OSCNodeValue::Ptr value;
};

std::optional<Found> findValueOf(const M5OSCNodeValueRef& ref, M5OSCAddressSpace& space)
{
    // The lookup must not add the address to the mirror: asking about a node that is gone leaves
    // it gone.
    const OSCNode::Ptr node = space.findNodeForAddress(ref.address(), false);
    if (!node)
        return std::nullopt;
    const M5OSCNodeValue::Ptr value = OSCQueryOVObject::nodeValueOf(node.get());
    // An index equal to the count is already outside: with three values, 0 to 2 are valid.
    if (!value || ref.index() >= value->numberOfValues())
        return std::nullopt;
    return Found{node, value};
}

bool isMultiValueType(int type)
{
    using namespace OSCQueryValRefItemType;
    return type == Position2D || type == MultiSlider || type == MultiMomentary || type == MultiToggle;
}

} // namespace

std::optional<CellState> valRefCellState(const M5OSCNodeValueRef& ref, M5OSCAddressSpace& space,
                                         const HasItemWithKey& hasItemWithKey)
{
    const auto found = findValueOf(ref, space);
    if (!found)
        return std::nullopt;
    const M5OSCNodeValue& value = *found->value;
    const int own = OSCQueryValRefItemType::itemTypeForValueRef(&ref, &value);
    int shown = own;
    if (own == OSCQueryValRefItemType::None) {
        // A member of a run shows the run's kind when the run is one multi-value item.
        for (int i = ref.index(); i >= 0; --i) {
            const M5OSCNodeValueRef::Ptr head = value.valueRefForIndex(i);
            if (!head || head->valueCount() <= 0)
                continue;
            const int t = OSCQueryValRefItemType::itemTypeForValueRef(head.get(), &value);
            if (t == OSCQueryValRefItemType::None)
                continue;
            // A single-value type also ends the walk: the value then belongs to no multi-value
            // item, so the search must not go on to an earlier run.
            shown = isMultiValueType(t) ? t : OSCQueryValRefItemType::None;
            break;
        }
    }
    CellState state;
    state.label = OSCQueryValRefItemType::stringForItemType(shown);
    // Only a value with its own type gets a button, so a run is added once through its head and
    // not once per member. An empty callback counts as no item existing.
    if (own != OSCQueryValRefItemType::None && shown != OSCQueryValRefItemType::None) {
        const bool exists = hasItemWithKey && hasItemWithKey(ref.generateKeyString());
        state.addShown = !exists;
        state.removeShown = exists;
    }
    return state;
}

std::optional<CellState> simpleCellState(const M5OSCNodeValueRef& ref, M5OSCAddressSpace& space,
                                         const HasItemWithKey& hasItemWithKey)
{
    const auto found = findValueOf(ref, space);
    if (!found)
        return std::nullopt;
    const int own = OSCQueryValRefItemType::itemTypeForValueRef(&ref, found->value.get());
    CellState state;
    state.label = QStringLiteral("%1 (%2)").arg(found->node->nodeName(), OSCQueryValRefItemType::stringForItemType(own));
    const bool exists = hasItemWithKey && hasItemWithKey(ref.generateKeyString());
    state.addShown = !exists;
    state.removeShown = exists;
    return state;
}

int nodeCellValueCount(const OSCNode& node)
{
    const auto countOf = [](const OSCNode* n) {
        const auto v = OSCQueryOVObject::nodeValueOf(n);
        return v ? v->numberOfValues() : 0;
    };
    int count = countOf(&node);
    for (const auto& child : node.nodeContents().lockCreateArrayCopy())
        count += countOf(child.get());
    return count;
}

QList<M5OSCNodeValueRef::Ptr> valueRefsOfSubtree(const OSCNode::Ptr& node)
{
    QList<M5OSCNodeValueRef::Ptr> refs;
    // A std::function lets the lambda call itself by name. It captures locals by reference, so it
    // must not outlive this call.
    const std::function<void(const OSCNode::Ptr&, int)> walk = [&](const OSCNode::Ptr& n, int depth) {
        if (!n)
            return;
        if (const auto v = OSCQueryOVObject::nodeValueOf(n.get()))
            refs.append(v->valueRefs());
        // The check comes after the node's own references are taken, so a node one level past the
        // limit still gives its values but not its children.
        if (depth > OSCNode::kMaxCreateDepth)
            return;
        for (const auto& child : n->nodeContents().lockCreateArrayCopy())
            walk(child, depth + 1);
    };
    walk(node, 0);
    return refs;
}

std::optional<QStringList> filterWordsForSearchText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression separator(QStringLiteral("\\s"));
    return text.split(separator);
}

CellKind cellKindForItem(const OSCQueryOVObject& item)
{
    if (item.type() == OSCQueryOVObject::Value)
        return item.valRef() ? CellKind::ValRef : CellKind::None;
    if (item.type() != OSCQueryOVObject::Node)
        return CellKind::None;
    // contents() holds only child nodes that passed the search filter, so a node with one value
    // also becomes Simple when all its child nodes were filtered out.
    if (item.contents().isEmpty() && item.valRefs().size() == 1)
        return CellKind::Simple;
    return CellKind::Node;
}

int outlineChildCount(const OSCQueryOVObject& item)
{
    if (item.type() == OSCQueryOVObject::Node && item.numberOfChildren() == 1) {
        const auto only = item.childAtIndex(0);
        if (only && only->type() == OSCQueryOVObject::Value)
            return 0;
    }
    return item.numberOfChildren();
}

QString expandStateKey(const OSCQueryOVObject& item)
{
    // The address carries no index, so all values of one node share a key; value rows have no
    // children to expand.
    if (item.type() == OSCQueryOVObject::Value)
        return item.valRef() ? item.valRef()->address() : QString();
    return item.address();
}

bool rowsMayBeDragged(const QString& firstSortKey, bool ascending)
{
    return firstSortKey.isEmpty() || (firstSortKey == QLatin1String("index") && ascending);
}

int reorderedIndex(int source, int target, int rowCount)
{
    // The target is a gap between rows, so rowCount itself is valid and means below the last row,
    // while a source must be an existing row.
    if (source < 0 || source >= rowCount || target < 0 || target > rowCount || source == target)
        return -1;
    // Taking the source out moves the rows below it up by one: from 0 to gap 3 the row ends at 2,
    // from 3 to gap 0 it ends at 0.
    return source < target ? target - 1 : target;
}

ServerAddress parseServerAddress(const QString& host, const QString& portText, const PLNetworkPolicy& policy)
{
    ServerAddress out;
    // The host is filled in even if an error follows, and the port stays 0 until its check has
    // passed, so callers must look at error first.
    out.host = host.trimmed();
    if (out.host.isEmpty()) {
        out.error = QStringLiteral("Enter the OSCQuery server's host, e.g. 127.0.0.1.");
        return out;
    }
    // A host name has no blanks, slashes or scheme; 253 is the longest a name may be.
    static const QRegularExpression unusable(QStringLiteral("[\\s/@?#]"));
    if (out.host.size() > 253 || out.host.contains(unusable)) {
        out.error = QStringLiteral("\"%1\" is not a host name or address.").arg(out.host.left(64));
        return out;
    }
    bool ok = false;
    // Parsed as 64 bits so that the range check sees the number as typed; 65536 put straight into
    // 16 bits would become 0.
    const qlonglong port = portText.trimmed().toLongLong(&ok);
    if (!ok || port < 1 || port > 65535) {
        out.error = QStringLiteral("The port must be a whole number from 1 to 65535.");
        return out;
    }
    out.port = std::uint16_t(port);
    if (!policy.allowsDestination(out.host))
        out.error = QStringLiteral("Only this computer can be reached on a loopback-only network (MIRX_NETWORK=loopback): "
                                   "use 127.0.0.1.");
    return out;
}

} // namespace OSCQueryClientInspRules
