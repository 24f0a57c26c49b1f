#pragma once
// The entries of an address-space node menu, as a pop-up or context menu shows them: the tree of
// nodes below a node, without hidden nodes (nor their subtrees), optionally only nodes of some
// kinds. An entry's address is what a chosen menu item carries; the "Clear Receiver" entry of a
// receiver menu carries none, so choosing it clears the receiver's source.
// Built on main from a snapshot of each node's children; holds no node.
#include "platform/osc/OSCNode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct OSCNodeMenuEntry {
    enum Kind { Node, ClearReceiver, Separator };
    Kind kind = Node;
    QString title;      // the node's name; "Clear Receiver"; empty for a separator
    QString address;    // the node's full address; null for the other kinds
    int nodeType = OSCNodeTypeUnknown;
    // A node of a listed kind. Other nodes are listed only as the way to such nodes below them.
    bool selectable = true;
    QList<OSCNodeMenuEntry> children;
};

class OSCNodeMenuModel {
public:
    OSCNodeMenuModel() = delete;

    // A tree larger than this (peers can create many nodes) is cut; the menu stays usable.
    static constexpr int kMaxEntries = 20000;
    static constexpr int kMaxDepth = 2 * OSCNode::kMaxCreateDepth;

    // Node kinds 0 to 5: what a node pop-up lists until told otherwise.
    static QSet<int> allNodeTypeIndexes();

    // The children of `node`, recursively, in their order. With kinds given, a node of another
    // kind appears only when a node of a listed kind lies below it, and is not selectable.
    static QList<OSCNodeMenuEntry> makeMenuForNode(const OSCNode::Ptr& node,
                                                   const std::optional<QSet<int>>& ofType = std::nullopt);
    // The node menu with "Clear Receiver" and a separator on top.
    static QList<OSCNodeMenuEntry> makeReceiverControllerMenuForNode(const OSCNode::Ptr& node);
};
