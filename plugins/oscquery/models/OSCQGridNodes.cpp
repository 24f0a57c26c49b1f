/*
 * Keeps weak references to the OSC nodes of a grid and replaces the whole set at once. A rebuild
 * first empties the old list through clear, then makes the new nodes with no lock held and takes
 * the lock only to append them. Expired entries are skipped on reading, so nodes() can return
 * fewer nodes than count() reports.
 */
#include "plugins/oscquery/models/OSCQGridNodes.h"

#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "platform/osc/OSCStringAdditions.h"

QString OSCQGridNodes::addressFor(const QString& sendAddress, int column, int row)
{
    return stringBySanitizingForOSCPath(QStringLiteral("%1/%2,%3").arg(sendAddress).arg(column).arg(row));
}

QList<OSCNode::Ptr> OSCQGridNodes::nodes() const
{
    QList<OSCNode::Ptr> out;
    std::lock_guard g(lock_);
    for (const auto& w : nodes_)
        if (auto n = w.lock())
            out.append(n);
    return out;
}

int OSCQGridNodes::count() const
{
    std::lock_guard g(lock_);
    return int(nodes_.size());
}

void OSCQGridNodes::clear(const OSCQRemoteItemBinding& binding)
{
    QList<std::weak_ptr<OSCNode>> old;
    {
        std::lock_guard g(lock_);
        old.swap(nodes_);
    }
    for (const auto& w : old)
        binding.removeNode(w.lock());
}

QList<OSCNode::Ptr> OSCQGridNodes::rebuild(const OSCQRemoteItemBinding& binding, const OSCNode::Ptr& sendNode, const QSize& counts)
{
    clear(binding);
    QList<OSCNode::Ptr> made;
    if (!sendNode)
        return made;
    const QString base = sendNode->fullName();
    if (base.isEmpty())
        return made;
    // Rows are the outer loop, so with 3 columns the node for column 1, row 1 lands at index 4.
    for (int r = 0; r < counts.height(); ++r)
        for (int c = 0; c < counts.width(); ++c)
            made.append(binding.findOrCreateNode(addressFor(base, c, r), OSCQItemNodeSingle));
    std::lock_guard g(lock_);
    for (const auto& n : made)
        nodes_.append(n);
    return made;
}
