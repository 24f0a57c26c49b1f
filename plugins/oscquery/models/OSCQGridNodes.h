#pragma once
// The per-element sub-nodes of a remote multi-button or multi-slider item: one node (type 2) per
// element below the send node, named by column and row ("<send node>/<c>,<r>", both from 0, sanitised as an OSC path, which
// turns the comma into "_"),
// listed in element order (r * columns + c). Nodes are removed from and made in the address space
// outside the list's lock, so a receiver told of a removed node may ask the item anything.
//
// Threads: any; the list has its own leaf lock.
#include "platform/osc/OSCNode.h"

#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

class OSCQRemoteItemBinding;

class OSCQGridNodes {
public:
    static QString addressFor(const QString& sendAddress, int column, int row);

    QList<OSCNode::Ptr> nodes() const;   // the live ones, in order
    int count() const;
    // Removes every listed node from the address space; then, with a send node, makes the nodes
    // for counts (columns by rows) below it. Answers the new list.
    QList<OSCNode::Ptr> rebuild(const OSCQRemoteItemBinding& binding, const OSCNode::Ptr& sendNode, const QSize& counts);
    // Removes every listed node from the address space and empties the list.
    void clear(const OSCQRemoteItemBinding& binding);

private:
    mutable std::mutex lock_;   // a leaf: nodes_
    QList<std::weak_ptr<OSCNode>> nodes_;
};
