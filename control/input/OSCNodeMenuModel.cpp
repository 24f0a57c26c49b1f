/*
 * Walks the node tree depth first and copies what a menu needs into plain entries. One Builder
 * serves one menu and carries the entry budget through the recursion, so the limit holds for the
 * whole tree and not per level.
 */
#include "control/input/OSCNodeMenuModel.h"

namespace {

// Holds the kinds by reference, so it must not outlive the call that made it.
struct Builder {
    const std::optional<QSet<int>>& types;
    int budget = OSCNodeMenuModel::kMaxEntries;

    QList<OSCNodeMenuEntry> childrenOf(const OSCNode::Ptr& node, int depth)
    {
        QList<OSCNodeMenuEntry> out;
        if (depth >= OSCNodeMenuModel::kMaxDepth)
            return out;
        for (const OSCNode::Ptr& child : node->nodeContents().lockCreateArrayCopy()) {
            if (budget <= 0)
                break;
            if (!child || child->hiddenInMenu() || child->deleted())
                continue;
            // Charged before the recursion, so a parent is counted ahead of its children. An entry
            // that is dropped gives its unit back, and the budget used equals the entries listed.
            --budget;
            OSCNodeMenuEntry e;
            e.title = child->nodeName();
            e.address = child->fullName();
            e.nodeType = child->nodeType();
            e.selectable = !types || types->contains(e.nodeType);
            e.children = childrenOf(child, depth + 1);
            // Decided after the recursion, since a node of another kind stays only if something
            // below it was kept.
            if (e.selectable || !e.children.isEmpty())
                out.append(std::move(e));
            else
                ++budget;   // left out: it costs nothing
        }
        return out;
    }
};

} // namespace

QSet<int> OSCNodeMenuModel::allNodeTypeIndexes()
{
    return {0, 1, 2, 3, 4, 5};
}

QList<OSCNodeMenuEntry> OSCNodeMenuModel::makeMenuForNode(const OSCNode::Ptr& node, const std::optional<QSet<int>>& ofType)
{
    if (!node)
        return {};
    Builder b{ofType};
    return b.childrenOf(node, 0);
}

QList<OSCNodeMenuEntry> OSCNodeMenuModel::makeReceiverControllerMenuForNode(const OSCNode::Ptr& node)
{
    OSCNodeMenuEntry clear;
    clear.kind = OSCNodeMenuEntry::ClearReceiver;
    clear.title = QStringLiteral("Clear Receiver");
    OSCNodeMenuEntry separator;
    separator.kind = OSCNodeMenuEntry::Separator;
    separator.selectable = false;
    // The two top entries come on top of kMaxEntries.
    return QList<OSCNodeMenuEntry>{clear, separator} + makeMenuForNode(node);
}
